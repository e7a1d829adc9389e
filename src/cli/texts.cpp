#include "cli/texts.h"

#include <QByteArray>

namespace pi::cli {

namespace {
int active = 1;
}

void setLanguage(int l) { active = l == 2 || l == 3 ? l : 1; }

int language() { return active; }

int languageFromEnvironment() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QByteArray v = qgetenv(name).trimmed().toLower();
    if (v.isEmpty()) continue;
    if (v.startsWith("es")) return 2;
    if (v.startsWith("en")) return 3;
    return 1;
  }
  return 1;
}

int parseLanguage(const QString& value) {
  const QString v = value.trimmed().toLower();
  if (v == QLatin1String("1") || v == QLatin1String("pt")) return 1;
  if (v == QLatin1String("2") || v == QLatin1String("es")) return 2;
  if (v == QLatin1String("3") || v == QLatin1String("en")) return 3;
  return 0;
}

QString L(const char* pt, const char* es, const char* en) {
  switch (active) {
    case 2: return QString::fromUtf8(es);
    case 3: return QString::fromUtf8(en);
    default: return QString::fromUtf8(pt);
  }
}

}  // namespace pi::cli
