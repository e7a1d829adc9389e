// The item printout ("Imprimir" on the detail window) of a large batch: how soon its first
// page is laid out (what the preview shows first), the whole layout, the longest step of the
// layout in steps (how long the preview window could not paint), and the pages.
//
//   bench_printout [boxes...]      default 50000 1000000
//
// The rows are the grid's texts as the detail window hands them over (formatted numbers and
// dates, descriptions of the demo's products); no database is read. Prints the process's
// peak resident memory after each size.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

#include "import/reports/reports.h"
#include "platform/report/layout.h"

namespace {

pi::import::GridPrint boxes(int count) {
  static const char* const kDescriptions[] = {"CONTRA FILE BOVINO RESFRIADO", "PICANHA BOVINA RESFRIADA",
                                              "COSTELA BOVINA CONGELADA", "COXA E SOBRECOXA DE FRANGO CONGELADA"};
  pi::import::GridPrint g;
  g.columns = {{QStringLiteral("Número Caixa"), 110},       {QStringLiteral("Código Produto Arquivo"), 90},
               {QStringLiteral("Código Produto"), 70},      {QStringLiteral("Descrição"), 200},
               {QStringLiteral("Data Produção"), 80},       {QStringLiteral("Data Validade"), 80},
               {QStringLiteral("Quantidade"), 75, true},    {QStringLiteral("Peso Bruto"), 80, true},
               {QStringLiteral("Peso Líquido"), 80, true},  {QStringLiteral("Tara Total"), 70, true},
               {QStringLiteral("Arquivo"), 140}};
  g.rows.reserve(count);
  for (int i = 0; i < count; ++i)
    g.rows << QStringList{QString::number(7400000001LL + i), QStringLiteral("10001"), QStringLiteral("1001"),
                          QString::fromUtf8(kDescriptions[i % 4]), QStringLiteral("01/03/2026"), QStringLiteral("01/06/2026"),
                          QStringLiteral("12,000"), QStringLiteral("22,858"), QStringLiteral("21,358"),
                          QStringLiteral("1,500"), QStringLiteral("BOMGADO_ENTREGA_20261214.TXT")};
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
  for (int i = 1; i < argc; ++i) sizes << QString::fromLocal8Bit(argv[i]).toInt();
  if (sizes.isEmpty()) sizes = {50000, 1000000};
  for (const int n : sizes) {
    const pi::import::GridPrint grid = boxes(n);
    QElapsedTimer t;
    t.start();
    pi::report::LayoutJob job(pi::import::itemsReport(grid));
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
  return 0;
}
