#pragma once

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <memory>
#include <vector>

class QThread;

namespace pi {

class Database;

// One read-only statement run in a worker thread on a connection of its own, so that a long
// aggregate leaves the window answering. The connection is opened in the worker with the
// parameters of the database's own: on SQLite the same main file with the same schema files
// attached, on PostgreSQL the same server and login. It sees only what is committed and has
// none of the server functions the database's own connection registers.
//
// The answer comes through the event loop, for the latest statement only: a statement
// started anew or cancelled is interrupted (SQLite's progress handler, PostgreSQL's cancel
// request) and its answer never delivered. Destroying the object interrupts what runs and
// waits for its thread.
class BackgroundQuery : public QObject {
  Q_OBJECT
 public:
  explicit BackgroundQuery(Database& db, QObject* parent = nullptr);
  ~BackgroundQuery() override;

  // Whether a second connection would see what the database's own sees now: not inside an
  // open transaction, nor for a database that lives in memory.
  bool available();
  // Runs `sql` with `binds` (`:NAME` parameters by name, bound as Sql binds them); the
  // statement running before is cancelled.
  void start(const QString& sql, const QVariantMap& binds);
  // Interrupts the running statement and drops its answer; returns at once.
  void cancel();
  // A statement was started and its answer has not come yet.
  bool running() const { return current_ != nullptr; }

 signals:
  // The first row's values (an empty list when there is none).
  void finished(const QVariantList& row);
  // The connection could not be opened or the statement failed.
  void failed(const QString& message);

 private:
  struct Job;
  struct Worker {
    QThread* thread;
    std::shared_ptr<Job> job;
  };
  void reap(QThread* thread);

  Database& db_;
  std::vector<Worker> workers_;
  std::shared_ptr<Job> current_;
};

}  // namespace pi
