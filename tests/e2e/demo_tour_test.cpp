// The first run as a newcomer takes it: erp-host builds the demo database, whose list shows a
// batch of every status, and its scripted tour goes through the real windows (the module
// loaded as the ERP loads it), leaving a picture of each step and the reports as PDF.

#include "support/paths.h"
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/pdf.h"

namespace pi::test {
namespace {

struct HostRun {
  int code = -1;
  QString out, err;
};

HostRun host(const QStringList& args, const QString& settings) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("PRODIMPORT_SETTINGS"), settings);
  env.remove(QStringLiteral("PRODIMPORT_DB"));
  env.remove(QStringLiteral("PRODIMPORT_DEBUG_LOG"));
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(PI_BINARY_DIR "/erp-host"), args);
  if (!p.waitForFinished(240000)) p.kill();
  return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardOutput()),
          QString::fromLocal8Bit(p.readAllStandardError())};
}

TEST(DemoTour, WalksTheWindowsAndLeavesPicturesAndReports) {
  QTemporaryDir dir;
  const QString db = dir.filePath(QStringLiteral("db"));
  const QString settings = dir.filePath(QStringLiteral("prodimport.ini"));
  const HostRun init = host({QStringLiteral("--db"), db, QStringLiteral("--init-demo"), QStringLiteral("--no-gui")}, settings);
  ASSERT_EQ(init.code, 0) << init.err.toStdString();
  EXPECT_TRUE(init.out.contains(QStringLiteral("sample supplier files in ") + QDir(db).filePath(QStringLiteral("samples"))))
      << init.out.toStdString();

  const QString tour = dir.filePath(QStringLiteral("tour"));
  const HostRun run = host({QStringLiteral("--db"), db, QStringLiteral("--tour"), tour}, settings);
  ASSERT_EQ(run.code, 0) << run.out.toStdString() << run.err.toStdString();
  const QStringList printed = run.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  QStringList pictures, reports;
  for (const QString& path : printed) {
    EXPECT_GT(QFileInfo(path).size(), 0) << path.toStdString();
    (path.endsWith(QStringLiteral(".png")) ? pictures : reports) << QFileInfo(path).fileName();
  }
  EXPECT_EQ(pictures, (QStringList{QStringLiteral("01_lista.png"), QStringLiteral("02_lote_divergente.png"),
                                   QStringLiteral("03_arquivo_recusado.png"), QStringLiteral("04_relatorio_inconsistencias.png"),
                                   QStringLiteral("05_arquivo_aceito.png"), QStringLiteral("06_impressao_itens.png"),
                                   QStringLiteral("07_importado.png"), QStringLiteral("08_lista_final.png")}));
  EXPECT_EQ(reports, (QStringList{QStringLiteral("relatorio_inconsistencias.pdf"), QStringLiteral("impressao_itens.pdf")}));

  // The reports are the rejected file's problems and the accepted file's boxes.
  const QString problems = pdfPages(QDir(tour).filePath(QStringLiteral("relatorio_inconsistencias.pdf"))).join(QLatin1Char(' '));
  EXPECT_TRUE(problems.contains(QStringLiteral("bomgado_tervanox_erp_inconsistente.txt"))) << problems.toStdString();
  const QString items = pdfPages(QDir(tour).filePath(QStringLiteral("impressao_itens.pdf"))).join(QLatin1Char(' '));
  EXPECT_TRUE(items.contains(QStringLiteral("bomgado_tervanox_erp_ok.txt"))) << items.toStdString();

  // The divergent batch was imported; the others are as the demo made them.
  {
    QSqlDatabase sqlite = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tour"));
    sqlite.setDatabaseName(QDir(db).filePath(QStringLiteral("velta_ven.db")));
    ASSERT_TRUE(sqlite.open());
    QSqlQuery q(sqlite);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT id_importacao_produto, status FROM importacao_produto "
                                      "WHERE id_importacao_produto BETWEEN 900001 AND 900004 ORDER BY 1")));
    QStringList statuses;
    while (q.next()) statuses << q.value(1).toString();
    EXPECT_EQ(statuses, (QStringList{QStringLiteral("I"), QStringLiteral("P"), QStringLiteral("I"), QStringLiteral("C")}));
  }
  QSqlDatabase::removeDatabase(QStringLiteral("tour"));
}

}  // namespace
}  // namespace pi::test
