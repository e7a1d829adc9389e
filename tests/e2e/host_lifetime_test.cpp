// A host of another make that ends carelessly (its application destroyed before the module
// is released or unloaded, or never unloading it) ends cleanly: no crash, and none of Qt's
// complaints about objects touched after the application went.

#include "support/paths.h"
#include <QProcess>
#include <QTemporaryDir>

#include "support/dbtest.h"

namespace pi::test {
namespace {

class HostLifetime : public DbTest {};

TEST_P(HostLifetime, EveryWayAHostEndsIsClean) {
  installDemo();
  QTemporaryDir settings;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("PRODIMPORT_SETTINGS"), settings.filePath(QStringLiteral("prodimport.ini")));
  env.remove(QStringLiteral("PRODIMPORT_DEBUG_LOG"));
  for (const char* ending : {"orderly", "app-first", "libexit-app-first", "never-unloaded", "app-leaked"}) {
    SCOPED_TRACE(ending);
    QProcess host;
    host.setProcessEnvironment(env);
    host.start(QStringLiteral(PI_BINARY_DIR "/tests/tiny_host"),
               {QStringLiteral(PI_BINARY_DIR "/libprodimport.so"), location(), QLatin1String(ending)});
    ASSERT_TRUE(host.waitForFinished(60000));
    const QString out = QString::fromLocal8Bit(host.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(host.readAllStandardError());
    EXPECT_EQ(host.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(host.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("list opened"))) << out.toStdString() << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("QBasicTimer"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("QApplication"))) << err.toStdString();
    EXPECT_FALSE(err.contains(QStringLiteral("QObject"))) << err.toStdString();
  }
}

PI_DB_TEST_SUITE(HostLifetime);

}  // namespace
}  // namespace pi::test
