#pragma once

// The layout pass: a Report description and its rows become pages of positioned items.

#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>

#include "platform/report/report.h"

namespace pi::report {

// One drawn thing, positioned on the paper in layout units (origin at the paper's top-left,
// margins included).
struct Item {
  enum class Kind : quint8 { Text, System, Line, Box, Image };
  Kind kind = Kind::Text;
  SystemField system = SystemField::PageNumber;  // System: resolved when drawn
  quint16 font = 0;    // index into Document::fonts
  int flags = 0;       // Qt alignment and Qt::TextWordWrap
  QRectF rect;         // Line: from topLeft to bottomRight
  QString text;        // Text: the text; System: its format
  QColor color;        // text colour, line/outline colour
  QColor fill;         // text background or box fill; invalid: none
  double pen = 1;
  quint16 image = 0;  // Image: index into Document::images
  ImageFit fit = ImageFit::Stretch;
};

struct Page {
  QList<Item> items;
  int firstRow = -1;  // first data row on the page, -1 when none
  int rowCount = 0;
  // What else the page holds, so a page whose items were let go is laid out again alike.
  int startRow = -1;      // the row its page and column headers print
  bool summary = false;   // the summary band
  bool footer = false;    // the page footer
  bool released = false;  // items let go or never made (LayoutJob); itemsOf() lays them out
};

// Laid-out pages, ready to draw any number of times on any device.
struct Document {
  QString title;
  PageSetup page;
  QDateTime printedAt;  // what the date and time of printing show
  QImage background;
  QList<QFont> fonts;
  QList<QImage> images;
  QList<Page> pages;
  // False while a LayoutJob is still adding pages: the page count then prints as "...".
  bool complete = true;

  // Lays out again the items of a released page; set by the LayoutJob that released it, and
  // valid while that job lives.
  std::function<QList<Item>(int index)> relayout;

  int pageCount() const { return static_cast<int>(pages.size()); }
  // The items of page `index`: those it holds, or laid out again when they were let go.
  QList<Item> itemsOf(int index) const;
  // Appends another document's pages; page numbers then run on. The paper and orientation
  // must be the same (AppError otherwise).
  void append(const Document& other);
  // Text of a system item on page `index` (0-based).
  QString systemText(const Item& item, int index) const;
  quint16 fontIndex(const QFont& font);
  quint16 imageIndex(const QImage& image);
};

// Paginates the report. `progress`, when given, is called now and then with the pages laid
// out so far. Throws AppError when a data-bound element names a field the source lacks.
Document layout(const Report& report, const std::function<void(int pages)>& progress = {});

// The same layout a few rows at a time, so a window can show the first pages while the rest
// is laid out: step() until it returns true. The job keeps its own copy of the report.
class LayoutJob {
 public:
  explicit LayoutJob(Report report);
  ~LayoutJob();
  LayoutJob(const LayoutJob&) = delete;
  LayoutJob& operator=(const LayoutJob&) = delete;
  // Lays out up to `rows` more rows (and, after the last, the summary); true when complete.
  bool step(int rows);
  bool done() const;
  // The pages so far; the last one may still be filling until done().
  const Document& document() const;
  Document& document();
  int completePages() const;
  int rowsDone() const;
  int rows() const;
  // Keeps the items of at most `pages` complete pages (0: all): older ones are let go as the
  // layout goes on and laid out again from their rows when drawn, so a report of a million
  // rows holds a few pages, not all of them. The data source is read again for those pages.
  void setPagesHeld(int pages);
  // Keeps no items at all: each page is only described (its rows, the row its headers print,
  // summary, footer) and laid out when it is drawn, so pages written once are laid out once.
  void describeOnly();

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// Height a text needs at `width` (layout units) in `font`, wrapping at words.
double textHeight(const QString& text, const QFont& font, double width);
// Width of a one-line text in `font`, layout units.
double textWidth(const QString& text, const QFont& font);

}  // namespace pi::report
