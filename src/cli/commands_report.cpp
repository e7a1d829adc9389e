// layout, and the PDF files of the module's reports: the layout documentation, the
// inconsistency report of a rejected file, the item printout of a batch.
#include <QDir>
#include <QFileInfo>

#include "cli/commands.h"
#include "cli/exitcode.h"
#include "import/store/batch.h"
#include "import/layouts/layoutdoc.h"
#include "import/reports/reports.h"

namespace pi::cli {

QString pdfPathOption(const Context& c, const QString& option) {
  const QString value = c.inv.value(option);
  if (value.trimmed().isEmpty()) c.usageError(QStringLiteral("--%1 must name a PDF file").arg(option));
  const QFileInfo info(QDir::current(), value);
  if (info.isDir()) c.usageError(QStringLiteral("--%1 names a folder, not a file: %2").arg(option, value));
  // A FIFO would wait for a reader for ever, a device takes no whole file.
  if (info.exists() && !info.isFile())
    c.usageError(QStringLiteral("--%1 names a FIFO, device or socket, not a regular file: %2").arg(option, value));
  if (!info.dir().exists())
    c.usageError(QStringLiteral("--%1: the folder of %2 does not exist").arg(option, QDir::toNativeSeparators(value)));
  return info.absoluteFilePath();
}

int writeItemsPrintout(Context& c, const DataSet& itens) {
  const QString path = pdfPathOption(c, QStringLiteral("pdf"));
  const int pages = import::writeItemsPdf(import::itemsGridPrint(itens), path);
  writeErr(QStringLiteral("%1: %2 page(s)\n").arg(QDir::toNativeSeparators(path)).arg(pages));
  return ExitDone;
}

int cmdLayout(Context& c) {
  const QString code = c.inv.arguments.value(0).trimmed().toUpper();
  int index = -1;
  for (int i = 0; i < import::layoutNames().size(); ++i)
    if (import::layoutCode(i) == code) index = i;
  if (index < 0)
    c.usageError(QStringLiteral("LAYOUT must be 206, CSV, 218 or 251, not '%1'").arg(c.inv.arguments.value(0)));

  if (c.inv.has(QStringLiteral("pdf"))) {
    const QString path = pdfPathOption(c, QStringLiteral("pdf"));
    const int pages = import::writeLayoutPdf(index, path);
    writeErr(QStringLiteral("%1: %2 page(s)\n").arg(QDir::toNativeSeparators(path)).arg(pages));
    return ExitDone;
  }
  // The tables of the documentation, one after the other; the text format names the page.
  const QList<import::LayoutDocPage> pages = import::layoutDocumentation(index);
  QStringList tables;
  for (const import::LayoutDocPage& page : pages) {
    QList<Column> columns;
    for (const import::LayoutDocColumn& col : page.columns) columns.append({col.title.toLower(), col.title});
    Table t(columns);
    for (int r = 0; r < page.rows.size(); ++r) {
      QVariantList values;
      for (int col = 0; col < page.columns.size(); ++col) {
        QString cell = page.rows[r].value(col);
        if (page.note && page.note->column == col && r >= page.note->firstRow && r <= page.note->lastRow)
          cell = page.note->text;
        values << cell;
      }
      t.addRow(values);
    }
    const QString table = renderTable(t, c.format);
    tables << (c.format == Format::Text ? page.texts.value(0).text + QLatin1Char('\n') + table : table.trimmed());
  }
  // One table per page: JSON as an array of them, text and CSV with a blank line between.
  if (c.format == Format::Json)
    writeOut(QLatin1Char('[') + tables.join(QStringLiteral(", ")) + QStringLiteral("]\n"));
  else
    writeOut(tables.join(QLatin1Char('\n')) + (c.format == Format::Csv ? QStringLiteral("\n") : QString()));
  return ExitDone;
}

}  // namespace pi::cli
