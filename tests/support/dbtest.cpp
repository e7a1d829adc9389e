/*
 * Creates and removes the database behind each DbTest. SetUp prepares a location, opens a
 * connection on it, lets the module's Database object adopt that connection and grants the test
 * user its companies; the query helpers then work on the raw connection. TearDown goes the other
 * way: the Database object and the fixture's handle let go first, then the connection is closed,
 * and only then is the storage removed. One counter keeps connection and database names apart
 * within a process, and the process id keeps the PostgreSQL names of parallel processes apart.
 */
#include "support/dbtest.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include "server/connection.h"
#include "server/schema.h"

// Weak until the demo data is linked into every test program.
namespace pi::server {
// When no definition is linked the address of this function is null, which installDemo() tests
// before calling it.
extern void installDemoData(QSqlDatabase& db, const QString& demoUser) __attribute__((weak));
}

namespace pi::test {

namespace {

QAtomicInt counter;

QString pgUrlFor(const QString& base, const QString& database) {
  QUrl url(base);
  url.setPath(QLatin1Char('/') + database);
  return url.toString();
}

// Throws so that the setup stops at the first failing statement instead of going on with half a
// database.
void must(QSqlQuery& q, const QString& sql) {
  if (!q.exec(sql)) throw server::ConnectionError(q.lastError().text() + QStringLiteral(" :: ") + sql);
}

// Runs `fn` on a connection of its own to `location`, closed afterwards also on failure
// (which also frees any session lock it took).
template <class F>
void withConnection(const QString& location, const QString& connectionName, F&& fn) {
  // Declared before `db` and so destroyed after it: the local handle is gone by the time the
  // connection is closed by name.
  struct Closer {
    QString name;
    ~Closer() { server::closeErpDatabase(name); }
  } closer{connectionName};
  server::ConnectionOptions o;
  o.location = location;
  o.connectionName = connectionName;
  QSqlDatabase db = server::openErpDatabase(o);
  fn(db);
}

// Clones a fresh database from an installed template; the template is built once per
// schema version, under a lock so parallel test processes do not race.
QString createPgDatabase(const QString& base) {
  const QString tpl = QStringLiteral("pi_tpl_") + server::schemaFingerprint(Backend::PostgreSQL);
  // SetUp has already taken a number for its connection, so a first test in process 812 gets
  // `test-0` and `pi_t_812_1`.
  const QString name = QStringLiteral("pi_t_%1_%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddOrdered(1));
  withConnection(base, QStringLiteral("pi-admin-") + name, [&](QSqlDatabase& admin) {
    QSqlQuery q(admin);
    // The lock also covers the cloning below, because PostgreSQL refuses to copy a template while
    // another session is connected to it. It is a session lock since CREATE DATABASE cannot run
    // inside a transaction.
    must(q, QStringLiteral("SELECT pg_advisory_lock(4242002)"));
    must(q, QStringLiteral("SELECT 1 FROM pg_database WHERE datname = '%1'").arg(tpl));
    // Asked only once the lock is held: a process that waited for another one finds the finished
    // template here.
    if (!q.next()) {
      must(q, QStringLiteral("CREATE DATABASE %1").arg(tpl));
      // The inner connection is closed on return; left open, it would make the clone below fail.
      withConnection(pgUrlFor(base, tpl), QStringLiteral("pi-tpl-") + name,
                     [](QSqlDatabase& tdb) { server::installSchema(tdb); });
    }
    must(q, QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, tpl));
    must(q, QStringLiteral("SELECT pg_advisory_unlock(4242002)"));
  });
  return name;
}

void dropPgDatabase(const QString& base, const QString& name) {
  withConnection(base, QStringLiteral("pi-drop-") + name, [&](QSqlDatabase& admin) {
    QSqlQuery q(admin);
    // FORCE ends sessions still connected to the database, which would otherwise block the drop.
    // The result is ignored, so a failed cleanup does not fail the test.
    q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
  });
}

}  // namespace

// The result ends the test's name, as in `Db/SessionTest.HelpersReadTheSession/SQLite`, where
// GoogleTest accepts only letters, digits and underscores.
std::string backendName(const ::testing::TestParamInfo<Backend>& info) {
  return info.param == Backend::PostgreSQL ? std::string("PostgreSQL") : std::string("SQLite");
}

void DbTest::SetUp() {
  connectionName_ = QStringLiteral("test-%1").arg(counter.fetchAndAddOrdered(1));
  server::ConnectionOptions o;
  o.connectionName = connectionName_;
  // Still the initial `TESTE` at this point; the name the database reports replaces it further
  // down.
  o.user = user();
  if (isPostgres()) {
    const QString base = qEnvironmentVariable("PRODIMPORT_TEST_PG");
    // This returns from SetUp, but TearDown still runs, which is why it tests each thing before
    // releasing it.
    if (base.isEmpty()) GTEST_SKIP() << "PRODIMPORT_TEST_PG not set";
    pgDatabase_ = createPgDatabase(base);
    location_ = pgUrlFor(base, pgDatabase_);
  } else {
    dir_ = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir_->isValid());
    location_ = dir_->path();
    o.create = true;
  }
  o.location = location_;
  conn_ = server::openErpDatabase(o);
  // A PostgreSQL clone already has the schema from its template.
  if (!isPostgres()) server::installSchema(conn_);
  database_ = std::make_unique<Database>(QStringLiteral("Data_Base"));
  database_->adopt(conn_);
  // Must come before grantAllCompanies(), which writes its rows for `user_`.
  user_ = scalar(QStringLiteral("SELECT velta_user() FROM dual")).toString();
  grantAllCompanies();
}

void DbTest::TearDown() {
  if (database_) {
    // Ends a transaction that a test left open, for instance after a failed check.
    database_->rollback();
    database_.reset();
  }
  // Qt expects no QSqlDatabase copy to be in use when a connection is removed, so the fixture
  // gives up its own first.
  conn_ = QSqlDatabase();
  if (!connectionName_.isEmpty() && QSqlDatabase::contains(connectionName_)) server::closeErpDatabase(connectionName_);
  if (!pgDatabase_.isEmpty()) dropPgDatabase(qEnvironmentVariable("PRODIMPORT_TEST_PG"), pgDatabase_);
  for (const QString& extra : extraPgDatabases_) dropPgDatabase(qEnvironmentVariable("PRODIMPORT_TEST_PG"), extra);
  extraDirs_.clear();
  dir_.reset();
}

QString DbTest::emptyDatabase() {
  if (!isPostgres()) {
    extraDirs_.push_back(std::make_unique<QTemporaryDir>());
    const QString folder = extraDirs_.back()->path();
    server::ConnectionOptions o;
    o.location = folder;
    o.create = true;
    o.connectionName = QStringLiteral("empty-%1").arg(counter.fetchAndAddOrdered(1));
    // Opening with `create` set and closing at once leaves a database without the schema, since
    // installSchema is not called.
    server::openErpDatabase(o);
    server::closeErpDatabase(o.connectionName);
    return folder;
  }
  const QString base = qEnvironmentVariable("PRODIMPORT_TEST_PG");
  const QString name = QStringLiteral("pi_e_%1_%2").arg(QCoreApplication::applicationPid()).arg(counter.fetchAndAddOrdered(1));
  withConnection(base, QStringLiteral("pi-admin-") + name, [&](QSqlDatabase& admin) {
    QSqlQuery q(admin);
    must(q, QStringLiteral("CREATE DATABASE %1").arg(name));
  });
  extraPgDatabases_ << name;
  return pgUrlFor(base, name);
}

void DbTest::insertSessionRow(const QString& name, const QString& value, int position) {
  QSqlQuery q(conn_);
  q.prepare(QStringLiteral("INSERT INTO velta.velta_session (name, c_value, n_value) VALUES (:name, :value, :n)"));
  q.bindValue(QStringLiteral(":name"), name);
  q.bindValue(QStringLiteral(":value"), value);
  // The position goes into `n_value`, which sets the order of the parameters made from the rows.
  q.bindValue(QStringLiteral(":n"), position);
  ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
}

void DbTest::exec(const QString& sql) {
  QSqlQuery q(conn_);
  // A failure here returns from exec() only; the body of the calling test goes on.
  ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " :: " << sql.toStdString();
}

QVariant DbTest::scalar(const QString& sql) {
  QSqlQuery q(conn_);
  if (!q.exec(sql)) {
    ADD_FAILURE() << q.lastError().text().toStdString() << " :: " << sql.toStdString();
    return {};
  }
  // No row and a failed statement both give an invalid QVariant, but only the failure is recorded
  // against the test.
  return q.next() ? q.value(0) : QVariant();
}

std::string DbTest::documentPairs(bool fromBoxes) {
  const QString from = fromBoxes ? QStringLiteral("SELECT id_importacao_produto_arquivo, numero_documento, serie, COUNT(*) "
                                                  "FROM velta_ven.importacao_produto_item GROUP BY 1, 2, 3")
                                 : QStringLiteral("SELECT id_importacao_produto_arquivo, numero_documento, serie, quantidade "
                                                  "FROM velta_ven.importacao_produto_arquivo_doc");
  QSqlQuery q(conn_);
  // NULLS FIRST is spelled out because the two backends place nulls differently by default, and
  // the text would then differ between them.
  if (!q.exec(QStringLiteral("SELECT * FROM (%1) p ORDER BY 1, 2 NULLS FIRST, 3 NULLS FIRST").arg(from))) {
    ADD_FAILURE() << q.lastError().text().toStdString();
    return {};
  }
  QStringList out;
  const auto text = [](const QVariant& v) {
    // Going through double prints 12 and 12.0 alike, however the backend returns the number. File
    // 1, document 123, no series and 4 boxes read `1 123 - 4`.
    return v.isNull() ? QStringLiteral("-") : QString::number(v.toString().toDouble(), 'g', 15);
  };
  while (q.next())
    out << QStringLiteral("%1 %2 %3 %4").arg(text(q.value(0)), text(q.value(1)), text(q.value(2)), text(q.value(3)));
  return out.join(QStringLiteral(", ")).toStdString();
}

qint64 DbTest::count(const QString& tableOrSelect) {
  const QString t = tableOrSelect.trimmed();
  // `dual` becomes SELECT COUNT(*) FROM dual, while a text starting with select in any case is
  // counted as a subquery. A failing query gives 0 and a recorded failure.
  const QString sql = t.startsWith(QLatin1String("select"), Qt::CaseInsensitive)
                          ? QStringLiteral("SELECT COUNT(*) FROM (%1) c").arg(t)
                          : QStringLiteral("SELECT COUNT(*) FROM %1").arg(t);
  return scalar(sql).toLongLong();
}

void DbTest::installDemo() {
  if (!&server::installDemoData) GTEST_SKIP() << "demo data not built yet";
  server::installDemoData(conn_, user_);
}

void DbTest::grantAllCompanies() {
  const QString u = user_;
  QSqlQuery q(conn_);
  q.prepare(QStringLiteral("DELETE FROM velta.usuario_restricao WHERE upper(usuario) = upper(:u)"));
  q.bindValue(QStringLiteral(":u"), u);
  q.exec();
  // Companies 1 to 9 cover every test fixture; a test revokes one to see a refusal.
  for (int c = 1; c <= 9; ++c) {
    QSqlQuery ins(conn_);
    // The NOT EXISTS makes the call repeatable: after a test has revoked company 3, another call
    // adds that row alone.
    ins.prepare(QStringLiteral("INSERT INTO velta.usuario_empresa (usuario, codigo_empresa) "
                               "SELECT :u, :c FROM dual WHERE NOT EXISTS (SELECT 1 FROM velta.usuario_empresa "
                               "WHERE upper(usuario) = upper(:u) AND codigo_empresa = :c)"));
    ins.bindValue(QStringLiteral(":u"), u);
    ins.bindValue(QStringLiteral(":c"), c);
    ins.exec();
  }
}

}  // namespace pi::test
