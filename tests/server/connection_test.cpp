// Where the database is and how the connection is set: URLs in any case, passwords never
// shown, every libpq option of the URL honoured, standard strings whatever the server says.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>

#include "base/backend.h"
#include "platform/dataset/dberror.h"
#include "server/connection.h"
#include "support/dbtest.h"

namespace pi::test {
namespace {

TEST(Location, SchemeInAnyCaseIsAServerAndPasswordsAreNeverShown) {
  const struct {
    const char* location;
    bool server;
    const char* shown;
  } cases[] = {
      {"postgresql://u:PW@db.example:5432/erp", true, "postgresql://u@db.example:5432/erp"},
      {"POSTGRESQL://u:PW@db.example/erp", true, "POSTGRESQL://u@db.example/erp"},
      {"Postgres://u:PW@db.example/erp", true, "Postgres://u@db.example/erp"},
      {"postgresql:/u:PW@db.example/erp", true, "postgresql:/u@db.example/erp"},
      {"postgresql://u:P@W@db.example/erp", true, "postgresql://u@db.example/erp"},
      {"postgresql://u@/erp?host=/run&password=PW&sslmode=require", true, "postgresql://u@/erp?host=/run&sslmode=require"},
      {"postgresql://u@/erp?password=PW", true, "postgresql://u@/erp"},
      {"mysql://u:PW@db.example/erp", false, "mysql://u@db.example/erp"},
      {"/srv/prodimport-data", false, "/srv/prodimport-data"},
  };
  for (const auto& c : cases) {
    const QString location = QString::fromUtf8(c.location);
    EXPECT_EQ(server::isServerLocation(location), c.server) << c.location;
    EXPECT_EQ(server::locationWithoutPassword(location).toStdString(), c.shown);
  }
}

// A malformed server URL is an error about the URL, never a folder of that name, and its
// password stays out of the message.
TEST(Location, MalformedServerUrlIsRefusedWithoutItsPassword) {
  for (const char* location : {"postgresql:/u:PW@127.0.0.1/erp", "POSTGRESQL:u:PW@127.0.0.1/erp", "postgresql://u:PW@127.0.0.1"}) {
    server::ConnectionOptions o;
    o.location = QString::fromUtf8(location);
    try {
      server::openErpDatabase(o);
      ADD_FAILURE() << "opened " << location;
    } catch (const server::ConnectionError& e) {
      EXPECT_TRUE(e.message().startsWith(QStringLiteral("Endereço PostgreSQL inválido"))) << e.message().toStdString();
      EXPECT_FALSE(e.message().contains(QStringLiteral("PW"))) << e.message().toStdString();
    }
  }
}

class ServerConnection : public DbTest {
 protected:
  // Opens this test's database with `query` added to its URL.
  QSqlDatabase open(const QString& query, const QString& name) {
    server::ConnectionOptions o;
    o.location = location();
    if (!query.isEmpty()) o.location += (o.location.contains(QLatin1Char('?')) ? QLatin1Char('&') : QLatin1Char('?')) + query;
    o.user = user();
    o.connectionName = name;
    return server::openErpDatabase(o);
  }
};

// Every option of the URL reaches libpq: a bad one is refused with libpq's own words, a
// good one holds for the session.
TEST_P(ServerConnection, UrlOptionsReachLibpq) {
  if (!isPostgres()) GTEST_SKIP() << "a server's URL";
  const struct {
    const char* query;
    const char* says;
  } refused[] = {
      {"sslmode=bogus", "sslmode"},
      {"no_such_option=1", "no_such_option"},
      {"connect_timeout=x", "connect_timeout"},
  };
  for (const auto& r : refused) {
    try {
      open(QString::fromUtf8(r.query), QStringLiteral("bad-option"));
      ADD_FAILURE() << "connected with " << r.query;
    } catch (const server::ConnectionError& e) {
      EXPECT_TRUE(e.technical().contains(QString::fromUtf8(r.says))) << e.fullText().toStdString();
    }
    EXPECT_FALSE(QSqlDatabase::contains(QStringLiteral("bad-option")));
  }

  QSqlDatabase db = open(QStringLiteral("application_name=pi%20probe&options=-c%20work_mem%3D7MB"), QStringLiteral("named"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = 'pi probe'")).toInt(), 1);
  QSqlQuery q(db);
  ASSERT_TRUE(q.exec(QStringLiteral("SHOW work_mem")) && q.next());
  EXPECT_EQ(q.value(0).toString(), QStringLiteral("7MB"));
  q = QSqlQuery();
  db = QSqlDatabase();
  server::closeErpDatabase(QStringLiteral("named"));
}

// A database set to backslash escapes: every connection the programs open reads a backslash
// as an ordinary character, and a bound value or a doubled quote stays a value.
TEST_P(ServerConnection, StandardStringsWhateverTheDatabaseSays) {
  if (!isPostgres()) GTEST_SKIP() << "SQLite literals take no escapes";
  const QString database = scalar(QStringLiteral("SELECT current_database()")).toString();
  exec(QStringLiteral("ALTER DATABASE %1 SET standard_conforming_strings = off").arg(database));
  exec(QStringLiteral("ALTER DATABASE %1 SET escape_string_warning = off").arg(database));
  {
    QSqlDatabase db = open(QString(), QStringLiteral("escapes"));
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(QStringLiteral("SHOW standard_conforming_strings")) && q.next());
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("on"));
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT '\\' || 'x' FROM dual")) && q.next()) << q.lastError().text().toStdString();
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("\\x"));
    // Bound text with a backslash is stored as typed.
    ASSERT_TRUE(q.prepare(QStringLiteral("SELECT CAST(:v AS varchar(20)) FROM dual")));
    q.bindValue(QStringLiteral(":v"), QStringLiteral("a\\' b"));
    ASSERT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
    EXPECT_EQ(q.value(0).toString(), QStringLiteral("a\\' b"));
    // A host's connection set otherwise is refused, not switched under the host's feet.
    QSqlQuery off(db);
    ASSERT_TRUE(off.exec(QStringLiteral("SET standard_conforming_strings TO off")));
    Database adopted(QStringLiteral("Adopted"));
    EXPECT_THROW(adopted.adopt(db), DbError);
  }
  server::closeErpDatabase(QStringLiteral("escapes"));
}

// Super-journals left by killed processes go when a writer opens the database; one that a
// journal still names stays (SQLite needs it to roll that journal back).
TEST_P(ServerConnection, StaleSuperJournalsAreRemoved) {
  if (isPostgres()) GTEST_SKIP() << "SQLite's files";
  const QDir dir(location());
  const auto put = [&](const QString& name, const QByteArray& bytes) {
    QFile f(dir.filePath(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  put(QStringLiteral("main.db-mj0A1B2C3D9"), dir.filePath(QStringLiteral("velta.db-journal")).toUtf8());
  put(QStringLiteral("main.db-mj4E5F60719"), dir.filePath(QStringLiteral("velta_ven.db-journal")).toUtf8());
  // A journal of a file this database does not attach, naming the second one.
  put(QStringLiteral("outro.db-journal"),
      QByteArray(4096, '\0') + dir.filePath(QStringLiteral("main.db-mj4E5F60719")).toUtf8() + QByteArray(16, '\1'));
  QSqlDatabase db = open(QString(), QStringLiteral("cleaning"));
  EXPECT_FALSE(dir.exists(QStringLiteral("main.db-mj0A1B2C3D9")));
  EXPECT_TRUE(dir.exists(QStringLiteral("main.db-mj4E5F60719")));
  // The connection it opened works and holds no lock.
  QSqlQuery q(db);
  EXPECT_TRUE(q.exec(QStringLiteral("UPDATE velta_ven.importacao_produto SET status = status"))) << q.lastError().text().toStdString();
  q = QSqlQuery();
  db = QSqlDatabase();
  server::closeErpDatabase(QStringLiteral("cleaning"));
}

PI_DB_TEST_SUITE(ServerConnection);

}  // namespace
}  // namespace pi::test
