#pragma once

// The import's printed outputs, built on the band-report engine: the inconsistency report
// (ppRelInconsistencia), the layout documentation (ppRelLayout, ppRelLayoutCSV,
// ppReport218Posicoes, ppReport251Posicoes) and the item printout of the items grid. Each is
// a description in code; the preview window, a printer and a PDF file draw the same pages.

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

#include "import/layouts/inconsistency.h"
#include "platform/report/layout.h"

namespace pi {
class DataSet;
}

namespace pi::import {

// ---- The designed reports ---------------------------------------------------------------------

// ppRelInconsistencia: A4, the header with the title, "Arquivo: " and the column titles on
// every page, one growing row per problem in the order found, the footer with "Emissão:" and
// the page of the pages.
report::Report inconsistencyReport(const InconsistencyList& list);
// The documentation of the combo's layout, laid out: one page per documentation page (the
// Tervanox ERP layout three). Empty for an index that has none.
report::Document layoutDocument(int layoutIndex);

// ---- The item printout ------------------------------------------------------------------------

// A grid as it is displayed: its visible columns in their order (title, width in screen
// pixels, right-aligned or not), the rows' display texts and the footer texts (empty where a
// column has no sum).
struct GridPrint {
  struct Column {
    QString title;
    int width = 80;
    bool alignRight = false;
  };
  QList<Column> columns;
  // The rows' texts held here, or (when `source` is set) read from it as the printout is laid
  // out: column i is its field "C<i>".
  QList<QStringList> rows;
  std::shared_ptr<const report::DataSource> source;
  QStringList footer;

  int rowCount() const { return source ? source->rowCount() : static_cast<int>(rows.size()); }
  QString text(int row, int column) const;
};

// One printed column of a data set: its field, title, width and footer text.
struct GridPrintColumn {
  QString field;
  QString title;
  int width = 80;
  QString footer;
};
// The rows of `data` as its fields display them, for these columns, read as the printout is
// laid out (the printout shares the data set, which must not change meanwhile: give it one of
// its own, windowed for a large one); numbers right-aligned.
GridPrint gridPrint(std::shared_ptr<const DataSet> data, const QList<GridPrintColumn>& columns);
// The items grid of the detail window without the window: the visible columns of
// itemColumns() in their order, the rows of `itens`, the sums of the summed columns (its
// totals when it has them, else summed over its rows).
GridPrint itemsGridPrint(std::shared_ptr<const DataSet> itens);
// The printout of a grid: Letter landscape, 12.7 mm margins, the columns' titles on every
// page, the rows, the footer sums; columns narrowed together to the page's width.
report::Report itemsReport(const GridPrint& grid);

// ---- PDF files -----------------------------------------------------------------------------------

// Each writes the report to a PDF file; throws AppError naming the file when it cannot be
// written. Returns the number of pages.
int writeInconsistencyPdf(const InconsistencyList& list, const QString& path);
int writeLayoutPdf(int layoutIndex, const QString& path);
// The item printout is laid out holding a few pages at a time (report::writePdf), so a batch
// of a million boxes prints in bounded memory.
int writeItemsPdf(const GridPrint& grid, const QString& path);

// ---- The inconsistency list as data --------------------------------------------------------------

// The columns of the inconsistency list as the CLI's CSV and the preview's "Exportar CSV"
// give them: arquivo, linha, posicao, conteudo, erro (captions Arquivo, Linha, Posição,
// Conteúdo, Erro).
struct InconsistencyColumn {
  QString key;
  QString caption;
};
const QList<InconsistencyColumn>& inconsistencyColumns();
// The list as the preview's "Exportar CSV" writes it for a spreadsheet on a Brazilian desktop:
// UTF-8 with a byte-order mark (so accents are read as UTF-8), ';' between fields (',' is the
// decimal separator there), the captions as the header, CR LF line ends; a field is quoted
// when it holds a ';', a quote or a line break. The list holds whole numbers only.
QByteArray inconsistencySpreadsheetCsv(const InconsistencyList& list);

}  // namespace pi::import
