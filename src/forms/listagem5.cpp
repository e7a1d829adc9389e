#include "forms/listagem5.h"

#include <algorithm>
#include <memory>

#include "platform/dataset/dataset.h"
#include "platform/report/datasetsource.h"
#include "base/apperror.h"

namespace pi {

using namespace report;

namespace {

const QString kLogo = QStringLiteral("QRImage1");
const QString kTitle = QStringLiteral("QRLabel1");
const QString kHeaderRule = QStringLiteral("QRShape2");
const QString kFooterRule = QStringLiteral("ShapeRodape");
// The footer's right-hand elements, moved when the page turns.
const QStringList kFooterRight{QStringLiteral("QRLabel5"), QStringLiteral("QRSysData1"), QStringLiteral("QRLabel6"),
                               QStringLiteral("QRSysData2")};

constexpr double kColumnGap = 10;
// The smallest font a listing is shrunk to, points.
constexpr double kFontFloorPt = 6.5;

// Numbers print right-justified; the grid pack's views also right-justify text and dates.
bool rightJustified(const Field* f, GridKind kind) {
  if (!f) return false;
  switch (f->dataType()) {
    case FieldType::Integer:
    case FieldType::Float:
    case FieldType::Decimal:
      return true;
    case FieldType::String:
    case FieldType::Date:
    case FieldType::DateTime:
      return kind != GridKind::Plain;
    default:
      return false;
  }
}

}  // namespace

TF_Relatorio_Default5::TF_Relatorio_Default5() {
  Report& r = report_;
  r.title = QStringLiteral("Visualização");
  r.page = PageSetup{};  // A4 portrait, 10 mm all round
  r.font = reportFont(QStringLiteral("Arial"), 10);
  r.firstPageHeader = true;
  r.lastPageFooter = true;
  r.printIfEmpty = true;

  // Page header QRBand2.
  r.pageHeader.height = 54;
  r.pageHeader.add(image(kLogo, QRectF(4, 2, 145, 47), QImage(), ImageFit::Stretch));
  Element& title = r.pageHeader.add(text(kTitle, QRectF(0, 10, 560, 24), QStringLiteral("Título do Relatório"),
                                         reportFont(QStringLiteral("Arial"), 14), Qt::AlignRight | Qt::AlignVCenter));
  title.bandAlign = BandAlign::Right;
  Element& rule = r.pageHeader.add(hline(kHeaderRule, 0, 51, 0));
  rule.bandAlign = BandAlign::Width;

  // Page footer QRBand4.
  r.pageFooter.height = 22;
  Element& footerRule = r.pageFooter.add(hline(kFooterRule, 0, 2, 0));
  footerRule.bandAlign = BandAlign::Width;
  r.pageFooter.add(text(QStringLiteral("QRLabel4"), QRectF(0, 5, 300, 16), QStringLiteral(" VELTA - Sistemas Corporativos")));
  r.pageFooter.add(text(QStringLiteral("QRLabel5"), QRectF(388, 5, 56, 16), QStringLiteral("Emissão:")));
  r.pageFooter.add(system(QStringLiteral("QRSysData1"), QRectF(446, 5, 150, 16), SystemField::DateTime));
  r.pageFooter.add(text(QStringLiteral("QRLabel6"), QRectF(624, 5, 52, 16), QStringLiteral("Página:")));
  Element& pageNo =
      r.pageFooter.add(system(QStringLiteral("QRSysData2"), QRectF(678, 5, 40, 16), SystemField::PageNumber, {}, Qt::AlignRight));
  pageNo.bandAlign = BandAlign::Right;
}

Element& TF_Relatorio_Default5::element(const QString& name) {
  Element* e = report_.find(name);
  if (!e) throw AppError(QStringLiteral("Relatório: elemento '%1' não existe.").arg(name));
  return *e;
}

void TF_Relatorio_Default5::setTitle(const QString& title) { element(kTitle).text = title; }
QString TF_Relatorio_Default5::title() const { return report_.find(kTitle)->text; }

void TF_Relatorio_Default5::CarregaLogotipo() {
  Element& logo = element(kLogo);
  if (!logo.enabled || logoTag_ != 0) return;
  logoTag_ = 1;
  try {
    const std::optional<QImage> picture = logoReader_ ? logoReader_() : std::nullopt;
    logo.image = picture ? *picture : QImage();
  } catch (...) {
    // The report prints without a logo.
    logo.image = QImage();
  }
}

const Report& TF_Relatorio_Default5::prepared() {
  CarregaLogotipo();
  return report_;
}

TF_Listagem5::TF_Listagem5() {
  Report& r = report_;
  r.pageHeader.height = 66;
  element(kTitle).rect.moveTop(40);
  element(kLogo).rect.setHeight(61);
  element(kHeaderRule).enabled = false;
  r.pageFooter.frameTop = true;
  element(kFooterRule).enabled = false;
  element(QStringLiteral("QRLabel5")).rect.moveLeft(393);
  element(QStringLiteral("QRSysData1")).rect.moveLeft(451);
  // ColumnHeaderBand1 and DetailBand1: filled by CriaRelatorio.
  r.columnHeader.height = 20;
  r.detail.height = 17;
}

void TF_Listagem5::CriaRelatorio(const ListingGrid& grid) {
  Report& r = report_;
  r.columnHeader.elements.clear();
  r.detail.elements.clear();
  r.data.reset();
  if (!grid.dataSet) return;
  r.data = std::make_shared<DataSetSource>(*grid.dataSet);

  // Every column the grid shows prints, in its order, as wide as on the screen; what does not
  // fit a portrait page turns it, and what does not fit a landscape one is narrowed together
  // with the font (down to a floor; then titles wrap and values are cut at their column).
  QList<const ListingColumn*> printed;
  double total = 0;
  for (const ListingColumn& col : grid.columns) {
    if (!col.visible) continue;
    printed << &col;
    total += kColumnGap + col.width;
  }
  if (total > r.page.printableWidth() && r.page.orientation == Orientation::Portrait) {
    r.page.orientation = Orientation::Landscape;
    for (const QString& name : kFooterRight) element(name).rect.translate(kLandscapeShift, 0);
  }
  const ColumnFit fit = fitColumns(total, r.page.printableWidth(), r.font.pointSizeF(), kFontFloorPt);
  const double scale = fit.columns;
  const double fontScale = fit.font;
  const QFont plain = scaledFont(r.font, fontScale);
  QFont bold = plain;
  bold.setBold(true);
  r.detail.height = 17 * fontScale;
  r.columnHeader.height = 20 * fontScale;

  double left = 0;
  int n = 0;
  for (const ListingColumn* col : printed) {
    ++n;
    const Field* f = grid.dataSet->findField(col->field);
    const Qt::Alignment align = (rightJustified(f, grid.kind) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    left += kColumnGap * scale;
    const double width = col->width * scale;
    // A title wider than its column wraps; the band grows with it.
    r.columnHeader.add(text(QStringLiteral("QRLabelCol%1").arg(n), QRectF(left, 2 * fontScale, width, 16 * fontScale),
                            col->caption, bold, align)).stretch = true;
    // A column whose field the data set lacks keeps its title and prints no values.
    if (f)
      r.detail.add(report::field(QStringLiteral("QRDBTextCol%1").arg(n), QRectF(left, fontScale, width, 15 * fontScale),
                                 col->field, plain, align));
    left += width;
  }
}

Translation listingTitleText() {
  return {QStringLiteral("Listagem "), QStringLiteral("Listado"), QStringLiteral("Report")};
}

QString listingTitle(const QString& caption, int language) { return listingTitleText().in(language) + caption; }

}  // namespace pi
