/*
 * Sorts an engine's error into a kind of failure, by code and then by text, and gives the
 * operator's sentence for that kind. Apart from this, it keeps the latest technical text of each
 * kind in a table shared by the whole process and guarded by a mutex, where callers note a failure
 * and a front end later reads it back.
 */
#include "base/engineerror.h"

#include <QMutex>
#include <QRegularExpression>

#include <array>

#include "base/backend.h"

namespace pi {

namespace {

bool containsAny(const QString& text, std::initializer_list<const char*> parts) {
  for (const char* p : parts)
    if (text.contains(QLatin1String(p), Qt::CaseInsensitive)) return true;
  return false;
}

}  // namespace

// The code decides first because it does not depend on the language of the server's messages. A
// code that is missing or not listed falls through to the text, so an unknown SQLSTATE can still
// be recognised by its wording.
EngineFailure engineFailure(const QString& nativeCode, const QString& text) {
  const QString code = nativeCode.trimmed();
  bool numeric = false;
  const int number = code.toInt(&numeric);
  if (code.size() == 5) {
    // SQLSTATE (SQLite's codes are shorter): connection_exception (08), the server shutting
    // the session down (57P01..03).
    if (code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01") || code == QLatin1String("57P02") ||
        code == QLatin1String("57P03"))
      return EngineFailure::ConnectionLost;
    if (code == QLatin1String("55P03") || code == QLatin1String("40P01")) return EngineFailure::Busy;
    if (code == QLatin1String("25006")) return EngineFailure::ReadOnly;
    if (code == QLatin1String("53100")) return EngineFailure::DiskFull;
    if (code == QLatin1String("42501")) return EngineFailure::PermissionDenied;
  } else if (numeric) {
    // For example 517 & 0xFF is 5, busy, and 1032 & 0xFF is 8, read-only.
    switch (number & 0xFF) {  // an extended result code keeps the primary one in its low byte
      case 5:  // SQLITE_BUSY
      case 6:  // SQLITE_LOCKED
        return EngineFailure::Busy;
      case 8:  // SQLITE_READONLY
        return EngineFailure::ReadOnly;
      case 13:  // SQLITE_FULL
        return EngineFailure::DiskFull;
      case 3:   // SQLITE_PERM
      case 23:  // SQLITE_AUTH
        return EngineFailure::PermissionDenied;
      default: break;
    }
  }
  // libpq reports a lost server on its side, without a SQLSTATE.
  if (containsAny(text, {"server closed the connection", "terminating connection", "no connection to the server",
                         "could not receive data from server", "could not send data to server", "invalid socket",
                         "SSL SYSCALL error", "SSL connection has been closed unexpectedly",
                         "lost synchronization with server"}))
    return EngineFailure::ConnectionLost;
  if (containsAny(text, {"database is locked", "database table is locked"})) return EngineFailure::Busy;
  if (containsAny(text, {"attempt to write a readonly database", "read-only transaction"})) return EngineFailure::ReadOnly;
  if (containsAny(text, {"database or disk is full", "No space left on device"})) return EngineFailure::DiskFull;
  if (containsAny(text, {"permission denied"})) return EngineFailure::PermissionDenied;
  return EngineFailure::Other;
}

EngineFailure engineFailure(const QSqlError& error) {
  // Both texts are searched, since the telling phrase may be in either; the blank keeps the end of
  // one from joining the start of the other.
  return engineFailure(error.nativeErrorCode(), error.databaseText() + QLatin1Char(' ') + error.driverText());
}

QString engineFailureMessage(EngineFailure failure) {
  switch (failure) {
    case EngineFailure::ConnectionLost: return kConexaoPerdida;
    case EngineFailure::ReadOnly: return kSomenteLeitura;
    case EngineFailure::DiskFull: return kDiscoCheio;
    case EngineFailure::Busy: return kBancoOcupado;
    case EngineFailure::PermissionDenied: return kSemPermissao;
    case EngineFailure::Other: break;
  }
  return {};
}

QString engineText(const QSqlError& error) {
  QString text = error.databaseText().trimmed();
  // Falls back to the error's general text when the engine gave none; the result can still be
  // empty, which noteEngineFailure ignores.
  if (text.isEmpty()) text = error.text().trimmed();
  static const QRegularExpression blanks(QStringLiteral("[\\t\\r\\n]+"));
  return text.replace(blanks, QStringLiteral(" ")).simplified();
}

namespace {
QMutex noted;
// Indexed by the enum's value, one slot for each of its six kinds, so a new kind needs a larger
// array. The slot of Other stays empty.
std::array<QString, 6> lastTexts;
}  // namespace

void noteEngineFailure(EngineFailure failure, const QString& technical) {
  // An empty text must not erase a useful one noted earlier.
  if (failure == EngineFailure::Other || technical.isEmpty()) return;
  const QMutexLocker lock(&noted);
  lastTexts[static_cast<size_t>(failure)] = technical;
}

QString lastEngineText(EngineFailure failure) {
  // The returned string is copied while the lock is held, so another thread may note a new text at
  // once. It is empty if that kind was never noted.
  const QMutexLocker lock(&noted);
  return lastTexts[static_cast<size_t>(failure)];
}

}  // namespace pi
