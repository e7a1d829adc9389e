/*
 * Supplies the building blocks of a report description: page measures in millimetres and layout
 * units, fonts, column fitting, element factories and lookups by name. The factories share make()
 * for type, name and rectangle and fill in the rest, so whatever they leave alone keeps the
 * defaults of Element. Nothing is drawn or paginated here. The results are plain values, except
 * that the find() methods and bands() return pointers into the report itself.
 */
#include "platform/report/report.h"

#include <algorithm>

namespace pi::report {

QSizeF PageSetup::paperMm() const {
  const QSizeF portrait = paper == Paper::A4 ? QSizeF(210, 297) : QSizeF(215.9, 279.4);
  return orientation == Orientation::Portrait ? portrait : portrait.transposed();
}

QSizeF PageSetup::paperUnits() const {
  const QSizeF m = paperMm();
  return {mm(m.width()), mm(m.height())};
}

// Margins come off in millimetres before converting: upright A4 with 10 mm on each side leaves 190
// mm, about 718 units.
double PageSetup::printableWidth() const { return mm(paperMm().width() - leftMm - rightMm); }
double PageSetup::printableHeight() const { return mm(paperMm().height() - topMm - bottomMm); }

QFont reportFont(const QString& family, double points, bool bold, bool italic) {
  QString face = family;
  if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
    face = QStringLiteral("Liberation Sans");
  else if (family.compare(QLatin1String("Tahoma"), Qt::CaseInsensitive) == 0)
    face = QStringLiteral("DejaVu Sans");
  QFont f(face);
  f.setPointSizeF(points);
  f.setBold(bold);
  f.setItalic(italic);
  // The same advances on the layout's measuring device, the screen and a PDF.
  f.setHintingPreference(QFont::PreferNoHinting);
  f.setKerning(false);
  return f;
}

ColumnFit fitColumns(double total, double width, double fontPt, double floorPt) {
  ColumnFit fit;
  if (total > width && width > 0) fit.columns = width / total;
  // For total 1000, width 800 and a 10 pt font, columns is 0.8; a floor of 7 pt lets the font
  // follow to 0.8, while a floor of 9 pt holds it at 0.9. The cap of 1.0 keeps a floor above the
  // font's own size from enlarging the text.
  fit.font = fontPt > 0 ? std::min(1.0, std::max(fit.columns, floorPt / fontPt)) : 1.0;
  return fit;
}

QFont scaledFont(QFont font, double factor) {
  // pointSizeF() is -1 for a font sized in pixels; such a font comes back unchanged.
  if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * factor);
  return font;
}

namespace {
Element make(ElementType type, const QString& name, const QRectF& rect) {
  Element e;
  e.type = type;
  e.name = name;
  e.rect = rect;
  return e;
}
}  // namespace

Element text(const QString& name, const QRectF& rect, const QString& text, const QFont& font, Qt::Alignment align) {
  Element e = make(ElementType::Text, name, rect);
  e.text = text;
  e.font = font;
  e.align = align;
  return e;
}

Element field(const QString& name, const QRectF& rect, const QString& fieldName, const QFont& font,
              Qt::Alignment align, bool stretch) {
  Element e = make(ElementType::Field, name, rect);
  e.field = fieldName;
  e.font = font;
  e.align = align;
  e.stretch = stretch;
  // Growing downwards relies on breaking lines at the width, so the two flags go together.
  e.wordWrap = stretch;
  return e;
}

Element system(const QString& name, const QRectF& rect, SystemField what, const QFont& font, Qt::Alignment align,
               const QString& format) {
  Element e = make(ElementType::System, name, rect);
  e.system = what;
  e.font = font;
  e.align = align;
  e.text = format;
  return e;
}

Element hline(const QString& name, double left, double top, double width, double pen) {
  Element e = make(ElementType::Line, name, QRectF(left, top, width, 0));
  e.pen = pen;
  return e;
}

Element vline(const QString& name, double left, double top, double height, double pen) {
  Element e = make(ElementType::Line, name, QRectF(left, top, 0, height));
  e.pen = pen;
  return e;
}

Element box(const QString& name, const QRectF& rect, double pen, const QColor& fill) {
  Element e = make(ElementType::Box, name, rect);
  e.pen = pen;
  e.fill = fill;
  return e;
}

Element image(const QString& name, const QRectF& rect, const QImage& picture, ImageFit fit) {
  Element e = make(ElementType::Image, name, rect);
  e.image = picture;
  e.fit = fit;
  return e;
}

// The pointer goes into elements, so adding to the band afterwards may leave it dangling. The
// first of equal names wins, and case matters, unlike in TableSource::fieldIndex().
Element* Band::find(const QString& name) {
  for (Element& e : elements)
    if (e.name == name) return &e;
  return nullptr;
}

double Band::rightmost() const {
  double right = 0;
  for (const Element& e : elements) right = std::max(right, e.rect.right());
  return right;
}

int TableSource::fieldIndex(const QString& name) const {
  for (int i = 0; i < fields_.size(); ++i)
    if (fields_[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QList<Band*> Report::bands() { return {&titleBand, &pageHeader, &columnHeader, &detail, &summary, &pageFooter}; }

Element* Report::find(const QString& name) {
  for (Band* b : bands())
    if (Element* e = b->find(name)) return e;
  return nullptr;
}

}  // namespace pi::report
