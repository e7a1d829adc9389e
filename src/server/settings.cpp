/*
 * Resolves the workstation's settings by laying environment variables over an INI file. Loading
 * makes sure the file exists and narrows its permissions, then reads it value by value, the
 * environment first. Single keys go through a QSettings object of their own, on a path worked out
 * anew at each call, so a struct loaded earlier does not see a later store().
 */
#include "server/settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "base/savefile.h"
#include "base/apperror.h"

namespace pi {

QString ModuleSettings::filePath() {
  const QString env = qEnvironmentVariable("PRODIMPORT_SETTINGS");
  if (!env.isEmpty()) return env;
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) base = QDir::homePath() + QStringLiteral("/.config");
  return base + QStringLiteral("/prodimport/prodimport.ini");
}

namespace {
void restrict(const QString& path) {
  QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// An empty variable counts as unset, so the environment can replace a value of the file but cannot
// blank it.
QString pick(const char* env, const QString& fallback) {
  const QString v = qEnvironmentVariable(env);
  return v.isEmpty() ? fallback : v;
}
}  // namespace

ModuleSettings ModuleSettings::load() {
  const QString path = filePath();
  if (!QFileInfo::exists(path)) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.close();
  }
  restrict(path);
  QSettings s(path, QSettings::IniFormat);
  ModuleSettings m;
  m.serverAlias = pick("PRODIMPORT_DB", s.value(QStringLiteral("database/serverAlias")).toString());
  m.user = pick("PRODIMPORT_USER", s.value(QStringLiteral("database/user")).toString());
  m.password = pick("PGPASSWORD", s.value(QStringLiteral("database/password")).toString());
  m.rolePassword = pick("PRODIMPORT_ROLE_PASSWORD", s.value(QStringLiteral("database/rolePassword")).toString());
  m.codePage = pick("PRODIMPORT_CODEPAGE", s.value(QStringLiteral("workstation/codePage"), m.codePage).toString());
  m.locale = pick("PRODIMPORT_LOCALE", s.value(QStringLiteral("workstation/locale"), m.locale).toString());
  bool ok = false;
  const int company = pick("PRODIMPORT_COMPANY", s.value(QStringLiteral("workstation/defaultCompany")).toString()).toInt(&ok);
  if (ok) m.defaultCompany = company;
  // Seconds, 0 or more; anything else keeps the default.
  auto seconds = [&](const char* env, const QString& key, int& target) {
    bool isNumber = false;
    // With the default of 30, " 45 " gives 45 and "0" gives 0, while "-1", "abc" or an absent key
    // leave 30.
    const int n = pick(env, s.value(key).toString()).trimmed().toInt(&isNumber);
    if (isNumber && n >= 0) target = n;
  };
  seconds("PRODIMPORT_BUSY_TIMEOUT", QStringLiteral("database/busyTimeoutSeconds"), m.busyTimeoutSeconds);
  seconds("PRODIMPORT_LOCK_TIMEOUT", QStringLiteral("database/lockTimeoutSeconds"), m.lockTimeoutSeconds);
  return m;
}

QString ModuleSettings::value(const QString& key) {
  return QSettings(filePath(), QSettings::IniFormat).value(key).toString();
}

void ModuleSettings::store(const QString& key, const QString& value) {
  const QString path = filePath();
  QDir().mkpath(QFileInfo(path).absolutePath());
  checkSaveTarget(path);
  {
    // QSettings writes through a temporary file and a rename; its status says whether it did.
    QSettings s(path, QSettings::IniFormat);
    s.setValue(key, value);
    // sync() writes now instead of in the destructor, so a failure shows in status() while it can
    // still be thrown.
    s.sync();
    if (s.status() != QSettings::NoError)
      throw AppError(saveFailureMessage(path, s.status() == QSettings::AccessError ? QString() : QStringLiteral("formato inválido")));
  }
  // The rename may have put a new file in place of the restricted one, so the permissions are set
  // again after the write.
  restrict(path);
}

}  // namespace pi
