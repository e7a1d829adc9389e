/*
 * Makes one record per box: it fills the struct of the requested layout and formats it with that
 * layout's own line function. Only the box number, the product and, for the ERP layout, the
 * weighing sequence are set; the other fields keep the struct's defaults.
 */
#pragma once

// Clean supplier lines for the benchmarks: `count` boxes of a layout from box number
// `firstBox`, products cycling through the codes supplier 100 cross-references.

#include <QStringList>

#include "import/batch.h"
#include "server/supplierfiles.h"

namespace pi::bench {

inline QStringList cleanLines(int leiaute, int count, qint64 firstBox) {
  using namespace pi::server;
  const QString codigos[] = {QStringLiteral("10001"), QStringLiteral("10002"), QStringLiteral("10003")};
  QStringList lines;
  lines.reserve(count);
  for (int i = 0; i < count; ++i) {
    const qint64 caixa = firstBox + i;
    const QString& produto = codigos[i % 3];
    switch (leiaute) {
      case import::LayoutERP: {
        ErpBox b;
        b.caixa = QString::number(caixa);
        b.produto = produto;
        // The remainder keeps the sequence within six digits: box 999999 gets 999999 and box
        // 1000000 starts again at 000000.
        b.sequenciaPesagem = zeroFill(i % 1000000, 6);
        lines << erpLine(b);
        break;
      }
      case import::Layout218: {
        Box218 b;
        b.caixa = QString::number(caixa);
        b.produto = produto;
        lines << line218(b);
        break;
      }
      case import::Layout251: {
        Box251 b;
        b.caixa = zeroFill(caixa, 25);
        b.produto = produto;
        lines << line251(b);
        break;
      }
      // Every layout without a case above gets CSV lines, LayoutCSV included.
      default: {
        BoxCsv b;
        b.caixa = QString::number(caixa);
        b.produto = produto;
        lines << lineCsv(b);
      }
    }
  }
  return lines;
}

}  // namespace pi::bench
