// The batch list's listing at size: layout and PDF of N rows, and how soon the preview window
// shows page 1.
//
//   bench_listing [rows]      default 10000
//
// Rows are the list's columns filled in memory (no database), printed as Ctrl+P prints them.
// Prints pages per second of the layout and of the PDF, the time until the preview has page 1
// on screen, and the process's peak resident memory.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>

#include "bench_data.h"
#include "forms/listagem5.h"
#include "forms/preview.h"
#include "import/screens/batchlist.h"
#include "platform/dataset/memtable.h"
#include "platform/report/layout.h"
#include "platform/report/render.h"

namespace {

void fill(pi::MemTable& t, int rows) {
  using pi::FieldType;
  using pi::import::ColumnKind;
  for (const pi::import::ListColumn& c : pi::import::listColumns()) {
    const FieldType type = c.kind == ColumnKind::Number ? FieldType::Integer
                           : c.kind == ColumnKind::Date ? FieldType::DateTime
                                                         : FieldType::String;
    t.addField(c.field, type, 60);
  }
  t.open();
  const QDateTime when(QDate(2026, 3, 1), QTime(14, 30, 5));
  for (int i = 0; i < rows; ++i) {
    QVariantList v;
    for (const pi::import::ListColumn& c : pi::import::listColumns()) {
      if (c.kind == ColumnKind::Number)
        v << QVariant::fromValue<qlonglong>(900000 + i);
      else if (c.kind == ColumnKind::Date)
        v << when.addSecs(i * 60);
      else
        v << QStringLiteral("FRIGORIFICO BOM GADO LTDA %1").arg(i % 97);
    }
    t.appendRecord(v);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;

  pi::MemTable table;
  fill(table, rows);
  pi::ListingGrid grid{pi::GridKind::TableView, &table, {}};
  for (const pi::import::ListColumn& c : pi::import::listColumns()) grid.columns.append({c.caption, c.field, c.width, c.visible});
  pi::TF_Listagem5 listing;
  listing.CriaRelatorio(grid);
  listing.setTitle(QStringLiteral("Listagem Importação de Produtos"));
  const double dataMb = pi::bench::peakMb();

  QElapsedTimer t;
  t.start();
  const pi::report::Document doc = pi::report::layout(listing.prepared());
  const double layoutS = t.nsecsElapsed() / 1e9;

  QTemporaryDir dir;
  t.restart();
  pi::report::writePdf(doc, dir.filePath(QStringLiteral("listagem.pdf")));
  const double pdfS = t.nsecsElapsed() / 1e9;
  const double pdfMb = QFileInfo(dir.filePath(QStringLiteral("listagem.pdf"))).size() / 1048576.0;

  // The preview: from opening the window until page 1 is drawn.
  t.restart();
  auto* preview = new pi::TF_Preview;
  preview->ExecuteModeless([&listing] { return pi::report::layout(listing.prepared()); });
  QApplication::setActiveWindow(preview);
  QApplication::processEvents();
  preview->ppViewer1->grab();
  const double firstPageS = t.nsecsElapsed() / 1e9;
  const bool shown = preview->Executed && preview->ppViewer1->absolutePageNo() == 1;
  preview->close();

  std::printf("listing of %d rows: %d pages (%s)\n", rows, doc.pageCount(),
              doc.page.orientation == pi::report::Orientation::Landscape ? "landscape" : "portrait");
  std::printf("layout   %7.3f s  %8.0f pages/s  %8.0f rows/s\n", layoutS, doc.pageCount() / layoutS, rows / layoutS);
  std::printf("pdf      %7.3f s  %8.0f pages/s  (%.1f MB)\n", pdfS, doc.pageCount() / pdfS, pdfMb);
  std::printf("preview  %7.3f s  until page 1 is on screen%s\n", firstPageS, shown ? "" : " (NOT SHOWN)");
  std::printf("peak RSS %7.1f MB  (%.1f MB with the rows loaded, before the layout)\n", pi::bench::peakMb(), dataMb);
  return shown ? 0 : 1;
}
