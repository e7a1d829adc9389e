// The listing built from a grid's columns: alignment, the switch to landscape, columns left
// out, the logo and the PDF it prints.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "forms/listagem5.h"
#include "platform/dataset/memtable.h"
#include "platform/report/layout.h"
#include "platform/report/render.h"
#include "support/pdf.h"

namespace pi {
namespace {

using report::Element;
using report::Orientation;

// Gives the listing tests one table with a field of each type that matters for alignment, and
// helpers to build grids and read the column header back. A ListingGrid holds a bare pointer to
// this table, so the table has to outlive the reports laid out from it; as a fixture member it
// does.
class Listing : public ::testing::Test {
 protected:
  void SetUp() override {
    table.addField(QStringLiteral("ID"), FieldType::Integer);
    table.addField(QStringLiteral("NOME"), FieldType::String, 40);
    table.addField(QStringLiteral("DATA"), FieldType::Date);
    table.addField(QStringLiteral("PESO"), FieldType::Decimal).setDisplayFormat(QStringLiteral(",#0.000"));
    table.addField(QStringLiteral("ATIVO"), FieldType::Boolean);
    table.open();
    // Row i gets 1 to 3 May 2024 and a weight of i times 1234.500, that is 1234.500, 2469.000 and
    // 3703.500; ATIVO is true, false, true. The PDF test looks for some of these values in their
    // printed form.
    for (int i = 1; i <= 3; ++i)
      table.appendRecord({i, QStringLiteral("Cliente %1").arg(i), QDate(2024, 5, i),
                          QVariant::fromValue(Decimal3::fromMilli(1234500 * i)), i % 2 == 1});
  }

  ListingGrid grid(GridKind kind, QList<ListingColumn> columns) { return ListingGrid{kind, &table, std::move(columns)}; }
  // Works on its own copy of the grid: kind and data set are kept and the columns replaced. The
  // last column, Ativo, carries an extra false that marks it as hidden.
  static ListingGrid fiveColumns(ListingGrid g) {
    g.columns = {{QStringLiteral("Código"), QStringLiteral("ID"), 60},
                 {QStringLiteral("Nome"), QStringLiteral("NOME"), 200},
                 {QStringLiteral("Data"), QStringLiteral("DATA"), 100},
                 {QStringLiteral("Peso"), QStringLiteral("PESO"), 80},
                 {QStringLiteral("Ativo"), QStringLiteral("ATIVO"), 50, false}};
    return g;
  }
  // Vertical flags are masked off so that the tests compare left and right alone. A caption that
  // is not found fails the test and returns an empty alignment instead of reading past the list.
  Qt::Alignment alignOf(TF_Listagem5& l, const QString& caption) {
    for (const Element& e : l.report().columnHeader.elements)
      if (e.text == caption) return e.align & Qt::AlignHorizontal_Mask;
    ADD_FAILURE() << "no column " << caption.toStdString();
    return {};
  }
  QStringList captions(TF_Listagem5& l) {
    QStringList out;
    for (const Element& e : l.report().columnHeader.elements) out << e.text;
    return out;
  }

  MemTable table;
};

TEST_F(Listing, AlignmentByFieldTypeAndHiddenColumns) {
  TF_Listagem5 plain;
  plain.CriaRelatorio(fiveColumns(grid(GridKind::Plain, {})));
  EXPECT_EQ(plain.report().page.orientation, Orientation::Portrait);
  // A hidden column does not print; numbers right, the rest left.
  EXPECT_EQ(captions(plain), (QStringList{QStringLiteral("Código"), QStringLiteral("Nome"), QStringLiteral("Data"),
                                          QStringLiteral("Peso")}));
  EXPECT_EQ(alignOf(plain, QStringLiteral("Código")), Qt::AlignRight);
  EXPECT_EQ(alignOf(plain, QStringLiteral("Nome")), Qt::AlignLeft);
  EXPECT_EQ(alignOf(plain, QStringLiteral("Data")), Qt::AlignLeft);
  EXPECT_EQ(alignOf(plain, QStringLiteral("Peso")), Qt::AlignRight);
  // Each column 10 units right of the previous one, data under its title.
  const auto& header = plain.report().columnHeader.elements;
  const auto& detail = plain.report().detail.elements;
  // The first column starts at 10 and is 60 wide, so the second starts at 10 + 60 + 10 = 80. The
  // data element must share that position, or values would print beside their title.
  EXPECT_EQ(header[0].rect.left(), 10);
  EXPECT_EQ(header[1].rect.left(), 80);
  EXPECT_EQ(detail[1].rect.left(), 80);
  EXPECT_EQ(detail[1].rect.width(), 200);
  EXPECT_TRUE(header[1].font.bold());

  // The grid pack's views right-justify text and dates as well.
  TF_Listagem5 view;
  view.CriaRelatorio(fiveColumns(grid(GridKind::TableView, {})));
  EXPECT_EQ(alignOf(view, QStringLiteral("Nome")), Qt::AlignRight);
  EXPECT_EQ(alignOf(view, QStringLiteral("Data")), Qt::AlignRight);
  // Leaving out hidden columns does not depend on the kind of grid: the plain grid was checked
  // above, the two views here.
  for (const GridKind kind : {GridKind::TableView, GridKind::BandedView}) {
    TF_Listagem5 l;
    l.CriaRelatorio(fiveColumns(grid(kind, {})));
    EXPECT_FALSE(captions(l).contains(QStringLiteral("Ativo")));
  }
}

TEST_F(Listing, TurnsLandscapeThenNarrowsEveryColumnToFitAndPrintsIt) {
  // Portrait holds 718 units, landscape 1047: four 300-wide columns and a narrow one need 1300,
  // so every column prints, narrowed together with the font to the landscape page.
  TF_Listagem5 l;
  // These positions have to be read before CriaRelatorio, which moves the labels when the page
  // turns.
  const double emissao = l.element(QStringLiteral("QRLabel5")).rect.left();
  const double pagina = l.element(QStringLiteral("QRLabel6")).rect.left();
  EXPECT_EQ(emissao, 393);
  l.CriaRelatorio(grid(GridKind::Plain, {{QStringLiteral("Nome A"), QStringLiteral("NOME"), 300},
                                         {QStringLiteral("Data B"), QStringLiteral("DATA"), 300},
                                         {QStringLiteral("Peso C"), QStringLiteral("PESO"), 300},
                                         {QStringLiteral("Nome D"), QStringLiteral("NOME"), 300},
                                         {QStringLiteral("Id"), QStringLiteral("ID"), 50}}));
  EXPECT_EQ(l.report().page.orientation, Orientation::Landscape);
  EXPECT_EQ(captions(l), (QStringList{QStringLiteral("Nome A"), QStringLiteral("Data B"), QStringLiteral("Peso C"),
                                      QStringLiteral("Nome D"), QStringLiteral("Id")}));
  const auto& header = l.report().columnHeader.elements;
  // The widths add up to 4 × 300 + 50 = 1250, and five gaps of 10 make 1300. Scaled by 1047 /
  // 1300, the last column ends at the edge of the printable width, a 300-wide column becomes about
  // 241.6 and a 10-point font about 8.05.
  EXPECT_NEAR(header.last().rect.right(), l.report().page.printableWidth(), 0.01);
  EXPECT_NEAR(header[0].rect.width(), 300 * 1047.0 / 1300, 1);
  EXPECT_NEAR(l.report().detail.elements[0].font.pointSizeF(), 10 * 1047.0 / 1300, 0.05);
  EXPECT_TRUE(header[0].stretch) << "a title wider than its column wraps";
  // Labels on the right of the page move by a fixed 328 units, close to the 1047 - 718 = 329 that
  // landscape gains, so they stay near the right edge.
  EXPECT_EQ(l.element(QStringLiteral("QRLabel5")).rect.left(), emissao + 328);
  EXPECT_EQ(l.element(QStringLiteral("QRSysData1")).rect.left(), 451 + 328);
  EXPECT_EQ(l.element(QStringLiteral("QRLabel6")).rect.left(), pagina + 328);

  // Far too many columns: the font stops at its floor and the columns still share the page.
  TF_Listagem5 many;
  QList<ListingColumn> columns;
  // Twelve columns of 200 with their gaps need 2520 units. The factor 1047 / 2520 would take a
  // 10-point font to about 4.2, below the 6.5 at which it stops; the columns still shrink by the
  // full factor.
  for (int i = 0; i < 12; ++i) columns.append({QStringLiteral("Usuário Processamento %1").arg(i), QStringLiteral("NOME"), 200});
  many.CriaRelatorio(grid(GridKind::Plain, columns));
  EXPECT_EQ(many.report().columnHeader.elements.size(), 12);
  EXPECT_NEAR(many.report().columnHeader.elements.last().rect.right(), many.report().page.printableWidth(), 0.01);
  EXPECT_DOUBLE_EQ(many.report().detail.elements[0].font.pointSizeF(), 6.5);

  // The two languages join the title differently: Portuguese puts a blank between the words,
  // English none.
  l.setTitle(listingTitle(QStringLiteral("Clientes"), Portuguese));
  EXPECT_EQ(l.title(), QStringLiteral("Listagem Clientes"));
  EXPECT_EQ(listingTitle(QStringLiteral("Clientes"), English), QStringLiteral("ReportClientes"));
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("listagem.pdf"));
  // Layout runs over the prepared report, and the result is written as a PDF, so the checks below
  // read real output and not the report's description.
  report::writePdf(report::layout(l.prepared()), pdf);
  const test::PdfInfo info = test::pdfInfo(pdf);
  EXPECT_EQ(info.pages, 1);
  EXPECT_TRUE(info.landscape());
  const QString page = test::pdfPages(pdf).value(0);
  // The order follows the page from top to bottom: title, column captions, rows, footer. The
  // weight 1234.5 prints as 1.234,500, with a dot for thousands and three decimals after the
  // comma.
  EXPECT_TRUE(test::inOrder(page, {QStringLiteral("Listagem Clientes"), QStringLiteral("Nome A"), QStringLiteral("Data B"),
                                   QStringLiteral("Peso C"), QStringLiteral("Id"), QStringLiteral("Cliente 1"),
                                   QStringLiteral("01/05/2024"), QStringLiteral("1.234,500"), QStringLiteral("Cliente 3"),
                                   QStringLiteral("VELTA - Sistemas Corporativos"), QStringLiteral("Emissão:"),
                                   QStringLiteral("Página:")}))
      << page.toStdString();
  EXPECT_TRUE(page.contains(QStringLiteral("Nome D")));
}

TEST_F(Listing, LogoIsReadOnceAndItsErrorsIgnored) {
  int reads = 0;
  QImage logo(40, 20, QImage::Format_RGB32);
  logo.fill(Qt::red);
  TF_Listagem5 l;
  // The reader captures the counter and the image by reference. Both are declared before the
  // listing, so they are still alive whenever it calls the reader.
  l.setLogoReader([&] {
    ++reads;
    return std::optional<QImage>(logo);
  });
  l.CriaRelatorio(fiveColumns(grid(GridKind::Plain, {})));
  l.prepared();
  l.prepared();
  // Two calls of prepared() cost one read. A second read would raise the counter, so the logo must
  // be remembered after the first.
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(l.QRImage1Tag(), 1);
  const report::Document doc = report::layout(l.prepared());
  // The logo stretched into its 145 x 61 box at the header's top-left.
  const QImage page = report::pageImage(doc, 0, 96);
  const int m = qRound(report::mm(10));
  // The sampled point lies 70 right and 30 down inside the box, near its centre. The logo is 40 x
  // 20, so drawn unstretched from the corner it would not reach there; red at this point shows
  // that it was stretched.
  EXPECT_EQ(page.pixelColor(m + 4 + 70, m + 2 + 30), QColor(Qt::red));

  TF_Listagem5 failing;
  // An exception from the reader must not stop the report: it is prepared without a logo and the
  // image stays null.
  failing.setLogoReader([]() -> std::optional<QImage> { throw std::runtime_error("no blob"); });
  EXPECT_NO_THROW(failing.prepared());
  EXPECT_TRUE(failing.element(QStringLiteral("QRImage1")).image.isNull());

  // Without a data set: header and footer only.
  TF_Listagem5 empty;
  // The column given here is ignored because there is no data set to take its field from, yet the
  // report still lays out as one page.
  empty.CriaRelatorio(ListingGrid{GridKind::Plain, nullptr, {{QStringLiteral("X"), QStringLiteral("ID"), 50}}});
  EXPECT_TRUE(empty.report().columnHeader.elements.isEmpty());
  EXPECT_EQ(report::layout(empty.prepared()).pageCount(), 1);
}

}  // namespace
}  // namespace pi
