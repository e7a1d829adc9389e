#include "cli/texts.h"

#include "base/messagelanguage.h"
#include "program/language.h"

namespace pi::cli {

namespace {
int active = 1;
}

void setLanguage(int l) {
  active = l == 2 || l == 3 ? l : 1;
  // The lower layers' own messages (a database that cannot be opened, an output that
  // cannot be written) speak it too.
  setMessageLanguage(active);
}

int language() { return active; }

int languageFromEnvironment() { return program::languageFromEnvironment(); }

int parseLanguage(const QString& value) { return program::parseLanguage(value); }

QString L(const char* pt, const char* es, const char* en) {
  switch (active) {
    case 2: return QString::fromUtf8(es);
    case 3: return QString::fromUtf8(en);
    default: return QString::fromUtf8(pt);
  }
}

}  // namespace pi::cli
