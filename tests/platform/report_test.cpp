#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "platform/report/layout.h"
#include "platform/report/render.h"
#include "base/apperror.h"
#include "support/pdf.h"

namespace pi::report {
namespace {

using test::inOrder;

// Title, column titles, one detail row per line, "Página x de y" in the footer.
Report listReport(int rows) {
  Report r;
  r.pageHeader.height = 40;
  r.pageHeader.add(text(QStringLiteral("title"), QRectF(0, 4, 400, 24), QStringLiteral("Relatório de Teste"),
                        reportFont(QStringLiteral("Arial"), 14, true)));
  Element& rule = r.pageHeader.add(hline(QStringLiteral("rule"), 0, 36, 0, 2));
  rule.bandAlign = BandAlign::Width;
  r.columnHeader.height = 20;
  r.columnHeader.add(text(QStringLiteral("h1"), QRectF(10, 2, 100, 16), QStringLiteral("Código")));
  r.columnHeader.add(text(QStringLiteral("h2"), QRectF(120, 2, 200, 16), QStringLiteral("Nome")));
  r.detail.height = 17;
  r.detail.add(field(QStringLiteral("d1"), QRectF(10, 1, 100, 15), QStringLiteral("CODIGO"), {}, Qt::AlignRight));
  r.detail.add(field(QStringLiteral("d2"), QRectF(120, 1, 200, 15), QStringLiteral("NOME")));
  r.pageFooter.height = 20;
  Element& page = r.pageFooter.add(system(QStringLiteral("page"), QRectF(0, 2, 150, 16), SystemField::PageOfPages, {}, Qt::AlignRight));
  page.bandAlign = BandAlign::Right;
  auto data = std::make_shared<TableSource>(QStringList{QStringLiteral("CODIGO"), QStringLiteral("NOME")});
  for (int i = 1; i <= rows; ++i)
    data->append({QString::number(i), QStringLiteral("Linha %1").arg(i, 3, 10, QLatin1Char('0'))});
  r.data = data;
  return r;
}

QStringList texts(const Page& p) {
  QStringList out;
  for (const Item& it : p.items)
    if (it.kind == Item::Kind::Text) out << it.text;
  return out;
}

TEST(ReportLayout, PaginatesRowsUnderRepeatedHeadersAndPrintsPageOfPagesInThePdf) {
  // Body per A4 page: 277 mm (1046.9 units) less header 40, column titles 20 and footer 20
  // holds 56 rows of 17.
  const Document doc = layout(listReport(120));
  ASSERT_EQ(doc.pageCount(), 3);
  EXPECT_EQ(doc.pages[0].rowCount, 56);
  EXPECT_EQ(doc.pages[1].firstRow, 56);
  EXPECT_EQ(doc.pages[2].rowCount, 8);
  for (const Page& p : doc.pages)
    EXPECT_EQ(texts(p).mid(0, 3), (QStringList{QStringLiteral("Relatório de Teste"), QStringLiteral("Código"), QStringLiteral("Nome")}));

  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("list.pdf"));
  writePdf(doc, pdf);
  const test::PdfInfo info = test::pdfInfo(pdf);
  EXPECT_EQ(info.pages, 3);
  EXPECT_NEAR(info.pageSize.width(), 595.3, 1);
  EXPECT_NEAR(info.pageSize.height(), 841.9, 1);
  const QStringList pages = test::pdfPages(pdf);
  ASSERT_EQ(pages.size(), 3);
  EXPECT_TRUE(inOrder(pages[0], {QStringLiteral("Relatório de Teste"), QStringLiteral("Código"), QStringLiteral("Linha 001"),
                                 QStringLiteral("Linha 056"), QStringLiteral("Página 1 de 3")}))
      << pages[0].toStdString();
  EXPECT_FALSE(pages[0].contains(QStringLiteral("Linha 057")));
  EXPECT_TRUE(inOrder(pages[1], {QStringLiteral("Relatório de Teste"), QStringLiteral("Linha 057"), QStringLiteral("Linha 112"),
                                 QStringLiteral("Página 2 de 3")}));
  EXPECT_TRUE(inOrder(pages[2], {QStringLiteral("Linha 113"), QStringLiteral("Linha 120"), QStringLiteral("Página 3 de 3")}));
}

TEST(ReportLayout, StretchingFieldGrowsItsBandAndPushesTheNextRowDown) {
  Report r = listReport(0);
  Element* nome = r.find(QStringLiteral("d2"));
  nome->stretch = true;
  nome->wordWrap = true;
  const QString longText = QStringLiteral("palavra ").repeated(40).trimmed();  // ~320 characters
  r.data = std::make_shared<TableSource>(QStringList{QStringLiteral("CODIGO"), QStringLiteral("NOME")},
                                         QList<QStringList>{{QStringLiteral("1"), longText}, {QStringLiteral("2"), QStringLiteral("curto")}});
  const Document doc = layout(r);
  ASSERT_EQ(doc.pageCount(), 1);
  const Item* first = nullptr;
  const Item* second = nullptr;
  for (const Item& it : doc.pages[0].items) {
    if (it.text == longText) first = &it;
    if (it.text == QLatin1String("2")) second = &it;
  }
  ASSERT_TRUE(first && second);
  const double needed = textHeight(longText, r.font, 200);
  EXPECT_GT(needed, 15 * 5);  // several lines
  EXPECT_NEAR(first->rect.height(), needed, 0.5);
  EXPECT_TRUE(first->flags & Qt::TextWordWrap);
  // The second row starts where the grown first band ends (1 above, the design's 1 below).
  EXPECT_NEAR(second->rect.top(), first->rect.top() + needed + 1 + 1, 0.5);
}

// Numbers and dates are measured from their characters' advances: a text exactly as wide as
// its field stays on one line, one a hair wider wraps, as shaped text does.
TEST(ReportLayout, NumbersFitTheirFieldExactlyAsShapedTextDoes) {
  for (const QString& family : {QStringLiteral("Tahoma"), QStringLiteral("Arial")}) {
    const QFont font = reportFont(family, 4.35);
    for (const QString& t : {QStringLiteral("7400000001"), QStringLiteral("01/03/2026"), QStringLiteral("1.234.567,000"),
                             QStringLiteral("-0,300"), QStringLiteral("10:15")}) {
      for (const double slack : {0.0, -0.01}) {
        Report r;
        r.detail.height = 20;
        r.detail.add(field(QStringLiteral("t"), QRectF(0, 0, textWidth(t, font) + slack, 10), QStringLiteral("T"), font,
                           Qt::AlignLeft, true));
        r.data = std::make_shared<TableSource>(QStringList{QStringLiteral("T")}, QList<QStringList>{{t}});
        const Item& item = layout(r).pages.first().items.first();
        EXPECT_EQ(bool(item.flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere)), slack < 0) << t.toStdString() << " " << slack;
      }
    }
  }
}

TEST(ReportLayout, HeaderFieldsShowTheFirstRowOfTheirPageAndTheSummaryComesLast) {
  Report r = listReport(60);
  r.pageHeader.add(field(QStringLiteral("first"), QRectF(420, 4, 200, 16), QStringLiteral("NOME")));
  r.summary.height = 20;
  r.summary.add(text(QStringLiteral("end"), QRectF(0, 2, 200, 16), QStringLiteral("Fim do relatório")));
  const Document doc = layout(r);
  ASSERT_EQ(doc.pageCount(), 2);
  EXPECT_TRUE(texts(doc.pages[0]).contains(QStringLiteral("Linha 001")));
  EXPECT_EQ(texts(doc.pages[1]).value(1), QStringLiteral("Linha 057"));  // in the header, before the column titles
  EXPECT_EQ(texts(doc.pages[1]).last(), QStringLiteral("Fim do relatório"));
}

TEST(ReportLayout, EmptyDataLandscapeLetterAndJoinedDocuments) {
  Report r = listReport(0);
  r.page.paper = Paper::Letter;
  r.page.orientation = Orientation::Landscape;
  Document empty = layout(r);
  ASSERT_EQ(empty.pageCount(), 1);  // header and footer only
  EXPECT_EQ(texts(empty.pages[0]), (QStringList{QStringLiteral("Relatório de Teste"), QStringLiteral("Código"), QStringLiteral("Nome")}));
  r.printIfEmpty = false;
  EXPECT_EQ(layout(r).pageCount(), 0);

  // Two reports as one document: page numbers run on; pages of another size do not join.
  EXPECT_THROW(empty.append(layout(listReport(60))), AppError);
  Report second = listReport(60);
  second.page = r.page;
  empty.append(layout(second));
  ASSERT_EQ(empty.pageCount(), 3);
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("joined.pdf"));
  writePdf(empty, pdf);
  const test::PdfInfo info = test::pdfInfo(pdf);
  EXPECT_EQ(info.pages, 3);
  EXPECT_TRUE(info.landscape());
  EXPECT_NEAR(info.pageSize.width(), 792, 1);
  const QStringList pages = test::pdfPages(pdf);
  ASSERT_EQ(pages.size(), 3);
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Página 1 de 3")));
  EXPECT_TRUE(inOrder(pages[2], {QStringLiteral("Linha 0"), QStringLiteral("Página 3 de 3")})) << pages[2].toStdString();
}

TEST(ReportLayout, UnknownFieldIsAnErrorAndAnUnwritableFileNamesItself) {
  Report r = listReport(3);
  r.detail.add(field(QStringLiteral("bad"), QRectF(400, 1, 50, 15), QStringLiteral("NAO_EXISTE")));
  EXPECT_THROW(layout(r), AppError);
  try {
    writePdf(layout(listReport(1)), QStringLiteral("/nonexistent-folder/x.pdf"));
    ADD_FAILURE() << "no error";
  } catch (const AppError& e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("/nonexistent-folder/x.pdf"))) << e.message().toStdString();
  }
}

// Darkest pixel (0 black .. 255 white) of a rectangle of the image.
int darkest(const QImage& img, const QRect& area) {
  int d = 255;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) d = std::min(d, qGray(img.pixel(x, y)));
  return d;
}

TEST(ReportRender, HeaderRuleAndFirstRowLandWhereTheLayoutPutsThem) {
  const Document doc = layout(listReport(5));
  // At 96 dpi a pixel is a layout unit; the margins are 10 mm (37.8 units).
  const QImage img = pageImage(doc, 0, 96);
  ASSERT_EQ(img.size(), QSize(794, 1123));
  const double m = mm(10);
  // The 2-unit rule at header top 36 crosses the printable width.
  const int ruleY = qRound(m + 36);
  EXPECT_LT(darkest(img, QRect(qRound(m) + 2, ruleY, 2, 1)), 60);
  EXPECT_LT(darkest(img, QRect(qRound(m + mm(190)) - 4, ruleY, 2, 1)), 60);
  EXPECT_EQ(darkest(img, QRect(qRound(m) + 2, ruleY - 4, 700, 2)), 255);  // nothing right above it
  // First row: below the header (40) and the column titles (20), "Linha 001" in its column.
  const int rowTop = qRound(m + 60);
  EXPECT_LT(darkest(img, QRect(qRound(m + 120), rowTop + 2, 60, 13)), 100);
  EXPECT_EQ(darkest(img, QRect(qRound(m + 120), rowTop - 2, 200, 2)), 255);  // the gap above it
  // The code "1" is right-aligned in its 100-wide column: ink near its right end, none at the left.
  EXPECT_LT(darkest(img, QRect(qRound(m + 95), rowTop + 2, 15, 13)), 100);
  EXPECT_EQ(darkest(img, QRect(qRound(m + 12), rowTop + 2, 60, 13)), 255);
}

}  // namespace
}  // namespace pi::report
