/*
 * Builds the import module's printouts and exports: the inconsistency report, the documentation of
 * a layout, the item listing and the inconsistency list as CSV. Each printout is first described
 * as a report::Report, with bands, elements and a data source, and is then laid out and written as
 * PDF by the write functions near the end. The item listing takes one more step: a data set
 * becomes a GridPrint, which itemsReport() fits to the page. Positions given in millimetres pass
 * through mm() to become paper units, while text measurements are used in paper units directly.
 */
#include "import/reports/reports.h"

#include <QImage>
#include <algorithm>

#include "import/screens/batchdetail.h"
#include "import/layouts/layoutdoc.h"
#include "platform/dataset/dataset.h"
#include "platform/dataset/format.h"
#include "platform/report/render.h"

namespace pi::import {

using report::mm;

// ---- ppRelInconsistencia ---------------------------------------------------------------------

report::Report inconsistencyReport(const InconsistencyList& list) {
  report::Report r;
  r.title = QStringLiteral("Relatório de Inconsistências");
  r.page.paper = report::Paper::A4;
  r.page.leftMm = 6.35;
  r.page.topMm = 6.35;
  r.page.rightMm = 6.35;
  r.page.bottomMm = 19.05;

  const QFont arial8i = report::reportFont(QStringLiteral("Arial"), 8, false, true);
  const QFont arial8 = report::reportFont(QStringLiteral("Arial"), 8);
  const QFont arial9 = report::reportFont(QStringLiteral("Arial"), 9);
  const QFont tahoma8 = report::reportFont(QStringLiteral("Tahoma"), 8);
  const double width = r.page.printableWidth();

  report::Band& h = r.pageHeader;
  h.height = mm(30.163);
  // The title stands at the right; its right edge is kept inside the page's printable width.
  report::Element& title = h.add(report::text(QStringLiteral("Titulo"), QRectF(mm(120), mm(11.113), width - mm(120), mm(6.5)),
                                              QStringLiteral("Importação de Produtos"),
                                              report::reportFont(QStringLiteral("Arial"), 14, true), Qt::AlignRight));
  title.bandAlign = report::BandAlign::Right;
  // Draws a line across the whole band at the given height in millimetres; it relies on `width`
  // being the printable width.
  const auto rule = [&](const char* name, double topMm) {
    report::Element& e = h.add(report::hline(QLatin1String(name), 0, mm(topMm), width));
    e.bandAlign = report::BandAlign::Width;
  };
  rule("Linha1", 18.256);
  h.add(report::text(QStringLiteral("lblArquivo"), QRectF(mm(4.498), mm(20.108), mm(12), mm(3.6)), QStringLiteral("Arquivo: "),
                     arial8i));
  h.add(report::field(QStringLiteral("ARQUIVO"), QRectF(mm(16.669), mm(20.108), mm(129.911), mm(3.6)), QStringLiteral("ARQUIVO"),
                      arial8i));
  rule("Linha2", 25.929);
  // One table drives both the captions in the page header and the fields in the detail band, so a
  // column is moved in one place. Caption and value have their own left edges, which differ only
  // for "Erro" (73.290 and 73.025), and they share one width. The field names must be among those
  // of the data source built at the end.
  const struct {
    const char* title;
    const char* field;
    double left, fieldLeft, fieldWidth;
  } columns[] = {{"Linha", "LINHA", 2.910, 2.910, 11.377},
                 {"Posição", "POSICAO", 16.404, 16.404, 17.727},
                 {"Conteúdo", "CONTEUDO", 34.660, 34.660, 36.777},
                 {"Erro", "ERRO", 73.290, 73.025, 121.179}};
  for (const auto& c : columns)
    h.add(report::text(QStringLiteral("lbl") + QLatin1String(c.field), QRectF(mm(c.left), mm(26.458), mm(c.fieldWidth), mm(3.4)),
                       QString::fromUtf8(c.title), arial8));
  rule("Linha3", 29.898);

  // One row per problem; every field grows downwards to show its whole text.
  report::Band& d = r.detail;
  d.height = mm(6.085);
  for (const auto& c : columns)
    d.add(report::field(QLatin1String(c.field), QRectF(mm(c.fieldLeft), mm(0.794), mm(c.fieldWidth), mm(4.5)),
                        QLatin1String(c.field), tahoma8, Qt::AlignLeft, /*stretch=*/true));

  // The footer from the right: the page number as wide as its longest text can be (the
  // pages never outnumber the rows), then the date and its label, each as wide as its text.
  report::Band& f = r.pageFooter;
  f.height = mm(6.615);
  f.frameTop = true;
  f.add(report::text(QStringLiteral("lblSistema"), QRectF(0, mm(1.3), mm(70), mm(4.2)),
                     QStringLiteral("Tervanox - Sistemas Corporativos"), arial9));
  // Only the number of digits matters. 120 rows give 121, three digits, so the width is measured
  // on "Página 888 de 888"; an empty list still gives one digit.
  const QString mostPages(QString::number(list.rows().size() + 1).size(), QLatin1Char('8'));
  const double gap = mm(3);
  const double pageWidth = report::textWidth(QStringLiteral("Página %1 de %1").arg(mostPages), arial9) + mm(1);
  const double dateWidth = report::textWidth(QStringLiteral("88/88/8888 88:88"), arial9) + mm(1);
  const double labelWidth = report::textWidth(QStringLiteral("Emissão:"), arial9) + mm(1);
  // The date stands at 147.373 mm unless a wide page number pushes it left. With 197.3 mm of
  // width, a 30 mm page number, the 3 mm gap and a 25 mm date, it starts at 139.3 mm. The label
  // hangs on the date's left edge and moves with it.
  const double dateLeft = std::min(mm(147.373), width - pageWidth - gap - dateWidth);
  f.add(report::text(QStringLiteral("lblEmissao"), QRectF(dateLeft - labelWidth, mm(1.3), labelWidth, mm(4.2)),
                     QStringLiteral("Emissão:"), arial9));
  f.add(report::system(QStringLiteral("Emissao"), QRectF(dateLeft, mm(1.3), dateWidth, mm(4.2)), report::SystemField::DateTime,
                       arial9, Qt::AlignLeft, QStringLiteral("dd/MM/yyyy hh:mm")));
  report::Element& page = f.add(report::system(QStringLiteral("Pagina"), QRectF(width - pageWidth, mm(1.3), pageWidth, mm(4.2)),
                                               report::SystemField::PageOfPages, arial9, Qt::AlignRight));
  page.bandAlign = report::BandAlign::Right;

  auto data = std::make_shared<report::TableSource>(
      QStringList{QStringLiteral("ARQUIVO"), QStringLiteral("LINHA"), QStringLiteral("POSICAO"), QStringLiteral("CONTEUDO"),
                  QStringLiteral("ERRO")});
  // The cells are matched to the field names by position, so their order here must follow the list
  // given to the source above.
  for (const Inconsistencia& row : list.rows())
    data->append({row.arquivo, QString::number(row.linha), row.posicao, row.conteudo, row.erro});
  r.data = std::move(data);
  return r;
}

// ---- Layout documentation ----------------------------------------------------------------------

namespace {

// Page-sized design: no margins; texts and the table inside a frame of our own.
constexpr double kLeftMm = 10;
constexpr double kTopMm = 10;
constexpr double kPaddingMm = 0.8;

// Places everything by hand on a single page: `y` runs down the sheet, and each text or table row
// starts where the previous one ended. The page margins are zero, so the left and top distances
// come from the constants above.
report::Report layoutPageReport(const LayoutDocPage& page, const QString& name) {
  report::Report r;
  r.title = name;
  r.page.paper = report::Paper::A4;
  r.page.leftMm = r.page.topMm = r.page.rightMm = r.page.bottomMm = 0;
  r.printIfEmpty = false;
  // One record: the single page-sized detail band prints once.
  r.data = std::make_shared<report::TableSource>(QStringList{QStringLiteral("CAMPO")},
                                                 QList<QStringList>{{QStringLiteral("1")}});
  // The footer band is empty; the detail band fills the rest of the page.
  r.pageFooter.height = mm(6.085);
  report::Band& d = r.detail;
  // One unit short of the exact remainder, so detail and footer together stay under the page
  // height and rounding cannot push the band to another page.
  d.height = r.page.paperUnits().height() - r.pageFooter.height - 1;

  const QFont title = report::reportFont(QStringLiteral("Tahoma"), 14, true);
  const QFont heading = report::reportFont(QStringLiteral("Tahoma"), 10, true);
  const QFont plain = report::reportFont(QStringLiteral("Tahoma"), 10);
  const double paperWidth = r.page.paperUnits().width();
  const double left = mm(kLeftMm);
  // The table's width also bounds the headings and the running text, so they wrap at the table's
  // right edge.
  double tableWidth = 0;
  for (const LayoutDocColumn& c : page.columns) tableWidth += mm(c.widthMm);

  double y = mm(kTopMm);
  int n = 0;
  // The counter is shared by all kinds of element, which keeps every name on the page distinct:
  // "Titulo1", "Secao2", "Texto3".
  const auto name_ = [&n](const char* kind) -> QString { return QLatin1String(kind) + QString::number(++n); };
  for (const LayoutDocText& t : page.texts) {
    switch (t.kind) {
      case LayoutDocText::Title: {
        report::Element& e = d.add(report::text(name_("Titulo"), QRectF(0, y, paperWidth, mm(7)), t.text, title,
                                                Qt::AlignHCenter | Qt::AlignTop));
        e.bandAlign = report::BandAlign::Width;
        y += mm(11);
        break;
      }
      case LayoutDocText::Heading:
        y += mm(1.5);
        d.add(report::text(name_("Secao"), QRectF(left, y, tableWidth, mm(5)), t.text, heading));
        y += mm(6.5);
        break;
      case LayoutDocText::Text: {
        // The height is measured before the element is added because the next `y` depends on it.
        // Font and width must be the same as the element's own, or the text would wrap differently
        // from what was measured.
        const double h = report::textHeight(t.text, plain, tableWidth);
        report::Element& e = d.add(report::text(name_("Texto"), QRectF(left, y, tableWidth, h), t.text, plain));
        e.wordWrap = true;
        y += h + mm(0.8);
        break;
      }
    }
  }
  y += mm(2);

  // The table: a box per cell, titles bold; a row is as tall as its tallest wrapped cell.
  const double pad = mm(kPaddingMm);
  // Mirrors the insets used by `cell`: a 30 mm column is measured at 28.4 mm, and 1.6 mm is added
  // back for the padding above and below. Changing one without the other would cut text or
  // misplace it.
  const auto cellHeight = [&](const QString& text, const QFont& font, double width) {
    return report::textHeight(text, font, width - 2 * pad) + 2 * pad;
  };
  const auto cell = [&](double x, double top, double w, double h, const QString& text, const QFont& font,
                        Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    d.add(report::box(name_("Celula"), QRectF(x, top, w, h), 0.75));
    // An empty cell still gets its box, so the grid has no holes.
    if (text.isEmpty()) return;
    report::Element& e = d.add(report::text(name_("Texto"), QRectF(x + pad, top + pad, w - 2 * pad, h - 2 * pad), text, font, align));
    e.wordWrap = true;
  };
  double headerHeight = 0;
  // The tallest title sets the height of the whole header row, so it has to be known before the
  // first cell is drawn.
  for (const LayoutDocColumn& c : page.columns) headerHeight = std::max(headerHeight, cellHeight(c.title, heading, mm(c.widthMm)));
  double x = left;
  for (const LayoutDocColumn& c : page.columns) {
    cell(x, y, mm(c.widthMm), headerHeight, c.title, heading, Qt::AlignHCenter | Qt::AlignVCenter);
    x += mm(c.widthMm);
  }
  y += headerHeight;

  // A note takes the place of one column's cells from its first to its last row, both included.
  // Those cells are neither measured nor drawn; a single merged cell covers them.
  const auto inNote = [&](int row, int column) {
    return page.note && page.note->column == column && row >= page.note->firstRow && row <= page.note->lastRow;
  };
  double noteTop = 0, noteX = 0;
  // Inside this loop `r` is the row number and hides the report of the same name; elements reach
  // the report through `d`, which `cell` captured.
  for (int r = 0; r < page.rows.size(); ++r) {
    double h = 0;
    for (int c = 0; c < page.columns.size(); ++c)
      if (!inNote(r, c)) h = std::max(h, cellHeight(page.rows[r].value(c), plain, mm(page.columns[c].widthMm)));
    x = left;
    for (int c = 0; c < page.columns.size(); ++c) {
      const double w = mm(page.columns[c].widthMm);
      if (inNote(r, c)) {
        // The note's corner is kept here, since its height is unknown until its last row has been
        // placed.
        if (r == page.note->firstRow) {
          noteTop = y;
          noteX = x;
        }
      } else {
        cell(x, y, w, h, page.rows[r].value(c), plain);
      }
      x += w;
    }
    y += h;
    // By now `y` is the bottom of the note's last row. Three rows of 5, 5 and 9 mm starting at 60
    // mm leave `y` at 79 mm, so the merged cell is 19 mm high.
    if (page.note && r == page.note->lastRow)
      cell(noteX, noteTop, mm(page.columns[page.note->column].widthMm), y - noteTop, page.note->text, plain,
           Qt::AlignHCenter | Qt::AlignVCenter);
  }
  return r;
}

}  // namespace

// Each documentation page is laid out as a report of its own, since its columns and texts differ,
// and the results are joined in order. A layout without documentation pages gives an empty
// document.
report::Document layoutDocument(int layoutIndex) {
  report::Document doc;
  const QString name = layoutReportName(layoutIndex);
  bool first = true;
  for (const LayoutDocPage& page : layoutDocumentation(layoutIndex)) {
    const report::Document one = report::layout(layoutPageReport(page, name));
    if (first)
      doc = one;
    else
      doc.append(one);
    first = false;
  }
  return doc;
}

// ---- The item printout -------------------------------------------------------------------------

QString GridPrint::text(int row, int column) const {
  // The live source wins over the stored rows when both are present. A row or column outside the
  // stored rows reads as empty text.
  return source ? source->text(row, column) : rows.value(row).value(column);
}

namespace {

// Columns of a data set as a report's fields "C0", "C1"...: each row's display texts, read
// when the layout reaches it. Holds the data set for as long as the report lives.
class DataSetColumns : public report::DataSource {
 public:
  // The field pointers are taken from this same data set, so the shared pointer must be held as
  // long as they are used.
  DataSetColumns(std::shared_ptr<const DataSet> data, QList<const Field*> fields)
      : data_(std::move(data)), fields_(std::move(fields)) {}
  int rowCount() const override { return data_->isActive() ? data_->recordCount() : 0; }
  // Accepts only "C" followed by a column number within range: "C12" gives 12 when there are at
  // least 13 fields, while "C", "X1" and "C-1" give -1.
  int fieldIndex(const QString& name) const override {
    bool ok = false;
    const int i = name.startsWith(QLatin1Char('C')) ? name.mid(1).toInt(&ok) : -1;
    return ok && i >= 0 && i < fields_.size() ? i : -1;
  }
  QString text(int row, int column) const override {
    // A column whose field was not found is held as a null pointer and prints blank in every row.
    const Field* f = fields_.value(column);
    return f ? f->displayTextOf(data_->valueAt(row, f->index())) : QString();
  }

 private:
  std::shared_ptr<const DataSet> data_;
  QList<const Field*> fields_;
};

}  // namespace

// A column whose field is missing stays in the printout, as left-aligned text, and a null pointer
// takes its place in `fields`. That keeps columns, footers and fields under the same index, on
// which the names "C0", "C1" depend.
GridPrint gridPrint(std::shared_ptr<const DataSet> data, const QList<GridPrintColumn>& columns) {
  GridPrint print;
  QList<const Field*> fields;
  for (const GridPrintColumn& c : columns) {
    const Field* f = data ? data->findField(c.field) : nullptr;
    const FieldType type = f ? f->dataType() : FieldType::String;
    print.columns.append({c.title, c.width, type == FieldType::Integer || type == FieldType::Float || type == FieldType::Decimal});
    print.footer << c.footer;
    fields << f;
  }
  // The data set is given away only here, after the loop has looked up its last field in it.
  if (data) print.source = std::make_shared<DataSetColumns>(std::move(data), fields);
  return print;
}

GridPrint itemsGridPrint(std::shared_ptr<const DataSet> itens) {
  QList<GridPrintColumn> columns;
  for (const ItemColumn& c : itemColumns()) {
    // Skipped before anything is appended, so the printed columns are numbered without gaps,
    // whatever their place on the screen.
    if (!c.visible) continue;
    QString footer;
    if (const Field* f = itens->findField(c.field); c.footerSum && f && itens->isActive()) {
      Decimal3 sum;
      // When the data set brings its own totals, they are used instead of walking through the
      // records. An invalid or null total leaves the sum at its starting value, just as null cells
      // are passed over in the loop.
      if (itens->totals) {
        const QVariant total = itens->totals(f->fieldName());
        if (total.isValid() && !total.isNull()) sum = total.value<Decimal3>();
      } else {
        for (int r = 0; r < itens->recordCount(); ++r) {
          const QVariant v = itens->valueAt(r, f->index());
          if (v.isValid() && !v.isNull()) sum = sum + v.value<Decimal3>();
        }
      }
      footer = formatNumber(QStringLiteral(",#0.000"), sum);
    }
    columns.append({c.field, c.caption, c.width, footer});
  }
  return gridPrint(std::move(itens), columns);
}

namespace {

// The grid printer prints in Tahoma 8; the printout's font follows its columns down to this.
constexpr double kItemsFontPt = 8;
constexpr double kItemsFontFloorPt = 4;

// Widths of the printed columns: the grid's, times `scale`, but never below the widest word
// of a column's title or footer sum (a number is never cut); what that adds is taken back
// from the columns with room to spare.
QList<double> printedWidths(const GridPrint& grid, const QFont& bold, double scale, double pageWidth, double pad) {
  // Titles wrap at spaces, so the widest single word, and not the whole title, decides how narrow
  // a column may get. A footer sum without spaces counts as one word and so keeps its full width.
  const auto widestWord = [&](const QString& text) {
    double w = 0;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) w = std::max(w, report::textWidth(word, bold));
    return w;
  };
  QList<double> widths, minimum;
  for (int i = 0; i < grid.columns.size(); ++i) {
    // The floor includes the padding on both sides and one unit to spare, so that rounding does
    // not break the word. Both lists are filled here, and no width starts below its minimum.
    minimum << std::max(widestWord(grid.columns[i].title), widestWord(grid.footer.value(i))) + 2 * pad + 1;
    widths << std::max(grid.columns[i].width * scale, minimum.last());
  }
  double sum = 0, slack = 0;
  for (int i = 0; i < widths.size(); ++i) {
    sum += widths[i];
    slack += widths[i] - minimum[i];
  }
  // The excess is shared in proportion to each column's room above its minimum. On a page of 100,
  // widths of 60 and 50 with minimums of 20 and 40 exceed by 10 and have 50 to give: the first
  // loses 8 and the second 2, ending at 52 and 48. No column falls below its minimum, because the
  // excess is at most the slack.
  const double excess = sum - pageWidth;
  if (excess <= 0) return widths;
  // This also catches a slack of zero, which would otherwise be the divisor further down.
  if (slack < excess) {
    for (double& w : widths) w *= pageWidth / sum;  // not even the words fit: everything narrows
    return widths;
  }
  for (int i = 0; i < widths.size(); ++i) widths[i] -= excess * (widths[i] - minimum[i]) / slack;
  return widths;
}

}  // namespace

report::Report itemsReport(const GridPrint& grid) {
  report::Report r;
  r.title = QStringLiteral("Detalhe Importação de Produtos");
  r.page.paper = report::Paper::Letter;
  r.page.orientation = report::Orientation::Landscape;
  r.page.leftMm = r.page.topMm = r.page.rightMm = r.page.bottomMm = 12.7;
  const double width = r.page.printableWidth();

  // The grid's columns narrowed together to the page's width and the font with them, as the
  // listing prints a grid: a text that fits its column on the screen prints on one line.
  double total = 0;
  // The screen widths are only added up here; fitColumns() turns the total into one factor for the
  // columns and another for the font.
  for (const GridPrint::Column& c : grid.columns) total += c.width;
  const report::ColumnFit fit = report::fitColumns(total, width, kItemsFontPt, kItemsFontFloorPt);
  const QFont base = report::reportFont(QStringLiteral("Tahoma"), kItemsFontPt);
  const QFont font = report::scaledFont(base, fit.font);
  const QFont bold = report::scaledFont(report::reportFont(QStringLiteral("Tahoma"), kItemsFontPt, true), fit.font);
  // The padding shrinks with the font, and from here on the same value must serve measuring and
  // placing.
  const double pad = mm(0.8) * fit.font;
  const QList<double> widths = printedWidths(grid, bold, fit.columns, width, pad);

  // Header and footer areas of the grid printer.
  r.pageHeader.height = mm(8.28);
  r.pageFooter.height = mm(8.28);
  // The page number keeps the unscaled font, so it stays readable however far the columns were
  // narrowed.
  report::Element& page = r.pageFooter.add(report::system(QStringLiteral("Pagina"), QRectF(width - mm(40), mm(3), mm(40), mm(4.5)),
                                                          report::SystemField::PageOfPages, base, Qt::AlignRight,
                                                          QStringLiteral("Página %1 de %2")));
  page.bandAlign = report::BandAlign::Right;

  // Titles are measured at the final widths, because a narrowed column may wrap its title onto
  // more lines; the tallest one sets the height for all.
  double headerHeight = 0;
  for (int i = 0; i < grid.columns.size(); ++i)
    headerHeight = std::max(headerHeight, report::textHeight(grid.columns[i].title, bold, widths[i] - 2 * pad) + 2 * pad);
  // A single character measured at full width gives the height of one line. Detail rows start at
  // this height and grow when a field stretches.
  const double rowHeight = report::textHeight(QStringLiteral("0"), font, width) + 2 * pad;
  r.columnHeader.height = headerHeight;
  r.detail.height = rowHeight;
  r.summary.height = rowHeight;

  QStringList fieldNames;
  double x = 0;
  for (int i = 0; i < grid.columns.size(); ++i) {
    const GridPrint::Column& c = grid.columns[i];
    const double w = widths[i];
    const Qt::Alignment align = c.alignRight ? Qt::AlignRight : Qt::AlignLeft;
    // The name ties the detail field to its data: DataSetColumns reads the number after the "C",
    // and the table source looks the name up in `fieldNames`. Changing the pattern here means
    // changing fieldIndex() as well.
    const QString name = QStringLiteral("C%1").arg(i);
    fieldNames << name;
    r.columnHeader.add(report::box(QStringLiteral("Titulo") + name, QRectF(x, 0, w, headerHeight), 0.75, QColor(0xe8, 0xe8, 0xe8)));
    report::Element& t = r.columnHeader.add(report::text(QStringLiteral("Legenda") + name,
                                                         QRectF(x + pad, pad, w - 2 * pad, headerHeight - 2 * pad), c.title, bold,
                                                         Qt::AlignHCenter | Qt::AlignVCenter));
    t.wordWrap = true;
    // One line where the text fits; a longer one grows the row rather than lose its end.
    r.detail.add(report::field(name, QRectF(x + pad, pad, w - 2 * pad, rowHeight - 2 * pad), name, font, align, /*stretch=*/true));
    // Columns without a sum have an empty footer and get no element, but the summary band keeps
    // its height and top line.
    const QString sum = grid.footer.value(i);
    if (!sum.isEmpty())
      r.summary.add(report::text(QStringLiteral("Soma") + name, QRectF(x + pad, pad, w - 2 * pad, rowHeight - 2 * pad), sum, bold,
                                 Qt::AlignRight));
    x += w;
  }
  r.detail.frameBottom = true;
  r.summary.frameTop = true;
  // The live source is preferred, as in GridPrint::text(); stored rows need the field names
  // gathered above, in column order.
  if (grid.source)
    r.data = grid.source;
  else
    r.data = std::make_shared<report::TableSource>(fieldNames, grid.rows);
  return r;
}

// ---- PDF files ------------------------------------------------------------------------------------

namespace {
int writeDocument(const report::Document& doc, const QString& path) {
  report::writePdf(doc, path);
  return doc.pageCount();
}
}  // namespace

int writeInconsistencyPdf(const InconsistencyList& list, const QString& path) {
  return writeDocument(report::layout(inconsistencyReport(list)), path);
}

int writeLayoutPdf(int layoutIndex, const QString& path) { return writeDocument(layoutDocument(layoutIndex), path); }

// The report is handed over without building a Document here, so the page count returned is the
// one writePdf() reports.
int writeItemsPdf(const GridPrint& grid, const QString& path) { return report::writePdf(itemsReport(grid), path); }

// ---- The inconsistency list as data -------------------------------------------------------------

const QList<InconsistencyColumn>& inconsistencyColumns() {
  // The order and number of these columns must match the cells the CSV export writes for each row,
  // which are listed there by hand.
  static const QList<InconsistencyColumn> columns{{QStringLiteral("arquivo"), QStringLiteral("Arquivo")},
                                                  {QStringLiteral("linha"), QStringLiteral("Linha")},
                                                  {QStringLiteral("posicao"), QStringLiteral("Posição")},
                                                  {QStringLiteral("conteudo"), QStringLiteral("Conteúdo")},
                                                  {QStringLiteral("erro"), QStringLiteral("Erro")}};
  return columns;
}

QByteArray inconsistencySpreadsheetCsv(const InconsistencyList& list) {
  // Quotes a text only when it holds the separator, a quote or a line break, and doubles the
  // quotes inside it: a;b becomes "a;b" and 5" tube becomes "5"" tube". Other texts pass
  // unchanged. The line number skips this, since digits need no quoting.
  const auto quoted = [](const QString& s) {
    if (!s.contains(QLatin1Char(';')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')) &&
        !s.contains(QLatin1Char('\r')))
      return s;
    return QLatin1Char('"') + QString(s).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
  };
  QStringList captions;
  for (const InconsistencyColumn& c : inconsistencyColumns()) captions << quoted(c.caption);
  QString out = captions.join(QLatin1Char(';')) + QStringLiteral("\r\n");
  for (const Inconsistencia& row : list.rows())
    out += QStringList{quoted(row.arquivo), QString::number(row.linha), quoted(row.posicao), quoted(row.conteudo),
                       quoted(row.erro)}
               .join(QLatin1Char(';')) +
           QStringLiteral("\r\n");
  // The three leading bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise
  // the encoding; without it accented letters may be misread.
  return QByteArrayLiteral("\xEF\xBB\xBF") + out.toUtf8();
}

}  // namespace pi::import
