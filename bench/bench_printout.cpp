// The item printout ("Imprimir" on the detail window) of a large batch: how soon its first
// page is laid out (what the preview shows first), the whole layout, the longest step of the
// layout in steps (how long the preview window could not paint), and the pages, holding as
// many laid-out pages as the preview does; then the same printout written to a PDF file as
// `prodimport batch show --items --pdf` writes it.
//
//   bench_printout [boxes...] [--pdf boxes]     default 50000 1000000, PDF of 100000
//
// The rows are the items grid's visible columns and texts as the detail window hands them over
// (formatted numbers and dates, descriptions of the demo's products, one of them too long for
// its column), made as they are read; no database is read.
// Prints the process's peak resident memory after each size.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

#include "import/reports/reports.h"
#include "import/screens/batchdetail.h"
#include "platform/report/layout.h"

namespace {

// Box `row`'s texts in the items grid's visible columns, made when asked, so the rows take no
// memory of their own.
class Boxes : public pi::report::DataSource {
 public:
  Boxes(int count, QStringList fields) : count_(count), fields_(std::move(fields)) {}
  int rowCount() const override { return count_; }
  int fieldIndex(const QString& name) const override {
    bool ok = false;
    const int i = name.mid(1).toInt(&ok);
    return ok && i >= 0 && i < fields_.size() ? i : -1;
  }
  QString text(int row, int column) const override {
    static const char* const kDescriptions[] = {"CONTRA FILE BOVINO RESFRIADO", "PICANHA BOVINA RESFRIADA",
                                                "COSTELA BOVINA CONGELADA", "COXA E SOBRECOXA DE FRANGO CONGELADA"};
    const QString& f = fields_[column];
    if (f == QLatin1String("NUMERO_CAIXA")) return QString::number(7400000001LL + row);
    if (f == QLatin1String("CODIGO_PRODUTO_ARQUIVO")) return QStringLiteral("10001");
    if (f == QLatin1String("CODIGO_PRODUTO")) return QStringLiteral("1001");
    if (f == QLatin1String("DESCRICAO_PRODUTO")) return QString::fromUtf8(kDescriptions[row % 4]);
    if (f == QLatin1String("SEQUENCIA_PESAGEM")) return QString::number(row % 1000000);
    if (f == QLatin1String("DATA_PRODUCAO")) return QStringLiteral("01/03/2026");
    if (f == QLatin1String("DATA_VALIDADE")) return QStringLiteral("01/06/2026");
    if (f == QLatin1String("QUANTIDADE")) return QStringLiteral("12,000");
    if (f == QLatin1String("PESO_BRUTO")) return QStringLiteral("22,858");
    if (f == QLatin1String("PESO_LIQUIDO")) return QStringLiteral("21,358");
    if (f == QLatin1String("TARA_INTERNA")) return QStringLiteral("0,300");
    if (f == QLatin1String("TARA_EXTERNA")) return QStringLiteral("1,200");
    if (f == QLatin1String("TARA_TOTAL")) return QStringLiteral("1,500");
    if (f == QLatin1String("NUMERO_DOCUMENTO")) return QStringLiteral("123456");
    if (f == QLatin1String("SERIE")) return QStringLiteral("1");
    return QStringLiteral("BOMGADO_20261214.TXT");
  }

 private:
  int count_;
  QStringList fields_;
};

// The items grid's visible columns with their titles and widths, as the detail window prints them.
pi::import::GridPrint boxes(int count) {
  pi::import::GridPrint g;
  QStringList fields;
  for (const pi::import::ItemColumn& c : pi::import::itemColumns()) {
    if (!c.visible) continue;
    const bool number = c.field.startsWith(QLatin1String("PESO")) || c.field.startsWith(QLatin1String("TARA")) ||
                        c.field == QLatin1String("QUANTIDADE");
    g.columns.append({c.caption, c.width, number});
    g.footer << (c.footerSum ? QStringLiteral("1.234.567,000") : QString());
    fields << c.field;
  }
  g.source = std::make_shared<Boxes>(count, fields);
  return g;
}

long peakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  QList<int> sizes;
  int pdfBoxes = 100000;
  for (int i = 1; i < argc; ++i) {
    if (QLatin1String(argv[i]) == QLatin1String("--pdf") && i + 1 < argc)
      pdfBoxes = QString::fromLocal8Bit(argv[++i]).toInt();
    else
      sizes << QString::fromLocal8Bit(argv[i]).toInt();
  }
  if (sizes.isEmpty()) sizes = {50000, 1000000};
  for (const int n : sizes) {
    const pi::import::GridPrint grid = boxes(n);
    QElapsedTimer t;
    t.start();
    pi::report::LayoutJob job(pi::import::itemsReport(grid));
    // As the preview keeps them.
    job.setPagesHeld(40);
    const qint64 designed = t.elapsed();
    // The preview's steps: 400 rows, then back to the event loop.
    qint64 longest = 0, firstPage = -1;
    while (true) {
      QElapsedTimer step;
      step.start();
      const bool done = job.step(400);
      longest = std::max(longest, step.elapsed());
      if (firstPage < 0 && (done || job.completePages() >= 1)) firstPage = t.elapsed();
      if (done) break;
    }
    const qint64 whole = t.elapsed();
    std::printf("%8d boxes: report described %lld ms, first page %lld ms, whole layout %lld ms (%d pages), "
                "longest step %lld ms, peak RSS %ld MB\n",
                n, static_cast<long long>(designed), static_cast<long long>(firstPage), static_cast<long long>(whole),
                job.document().pageCount(), static_cast<long long>(longest), peakKb() / 1024);
    std::fflush(stdout);
  }
  if (pdfBoxes > 0) {
    QTemporaryDir dir;
    QElapsedTimer t;
    t.start();
    const int pages = pi::import::writeItemsPdf(boxes(pdfBoxes), dir.filePath(QStringLiteral("itens.pdf")));
    std::printf("%8d boxes: PDF written in %lld ms (%d pages), peak RSS %ld MB\n", pdfBoxes,
                static_cast<long long>(t.elapsed()), pages, peakKb() / 1024);
  }
  return 0;
}
