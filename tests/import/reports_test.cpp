// The import's printed reports rendered to PDF and read back with pdftotext: the layout
// documentation, the inconsistency report and the item printout.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "import/store/batch.h"
#include "import/layouts/layoutdoc.h"
#include "import/screens/batchdetail.h"
#include "import/reports/reports.h"
#include "platform/report/render.h"
#include "support/pdf.h"

namespace pi::test {
namespace {

using import::InconsistencyList;
using import::LayoutDocPage;

// The text of each page in the order it was drawn, every run of blanks made one.
QStringList pageTexts(const QString& pdf) {
  // The text is taken in drawing order, so it follows the order in which the report placed its
  // items. Simplifying turns the line breaks of a wrapped cell into single blanks, which lets
  // expectInOrder find the cell as one string.
  QStringList pages = pdfPages(pdf, /*drawingOrder=*/true);
  for (QString& p : pages) p = p.simplified();
  return pages;
}

// Every piece appears in `text`, each after the one before.
void expectInOrder(const QString& text, const QStringList& pieces, const std::string& where) {
  // The search position only moves forward, so a piece listed twice has to be printed twice. With
  // the pieces "A", "A" and the text "A B", the first match moves the position to 1 and the second
  // search fails.
  qsizetype at = 0;
  for (const QString& piece : pieces) {
    const QString p = piece.simplified();
    // A blank cell prints nothing, so it is passed over without moving the position.
    if (p.isEmpty()) continue;
    const qsizetype found = text.indexOf(p, at);
    if (found < 0) {
      // The failure is not fatal: the function stops at the first missing piece, since later ones
      // would be searched from a stale position, but the calling test goes on to its next page or
      // check.
      ADD_FAILURE() << where << ": \"" << p.toStdString() << "\" missing or out of order after position " << at
                    << " in:\n"
                    << text.mid(at, 400).toStdString();
      return;
    }
    // Moving past the whole match keeps two pieces from sharing the same characters.
    at = found + p.size();
  }
}

// What a documentation page prints, top to bottom: its texts, the column titles, then row
// by row the cells (a note after the last row it spans).
QStringList printedPieces(const LayoutDocPage& page) {
  // The pieces must be gathered in the order the report draws them, because expectInOrder does not
  // look back.
  QStringList pieces;
  for (const import::LayoutDocText& t : page.texts) pieces << t.text;
  for (const import::LayoutDocColumn& c : page.columns) pieces << c.title;
  for (int r = 0; r < page.rows.size(); ++r) {
    // A cell under the note is left out: it lies in the note's column, between firstRow and
    // lastRow with both ends included. A row shorter than the column list yields empty strings
    // through value(), which expectInOrder skips.
    for (int c = 0; c < page.columns.size(); ++c)
      if (!(page.note && page.note->column == c && r >= page.note->firstRow && r <= page.note->lastRow))
        pieces << page.rows[r].value(c);
    // The note is expected once, after the other cells of its last row, however many rows it
    // covers.
    if (page.note && r == page.note->lastRow) pieces << page.note->text;
  }
  return pieces;
}

TEST(LayoutDocumentation, PagesAndRowsAsSuppliersHaveThem) {
  const QList<LayoutDocPage> erp = import::layoutDocumentation(import::LayoutERP);
  // The page count is asserted, not just expected, because the checks below index the pages
  // directly.
  ASSERT_EQ(erp.size(), 3);
  EXPECT_EQ(erp[0].rows.size(), 35);
  EXPECT_EQ(erp[0].rows.first(), (QStringList{"1 a 3", "Alfa-Numérico", "Código da Filial", ""}));
  EXPECT_EQ(erp[0].rows.last(), (QStringList{"329 a 332", "Alfa-Numérico", "Número SIF", ""}));
  // Index 25 is the twenty-sixth row. Cells are compared letter for letter, spelling included, so
  // a wording changed in the documentation has to be changed here as well.
  EXPECT_EQ(erp[0].rows[25], (QStringList{"171 a 171", "Alfa-Numérico", "Preencger com TMV", ""}));
  EXPECT_EQ(erp[0].texts.last().text, QStringLiteral("* tamanho 376 ou 447 bytes"));
  EXPECT_EQ(erp[1].texts.last().text, QStringLiteral("* tamanho 376 ou 447 bytes"));
  ASSERT_EQ(erp[1].rows.size(), 14);
  EXPECT_EQ(erp[1].rows[9], (QStringList{"399 a 399", "Alfa-Numérico", "Sexo M ou F", ""}));
  // The second page marks no single row as mandatory in its fourth column; the note says it for a
  // whole range of rows instead.
  for (const QStringList& row : erp[1].rows) EXPECT_NE(row[3], import::kObrigatorio);
  ASSERT_TRUE(erp[1].note.has_value());
  // The note holds row indexes, which are turned back into positions here. It starts at 377, the
  // first position past a 376-byte record, and ends at 447, the last of the longer one.
  EXPECT_EQ(erp[1].rows[erp[1].note->firstRow][0], QStringLiteral("377 a 377"));
  EXPECT_EQ(erp[1].rows[erp[1].note->lastRow][0], QStringLiteral("434 a 447"));
  EXPECT_EQ(erp[1].note->text, QStringLiteral("Campos obrigatórios na caso o registro do aquivo tenha 447 bytes"));
  EXPECT_EQ(erp[2].texts.first().text, QStringLiteral("Lay-Out Importação de Produtos - Padrão CSV"));

  const QList<LayoutDocPage> l251 = import::layoutDocumentation(import::Layout251);
  ASSERT_EQ(l251.size(), 1);
  EXPECT_EQ(l251[0].columns.size(), 5);
  EXPECT_EQ(l251[0].columns[1].title, QStringLiteral("Tamanho"));
  // Joining position and size pins both along with the row order, which does not follow the
  // positions. The sizes agree with the ranges: 179 to 203 is 203 - 179 + 1 = 25.
  QStringList order;
  for (const QStringList& row : l251[0].rows) {
    order << row[0] + QLatin1Char('/') + row[1];
    EXPECT_EQ(row[4], import::kObrigatorio);
  }
  EXPECT_EQ(order, (QStringList{"179 a 203/25", "050 a 057/08", "034 a 045/12", "082 a 087/06", "138 a 140/03",
                                "058 a 065/08", "007 a 012/06", "004 a 006/03", "094 a 099/06", "088 a 093/06"}));
  EXPECT_EQ(l251[0].rows.last()[3], QStringLiteral("Tara Embalagem com 3 decimais Ex. 100 g fcaria 000100"));

  const QList<LayoutDocPage> csv = import::layoutDocumentation(import::LayoutCSV);
  ASSERT_EQ(csv.size(), 1);
  EXPECT_EQ(csv[0].rows.size(), 10);
  EXPECT_EQ(csv[0].rows.first()[0], QStringLiteral("NúmeroCaixa"));
  // The two blanks after "informações" count here, because this compares the raw text; the PDF
  // checks simplify both sides first.
  EXPECT_EQ(csv[0].texts[2].text, QStringLiteral("As informações  devem ser separadas por \";\""));
  EXPECT_EQ(import::layoutDocumentation(import::Layout218).at(0).rows.size(), 8);
  // An unknown layout number gives an empty list, so callers have to check before taking a page.
  EXPECT_TRUE(import::layoutDocumentation(-1).isEmpty());
}

class ReportPdf : public ::testing::Test {
 protected:
  QString path(const QString& name) const { return dir_.filePath(name); }
  // GoogleTest builds a new fixture for each test, so each gets its own folder, removed with its
  // PDFs when the fixture is destroyed.
  QTemporaryDir dir_;
};

TEST_F(ReportPdf, LayoutDocumentationPrintsEveryTextAndRowInOrder) {
  // The expected page count is checked three ways below: as the writer's return value, as the
  // count stored in the PDF, and as the number of page texts read back.
  const struct {
    int layout;
    int pages;
  } cases[] = {{import::LayoutERP, 3}, {import::LayoutCSV, 1}, {import::Layout218, 1}, {import::Layout251, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(import::layoutReportName(c.layout).toStdString());
    const QString pdf = path(QStringLiteral("leiaute%1.pdf").arg(c.layout));
    EXPECT_EQ(import::writeLayoutPdf(c.layout, pdf), c.pages);
    // These assertions protect the loop below, which indexes the page texts up to c.pages.
    ASSERT_EQ(pdfInfo(pdf).pages, c.pages);
    const QStringList texts = pageTexts(pdf);
    ASSERT_EQ(texts.size(), c.pages);
    const QList<LayoutDocPage> pages = import::layoutDocumentation(c.layout);
    for (int p = 0; p < c.pages; ++p) expectInOrder(texts[p], printedPieces(pages[p]), "page " + std::to_string(p + 1));
  }
}

TEST_F(ReportPdf, LayoutDocumentationStaysOnItsPage) {
  // Every item of every page lies on the paper, the table's boxes above the empty footer.
  for (int layout = import::LayoutERP; layout <= import::Layout251; ++layout) {
    // Only the laid-out document is examined, so no PDF is written. The loop counts from LayoutERP
    // to Layout251 and needs those constants to stay consecutive.
    const report::Document doc = import::layoutDocument(layout);
    const QRectF paper(QPointF(0, 0), doc.page.paperUnits());
    for (int p = 0; p < doc.pageCount(); ++p)
      for (const report::Item& item : doc.pages[p].items) {
        // Two opposite corners are enough to place a whole rectangle on the paper, and a corner
        // lying exactly on the edge still counts as inside.
        EXPECT_TRUE(paper.contains(item.rect.topLeft()) && paper.contains(item.rect.bottomRight())) << "layout " << layout << " page " << p + 1 << ": "
                                               << item.text.toStdString();
        EXPECT_LT(item.rect.bottom(), paper.height() - report::mm(6.085)) << item.text.toStdString();
      }
  }
}

// A long list: the header, the file's name and the column titles on every page, the rows in
// the order found, a 300-character message wrapped inside its column.
TEST_F(ReportPdf, InconsistencyReportRepeatsItsHeaderOnEveryPage) {
  InconsistencyList list;
  const QString arquivo = QStringLiteral("FRIGORIFICO_BOM_GADO_20261215.txt");
  QString longo;
  while (longo.size() < 300) longo += QStringLiteral("Peso líquido maior que o peso bruto na caixa informada. ");
  // Six copies of the 56-character sentence make 336 characters; the cut leaves exactly 300 and
  // ends in the middle of a word.
  longo = longo.left(300);
  const int rows = 150;
  // Line number, box and message differ from row to row (row 7 has CX000007), so a lost or swapped
  // row shows up in the order check. Row 40 alone carries the long message.
  for (int i = 1; i <= rows; ++i)
    list.RegistraInconsistencia(0, i, arquivo, QStringLiteral("182 a 206"), QStringLiteral("CX%1").arg(i, 6, 10, QLatin1Char('0')),
                                i == 40 ? longo : QStringLiteral("Erro número %1 da linha").arg(i));

  const QString pdf = path(QStringLiteral("inconsistencias.pdf"));
  const int pages = import::writeInconsistencyPdf(list, pdf);
  // With three pages or more there is at least one page that is neither first nor last, where the
  // repeated header is also checked.
  ASSERT_GE(pages, 3);
  ASSERT_EQ(pdfInfo(pdf).pages, pages);
  const QStringList texts = pageTexts(pdf);
  ASSERT_EQ(texts.size(), pages);
  QString all;
  for (int p = 1; p <= pages; ++p) {
    const QString& text = texts[p - 1];
    SCOPED_TRACE(p);
    // Each call starts again from the beginning of the page, so header, titles and footer are
    // checked within themselves but not against one another.
    expectInOrder(text, {QStringLiteral("Importação de Produtos"), QStringLiteral("Arquivo:"), arquivo}, "header");
    expectInOrder(text, {QStringLiteral("Linha"), QStringLiteral("Posição"), QStringLiteral("Conteúdo"), QStringLiteral("Erro")},
                  "column titles");
    expectInOrder(text, {QStringLiteral("Tervanox - Sistemas Corporativos"), QStringLiteral("Emissão:")}, "footer");
    EXPECT_TRUE(text.contains(QStringLiteral("%1 de %2").arg(p).arg(pages))) << text.right(200).toStdString();
    // The pages are joined so that the rows can be followed across page breaks. Headers and
    // footers in between do no harm, since the search simply passes over them.
    all += text + QLatin1Char(' ');
  }
  QStringList pieces;
  for (const import::Inconsistencia& r : list.rows()) pieces << QString::number(r.linha) << r.posicao << r.conteudo << r.erro;
  expectInOrder(all, pieces, "rows");

  // The long message: one text block as wide as the Erro column, tall enough for every line,
  // and the next row starts below it.
  const report::Document doc = report::layout(import::inconsistencyReport(list));
  // Both pointers refer to items inside doc and are valid only as long as it lives.
  const report::Item* block = nullptr;
  const report::Item* next = nullptr;
  for (const report::Page& page : doc.pages)
    for (const report::Item& item : page.items) {
      if (item.text == longo) block = &item;
      if (item.text == QStringLiteral("Erro número 41 da linha")) next = &item;
    }
  ASSERT_TRUE(block && next);
  EXPECT_NEAR(block->rect.width(), report::mm(121.179), 0.01);
  EXPECT_LE(block->rect.right(), doc.page.paperUnits().width() - report::mm(6.35));
  EXPECT_TRUE(block->flags & Qt::TextWordWrap);
  // The first bound is the height the text needs at this width and font; the next one is a fixed 9
  // mm that does not depend on the text measurement.
  EXPECT_GE(block->rect.height(), report::textHeight(longo, doc.fonts.value(block->font), block->rect.width()));
  EXPECT_GT(block->rect.height(), 3 * report::mm(3));
  // Item positions count from the top of their own page, so this comparison needs rows 40 and 41
  // to fall on the same page. Rows added before them could separate the two.
  EXPECT_GE(next->rect.top(), block->rect.bottom());
}

// A value without blanks wider than Conteúdo wraps inside it instead of being cut, and from
// page 10 on the footer's "Página N de M" still stands clear of the time beside it.
TEST_F(ReportPdf, InconsistencyReportShowsLongValuesAndPageNumbersWhole) {
  InconsistencyList list;
  const QString caixa = QStringLiteral("1234567890123456789012345");
  // The number of rows serves only to reach a two-digit page count, which the assertion below
  // confirms.
  for (int i = 1; i <= 700; ++i)
    list.RegistraInconsistencia(0, i, QStringLiteral("a.txt"), QStringLiteral("182 a 206"), caixa,
                                QStringLiteral("Caixa já importada"));
  const report::Document doc = report::layout(import::inconsistencyReport(list));
  ASSERT_GE(doc.pageCount(), 10);
  const report::Item* value = nullptr;
  for (const report::Item& item : doc.pages.first().items)
    if (item.text == caixa) value = &item;
  ASSERT_TRUE(value);
  const QFont& font = doc.fonts.value(value->font);
  EXPECT_GT(report::textWidth(caixa, font), value->rect.width()) << "the case needs a value wider than the field";
  EXPECT_TRUE(value->flags & Qt::TextWrapAnywhere);
  // Measured at a width of 1000, the "1" takes a single line, so twice its height is two lines;
  // one unit is allowed for rounding.
  EXPECT_GE(value->rect.height(), 2 * report::textHeight(QStringLiteral("1"), font, 1000) - 1) << "the value takes a second line";

  const report::Page& last = doc.pages.last();
  const report::Item *pagina = nullptr, *emissao = nullptr;
  // A system item that is not the page number is taken for the time of issue, so a third kind of
  // system field on the page could be mistaken for it.
  for (const report::Item& item : last.items)
    if (item.kind == report::Item::Kind::System)
      (item.system == report::SystemField::PageOfPages ? pagina : emissao) = &item;
  ASSERT_TRUE(pagina && emissao);
  // systemText takes a page index counted from zero, so the last page is pageCount() - 1. There,
  // page number and total are equal, and one argument fills both places.
  const QString text = doc.systemText(*pagina, doc.pageCount() - 1);
  EXPECT_EQ(text, QStringLiteral("Página %1 de %1").arg(doc.pageCount()));
  // The page number is set against the right edge of its field and the time against the left of
  // its own, so the gap is measured between the texts themselves, not their rectangles.
  const double textLeft = pagina->rect.right() - report::textWidth(text, doc.fonts.value(pagina->font));
  const double timeRight = emissao->rect.left() + report::textWidth(doc.systemText(*emissao, 0), doc.fonts.value(emissao->font));
  EXPECT_GT(textLeft, timeRight + report::mm(1));
  EXPECT_LE(pagina->rect.right(), doc.page.paperUnits().width() - report::mm(6.35) + 0.01);
}

TEST_F(ReportPdf, ItemPrintoutShowsTheColumnsRowsAndSums) {
  import::GridPrint grid;
  grid.columns = {{QStringLiteral("Número Caixa"), 150},
                  {QStringLiteral("Descrição"), 250},
                  {QStringLiteral("Quantidade"), 85, true},
                  {QStringLiteral("Peso Líquido"), 85, true}};
  for (int i = 1; i <= 60; ++i)
    grid.rows << QStringList{QStringLiteral("CX%1").arg(i), QStringLiteral("CORTE %1").arg(i), QStringLiteral("1,000"),
                             QStringLiteral("10,500")};
  // The sums are handed over as finished texts, one per column: 60 rows of 1,000 make 60,000 and
  // 60 of 10,500 make 630,000. The two text columns have none.
  grid.footer = {QString(), QString(), QStringLiteral("60,000"), QStringLiteral("630,000")};
  const QString pdf = path(QStringLiteral("itens.pdf"));
  const int pages = import::writeItemsPdf(grid, pdf);
  ASSERT_GE(pages, 2);
  // Letter landscape.
  const PdfInfo info = pdfInfo(pdf);
  // PDF sizes are in points, 72 to the inch: 11 by 8.5 inches is 792 by 612.
  EXPECT_NEAR(info.pageSize.width(), 792, 1);
  EXPECT_NEAR(info.pageSize.height(), 612, 1);
  const QStringList texts = pageTexts(pdf);
  ASSERT_EQ(texts.size(), pages);
  QString all;
  for (int p = 1; p <= pages; ++p) {
    const QString& text = texts[p - 1];
    expectInOrder(text, {QStringLiteral("Número Caixa"), QStringLiteral("Descrição"), QStringLiteral("Quantidade"),
                         QStringLiteral("Peso Líquido")},
                  "titles on page " + std::to_string(p));
    all += text + QLatin1Char(' ');
  }
  QStringList pieces;
  for (const QStringList& row : grid.rows) pieces << row;
  // The sums come after the last row's cells, so they have to be printed below the rows.
  pieces << QStringLiteral("60,000") << QStringLiteral("630,000");
  expectInOrder(all, pieces, "rows and sums");
}

// "Exportar CSV" writes what a spreadsheet on a Brazilian desktop opens as columns with its
// accents: a byte-order mark, ';' between fields, quotes only where a field needs them.
TEST(InconsistencySpreadsheet, ColumnsAccentsAndQuoting) {
  InconsistencyList list;
  list.RegistraInconsistencia(0, 7, QStringLiteral("açougue;1.txt"), QStringLiteral("85 a 90"), QStringLiteral("12,500"),
                              QStringLiteral("Peso \"líquido\" inválido"));
  list.RegistraInconsistencia(0, 12, QStringLiteral("b.txt"), QStringLiteral("1 a 3"), QStringLiteral("A\nB"),
                              QStringLiteral("Código não encontrado"));
  const QByteArray csv = import::inconsistencySpreadsheetCsv(list);
  // The comma in 12,500 needs no quotes because the separator is ';'. A ';', a quote or a line
  // break inside a field does, and inner quotes are doubled. Rows end in CR LF, while the break
  // inside "A\nB" stays a bare LF.
  EXPECT_EQ(csv, QByteArray("\xEF\xBB\xBF") +
                     QStringLiteral("Arquivo;Linha;Posição;Conteúdo;Erro\r\n"
                                    "\"açougue;1.txt\";7;85 a 90;12,500;\"Peso \"\"líquido\"\" inválido\"\r\n"
                                    "b.txt;12;1 a 3;\"A\nB\";Código não encontrado\r\n")
                         .toUtf8());
}

// The printout keeps the grid's columns, narrowed to the page with its font: a description
// that fits its column on the screen prints on one line in every row, the band's one font;
// one too long for that wraps rather than lose its end.
TEST(ItemPrintout, TextThatFitsTheGridColumnPrintsOnOneLine) {
  import::GridPrint grid;
  // The columns come from the real grid definition, so a change to its captions, widths or
  // visibility reaches this test.
  for (const import::ItemColumn& c : import::itemColumns())
    if (c.visible) grid.columns.append({c.caption, c.width, c.footerSum});
  const int descricao = [&] {
    for (int i = 0; i < grid.columns.size(); ++i)
      if (grid.columns[i].title == QStringLiteral("Descrição")) return i;
    return -1;
  }();
  // A missing column gives -1, and the test must stop before that is used to index a row.
  ASSERT_GE(descricao, 0);
  const QString longer = QStringLiteral("CONTRA FILE BOVINO RESFRIADO");
  // Four copies of the 28-character description with blanks between them make 115 characters, too
  // many for one line of the column.
  const QString huge = QString(longer + QLatin1Char(' ')).repeated(4).trimmed();
  for (const QString& d : {QStringLiteral("PICANHA"), longer, huge}) {
    QStringList row(grid.columns.size(), QStringLiteral("1"));
    row[descricao] = d;
    grid.rows << row;
  }
  const report::Document doc = report::layout(import::itemsReport(grid));
  const auto item = [&](const QString& text) -> const report::Item& {
    for (const report::Item& i : doc.pages.first().items)
      if (i.text == text) return i;
    // The helper returns a reference, so after recording the failure it has to hand back some
    // item; it takes the first on the page.
    ADD_FAILURE() << "no " << text.toStdString();
    return doc.pages.first().items.first();
  };
  const report::Item& shortOne = item(QStringLiteral("PICANHA"));
  const report::Item& oneLine = item(longer);
  const report::Item& wrapped = item(huge);
  double total = 0;
  for (const import::GridPrint::Column& c : grid.columns) total += c.width;
  // The share of the printable width is compared, not the width itself: 250 is the description's
  // width in the grid, and total is the sum over the visible columns.
  const double width = doc.page.printableWidth();
  // The description's column is the grid's, narrowed with the others.
  EXPECT_NEAR(oneLine.rect.width() / width, 250 / total, 0.01);
  EXPECT_DOUBLE_EQ(oneLine.rect.height(), shortOne.rect.height());
  EXPECT_FALSE(oneLine.flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere));
  EXPECT_LE(report::textWidth(longer, doc.fonts.value(oneLine.font)), oneLine.rect.width());
  EXPECT_GT(wrapped.rect.height(), 1.5 * shortOne.rect.height());
  // Equal fonts show that the long description was fitted by wrapping and not by shrinking its
  // text.
  EXPECT_EQ(wrapped.font, shortOne.font);
  EXPECT_EQ(oneLine.font, shortOne.font);
}

// Pages of the reports as pictures for scripts/screenshots: runs only when
// PI_SCREENSHOTS_DIR names the folder to write them into.
TEST(ReportPages, Pictures) {
  const QString out = qEnvironmentVariable("PI_SCREENSHOTS_DIR");
  if (out.isEmpty()) GTEST_SKIP() << "PI_SCREENSHOTS_DIR not set";
  // Page numbers in the file names start at 1, as in inconsistencias_1.png, while pageImage counts
  // from zero.
  const auto save = [&](const report::Document& doc, const QString& name) {
    for (int p = 0; p < doc.pageCount(); ++p)
      EXPECT_TRUE(report::pageImage(doc, p, 110).save(QDir(out).filePath(QStringLiteral("%1_%2.png").arg(name).arg(p + 1))));
  };
  for (int layout = import::LayoutERP; layout <= import::Layout251; ++layout)
    save(import::layoutDocument(layout), QStringLiteral("leiaute_") + import::layoutCode(layout));
  InconsistencyList list;
  // Rows divisible by seven, ten out of seventy, get the longer message, so the pictures mix long
  // and short rows.
  for (int i = 1; i <= 70; ++i)
    list.RegistraInconsistencia(0, i, QStringLiteral("bomgado_inconsistente.txt"), QStringLiteral("85 a 90"),
                                QStringLiteral("000000"),
                                i % 7 == 0 ? QStringLiteral("Peso líquido não informado. O campo é obrigatório e deve ser "
                                                            "preenchido com zeros à esquerda, 3 decimais. Linha (%1)")
                                                 .arg(i)
                                           : QStringLiteral("Peso líquido não informado. Linha (%1)").arg(i));
  save(report::layout(import::inconsistencyReport(list)), QStringLiteral("inconsistencias"));
}

}  // namespace
}  // namespace pi::test
