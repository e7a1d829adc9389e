// layout, and the PDF files of the module's reports: the layout documentation, the
// inconsistency report of a rejected file, the item printout of a batch.
#include <QDir>
#include <QFileInfo>

#include <unistd.h>

#include "base/savefile.h"

#include "cli/commands.h"
#include "cli/texts.h"
#include "cli/exitcode.h"
#include "import/store/batch.h"
#include "import/layouts/layout.h"
#include "import/layouts/layoutdoc.h"
#include "import/reports/reports.h"

namespace pi::cli {

// Turns an option's value into a place writeLayoutPdf and the other PDF writers can use:
// kStandardOutput, or an absolute path. Each check ends in usageError and has no return of its
// own, so the lines below it count on usageError not coming back.
QString pdfPathOption(const Context& c, const QString& option) {
  const QString value = c.inv.value(option);
  if (value.trimmed().isEmpty()) c.usageError(L("--%1 deve nomear um arquivo PDF", "--%1 debe nombrar un archivo PDF", "--%1 must name a PDF file").arg(option));
  // Tested before QFileInfo sees the value, which would otherwise resolve it as a file name in the
  // current folder.
  if (isStandardOutput(value)) {
    // A PDF's bytes would only garble a terminal.
    if (::isatty(STDOUT_FILENO) == 1)
      c.usageError(L("--%1 -: a saída padrão é um terminal; redirecione-a para um arquivo ou um programa",
                     "--%1 -: la salida estándar es una terminal; rediríjala a un archivo o un programa",
                     "--%1 -: standard output is a terminal; redirect it to a file or a program")
                       .arg(option));
    return kStandardOutput;
  }
  const QFileInfo info(QDir::current(), value);
  // A folder also exists without being a file, so it must be caught before the next check to get
  // its own message.
  if (info.isDir()) c.usageError(L("--%1 nomeia uma pasta, não um arquivo: %2", "--%1 nombra una carpeta, no un archivo: %2", "--%1 names a folder, not a file: %2").arg(option, value));
  // A FIFO would wait for a reader for ever, a device takes no whole file.
  if (info.exists() && !info.isFile())
    c.usageError(L("--%1 nomeia um FIFO, dispositivo ou socket, não um arquivo comum: %2",
                   "--%1 nombra un FIFO, dispositivo o socket, no un archivo común: %2",
                   "--%1 names a FIFO, device or socket, not a regular file: %2")
                     .arg(option, value));
  // Only the folder has to exist: a new file name passes, and so does an existing regular file.
  if (!info.dir().exists())
    c.usageError(L("--%1: a pasta de %2 não existe", "--%1: la carpeta de %2 no existe", "--%1: the folder of %2 does not exist").arg(option, QDir::toNativeSeparators(value)));
  return info.absoluteFilePath();
}

QString shownPath(const QString& path) {
  if (isStandardOutput(path)) return L("saída padrão", "salida estándar", "standard output");
  return QDir::toNativeSeparators(path);
}

// Takes over the caller's reference to the data set and hands it on to the print description. The
// page count goes through writeInfo, which writes to stderr, so it never mixes with a PDF sent to
// standard output.
int writeItemsPrintout(const QString& path, std::shared_ptr<const DataSet> itens) {
  const int pages = import::writeItemsPdf(import::itemsGridPrint(std::move(itens)), path);
  writeInfo(L("%1: %2 página(s)\n", "%1: %2 página(s)\n", "%1: %2 page(s)\n").arg(shownPath(path)).arg(pages));
  return ExitDone;
}

namespace {
// A cell of the printed table; the note spans its rows in one column.
QString cellOf(const import::LayoutDocPage& page, int row, int col) {
  // Both ends of the note's range are included: with firstRow 2 and lastRow 4, rows 2, 3 and 4
  // each repeat the text, since a text table has no cell that spans rows.
  if (page.note && page.note->column == col && row >= page.note->firstRow && row <= page.note->lastRow)
    return page.note->text;
  return page.rows[row].value(col);
}
}  // namespace

// Answers in one of three shapes: a PDF, the printed tables as text, or a single table of fields
// for CSV and JSON.
int cmdLayout(Context& c) {
  const QString code = c.inv.arguments.value(0).trimmed().toUpper();
  int index = -1;
  for (int i = 0; i < import::layoutNames().size(); ++i)
    if (import::layoutCode(i) == code) index = i;
  if (index < 0)
    c.usageError(L("LAYOUT deve ser 206, CSV, 218 ou 251, não '%1'", "LAYOUT debe ser 206, CSV, 218 o 251, no '%1'", "LAYOUT must be 206, CSV, 218 or 251, not '%1'").arg(c.inv.arguments.value(0)));

  // Decided before the format is looked at, so with --pdf the chosen format has no effect.
  if (c.inv.has(QStringLiteral("pdf"))) {
    const QString path = pdfPathOption(c, QStringLiteral("pdf"));
    const int pages = import::writeLayoutPdf(index, path);
    writeInfo(L("%1: %2 página(s)\n", "%1: %2 página(s)\n", "%1: %2 page(s)\n").arg(shownPath(path)).arg(pages));
    return ExitDone;
  }
  const QList<import::LayoutDocPage> pages = import::layoutDocumentation(index);
  if (c.format == Format::Text) {
    // The tables of the printed documentation, one after the other, each under its title.
    QStringList tables;
    for (const import::LayoutDocPage& page : pages) {
      QList<Column> columns;
      for (const import::LayoutDocColumn& col : page.columns) columns.append({col.title.toLower(), col.title});
      Table t(columns);
      for (int r = 0; r < page.rows.size(); ++r) {
        QVariantList values;
        // Runs over the page's columns, not the row's cells, so a row with fewer cells is filled
        // up with empty ones.
        for (int col = 0; col < page.columns.size(); ++col) values << cellOf(page, r, col);
        t.addRow(values);
      }
      tables << page.texts.value(0).text + QLatin1Char('\n') + renderTable(t, Format::Text);
    }
    writeOut(tables.join(QLatin1Char('\n')));
    return ExitDone;
  }
  // For programs: one table of the layout's own fields with the same keys for every layout
  // (the Tervanox ERP documentation's page on CSV is `layout CSV`).
  Table t({{QStringLiteral("ordem"), QStringLiteral("Ordem"), true},
           {QStringLiteral("inicio"), QStringLiteral("Início"), true},
           {QStringLiteral("fim"), QStringLiteral("Fim"), true},
           {QStringLiteral("tamanho"), QStringLiteral("Tamanho"), true},
           {QStringLiteral("campo"), QStringLiteral("Campo")},
           {QStringLiteral("tipo"), QStringLiteral("Tipo")},
           {QStringLiteral("descricao"), QStringLiteral("Descrição")},
           {QStringLiteral("obrigatorio"), QStringLiteral("Obrigatório")},
           {QStringLiteral("observacao"), QStringLiteral("Observação")}});
  // Counts on from page to page, and pages skipped below take no number.
  qint64 ordem = 0;
  const bool csvLayout = index == import::LayoutCSV;
  for (const import::LayoutDocPage& page : pages) {
    // The Tervanox ERP documentation's last page documents CSV.
    const bool csvPage = page.columns.value(0).title == QLatin1String("Campo");
    // Keeps the page whose first column is "Campo" for CSV alone, and the other pages for the
    // other layouts.
    if (csvPage != csvLayout) continue;
    // Pages differ in their columns, so they are found by title; -1 marks one this page lacks, and
    // each use below tests for it.
    auto column = [&](const char* title) {
      for (int i = 0; i < page.columns.size(); ++i)
        if (page.columns.at(i).title == QString::fromUtf8(title)) return i;
      return -1;
    };
    const int posicao = column("Posição"), tamanho = column("Tamanho"), tipo = column("Tipo"),
              descricao = column("Descrição"), restricao = column("Restrição"), campo = column("Campo");
    for (int r = 0; r < page.rows.size(); ++r) {
      QVariant inicio, fim, size;
      if (posicao >= 0) {
        // "1 a 3", "007 a 012".
        const QStringList ends = page.rows[r].value(posicao).split(QStringLiteral(" a "));
        // A single position such as "5" splits into one part and leaves start and end null.
        if (ends.size() == 2) {
          inicio = ends.at(0).trimmed().toLongLong();
          fim = ends.at(1).trimmed().toLongLong();
          // Both ends count: "007 a 012" gives 7 and 12, so 12 - 7 + 1 = 6.
          size = fim.toLongLong() - inicio.toLongLong() + 1;
        }
      }
      // A Tamanho column wins over the size worked out from the positions; text that is not a
      // whole number becomes 0.
      if (tamanho >= 0) size = page.rows[r].value(tamanho).trimmed().toLongLong();
      // Unlike cellOf, the note does not replace a cell here: it goes to "observacao", and the row
      // keeps its own text.
      const bool noted = page.note && r >= page.note->firstRow && r <= page.note->lastRow;
      // A missing column gives a null value, which stays distinct from a cell that is present but
      // empty.
      auto text = [&](int col) { return col >= 0 ? QVariant(page.rows[r].value(col)) : QVariant(); };
      t.addRow({++ordem, inicio, fim, size, text(campo), text(tipo), text(descricao),
                restricao >= 0 && page.rows[r].value(restricao) == import::kObrigatorio,
                noted ? QVariant(page.note->text) : QVariant()});
    }
  }
  writeOut(renderTable(t, c.format));
  return ExitDone;
}

}  // namespace pi::cli
