// Files written whole or not at all: the old file survives every failure, and the failure
// names the file and the reason.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <functional>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "base/savefile.h"
#include "platform/report/layout.h"
#include "platform/report/render.h"
#include "base/apperror.h"
#include "support/fulldisk.h"
#include "support/pdf.h"

namespace pi {
namespace {

// A file that cannot be opened reads as empty, the same as an empty one, so callers compare
// against bytes known not to be empty.
QByteArray contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs `write` and hands back the message of the AppError it throws; an empty string means nothing
// was thrown. Other exception types pass through and fail the calling test.
QString failureOf(const std::function<void()>& write) {
  try {
    write();
  } catch (const AppError& e) {
    return e.message();
  }
  return {};
}

// The detail band is 17 high and repeats for each row, so `rows` sets the size of the PDF: 3 rows
// stay on one page, while 400 rows need 400 x 17 = 6800 of height.
report::Document pages(int rows) {
  report::Report r;
  r.detail.height = 17;
  r.detail.add(report::field(QStringLiteral("d"), QRectF(10, 1, 400, 15), QStringLiteral("T")));
  auto data = std::make_shared<report::TableSource>(QStringList{QStringLiteral("T")});
  for (int i = 0; i < rows; ++i) data->append({QStringLiteral("Linha %1 de um relatório que ocupa bytes").arg(i)});
  r.data = data;
  return report::layout(r);
}

TEST(SaveFile, WritesWholeAndReplacesTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.csv"));
  saveFile(path, "old");
  saveFile(path, "new;contents\n");
  EXPECT_EQ(contents(path), QByteArray("new;contents\n"));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1) << "no temporary file left";
}

TEST(SaveFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
  QTemporaryDir dir;
  const QString fifo = dir.filePath(QStringLiteral("pipe"));
  // Opening a FIFO for writing normally blocks until a reader comes, and nothing here reads this
  // one. A save that opened its target before looking at its type would hang the test.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
  const struct {
    QString path;
    const char* says;
  } cases[] = {
      {fifo, "é um pipe (FIFO)"},
      {dir.path(), "é uma pasta"},
      {QStringLiteral("/dev/full"), "é um dispositivo"},
      {QStringLiteral("/dev/null"), "é um dispositivo"},
      {dir.filePath(QStringLiteral("no/such/folder.pdf")), "a pasta não existe"},
  };
  for (const auto& c : cases) {
    const QString message = failureOf([&] { saveFile(c.path, "x"); });
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.says))) << c.path.toStdString() << ": " << message.toStdString();
    // A PDF takes the same way.
    EXPECT_FALSE(failureOf([&] { report::writePdf(pages(1), c.path); }).isEmpty()) << c.path.toStdString();
  }
}

// A full disk: the write fails with the reason, the report that was there stays whole, no
// temporary file is left behind.
TEST(SaveFile, FullDiskKeepsTheOldFileAndSaysWhy) {
  test::FullFolder full;
  const QString csv = full.filePath(QStringLiteral("export.csv"));
  const QString pdf = full.filePath(QStringLiteral("report.pdf"));
  saveFile(csv, "old");
  report::writePdf(pages(3), pdf);
  const QByteArray oldPdf = contents(pdf);
  // Without this floor, two failed reads would both give empty bytes and the later comparison with
  // oldPdf would pass for nothing.
  ASSERT_GT(oldPdf.size(), 1000);
  full.fill();

  full.limitHere();
  // Both messages are collected while the limit holds; the expectations run only after it is
  // lifted.
  const QString csvFailure = failureOf([&] { saveFile(csv, QByteArray(64 * 1024, 'x')); });
  const QString pdfFailure = failureOf([&] { report::writePdf(pages(400), pdf); });
  full.unlimitHere();

  // The reason depends on how the folder runs out: a mounted one reports no free space, otherwise
  // the file passes its permitted size.
  const char* reason = full.mounted() ? "não há espaço livre no disco" : "o arquivo passou do tamanho permitido";
  for (const QString& message : {csvFailure, pdfFailure}) {
    EXPECT_TRUE(message.contains(QStringLiteral("Não foi possível gravar o arquivo"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(reason))) << message.toStdString();
  }
  EXPECT_TRUE(csvFailure.contains(csv)) << csvFailure.toStdString();
  EXPECT_TRUE(pdfFailure.contains(pdf)) << pdfFailure.toStdString();
  EXPECT_EQ(contents(csv), QByteArray("old"));
  EXPECT_EQ(contents(pdf), oldPdf);
  // One page means the three-row report is still there, not the 400-row one.
  EXPECT_EQ(test::pdfInfo(pdf).pages, 1);
  QStringList left = QDir(full.path()).entryList(QDir::Files);
  left.removeAll(QStringLiteral(".filler"));
  EXPECT_EQ(left.size(), 2) << left.join(QLatin1Char(' ')).toStdString();
}

}  // namespace
}  // namespace pi
