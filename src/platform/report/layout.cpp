/*
 * Turns a report into pages of positioned items. Layouter resolves the bands' fonts and fields
 * once, then walks the rows, placing bands at a running height y_ and opening a page when the next
 * one does not fit. layout() does this in one call and LayoutJob a few rows at a time, through the
 * same begin() and step(). Each page records the rows it holds, so its items can be dropped, or
 * not made at first, and laid out again by relaid(). A document that relies on this needs its
 * Layouter, report and data alive.
 */
#include "platform/report/layout.h"

#include <QFontMetricsF>
#include <QHash>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "base/apperror.h"

namespace pi::report {

namespace {

// Text is measured at 96 dots per inch, so one pixel is one layout unit.
const QPaintDevice* measuringDevice() {
  static const QImage device = [] {
    QImage img(1, 1, QImage::Format_ARGB32);
    // 3780 dots per metre times 0.0254 is 96.01, which rounds to 96 dots per inch.
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    return img;
  }();
  return &device;
}

// Slack for sums of heights, so a band that ends on the body's bottom but for rounding is not sent
// to the next page.
constexpr double kEpsilon = 0.01;

// Widths of texts made only of digits and a number's or a date's punctuation, summed from each
// character's advance: a box number or a weight is often unique, and shaping each one would
// cost more than the rest of its row. Used only where the font shapes these characters one by
// one (no kerning, no ligature), which is checked against shaped texts first.
class NumberWidths {
 public:
  explicit NumberWidths(const QFontMetricsF& fm) {
    const QString set = QStringLiteral("0123456789.,/:-");
    for (const QChar c : set) advance_[c.unicode()] = fm.horizontalAdvance(QString(c));
    QString reversed = set;
    std::reverse(reversed.begin(), reversed.end());
    ok_ = true;
    // The probes put the characters in different neighbourhoods. If a shaped width differs from
    // the sum of single advances, the font kerns or joins some of them and the shortcut is turned
    // off.
    for (const QString& probe : {set, reversed, QStringLiteral("11/11/2011-10.000,111:77")}) {
      const double sum = width(probe);
      if (sum < 0 || std::abs(sum - fm.horizontalAdvance(probe)) > 1e-9) ok_ = false;
    }
  }
  // The text's width, or -1 when it holds another character (or the font is not plain there).
  double width(const QString& text) const {
    double w = 0;
    for (const QChar c : text) {
      const char16_t u = c.unicode();
      // Characters outside the set keep an advance of 0, so a letter or a space gives -1 and sends
      // the text to full measuring.
      if (u >= 128 || advance_[u] <= 0) return -1;
      w += advance_[u];
    }
    return w;
  }
  bool ok() const { return ok_; }

 private:
  std::array<double, 128> advance_{};
  bool ok_ = false;
};

int textFlags(const Element& e) {
  int flags = static_cast<int>(e.align);
  if (!(e.align & Qt::AlignVertical_Mask)) flags |= Qt::AlignTop;
  if (!(e.align & Qt::AlignHorizontal_Mask)) flags |= Qt::AlignLeft;
  // A stretching element wraps even without wordWrap, as it grows by adding lines.
  if (e.wordWrap || e.stretch) flags |= Qt::TextWordWrap;
  return flags;
}

// An element resolved once per layout: its font and field index.
struct Prepared {
  // Points into the report, which has to outlive the layout.
  const Element* e;
  quint16 font = 0;
  int field = -1;
  int flags = 0;
  std::unique_ptr<QFontMetricsF> metrics;  // stretching elements only
  std::unique_ptr<NumberWidths> numbers;    // stretching elements only, when the font allows
  // What a text measured in this element (stretching ones): a band's height and its items
  // ask alike, and the texts of a column repeat (products, dates, files).
  struct Measure {
    int flags = 0;
    double height = 0;
  };
  // Filled from the const measure(), hence mutable.
  mutable QHash<QString, Measure> measured;
  Measure oneLine;  // a text that fits on one line
};

struct PreparedBand {
  const Band* band = nullptr;
  std::vector<Prepared> elements;
  bool stretches = false;
  bool usesData = false;
};

class Layouter {
 public:
  Layouter(const Report& r, const std::function<void(int)>& progress) : r_(r), progress_(progress) {
    doc_.title = r.title;
    doc_.page = r.page;
    doc_.printedAt = QDateTime::currentDateTime();
    doc_.background = r.background;
    // The report's font goes in first and so has index 0.
    doc_.fonts.append(r.font);
    const QSizeF paper = r.page.paperUnits();
    left_ = mm(r.page.leftMm);
    top_ = mm(r.page.topMm);
    width_ = r.page.printableWidth();
    bottom_ = paper.height() - mm(r.page.bottomMm);
    prepare(title_, r.titleBand);
    prepare(header_, r.pageHeader);
    prepare(columns_, r.columnHeader);
    prepare(detail_, r.detail);
    prepare(summary_, r.summary);
    prepare(footer_, r.pageFooter);
    // The footer's strip is set aside on each page, including a last page that prints no footer.
    // With a bottom of 1000 and a footer of 40, the body ends at 960.
    bodyBottom_ = bottom_ - (footer_.band ? r.pageFooter.height : 0);
  }

  Document run() {
    begin();
    // One step with no practical row limit lays out the whole report; the document is then moved
    // out, so the layouter is spent.
    step(std::numeric_limits<int>::max());
    return std::move(doc_);
  }

  // The layout a few rows at a time: begin(), then step() until it says done.
  void begin() {
    rows_ = r_.data ? r_.data->rowCount() : 0;
    row_ = 0;
    if (rows_ == 0 && !r_.printIfEmpty) {
      // No rows and nothing to print: the document ends with no pages, and step() returns true at
      // once.
      finished_ = true;
      return;
    }
    doc_.complete = false;
    // Row -1 stands for "no row": the headers are placed and their fields print blank.
    startPage(rows_ > 0 ? 0 : -1);
  }

  bool step(int maxRows) {
    if (finished_) return true;
    if (detail_.band) {
      // Compared by subtraction, because row_ + maxRows would overflow with the largest int. At
      // row 90 of 100, a step of 20 ends at 100.
      const int end = maxRows >= rows_ - row_ ? rows_ : row_ + maxRows;
      for (; row_ < end; ++row_) {
        const int row = row_;
        double h = height(detail_, row);
        // A break needs something in the body already; otherwise a row taller than the page would
        // open pages without end.
        if (y_ + h > bodyBottom_ + kEpsilon && pageHasBody_) {
          finishPage(false);
          startPage(row);
        }
        // A row too tall even for a fresh page is cut: with the body ending at 960 and the headers
        // at 100, a row of 900 gets 860.
        h = std::min(h, std::max(0.0, bodyBottom_ - y_));
        place(detail_, row, h);
        Page& p = doc_.pages.last();
        // The first row and the count are what relaid() needs to repeat this page.
        if (p.firstRow < 0) p.firstRow = row;
        ++p.rowCount;
        // The test on row + 1 avoids a page with headers alone after the last row.
        if (r_.detail.newPageAfter && row + 1 < rows_) {
          finishPage(false);
          startPage(row + 1);
        }
      }
      release();
      // The summary waits for the last row, so a step that stops earlier leaves the current page
      // open for the next one.
      if (row_ < rows_) return false;
    }
    if (summary_.band) {
      // Summary fields read the last row; with no rows this is -1 and they print blank.
      const int row = rows_ - 1;
      double h = height(summary_, row);
      if (y_ + h > bodyBottom_ + kEpsilon && pageHasBody_) {
        finishPage(false);
        startPage(row);
      }
      place(summary_, row, std::min(h, std::max(0.0, bodyBottom_ - y_)));
      doc_.pages.last().summary = true;
    }
    finishPage(true);
    doc_.complete = true;
    // Set before release(), which then counts the last page as complete too.
    finished_ = true;
    release();
    return true;
  }

  void setPagesHeld(int pages) {
    held_ = std::max(0, pages);
    // The function captures this layouter, so it must not be called once the layouter is gone.
    // Holding 0 pages keeps the items of later pages, but does not bring back those already
    // dropped.
    if (held_ > 0 && !doc_.relayout) doc_.relayout = [this](int index) { return relaid(index); };
    release();
  }

  void describeOnly() {
    describing_ = true;
    if (!doc_.relayout) doc_.relayout = [this](int index) { return relaid(index); };
    // Pages begun before this call already have items, at least the first page's headers in a job;
    // they are dropped so that drawing lays these pages out again.
    for (Page& p : doc_.pages) {
      p.items = QList<Item>();
      p.released = true;
    }
  }

  // The items of page `index` laid out again from what the page recorded: the same bands
  // over the same rows at the same places.
  QList<Item> relaid(int index) {
    if (index < 0 || index >= doc_.pages.size()) return {};
    const Page meta = doc_.pages[index];
    Page out;
    // place() works on the layouter's own cursor and target page, so these are saved and put back
    // at the end. That lets a page be drawn again between two steps of an unfinished layout.
    Page* const target = target_;
    const double y = y_;
    const bool body = pageHasBody_;
    const int pageRow = pageRow_;
    const bool describing = describing_;
    // While describing, place() makes no items, which are the point of this call.
    describing_ = false;
    target_ = &out;
    y_ = top_;
    placeHeaders(index == 0, meta.startRow);
    // Heights are worked out and cut as in step(), so the rows land in the same places. A page
    // without rows has firstRow -1 and skips the loop.
    for (int row = meta.firstRow; meta.firstRow >= 0 && row < meta.firstRow + meta.rowCount; ++row)
      place(detail_, row, std::min(height(detail_, row), std::max(0.0, bodyBottom_ - y_)));
    if (meta.summary && summary_.band) {
      const int row = rows_ - 1;
      place(summary_, row, std::min(height(summary_, row), std::max(0.0, bodyBottom_ - y_)));
    }
    if (meta.footer) {
      y_ = bodyBottom_;
      // The footer's row is chosen as in finishPage(): the page's first row, or the row it was
      // started for.
      place(footer_, meta.firstRow >= 0 ? meta.firstRow : meta.startRow, r_.pageFooter.height);
    }
    target_ = target;
    y_ = y;
    pageHasBody_ = body;
    pageRow_ = pageRow;
    describing_ = describing;
    return out.items;
  }

  bool finished() const { return finished_; }
  int rowsDone() const { return row_; }
  int rows() const { return rows_; }
  Document& document() { return doc_; }

 private:
  void prepare(PreparedBand& pb, const Band& band) {
    // An empty band leaves pb.band null, which the layout takes as "do not print".
    if (band.isEmpty()) return;
    pb.band = &band;
    pb.elements.reserve(band.elements.size());
    for (const Element& e : band.elements) {
      if (!e.enabled) continue;
      Prepared p;
      p.e = &e;
      p.flags = textFlags(e);
      // An element without a font of its own prints in the report's.
      const QFont& font = e.font.resolveMask() == 0 ? r_.font : e.font;
      p.font = doc_.fontIndex(font);
      if (e.type == ElementType::Field) {
        pb.usesData = true;
        p.field = r_.data ? r_.data->fieldIndex(e.field) : -1;
        // An unknown field stops the layout here, before any page is made. Without data the field
        // stays -1 and prints blank.
        if (r_.data && p.field < 0)
          throw AppError(QStringLiteral("Relatório: campo '%1' não encontrado nos dados.").arg(e.field));
      }
      // Having metrics is what marks an element as stretching later on, in height(), measure() and
      // place().
      if (e.stretch && (e.type == ElementType::Field || e.type == ElementType::Text)) {
        p.metrics = std::make_unique<QFontMetricsF>(font, measuringDevice());
        p.numbers = std::make_unique<NumberWidths>(*p.metrics);
        if (!p.numbers->ok()) p.numbers.reset();
        p.oneLine.flags = p.flags & ~(Qt::TextWordWrap | Qt::TextWrapAnywhere);
        p.oneLine.height = std::max(e.rect.height(), p.metrics->height());
        pb.stretches = true;
      }
      pb.elements.push_back(std::move(p));
    }
  }

  QString textOf(const Prepared& p, int row) const {
    if (p.e->type == ElementType::Text) return p.e->text;
    if (row < 0 || p.field < 0) return {};
    return r_.data->text(row, p.field);
  }

  // The band's height for a row: its design height, or more where a stretching element
  // needs it (keeping the space the design leaves below that element).
  double height(const PreparedBand& pb, int row) const {
    double h = pb.band->height;
    if (!pb.stretches) return h;
    for (const Prepared& p : pb.elements) {
      if (!p.metrics) continue;
      const double needed = measure(p, textOf(p, row)).height;
      // In a band of 20, an element from 2 to 16 leaves 4 below it. If its text needs 30, the band
      // grows to 2 + 30 + 4 = 36.
      const double below = std::max(0.0, pb.band->height - p.e->rect.bottom());
      h = std::max(h, p.e->rect.top() + needed + below);
    }
    return h;
  }

  // A stretching text wraps at words; a word wider than the element (a long box number)
  // wraps anywhere, so none of it is cut.
  int stretchFlags(const Prepared& p, const QString& text) const {
    if (!p.metrics || !(p.flags & Qt::TextWordWrap)) return p.flags;
    const double width = p.e->rect.width();
    // If the whole text fits, so does each word in it.
    if (p.metrics->horizontalAdvance(text) <= width) return p.flags;
    qsizetype start = 0;
    // Runs one past the end so that the last word, with no space after it, is measured as well.
    for (qsizetype i = 0; i <= text.size(); ++i) {
      if (i < text.size() && !text.at(i).isSpace()) continue;
      if (i > start && p.metrics->horizontalAdvance(text.mid(start, i - start)) > width)
        return (p.flags & ~Qt::TextWordWrap) | Qt::TextWrapAnywhere;
      start = i + 1;
    }
    return p.flags;
  }

  // A stretching element's text measured once: its flags and height. A text that fits on one
  // line loses its wrapping flags, so it is drawn as the one line it is.
  const Prepared::Measure& measure(const Prepared& p, const QString& text) const {
    // Plain numbers that fit skip both the shaping and the cache, which they would fill with texts
    // seen once.
    if (p.numbers && !text.isEmpty()) {
      const double w = p.numbers->width(text);
      if (w >= 0 && w <= p.e->rect.width()) return p.oneLine;
    }
    auto it = p.measured.constFind(text);
    if (it != p.measured.cend()) return *it;
    // Bounds the memory by starting over at 4096 texts. The returned reference may point into this
    // cache, so it must be used before the next measure() on the same element.
    if (p.measured.size() >= 4096) p.measured.clear();
    Prepared::Measure m;
    const QRectF& rc = p.e->rect;
    if (text.isEmpty()) {
      m.flags = p.flags;
      // A text with a line break needs full measuring even when it is narrow.
      m.height = rc.height();
    } else if (!text.contains(QLatin1Char('\n')) && p.metrics->horizontalAdvance(text) <= rc.width()) {
      m = p.oneLine;
    } else {
      // The flags come first because the height depends on how the text wraps. The 1e6 leaves the
      // height unbounded.
      m.flags = stretchFlags(p, text);
      m.height = std::max(rc.height(), p.metrics->boundingRect(QRectF(0, 0, rc.width(), 1e6), m.flags, text).height());
    }
    return *p.measured.insert(text, m);
  }

  QRectF placed(const Element& e, double bandTop) const {
    QRectF rc = e.rect.translated(left_, bandTop);
    switch (e.bandAlign) {
      case BandAlign::None: break;
      case BandAlign::Right: rc.moveLeft(left_ + width_ - e.rect.width()); break;
      // With a left margin of 40, a width of 700 and an element of 100, it starts at 40 + 600 / 2
      // = 340.
      case BandAlign::Center: rc.moveLeft(left_ + (width_ - e.rect.width()) / 2); break;
      case BandAlign::Width:
        rc.setLeft(left_);
        rc.setWidth(width_);
        break;
    }
    return rc;
  }

  // Lets go the items of complete pages older than the ones held.
  void release() {
    if (held_ <= 0) return;
    // The page being filled is left out until the layout ends. With 10 pages under way and 3 held,
    // 9 are complete: pages 0 to 5 are released, 6 to 8 keep their items, and 9 is still open.
    const int complete = finished_ ? doc_.pageCount() : doc_.pageCount() - 1;
    for (int i = released_; i < complete - held_; ++i) {
      Page& p = doc_.pages[i];
      p.items = QList<Item>();
      p.released = true;
      released_ = i + 1;
    }
  }

  void place(const PreparedBand& pb, int row, double h) {
    Page& page = *target_;
    const double bandTop = y_;
    const double bandBottom = y_ + h;
    if (describing_) {
      // Only where the band ends: the page's items are made when it is drawn.
      y_ = bandBottom;
      // Only detail and summary count as body. If headers did, a row that does not fit below them
      // would start one page after another.
      if (pb.band == &r_.detail || pb.band == &r_.summary) pageHasBody_ = true;
      return;
    }
    for (const Prepared& p : pb.elements) {
      const Element& e = *p.e;
      QRectF rc = placed(e, bandTop);
      Item it;
      it.color = e.color;
      it.pen = e.pen;
      switch (e.type) {
        case ElementType::Text:
        case ElementType::Field: {
          QString t = textOf(p, row);
          // An empty text is skipped unless it has a background to paint.
          if (t.isEmpty() && !e.background.isValid()) continue;
          it.kind = Item::Kind::Text;
          it.flags = p.flags;
          it.font = p.font;
          if (p.metrics) {
            const Prepared::Measure& m = measure(p, t);
            // The text takes its measured height but stops at the band's bottom, which matters for
            // a row that was cut to the page.
            rc.setHeight(std::min(m.height, bandBottom - rc.top()));
            it.flags = m.flags;
          }
          it.text = std::move(t);
          it.fill = e.background;
          break;
        }
        case ElementType::System:
          it.kind = Item::Kind::System;
          it.system = e.system;
          it.text = e.text;
          it.font = p.font;
          it.flags = p.flags;
          it.fill = e.background;
          break;
        case ElementType::Line:
          it.kind = Item::Kind::Line;
          // A line as wide as the band is horizontal whatever height its design rectangle has.
          if (e.bandAlign == BandAlign::Width) rc.setHeight(0);
          break;
        case ElementType::Box:
          it.kind = Item::Kind::Box;
          it.fill = e.fill;
          break;
        case ElementType::Image:
          if (e.image.isNull()) continue;
          it.kind = Item::Kind::Image;
          it.image = doc_.imageIndex(e.image);
          it.fit = e.fit;
          break;
      }
      it.rect = rc;
      page.items.append(std::move(it));
    }
    const auto frame = [&](double at) {
      Item it;
      it.kind = Item::Kind::Line;
      it.rect = QRectF(left_, at, width_, 0);
      it.color = Qt::black;
      page.items.append(std::move(it));
    };
    // The frame lines come after the band's elements in the item list and span the printable
    // width.
    if (pb.band->frameTop) frame(bandTop);
    if (pb.band->frameBottom) frame(bandBottom);
    y_ = bandBottom;
    if (pb.band == &r_.detail || pb.band == &r_.summary) pageHasBody_ = true;
  }

  void startPage(int row) {
    doc_.pages.append(Page{});
    doc_.pages.last().startRow = row;
    doc_.pages.last().released = describing_;
    // Taken anew for each page, because the append may have moved the list's pages.
    target_ = &doc_.pages.last();
    y_ = top_;
    pageHasBody_ = false;
    pageRow_ = row;
    placeHeaders(doc_.pages.size() == 1, row);
    if (progress_ && doc_.pages.size() % 20 == 0) progress_(static_cast<int>(doc_.pages.size()));
  }

  void placeHeaders(bool first, int row) {
    // The headers go in without a check for room, and relaid() calls this same method so that both
    // passes give the same top of page.
    if (first && title_.band) place(title_, row, height(title_, row));
    if (header_.band && (!first || r_.firstPageHeader)) place(header_, row, height(header_, row));
    if (columns_.band) place(columns_, row, height(columns_, row));
  }

  void finishPage(bool last) {
    if (!footer_.band || (last && !r_.lastPageFooter)) return;
    Page& p = doc_.pages.last();
    int row = p.firstRow >= 0 ? p.firstRow : pageRow_;
    // The footer goes to its reserved strip however far the body reached.
    y_ = bodyBottom_;
    place(footer_, row, r_.pageFooter.height);
    // Recorded for relaid(), which would otherwise not know that this page has a footer.
    p.footer = true;
  }

  const Report& r_;
  const std::function<void(int)>& progress_;
  Document doc_;
  PreparedBand title_, header_, columns_, detail_, summary_, footer_;
  double left_ = 0, top_ = 0, width_ = 0, bottom_ = 0, bodyBottom_ = 0;
  double y_ = 0;
  int rows_ = 0, row_ = 0;
  bool finished_ = false;
  bool pageHasBody_ = false;
  int pageRow_ = -1;
  Page* target_ = nullptr;  // the page being filled
  int held_ = 0;            // complete pages whose items are kept (0: all)
  bool describing_ = false;  // pages are described, their items made when drawn
  int released_ = 0;        // pages before this one are released
};

}  // namespace

quint16 Document::fontIndex(const QFont& font) {
  // Equal fonts share one number, so items carry a small index in place of a font.
  for (int i = 0; i < fonts.size(); ++i)
    if (fonts[i] == font) return static_cast<quint16>(i);
  fonts.append(font);
  return static_cast<quint16>(fonts.size() - 1);
}

quint16 Document::imageIndex(const QImage& image) {
  // The cache key tells whether two images share their data: copies of one image match, while
  // equal pictures loaded separately are stored twice.
  for (int i = 0; i < images.size(); ++i)
    if (images[i].cacheKey() == image.cacheKey()) return static_cast<quint16>(i);
  images.append(image);
  return static_cast<quint16>(images.size() - 1);
}

void Document::append(const Document& other) {
  if (other.page.paperMm() != page.paperMm())
    throw AppError(QStringLiteral("Relatório: páginas de tamanhos diferentes não se juntam num documento."));
  // Works on copies, so the other document is unchanged. Font and image numbers belong to their
  // own document and are translated: font 1 there may be font 3 here.
  for (Page p : other.pages) {
    for (Item& it : p.items) {
      if (it.kind == Item::Kind::Text || it.kind == Item::Kind::System) it.font = fontIndex(other.fonts.value(it.font));
      if (it.kind == Item::Kind::Image) it.image = imageIndex(other.images.value(it.image));
    }
    pages.append(std::move(p));
  }
}

QList<Item> Document::itemsOf(int index) const {
  if (index < 0 || index >= pages.size()) return {};
  const Page& p = pages[index];
  // A released page is laid out again on each call and the result is not stored, so a caller that
  // needs the items twice should keep them.
  return p.released && relayout ? relayout(index) : p.items;
}

// Resolved outside the layout, because the page count is known only at its end; until then it
// shows as "...". The item's text, when it has one, is the format. Page index 0 prints as 1.
QString Document::systemText(const Item& item, int index) const {
  const QString& f = item.text;
  switch (item.system) {
    case SystemField::DateTime:
      return printedAt.toString(f.isEmpty() ? QStringLiteral("dd/MM/yyyy hh:mm:ss") : f);
    case SystemField::Date:
      return printedAt.toString(f.isEmpty() ? QStringLiteral("dd/MM/yyyy") : f);
    case SystemField::Time:
      return printedAt.toString(f.isEmpty() ? QStringLiteral("hh:mm:ss") : f);
    case SystemField::PageNumber:
      return (f.isEmpty() ? QStringLiteral("%1") : f).arg(index + 1);
    case SystemField::PageCount:
      return (f.isEmpty() ? QStringLiteral("%1") : f).arg(complete ? QString::number(pageCount()) : QStringLiteral("..."));
    case SystemField::PageOfPages:
      return (f.isEmpty() ? QStringLiteral("Página %1 de %2") : f)
          .arg(index + 1)
          .arg(complete ? QString::number(pageCount()) : QStringLiteral("..."));
  }
  return {};
}

Document layout(const Report& report, const std::function<void(int)>& progress) {
  return Layouter(report, progress).run();
}

struct LayoutJob::Impl {
  // The layouter keeps references to report and progress, so both members must be declared before
  // it. Living behind a pointer, the three keep their addresses when the job's pointer is handed
  // on.
  explicit Impl(Report r) : report(std::move(r)), layouter(report, progress) { layouter.begin(); }
  Report report;
  std::function<void(int)> progress;
  Layouter layouter;
};

LayoutJob::LayoutJob(Report report) : d_(std::make_unique<Impl>(std::move(report))) {}
LayoutJob::~LayoutJob() = default;
bool LayoutJob::step(int rows) { return d_->layouter.step(rows); }
bool LayoutJob::done() const { return d_->layouter.finished(); }
const Document& LayoutJob::document() const { return d_->layouter.document(); }
Document& LayoutJob::document() { return d_->layouter.document(); }
int LayoutJob::rowsDone() const { return d_->layouter.rowsDone(); }
int LayoutJob::rows() const { return d_->layouter.rows(); }
void LayoutJob::setPagesHeld(int pages) { d_->layouter.setPagesHeld(pages); }
void LayoutJob::describeOnly() { d_->layouter.describeOnly(); }
int LayoutJob::completePages() const {
  const int pages = document().pageCount();
  // The last page is still being filled until the job is done: 5 pages count as 4, and 0 stays 0.
  return done() ? pages : std::max(0, pages - 1);
}

double textHeight(const QString& text, const QFont& font, double width) {
  // Measured on the layout's own device, so the result is in the same units as the bands. The
  // height is not capped by the rectangle.
  const QFontMetricsF fm(font, measuringDevice());
  return fm.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
}

double textWidth(const QString& text, const QFont& font) {
  return QFontMetricsF(font, measuringDevice()).horizontalAdvance(text);
}

}  // namespace pi::report
