#pragma once

// The language of a program's own texts (help, manual page): 1 Portuguese, 2 Spanish,
// 3 English, the host's numbers; Portuguese by default, like the screens.

#include <QString>
#include <QStringList>

namespace pi::program {

// The first of LC_ALL, LC_MESSAGES and LANG that is set: "es..." Spanish, "en..." English,
// anything else Portuguese.
int languageFromEnvironment();
// A language as a command line gives it: 1, 2 or 3 (or pt, es, en); 0 when it is none.
int parseLanguage(const QString& value);
// --language N or --language=N among `arguments` (before a "--"), else the environment's.
int languageOf(const QStringList& arguments);

// The text in `language`; the arguments are UTF-8.
inline QString inLanguage(int language, const char* pt, const char* es, const char* en) {
  return QString::fromUtf8(language == 2 ? es : language == 3 ? en : pt);
}

}  // namespace pi::program
