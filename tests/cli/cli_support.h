#pragma once

// Running the real prodimport binary from a test: a clean environment, the exit code and
// both output streams.

#include "support/paths.h"
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <string>

namespace pi::test {

inline const QString kBinary = QStringLiteral(PI_BINARY_DIR "/prodimport");

struct Result {
  int code = -1;
  QString out;
  QString err;
};

// What the screens write with CR LF or CR, the terminal reads with LF.
inline QString lf(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// A clean environment: settings in a file of the test's own, nothing from the developer's.
inline QProcessEnvironment cleanEnvironment(const QString& settingsFile) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"PRODIMPORT_DB", "PRODIMPORT_USER", "PRODIMPORT_COMPANY", "PRODIMPORT_LOCALE",
                           "PRODIMPORT_CODEPAGE", "PRODIMPORT_BUSY_TIMEOUT", "PRODIMPORT_LOCK_TIMEOUT"})
    env.remove(QLatin1String(name));
  env.insert(QStringLiteral("PRODIMPORT_SETTINGS"), settingsFile);
  // The program's own texts in English, which the tests read; the language cases set theirs.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE"}) env.remove(QLatin1String(name));
  env.insert(QStringLiteral("LANG"), QStringLiteral("en_US.UTF-8"));
  return env;
}

inline Result runProgram(const QString& program, const QStringList& args, const QProcessEnvironment& env,
                         const QString& stdinFile = {}) {
  QProcess p;
  p.setProcessEnvironment(env);
  if (!stdinFile.isEmpty()) p.setStandardInputFile(stdinFile);
  p.start(program, args);
  Result r;
  if (!p.waitForStarted(30000) || !p.waitForFinished(180000)) {
    p.kill();
    p.waitForFinished();
    r.err = QStringLiteral("did not finish: ") + p.errorString();
    return r;
  }
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

inline std::string describe(const Result& r) {
  return QStringLiteral("exit %1\nstdout:\n%2\nstderr:\n%3").arg(r.code).arg(r.out, r.err).toStdString();
}

}  // namespace pi::test
