#include "platform/dataset/backgroundquery.h"

#include <libpq-fe.h>
#include <sqlite3.h>

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>

#include "platform/dataset/database.h"
#include "platform/dataset/nativehandle.h"

namespace pi {

namespace {

// Qt's own wait when the connection options name none.
constexpr int kDefaultBusyMs = 5000;

int busyTimeoutMs(const QString& options) {
  static const QRegularExpression re(QStringLiteral("QSQLITE_BUSY_TIMEOUT=(\\d+)"));
  const QRegularExpressionMatch m = re.match(options);
  return m.hasMatch() ? m.captured(1).toInt() : kDefaultBusyMs;
}

using Schemas = QList<std::pair<QString, QString>>;

// The schema files attached to a SQLite connection besides its main file, as (name, file);
// nothing when one of them lives in memory, where no second connection reaches it.
std::optional<Schemas> attachedSchemas(const QSqlDatabase& c) {
  if (c.databaseName().isEmpty() || c.databaseName() == QLatin1String(":memory:")) return std::nullopt;
  QSqlQuery list(c);
  if (!list.exec(QStringLiteral("PRAGMA database_list"))) return std::nullopt;
  Schemas out;
  while (list.next()) {
    const QString schema = list.value(1).toString();
    if (schema == QLatin1String("main") || schema == QLatin1String("temp")) continue;
    if (list.value(2).toString().isEmpty()) return std::nullopt;
    out.append({schema, list.value(2).toString()});
  }
  return out;
}

}  // namespace

struct BackgroundQuery::Job {
  // What a second connection needs of the first, read in the window's thread: a QtSql
  // connection belongs to the thread that made it, so the worker makes its own from these.
  struct Params {
    QString driver, databaseName, user, password, host, options;
    int port = -1;
    Backend backend = Backend::SQLite;
    Schemas attached;  // SQLite
  } params;
  QString sql;
  QVariantMap binds;

  std::atomic<bool> cancelled{false};
  // Answer, read by the window's thread once the worker's thread has finished.
  bool ok = false;
  QVariantList row;
  QString error;

  // Called from the window's thread: the statement stops at its next step and its answer is
  // not wanted. SQLite's progress handler reads the flag, so a statement not started yet
  // stops too (an interrupt sent before it starts would be forgotten); a PostgreSQL cancel
  // request reaches only a command already running, so the waiting side sends it again.
  void cancel() {
    cancelled = true;
    const std::lock_guard lock(mutex);
    if (pgCancel) {
      char message[256];
      PQcancel(pgCancel, message, sizeof message);
    }
  }

  void run() {
    const QString name = QStringLiteral("pi-background-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
      QSqlDatabase c = QSqlDatabase::addDatabase(params.driver, name);
      try {
        query(c);
      } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
      }
      release();
      c.close();
    }
    QSqlDatabase::removeDatabase(name);
  }

 private:
  std::mutex mutex;
  PGcancel* pgCancel = nullptr;  // while the worker's PostgreSQL connection is open

  void query(QSqlDatabase& c) {
    c.setDatabaseName(params.databaseName);
    c.setUserName(params.user);
    c.setPassword(params.password);
    c.setHostName(params.host);
    c.setPort(params.port);
    c.setConnectOptions(params.options);
    c.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (cancelled) return;
    if (!c.open()) {
      error = c.lastError().text();
      return;
    }
    if (params.backend == Backend::SQLite) {
      sqlite3* h = sqliteHandle(c);
      if (!h) {
        error = QStringLiteral("Conexão SQLite sem handle nativo.");
        return;
      }
      sqlite3_progress_handler(h, 1000, &Job::progress, this);
      sqlite3_busy_handler(h, &Job::busy, this);
      for (const auto& [schema, file] : params.attached) {
        QSqlQuery attach(c);
        attach.prepare(QStringLiteral("ATTACH DATABASE :file AS \"%1\"").arg(schema));
        attach.bindValue(QStringLiteral(":file"), file);
        if (!attach.exec()) return fail(attach);
      }
      QSqlQuery readOnly(c);
      if (!readOnly.exec(QStringLiteral("PRAGMA query_only = ON"))) return fail(readOnly);
    } else {
      // The main connection's options carry the setting when its server needed it.
      if (!usesStandardStrings(c)) {
        error = kSemStringsPadrao;
        return;
      }
      PGconn* conn = postgresHandle(c);
      PGcancel* cancel = conn ? PQgetCancel(conn) : nullptr;
      const std::lock_guard lock(mutex);
      pgCancel = cancel;
    }
    if (cancelled) return;
    QSqlQuery q(c);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) return fail(q);
    const Dialect dialect(params.backend);
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
      q.bindValue(QLatin1Char(':') + it.key(), dialect.bindValue(it.value()));
    if (!q.exec()) return fail(q);
    if (q.next())
      for (int i = 0; i < q.record().count(); ++i) row << q.value(i);
    ok = q.lastError().type() == QSqlError::NoError;
    if (!ok) fail(q);
  }

  void fail(const QSqlQuery& q) { error = q.lastError().text(); }

  void release() {
    PGcancel* cancel = nullptr;
    {
      const std::lock_guard lock(mutex);
      std::swap(cancel, pgCancel);
    }
    if (cancel) PQfreeCancel(cancel);
  }

  static int progress(void* job) { return static_cast<Job*>(job)->cancelled ? 1 : 0; }

  // Another connection writing: wait as the first connection would, unless cancelled.
  static int busy(void* job, int tries) {
    auto* self = static_cast<Job*>(job);
    constexpr int kStepMs = 10;
    if (self->cancelled || tries * kStepMs >= busyTimeoutMs(self->params.options)) return 0;
    QThread::msleep(kStepMs);
    return 1;
  }
};

BackgroundQuery::BackgroundQuery(Database& db, QObject* parent) : QObject(parent), db_(db) {}

BackgroundQuery::~BackgroundQuery() {
  for (const Worker& w : workers_) {
    disconnect(w.thread, nullptr, this, nullptr);
    w.job->cancel();
  }
  for (const Worker& w : workers_) {
    // A PostgreSQL cancel that reached the server before its command is lost: sent again.
    while (!w.thread->wait(50)) w.job->cancel();
    delete w.thread;
  }
}

bool BackgroundQuery::available() {
  if (db_.inTransaction()) return false;
  return !db_.dialect().isSqlite() || attachedSchemas(db_.connection()).has_value();
}

void BackgroundQuery::start(const QString& sql, const QVariantMap& binds) {
  cancel();
  auto job = std::make_shared<Job>();
  const QSqlDatabase c = db_.connection();
  Job::Params& p = job->params;
  p.driver = c.driverName();
  p.databaseName = c.databaseName();
  p.user = c.userName();
  p.password = c.password();
  p.host = c.hostName();
  p.port = c.port();
  p.options = c.connectOptions();
  p.backend = db_.dialect().backend();
  if (p.backend == Backend::SQLite) p.attached = attachedSchemas(c).value_or(Schemas());
  job->sql = sql;
  job->binds = binds;
  QThread* thread = QThread::create([job] { job->run(); });
  connect(thread, &QThread::finished, this, [this, thread] { reap(thread); });
  workers_.push_back({thread, job});
  current_ = job;
  thread->start();
}

void BackgroundQuery::cancel() {
  if (!current_) return;
  current_->cancel();
  current_.reset();
}

void BackgroundQuery::reap(QThread* thread) {
  const auto it = std::find_if(workers_.begin(), workers_.end(), [thread](const Worker& w) { return w.thread == thread; });
  if (it == workers_.end()) return;
  const std::shared_ptr<Job> job = it->job;
  thread->wait();
  delete thread;
  workers_.erase(it);
  if (job != current_) return;
  current_.reset();
  if (job->ok)
    emit finished(job->row);
  else
    emit failed(job->error);
}

}  // namespace pi
