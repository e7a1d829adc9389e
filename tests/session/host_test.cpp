/*
 * Runs the built erp-host binary as a child process and judges it from outside, by its exit code,
 * its two output streams, the files it leaves and the rows it writes. Each run goes through
 * runHost, which points the child at a settings file in the test's own temporary folder, so the
 * runs of one test share their settings. The plain tests work on folder databases; those on
 * HostDbTest use the database the fixture prepares for each backend. Where a test builds the demo
 * data, the order of its runs matters, since later runs open what the first one made.
 */
#include "support/paths.h"
#include <QDir>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>

#include "support/dbtest.h"

namespace {

// `code` is the exit code, or -1 when the process did not end normally, so a crash cannot be taken
// for the 0 of a success.
struct HostRun {
  int code;
  QString out, err;
};

// `display` false: as on a machine without a screen (no DISPLAY, no platform chosen).
HostRun runHost(const QStringList& args, const QString& settingsFile, bool display = true) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  if (display) {
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  } else {
    // The test program's main sets QT_QPA_PLATFORM to offscreen when it is empty, and the child
    // would inherit that. Removing only the two screen variables would therefore not give a run
    // with no platform chosen.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) env.remove(QLatin1String(name));
  }
  env.insert(QStringLiteral("PRODIMPORT_SETTINGS"), settingsFile);
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(PI_BINARY_DIR "/erp-host"), args);
  p.waitForFinished(120000);
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace

TEST(Host, BuildsTheDemoDatabaseFromNothingAndAgainChangesNothing) {
  QTemporaryDir dir;
  const QString db = dir.filePath(QStringLiteral("demo"));
  const QString settings = dir.filePath(QStringLiteral("s.ini"));
  HostRun r = runHost({QStringLiteral("--db"), db, QStringLiteral("--init-demo"), QStringLiteral("--no-gui")}, settings);
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(QFile::exists(db + QStringLiteral("/main.db")));
  EXPECT_TRUE(QFile::exists(db + QStringLiteral("/velta_ven.db")));
  // The generated role password is a setting, readable by its owner only.
  EXPECT_EQ(QFile::permissions(settings) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
  // The same command over the existing files has to succeed too. The settings file is the first
  // run's, so the role password generated then is there to be read again.
  r = runHost({QStringLiteral("--db"), db, QStringLiteral("--init-demo"), QStringLiteral("--no-gui")}, settings);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  // The module loads, adopts the host's connection and reads the session rows.
  r = runHost({QStringLiteral("--db"), db, QStringLiteral("--no-gui"), QStringLiteral("--language"), QStringLiteral("3")}, settings);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
}

// The README's first run on a machine without a screen: help, building the demo database and
// the smoke test that opens the list window need no display, and nothing complains at exit.
TEST(Host, FirstRunNeedsNoDisplay) {
  QTemporaryDir dir;
  const QString db = dir.filePath(QStringLiteral("demo"));
  const QString settings = dir.filePath(QStringLiteral("s.ini"));
  HostRun r = runHost({QStringLiteral("--help")}, settings, false);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("--smoke-test"))) << r.out.toStdString();
  r = runHost({QStringLiteral("--db"), db, QStringLiteral("--init-demo"), QStringLiteral("--no-gui")}, settings, false);
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // Without --no-gui this run does open the window, on the demo database made just above.
  r = runHost({QStringLiteral("--db"), db, QStringLiteral("--smoke-test")}, settings, false);
  EXPECT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("Importação de Produtos"))) << r.out.toStdString();
  // `imer` matches both "Timer" and "timer", so a Qt warning about timers at exit is caught
  // whatever its first letter.
  EXPECT_FALSE(r.err.contains(QStringLiteral("imer"))) << r.err.toStdString();
  r = runHost({QStringLiteral("--no-such-option")}, settings, false);
  EXPECT_NE(r.code, 0);
}

TEST(Host, BadDatabasesEndWithAMessageAndNonZeroExit) {
  QTemporaryDir dir;
  const QString settings = dir.filePath(QStringLiteral("s.ini"));
  const QString missing = dir.filePath(QStringLiteral("missing"));
  HostRun r = runHost({QStringLiteral("--db"), missing, QStringLiteral("--no-gui")}, settings);
  EXPECT_NE(r.code, 0);
  EXPECT_TRUE(r.err.contains(missing)) << r.err.toStdString();
  // A failed open must not leave a folder behind, or the next run would find something at that
  // path.
  EXPECT_FALSE(QDir(missing).exists());

  const QString pg = qEnvironmentVariable("PRODIMPORT_TEST_PG");
  // The variable only decides whether this part runs; the URL is fixed. Its host is a path, which
  // libpq takes as a socket directory, and as that does not exist the connection fails without any
  // server.
  if (!pg.isEmpty()) {
    r = runHost({QStringLiteral("--db"), QStringLiteral("postgresql://nobody@/nodb?host=/nonexistent&port=1"),
                 QStringLiteral("--no-gui")},
                settings);
    EXPECT_NE(r.code, 0);
    EXPECT_TRUE(r.err.contains(QStringLiteral("PostgreSQL"))) << r.err.toStdString();
  }
}

class HostDbTest : public pi::test::DbTest {};

TEST_P(HostDbTest, MissingSessionTableIsNamed) {
  // The session object is a view on PostgreSQL and a table on SQLite, hence two DROP forms.
  exec(isPostgres() ? QStringLiteral("DROP VIEW velta.velta_session") : QStringLiteral("DROP TABLE velta.velta_session"));
  QTemporaryDir dir;
  const HostRun r = runHost({QStringLiteral("--db"), location(), QStringLiteral("--no-gui")}, dir.filePath(QStringLiteral("s.ini")));
  EXPECT_NE(r.code, 0);
  EXPECT_TRUE(r.err.contains(QStringLiteral("velta_session"))) << r.err.toStdString();
}

// A password in the --db URL is never printed nor left in the session table, also when the
// module fails to load and the rows stay behind.
TEST_P(HostDbTest, PasswordOfTheUrlIsNeitherShownNorStored) {
  QString db = location();
  const QString secret = QStringLiteral("s3cr3t-pw");
  // `://pi_test@` becomes `://pi_test:PASSWORD@`. A SQLite location is a folder and stays as it
  // is.
  if (isPostgres()) db.replace(QStringLiteral("://pi_test@"), QStringLiteral("://pi_test:") + secret + QLatin1Char('@'));
  // replace() is silent when nothing matches. With a login other than pi_test the URL would hold
  // no password, and the checks below would pass without testing anything.
  ASSERT_TRUE(!isPostgres() || db.contains(secret)) << db.toStdString();
  QTemporaryDir dir;
  const QString settings = dir.filePath(QStringLiteral("s.ini"));
  HostRun r = runHost({QStringLiteral("--db"), db, QStringLiteral("--init-demo"), QStringLiteral("--no-gui")}, settings);
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains(QStringLiteral("demo database ready at"))) << r.out.toStdString();
  EXPECT_FALSE(r.out.contains(secret) || r.err.contains(secret)) << r.out.toStdString() << r.err.toStdString();

  r = runHost({QStringLiteral("--db"), db, QStringLiteral("--no-gui"), QStringLiteral("--module"),
               dir.filePath(QStringLiteral("missing.so"))},
              settings);
  EXPECT_NE(r.code, 0);
  EXPECT_FALSE(r.out.contains(secret) || r.err.contains(secret)) << r.err.toStdString();
  // Every connection's rows, not only this test's.
  QSqlQuery q(conn());
  ASSERT_TRUE(q.exec(isPostgres() ? QStringLiteral("SELECT name, c_value FROM velta.velta_session_dados")
                                  : QStringLiteral("SELECT name, c_value FROM velta.velta_session")));
  // Stays null when the row is missing, so the last comparison also proves that the row was
  // written.
  QString serverName;
  while (q.next()) {
    EXPECT_FALSE(q.value(1).toString().contains(secret)) << q.value(0).toString().toStdString();
    if (q.value(0).toString() == QLatin1String("*BDE*SERVER NAME")) serverName = q.value(1).toString();
  }
  // On PostgreSQL the stored name is the URL with the password taken out again, which is
  // location(); on SQLite `db` was never changed.
  EXPECT_EQ(serverName, isPostgres() ? location() : db);
}

PI_DB_TEST_SUITE(HostDbTest);
