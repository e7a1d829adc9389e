// Two workstations at once: real prodimport processes started together on one database, on
// both backends. After each race the data must be whole: one manifest per imported batch,
// every consistency row of a manifest linked from a box of its batch and every box of an
// imported batch linked, a cancelled batch still cancelled; of two conflicting operations
// exactly one succeeds and the other says why (exit 4 or 1, 75 when it waited past the wait); every process ends in bounded
// time, and no waiting writer ever reports a missing sequence or a database to install.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "cli/cli_support.h"
#include "server/supplierfiles.h"
#include "support/dbtest.h"

namespace pi::test {

namespace {

// Waits a process may take at most; the configured waits for a lock are well below.
constexpr int kProcessLimitMs = 120000;
constexpr int kBusySeconds = 20;
constexpr int kLockSeconds = 10;
// Boxes of the large file: enough for an import or a reading to overlap another process.
constexpr int kBoxes = 4000;

const QString kNaoExiste = QStringLiteral("não existe");
// The busy sentence in the tests' language (English).
const QString kBusy = QStringLiteral("The database is busy: another workstation is writing these data");

class Concurrency : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    installDemo();
    ASSERT_TRUE(dir_.isValid());
    env_ = cleanEnvironment(dir_.filePath(QStringLiteral("settings.ini")));
    env_.insert(QStringLiteral("PRODIMPORT_BUSY_TIMEOUT"), QString::number(kBusySeconds));
    env_.insert(QStringLiteral("PRODIMPORT_LOCK_TIMEOUT"), QString::number(kLockSeconds));
  }

  QStringList args(const QStringList& command) const {
    return QStringList{QStringLiteral("--db"), location(), QStringLiteral("--user"), user()} + command;
  }

  Result run(const QStringList& command) { return runProgram(kBinary, args(command), env_); }

  // Starts a process and leaves it running.
  std::unique_ptr<QProcess> start(const QStringList& command, const QProcessEnvironment* env = nullptr) {
    auto p = std::make_unique<QProcess>();
    p->setProcessEnvironment(env ? *env : env_);
    p->start(kBinary, args(command));
    EXPECT_TRUE(p->waitForStarted(30000)) << p->errorString().toStdString();
    return p;
  }

  // Waits for a started process within the bound; a process that does not end fails the test.
  Result finish(QProcess& p) {
    Result r;
    // A process already reaped answers false to waitForFinished.
    if (p.state() != QProcess::NotRunning && !p.waitForFinished(kProcessLimitMs)) {
      p.kill();
      p.waitForFinished();
      ADD_FAILURE() << "a process did not end in bounded time";
      return r;
    }
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    // A waiting writer never reports a missing sequence or a database to install.
    EXPECT_FALSE(r.err.contains(kNaoExiste)) << describe(r);
    EXPECT_FALSE(r.err.contains(QStringLiteral("init"))) << describe(r);
    return r;
  }

  // Two commands started together; their results in the same order.
  std::pair<Result, Result> race(const QStringList& a, const QStringList& b) {
    auto pa = start(a);
    auto pb = start(b);
    Result ra = finish(*pa);
    Result rb = finish(*pb);
    return {ra, rb};
  }

  // A CSV file of `count` clean boxes of supplier 100, box numbers new to the database.
  QString csvFile(int count, bool broken = false) {
    QStringList lines;
    for (int i = 0; i < count; ++i) {
      server::BoxCsv b;
      b.caixa = QString::number(nextBox_++);
      if (broken && i == count / 2) b.pesoLiquido = QStringLiteral("X");
      lines << server::lineCsv(b);
    }
    const QString path = dir_.filePath(QStringLiteral("f%1.csv").arg(nextBox_));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(server::fileBytes(lines));
    return path;
  }

  qint64 newBatch() {
    const Result r = run({QStringLiteral("batch"), QStringLiteral("new"), QStringLiteral("--supplier"),
                          QStringLiteral("100"), QStringLiteral("--layout"), QStringLiteral("CSV")});
    EXPECT_EQ(r.code, 0) << describe(r);
    return r.out.trimmed().toLongLong();
  }

  Result addFile(qint64 id, const QString& path) {
    return run({QStringLiteral("file"), QStringLiteral("add"), QString::number(id), path});
  }

  // A pending batch holding one file of `boxes` boxes.
  qint64 batchWith(int boxes) {
    const qint64 id = newBatch();
    const Result r = addFile(id, csvFile(boxes));
    EXPECT_EQ(r.code, 0) << describe(r);
    return id;
  }

  static QStringList importArgs(qint64 id) {
    return {QStringLiteral("import"), QString::number(id), QStringLiteral("--document"), QStringLiteral("123"),
            QStringLiteral("--series"), QStringLiteral("1")};
  }

  QString status(qint64 id) {
    return scalar(QStringLiteral("SELECT status FROM velta_ven.importacao_produto WHERE id_importacao_produto = %1").arg(id))
        .toString();
  }
  QString boxesOf(qint64 id) const {
    return QStringLiteral(
               "SELECT i.id_consistencia_item_recepcao FROM velta_ven.importacao_produto_item i "
               "JOIN velta_ven.importacao_produto_arquivo a ON a.id_importacao_produto_arquivo = "
               "i.id_importacao_produto_arquivo WHERE a.id_importacao_produto = %1")
        .arg(id);
  }
  qint64 items(qint64 id) { return count(boxesOf(id)); }
  qint64 manifests() { return count(QStringLiteral("velta_ven.romaneio")); }

  // The invariants of one batch after a race.
  void checkWhole(qint64 id) {
    SCOPED_TRACE(QStringLiteral("batch %1, status %2").arg(id).arg(status(id)).toStdString());
    const QVariant manifest = scalar(
        QStringLiteral("SELECT sequencial_romaneio FROM velta_ven.importacao_produto WHERE id_importacao_produto = %1")
            .arg(id));
    const QString rowsOfManifest =
        QStringLiteral("SELECT id_consistencia_item_recepcao FROM velta_ven.consistencia_item_recepcao "
                       "WHERE sequencial_romaneio = %1")
            .arg(manifest.isNull() ? QStringLiteral("-1") : manifest.toString());
    // Every consistency row of the batch's manifest is linked from a box of the batch.
    EXPECT_EQ(count(rowsOfManifest + QStringLiteral(" AND id_consistencia_item_recepcao NOT IN (") + boxesOf(id) +
                    QStringLiteral(" AND i.id_consistencia_item_recepcao IS NOT NULL)")),
              0);
    const QString s = status(id);
    if (s == QStringLiteral("I")) {
      // One manifest, one row per box, every box linked to a row of it.
      EXPECT_FALSE(manifest.isNull());
      EXPECT_EQ(count(QStringLiteral("SELECT 1 FROM velta_ven.romaneio WHERE sequencial_romaneio = %1")
                          .arg(manifest.toString())),
                1);
      EXPECT_GT(items(id), 0);
      EXPECT_EQ(count(rowsOfManifest), items(id));
      EXPECT_EQ(count(boxesOf(id) + QStringLiteral(" AND (i.id_consistencia_item_recepcao IS NULL OR "
                                                   "i.id_consistencia_item_recepcao NOT IN (") +
                      rowsOfManifest + QStringLiteral("))")),
                0);
    } else {
      EXPECT_EQ(count(rowsOfManifest), 0);
      EXPECT_EQ(count(boxesOf(id) + QStringLiteral(" AND i.id_consistencia_item_recepcao IS NOT NULL")), 0);
    }
  }

  QTemporaryDir dir_;
  QProcessEnvironment env_;
  qint64 nextBox_ = 7700000001LL;
};

bool refused(const Result& r) { return r.code == 4 || r.code == 1 || r.code == 75; }

// 1. Two imports of one batch: one manifest, one set of rows; the second is refused.
TEST_P(Concurrency, TwoImportsOfOneBatch) {
  const qint64 id = batchWith(kBoxes);
  const qint64 before = manifests();
  const auto [a, b] = race(importArgs(id), importArgs(id));
  EXPECT_EQ((a.code == 0) + (b.code == 0), 1) << describe(a) << describe(b);
  EXPECT_TRUE(refused(a.code == 0 ? b : a)) << describe(a) << describe(b);
  EXPECT_FALSE((a.code == 0 ? b : a).err.trimmed().isEmpty()) << "the loser says why";
  EXPECT_EQ(status(id), QStringLiteral("I"));
  EXPECT_EQ(manifests(), before + 1);
  checkWhole(id);
}

// 2. A file removed while the batch is imported: never an imported batch without its boxes.
TEST_P(Concurrency, FileRemovedWhileImporting) {
  const qint64 id = batchWith(10);
  ASSERT_EQ(addFile(id, csvFile(kBoxes)).code, 0);
  const QString big = scalar(QStringLiteral("SELECT MAX(id_importacao_produto_arquivo) FROM "
                                            "velta_ven.importacao_produto_arquivo WHERE id_importacao_produto = %1")
                                 .arg(id))
                          .toString();
  const auto [imp, rem] = race(importArgs(id), {QStringLiteral("file"), QStringLiteral("remove"), QString::number(id), big});
  EXPECT_EQ(imp.code, 0) << describe(imp);
  if (rem.code == 0) {
    EXPECT_EQ(items(id), 10) << "removed before the import took the batch";
  } else {
    EXPECT_EQ(rem.code, 4) << describe(rem);
    EXPECT_EQ(items(id), 10 + kBoxes);
  }
  EXPECT_EQ(status(id), QStringLiteral("I"));
  checkWhole(id);
}

// 3. Cancelled while imported: exactly one wins; a cancelled batch stays cancelled.
TEST_P(Concurrency, CancelWhileImporting) {
  const qint64 id = batchWith(kBoxes);
  const auto [imp, can] = race(importArgs(id), {QStringLiteral("batch"), QStringLiteral("cancel"), QString::number(id)});
  EXPECT_EQ((imp.code == 0) + (can.code == 0), 1) << describe(imp) << describe(can);
  EXPECT_TRUE(refused(imp.code == 0 ? can : imp)) << describe(imp) << describe(can);
  EXPECT_EQ(status(id), can.code == 0 ? QStringLiteral("C") : QStringLiteral("I"));
  checkWhole(id);
}

// 4. A file added while the batch is imported, failing or clean: never an imported batch
// turned divergent, never boxes in an imported batch without their rows.
TEST_P(Concurrency, FileAddedWhileImporting) {
  for (const bool broken : {true, false}) {
    SCOPED_TRACE(broken ? "failing file" : "clean file");
    const qint64 id = batchWith(kBoxes);
    const auto [imp, add] = race(importArgs(id), {QStringLiteral("file"), QStringLiteral("add"), QString::number(id),
                                                  csvFile(200, broken)});
    EXPECT_NE(add.code, -1);
    if (imp.code == 0) {
      EXPECT_EQ(status(id), QStringLiteral("I"));
      // The file went in before the import (its boxes imported too) or was refused after it;
      // a failing file fails with its own reading's message (a conversion fails with 1).
      EXPECT_TRUE(add.code == 4 || (add.code == 0 && !broken) || ((add.code == 3 || add.code == 1) && broken))
          << describe(add);
    } else {
      EXPECT_TRUE(refused(imp)) << describe(imp);
    }
    checkWhole(id);
  }
}

// 5. Two writers at once on different batches: the second waits for the first instead of
// failing with a message about a sequence.
TEST_P(Concurrency, SecondWriterWaits) {
  const qint64 a = newBatch();
  const qint64 b = newBatch();
  const auto [ra, rb] = race({QStringLiteral("file"), QStringLiteral("add"), QString::number(a), csvFile(kBoxes)},
                             {QStringLiteral("file"), QStringLiteral("add"), QString::number(b), csvFile(kBoxes)});
  EXPECT_EQ(ra.code, 0) << describe(ra);
  EXPECT_EQ(rb.code, 0) << describe(rb);
  EXPECT_EQ(items(a), kBoxes);
  EXPECT_EQ(items(b), kBoxes);
}

// 5b. The same file added to two batches at once: stored once; the other is refused, naming the
// batch that holds it.
TEST_P(Concurrency, SameFileAddedTwiceAtOnce) {
  const qint64 a = newBatch();
  const qint64 b = newBatch();
  const QString path = csvFile(kBoxes);
  const auto [ra, rb] = race({QStringLiteral("file"), QStringLiteral("add"), QString::number(a), path},
                             {QStringLiteral("file"), QStringLiteral("add"), QString::number(b), path});
  EXPECT_EQ((ra.code == 0) + (rb.code == 0), 1) << describe(ra) << describe(rb);
  const Result& loser = ra.code == 0 ? rb : ra;
  EXPECT_EQ(loser.code, 4) << describe(loser);
  EXPECT_TRUE(loser.err.startsWith(QStringLiteral("Este arquivo já foi carregado no lote %1 ").arg(ra.code == 0 ? a : b)))
      << describe(loser);
  EXPECT_EQ(items(a) + items(b), kBoxes);
  EXPECT_EQ(count(QStringLiteral("velta_ven.importacao_produto_arquivo")) -
                count(QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto_arquivo WHERE sha256_arquivo IS NULL")),
            1);
}

// 6. Readers answer while a large file is stored.
TEST_P(Concurrency, ListAnswersWhileAFileIsStored) {
  const qint64 id = newBatch();
  auto add = start({QStringLiteral("file"), QStringLiteral("add"), QString::number(id), csvFile(kBoxes)});
  int lists = 0;
  while (add->state() != QProcess::NotRunning && lists < 20) {
    const Result r = run({QStringLiteral("batch"), QStringLiteral("list")});
    EXPECT_EQ(r.code, 0) << describe(r);
    EXPECT_FALSE(r.err.contains(QStringLiteral("init"))) << describe(r);
    ++lists;
    add->waitForFinished(100);
  }
  EXPECT_GT(lists, 0);
  EXPECT_EQ(finish(*add).code, 0);
  EXPECT_EQ(items(id), kBoxes);
}

// 7. A command behind a lock another session keeps ends after the configured wait with the
// busy message, changing nothing.
TEST_P(Concurrency, BlockedCommandEndsWithAMessage) {
  const qint64 id = batchWith(10);
  QProcessEnvironment shortWait = env_;
  shortWait.insert(QStringLiteral("PRODIMPORT_BUSY_TIMEOUT"), QStringLiteral("2"));
  shortWait.insert(QStringLiteral("PRODIMPORT_LOCK_TIMEOUT"), QStringLiteral("2"));
  // Another session holds the batch (an idle transaction that took the row).
  if (isPostgres()) {
    exec(QStringLiteral("BEGIN"));
    exec(QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto WHERE id_importacao_produto = %1 FOR UPDATE").arg(id));
  } else {
    exec(QStringLiteral("BEGIN IMMEDIATE"));
  }
  QElapsedTimer clock;
  clock.start();
  auto p = start(importArgs(id), &shortWait);
  const Result r = finish(*p);
  const qint64 waited = clock.elapsed();
  exec(QStringLiteral("ROLLBACK"));
  EXPECT_EQ(r.code, 75) << describe(r);
  EXPECT_TRUE(r.err.contains(kBusy)) << describe(r);
  EXPECT_TRUE(r.err.contains(QStringLiteral("Technical message: "))) << describe(r);
  EXPECT_LT(waited, 60000);
  EXPECT_EQ(status(id), QStringLiteral("P"));
  checkWhole(id);
}

// 8. Every command that a lock held past the wait stops ends with the one busy code (75), the
// busy message, and nothing changed; a night job retries on it.
TEST_P(Concurrency, EveryCommandBehindALockExitsBusy) {
  const qint64 pending = batchWith(5);
  const qint64 fileId = scalar(QStringLiteral("SELECT MIN(id_importacao_produto_arquivo) FROM "
                                              "velta_ven.importacao_produto_arquivo WHERE id_importacao_produto = %1")
                                   .arg(pending))
                            .toLongLong();
  const qint64 imported = batchWith(5);
  ASSERT_EQ(run(importArgs(imported)).code, 0);
  const QString file = csvFile(3);
  const QString p = QString::number(pending);
  const QList<QStringList> commands = {
      {QStringLiteral("batch"), QStringLiteral("new"), QStringLiteral("--supplier"), QStringLiteral("100"),
       QStringLiteral("--layout"), QStringLiteral("CSV")},
      {QStringLiteral("file"), QStringLiteral("add"), p, file},
      {QStringLiteral("file"), QStringLiteral("remove"), p, QString::number(fileId)},
      {QStringLiteral("batch"), QStringLiteral("cancel"), p},
      {QStringLiteral("batch"), QStringLiteral("delete"), p},
      {QStringLiteral("check"), QStringLiteral("--supplier"), QStringLiteral("100"), QStringLiteral("--layout"),
       QStringLiteral("CSV"), file},
      importArgs(pending),
      {QStringLiteral("undo"), QString::number(imported)},
  };
  const qint64 batches = count(QStringLiteral("velta_ven.importacao_produto"));
  const qint64 files = count(QStringLiteral("velta_ven.importacao_produto_arquivo"));
  QProcessEnvironment shortWait = env_;
  shortWait.insert(QStringLiteral("PRODIMPORT_BUSY_TIMEOUT"), QStringLiteral("1"));
  shortWait.insert(QStringLiteral("PRODIMPORT_LOCK_TIMEOUT"), QStringLiteral("1"));
  for (const QStringList& command : commands) {
    SCOPED_TRACE(command.join(QLatin1Char(' ')).toStdString());
    // Another session keeps the batches' tables (SQLite: every file of the database).
    if (isPostgres()) {
      exec(QStringLiteral("BEGIN"));
      exec(QStringLiteral("LOCK TABLE velta_ven.importacao_produto, velta_ven.importacao_produto_arquivo "
                          "IN ACCESS EXCLUSIVE MODE"));
    } else {
      exec(QStringLiteral("BEGIN EXCLUSIVE"));
    }
    auto proc = start(command, &shortWait);
    const Result r = finish(*proc);
    exec(QStringLiteral("ROLLBACK"));
    EXPECT_EQ(r.code, 75) << describe(r);
    EXPECT_TRUE(r.err.contains(kBusy)) << describe(r);
  }
  EXPECT_EQ(count(QStringLiteral("velta_ven.importacao_produto")), batches);
  EXPECT_EQ(count(QStringLiteral("velta_ven.importacao_produto_arquivo")), files);
  EXPECT_EQ(status(pending), QStringLiteral("P"));
  EXPECT_EQ(status(imported), QStringLiteral("I"));
  checkWhole(pending);
  checkWhole(imported);
}

// 9. A connection the server drops while the command waits: said in the operator's words,
// with the server's own text after them for a job to read; nothing changed.
TEST_P(Concurrency, DroppedConnectionIsSaidWithTheServersText) {
  if (!isPostgres()) GTEST_SKIP() << "an embedded database has no connection to lose";
  const qint64 id = batchWith(5);
  exec(QStringLiteral("BEGIN"));
  exec(QStringLiteral("LOCK TABLE velta_ven.importacao_produto IN ACCESS EXCLUSIVE MODE"));
  auto p = start({QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("batch"), QStringLiteral("cancel"),
                  QString::number(id)});
  // Once the command waits on the lock, its session is ended as an administrator would.
  QElapsedTimer clock;
  clock.start();
  qint64 ended = 0;
  while (ended == 0 && clock.elapsed() < kLockSeconds * 1000 / 2) {
    // The activity view is read once per transaction unless cleared.
    exec(QStringLiteral("SELECT pg_stat_clear_snapshot()"));
    ended = scalar(QStringLiteral("SELECT COUNT(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE "
                                  "wait_event_type = 'Lock' AND datname = current_database() AND pid <> pg_backend_pid()"))
                .toLongLong();
    if (ended == 0) QThread::msleep(50);
  }
  const Result r = finish(*p);
  exec(QStringLiteral("ROLLBACK"));
  ASSERT_EQ(ended, 1);
  EXPECT_EQ(r.code, 1) << describe(r);
  const QJsonObject error = QJsonDocument::fromJson(r.err.toUtf8()).object();
  EXPECT_TRUE(error.value(QStringLiteral("erro")).toString().startsWith(
      QStringLiteral("The connection to the database server was lost.")))
      << describe(r);
  EXPECT_TRUE(error.value(QStringLiteral("mensagem_tecnica")).toString().contains(QStringLiteral("terminating connection")))
      << describe(r);
  EXPECT_EQ(status(id), QStringLiteral("P"));
}

}  // namespace

PI_DB_TEST_SUITE(Concurrency);

}  // namespace pi::test
