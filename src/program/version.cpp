/*
 * Returns version texts fixed at compile time by string macros, and joins version and commit into
 * one line, omitting an empty commit.
 */
#include "program/version.h"

#include "program/gitcommit.h"

namespace pi::program {

QString version() { return QStringLiteral(PI_VERSION); }

QString commit() { return QStringLiteral(PI_GIT_COMMIT); }

QString commitDate() { return QStringLiteral(PI_COMMIT_DATE); }

QString versionLine(const QString& program) {
  QString line = program + QLatin1Char(' ') + version();
  if (!commit().isEmpty()) line += QStringLiteral(" (git %1)").arg(commit());
  return line;
}

}  // namespace pi::program
