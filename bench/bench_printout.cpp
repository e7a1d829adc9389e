// The item printout ("Imprimir" on the detail window) of a large batch: how soon its first
// page is laid out (what the preview shows first), the whole layout, the longest step of the
// layout in steps (how long the preview window could not paint), and the pages, holding as
// many laid-out pages as the preview does; then the same printout written to a PDF file as
// `prodimport batch show --items --pdf` writes it.
//
//   bench_printout [boxes...] [--pdf boxes]     default 50000 1000000, PDF of 100000
//
// The rows are the grid's texts as the detail window hands them over (formatted numbers and
// dates, descriptions of the demo's products), made as they are read; no database is read.
// Prints the process's peak resident memory after each size.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

#include "import/reports/reports.h"
#include "platform/report/layout.h"

namespace {

// Box `row`'s texts, made when asked, so the rows take no memory of their own.
class Boxes : public pi::report::DataSource {
 public:
  explicit Boxes(int count) : count_(count) {}
  int rowCount() const override { return count_; }
  int fieldIndex(const QString& name) const override {
    bool ok = false;
    const int i = name.mid(1).toInt(&ok);
    return ok && i >= 0 && i < 11 ? i : -1;
  }
  QString text(int row, int field) const override {
    static const char* const kDescriptions[] = {"CONTRA FILE BOVINO RESFRIADO", "PICANHA BOVINA RESFRIADA",
                                                "COSTELA BOVINA CONGELADA", "COXA E SOBRECOXA DE FRANGO CONGELADA"};
    switch (field) {
      case 0: return QString::number(7400000001LL + row);
      case 1: return QStringLiteral("10001");
      case 2: return QStringLiteral("1001");
      case 3: return QString::fromUtf8(kDescriptions[row % 4]);
      case 4: return QStringLiteral("01/03/2026");
      case 5: return QStringLiteral("01/06/2026");
      case 6: return QStringLiteral("12,000");
      case 7: return QStringLiteral("22,858");
      case 8: return QStringLiteral("21,358");
      case 9: return QStringLiteral("1,500");
      default: return QStringLiteral("BOMGADO_ENTREGA_20261214.TXT");
    }
  }

 private:
  int count_;
};

pi::import::GridPrint boxes(int count) {
  pi::import::GridPrint g;
  g.columns = {{QStringLiteral("Número Caixa"), 110},       {QStringLiteral("Código Produto Arquivo"), 90},
               {QStringLiteral("Código Produto"), 70},      {QStringLiteral("Descrição"), 200},
               {QStringLiteral("Data Produção"), 80},       {QStringLiteral("Data Validade"), 80},
               {QStringLiteral("Quantidade"), 75, true},    {QStringLiteral("Peso Bruto"), 80, true},
               {QStringLiteral("Peso Líquido"), 80, true},  {QStringLiteral("Tara Total"), 70, true},
               {QStringLiteral("Arquivo"), 140}};
  g.source = std::make_shared<Boxes>(count);
  g.footer = QStringList(11, QString());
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
