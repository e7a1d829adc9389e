// A statement on a second connection in a worker thread: it reads what the database's own
// connection reads, only the latest statement answers, and a running one is interrupted
// when it is replaced or its owner goes.

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QTest>

#include "platform/dataset/backgroundquery.h"
#include "platform/dataset/transaction.h"
#include "support/dbtest.h"

using namespace pi;
using pi::test::DbTest;

namespace {

class BackgroundQueryDb : public DbTest {
 protected:
  // A statement that runs for minutes unless it is interrupted.
  QString endless() const {
    return isPostgres() ? QStringLiteral("SELECT pg_sleep(600)")
                        : QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s "
                                         "WHERE i < 1000000000000) SELECT COUNT(*) FROM s");
  }
  static int workerConnections() {
    int n = 0;
    for (const QString& name : QSqlDatabase::connectionNames()) n += name.startsWith(QLatin1String("pi-background-"));
    return n;
  }
};

TEST_P(BackgroundQueryDb, AnswersWhatTheOwnConnectionReads) {
  exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto (id_importacao_produto, status) VALUES (7, 'P')"));
  BackgroundQuery q(db());
  ASSERT_TRUE(q.available());
  QSignalSpy answered(&q, &BackgroundQuery::finished);
  QSignalSpy failed(&q, &BackgroundQuery::failed);
  // A schema besides the main file, a bound parameter, an exact decimal.
  q.start(QStringLiteral("SELECT COUNT(*), MAX(status), CAST(:V AS NUMERIC(15,3)) * 2 FROM velta_ven.importacao_produto "
                         "WHERE id_importacao_produto = :ID"),
          {{QStringLiteral("ID"), 7}, {QStringLiteral("V"), QStringLiteral("0.321")}});
  EXPECT_TRUE(q.running());
  ASSERT_TRUE(answered.wait(10000)) << failed.value(0).value(0).toString().toStdString();
  const QVariantList row = answered.at(0).at(0).toList();
  ASSERT_EQ(row.size(), 3);
  EXPECT_EQ(row[0].toInt(), 1);
  EXPECT_EQ(row[1].toString(), QStringLiteral("P"));
  EXPECT_EQ(row[2].toDouble(), 0.642);
  EXPECT_FALSE(q.running());
  EXPECT_EQ(workerConnections(), 0);

  // A failing statement says why.
  q.start(QStringLiteral("SELECT COUNT(*) FROM velta_ven.nao_existe"), {});
  ASSERT_TRUE(failed.wait(10000));
  EXPECT_TRUE(failed.at(0).at(0).toString().contains(QLatin1String("nao_existe"), Qt::CaseInsensitive))
      << failed.at(0).at(0).toString().toStdString();

  // Inside a transaction a second connection would not see what is not committed yet.
  Transaction t(db());
  EXPECT_FALSE(q.available());
}

TEST_P(BackgroundQueryDb, OnlyTheLatestAnswersAndARunningOneIsInterrupted) {
  QElapsedTimer destroying;
  {
    BackgroundQuery q(db());
    QSignalSpy answered(&q, &BackgroundQuery::finished);
    QSignalSpy failed(&q, &BackgroundQuery::failed);
    q.start(endless(), {});
    QTest::qWait(300);  // running on the server by now
    q.start(QStringLiteral("SELECT 42 FROM dual"), {});
    ASSERT_TRUE(answered.wait(10000));
    EXPECT_EQ(answered.at(0).at(0).toList().value(0).toInt(), 42);
    // The replaced statement was interrupted: its thread is gone well before its minutes.
    QTest::qWait(500);
    EXPECT_EQ(answered.size(), 1);
    EXPECT_EQ(failed.size(), 0);
    EXPECT_EQ(workerConnections(), 0);

    // Cancelled: no answer at all.
    q.start(QStringLiteral("SELECT 1 FROM dual"), {});
    q.cancel();
    EXPECT_FALSE(q.running());
    QTest::qWait(300);
    EXPECT_EQ(answered.size() + failed.size(), 1);

    q.start(endless(), {});
    QTest::qWait(300);
    destroying.start();
  }
  // The owner gone while the statement ran: it returned promptly and left nothing running.
  EXPECT_LT(destroying.elapsed(), 5000);
  EXPECT_EQ(workerConnections(), 0);
  if (isPostgres()) {
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND query LIKE 'SELECT pg_sleep%'")).toInt(), 0);
  }
}

PI_DB_TEST_SUITE(BackgroundQueryDb);

}  // namespace
