#pragma once

// The command line's own texts (help, usage errors, headings, hints) in the active language:
// Portuguese by default, like the screens; Spanish or English with --language 2 or 3, or
// from LC_ALL / LC_MESSAGES / LANG. The module's own messages are not these: they stay as
// the screens show them.

#include <QString>
#include <QStringList>

namespace pi::cli {

// 1 Portuguese, 2 Spanish, 3 English (the host's numbers); anything else Portuguese.
void setLanguage(int language);
int language();
// The language the environment asks for: the first of LC_ALL, LC_MESSAGES and LANG that is
// set, "es..." Spanish, "en..." English, anything else Portuguese.
int languageFromEnvironment();
// --language as given on the command line: 1, 2 or 3 (or pt, es, en); 0 when it is none.
int parseLanguage(const QString& value);

// The text in the active language; the arguments are UTF-8.
QString L(const char* pt, const char* es, const char* en);

}  // namespace pi::cli
