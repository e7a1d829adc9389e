#pragma once

// Band reports, QtCore/QtGui only.
//
// How to use it (the whole API in four steps):
//   1. Describe the report: a Report holds the page setup (mm), a default font, six bands
//      (title, pageHeader, columnHeader, detail, summary, pageFooter) and the data source.
//      Each band has a height and a list of Elements placed in layout units of 1/96 inch
//      (report::mm() converts millimetres). Elements: static text, data-bound text (a field
//      of the data source), system data (date/time of printing, page number, page count,
//      "page x of y"), rules, rectangles and images. Factory functions below (text(), field(),
//      system(), hline(), vline(), box(), image()) build them.
//   2. Lay it out: report::layout(report) (layout.h) reads every row once and paginates into
//      a Document of pages of positioned items; the page count is known from then on.
//   3. Draw it: report::renderPage() on any QPainter, report::writePdf() to a file,
//      report::paintDocument() on a QPrinter or any paged device, report::pageImage() to a
//      QImage (render.h). All outputs draw the same laid-out pages.
//   4. Show it: TF_Preview::preview(report, owner) in forms/preview.h (or Execute on a window)
//      opens the preview window (paging, zoom, print dialog, save as PDF).
//
// Data-bound elements of the page header/footer print the first row of their page (the last
// row on a page without rows); those of the title band the first row, of the summary the last.
// A detail band grows when a stretching element (stretch = true) needs more lines than its
// height holds; a band that would pass the page's bottom (less the footer) goes to the next page.

#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <memory>

namespace pi::report {

// Layout units: 96 to the inch.
inline constexpr double kUnitsPerInch = 96.0;
inline constexpr double mm(double millimetres) { return millimetres * kUnitsPerInch / 25.4; }
inline constexpr double toMm(double units) { return units * 25.4 / kUnitsPerInch; }

enum class Paper { A4, Letter };
enum class Orientation { Portrait, Landscape };

struct PageSetup {
  Paper paper = Paper::A4;
  Orientation orientation = Orientation::Portrait;
  double leftMm = 10, topMm = 10, rightMm = 10, bottomMm = 10;

  // Paper size in mm, turned for the orientation.
  QSizeF paperMm() const;
  // Paper and printable area in layout units.
  QSizeF paperUnits() const;
  double printableWidth() const;
  double printableHeight() const;
};

// The report fonts: Arial and Tahoma print with their metric-compatible free faces
// (Liberation Sans and DejaVu Sans); any other family is asked of the system as it is.
QFont reportFont(const QString& family, double points, bool bold = false, bool italic = false);

// How columns `total` wide print across `width`: narrowed together when wider (columns), and
// the font with them (font), but not below `floorPt` of a font of `fontPt`. A text that fits
// its column on the screen then fits it on paper, unless the floor stopped the font.
struct ColumnFit {
  double columns = 1;
  double font = 1;
};
ColumnFit fitColumns(double total, double width, double fontPt, double floorPt);
// `font` at `factor` times its size.
QFont scaledFont(QFont font, double factor);

enum class ElementType { Text, Field, System, Line, Box, Image };
enum class SystemField { DateTime, Date, Time, PageNumber, PageCount, PageOfPages };
enum class ImageFit { Stretch, Proportional, Normal };
// Horizontal placement of an element: at its own left, or (band-relative) with its right
// edge on the band's right edge, centred in the band, or across the whole band width.
enum class BandAlign { None, Right, Center, Width };

struct Element {
  ElementType type = ElementType::Text;
  QString name;       // to find the element again (Report::find)
  QRectF rect;        // layout units, relative to the band's top-left corner
  QString text;       // Text: the text; System: an optional format (see below)
  QString field;      // Field: name of the data source's field
  SystemField system = SystemField::PageNumber;
  Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop;
  BandAlign bandAlign = BandAlign::None;
  QFont font;         // a default QFont means the report's font
  QColor color = Qt::black;
  QColor background;  // invalid: transparent
  bool wordWrap = false;
  // Grows downwards to show its whole text (wrapping at its width); the band grows with it.
  bool stretch = false;
  double pen = 1;     // rules and box outlines, layout units
  QColor fill;        // box fill, invalid: none
  QImage image;
  ImageFit fit = ImageFit::Stretch;
  bool enabled = true;
};
// System formats: DateTime/Date/Time take a QDateTime format ("dd/MM/yyyy hh:mm:ss" by
// default); PageNumber/PageCount take "%1"; PageOfPages "%1 of %2" style ("Página %1 de %2"
// by default).

// Element factories (left, top, width, height in layout units).
Element text(const QString& name, const QRectF& rect, const QString& text, const QFont& font = {},
             Qt::Alignment align = Qt::AlignLeft);
Element field(const QString& name, const QRectF& rect, const QString& fieldName, const QFont& font = {},
              Qt::Alignment align = Qt::AlignLeft, bool stretch = false);
Element system(const QString& name, const QRectF& rect, SystemField what, const QFont& font = {},
               Qt::Alignment align = Qt::AlignLeft, const QString& format = {});
// A horizontal rule at `top` from `left`, `width` long (BandAlign::Width for the whole band).
Element hline(const QString& name, double left, double top, double width, double pen = 1);
Element vline(const QString& name, double left, double top, double height, double pen = 1);
Element box(const QString& name, const QRectF& rect, double pen = 1, const QColor& fill = {});
Element image(const QString& name, const QRectF& rect, const QImage& picture, ImageFit fit = ImageFit::Stretch);

struct Band {
  double height = 0;  // layout units
  QList<Element> elements;
  bool enabled = true;
  // A rule along the band's top or bottom edge, across its width.
  bool frameTop = false;
  bool frameBottom = false;
  // Detail only: start a new page after every row (one-record page-sized designs).
  bool newPageAfter = false;

  Element& add(Element e) {
    elements.append(std::move(e));
    return elements.last();
  }
  Element* find(const QString& name);
  // The right edge of the rightmost element (0 when the band is empty).
  double rightmost() const;
  bool isEmpty() const { return !enabled || (height <= 0 && elements.isEmpty()); }
};

// What a report reads: rows of text by field. Formatting belongs to the source, so a date
// or a number prints as its grid shows it.
class DataSource {
 public:
  virtual ~DataSource() = default;
  virtual int rowCount() const = 0;
  // Index of a field by name, -1 when the source has none.
  virtual int fieldIndex(const QString& name) const = 0;
  virtual QString text(int row, int field) const = 0;
};

// Rows held in memory (field names given once); for static designs and tests.
class TableSource : public DataSource {
 public:
  explicit TableSource(QStringList fields, QList<QStringList> rows = {})
      : fields_(std::move(fields)), rows_(std::move(rows)) {}
  void append(QStringList row) { rows_.append(std::move(row)); }
  int rowCount() const override { return static_cast<int>(rows_.size()); }
  int fieldIndex(const QString& name) const override;
  QString text(int row, int field) const override { return rows_.value(row).value(field); }

 private:
  QStringList fields_;
  QList<QStringList> rows_;
};

struct Report {
  QString title = QStringLiteral("Visualização");  // the document's name (PDF title, print job)
  PageSetup page;
  QFont font = reportFont(QStringLiteral("Arial"), 10);
  Band titleBand;  // once, at the top of the first page
  Band pageHeader;
  Band columnHeader;  // under the page header on every page
  Band detail;        // once per row
  Band summary;       // once, after the last row
  Band pageFooter;    // at the bottom of every page
  bool firstPageHeader = true;  // the page header also on page 1
  bool lastPageFooter = true;   // the page footer also on the last page
  bool printIfEmpty = true;     // a report without rows still prints its page
  // Drawn behind everything on every page, scaled to the paper keeping its proportions.
  QImage background;
  std::shared_ptr<const DataSource> data;

  // The element of that name in any band, nullptr when none.
  Element* find(const QString& name);
  const Element* find(const QString& name) const { return const_cast<Report*>(this)->find(name); }
  QList<Band*> bands();
};

}  // namespace pi::report
