/*
 * Settles on a language number from the command line, or from the environment when that yields 0.
 */
#include "program/language.h"

#include <QByteArray>

namespace pi::program {

int languageFromEnvironment() {
  // The first variable that is not blank decides, even if unrecognised: LC_ALL=C gives 1 although
  // LANG is en_US.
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

int languageOf(const QStringList& arguments) {
  // The last option wins; an invalid or missing value resets this to 0, which leads back to the
  // environment.
  int chosen = 0;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments.at(i);
    if (a == QLatin1String("--")) break;
    if (a == QLatin1String("--language"))
      chosen = parseLanguage(arguments.value(i + 1));
    else if (a.startsWith(QLatin1String("--language=")))
      chosen = parseLanguage(a.mid(11));
  }
  return chosen ? chosen : languageFromEnvironment();
}

}  // namespace pi::program
