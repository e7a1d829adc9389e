#include "cli/texts.h"

#include "base/messagelanguage.h"
#include "program/language.h"

namespace pi::cli {

// One active language for the command line's own texts and the lower layers' messages
// (a database that cannot be opened, an output that cannot be written).
void setLanguage(int l) { setMessageLanguage(l); }

int language() { return messageLanguage(); }

int languageFromEnvironment() { return program::languageFromEnvironment(); }

int parseLanguage(const QString& value) { return program::parseLanguage(value); }

QString L(const char* pt, const char* es, const char* en) { return said(pt, es, en); }

}  // namespace pi::cli
