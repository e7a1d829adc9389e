#include "platform/report/render.h"

#include <QFileInfo>
#include <QGlyphRun>
#include <QHash>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRawFont>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/apperror.h"
#include "base/savefile.h"

namespace pi::report {

namespace {

void drawPicture(QPainter& p, const QRectF& rect, const QImage& image, ImageFit fit) {
  switch (fit) {
    case ImageFit::Stretch:
      p.drawImage(rect, image);
      break;
    case ImageFit::Proportional: {
      QSizeF s = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatio);
      const QRectF target(rect.left() + (rect.width() - s.width()) / 2, rect.top() + (rect.height() - s.height()) / 2,
                          s.width(), s.height());
      p.drawImage(target, image);
      break;
    }
    case ImageFit::Normal:
      p.save();
      p.setClipRect(rect, Qt::IntersectClip);
      p.drawImage(QRectF(rect.topLeft(), QSizeF(image.size())), image);
      p.restore();
      break;
  }
}

QPageLayout pageLayoutOf(const PageSetup& page) {
  return QPageLayout(QPageSize(page.paper == Paper::A4 ? QPageSize::A4 : QPageSize::Letter),
                     page.orientation == Orientation::Portrait ? QPageLayout::Portrait : QPageLayout::Landscape,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

// Draws the pages of one document on one device. A one-line text is shaped once per
// document (a column's texts repeat) and placed where QPainter::drawText would put it; texts
// that follow one another in one font and colour go to the device as one run of glyphs, so a
// PDF page holds a few text objects instead of one per cell, still in the order of the items.
class PageRenderer {
 public:
  PageRenderer(const Document& doc, const QPaintDevice* device)
      : doc_(doc), device_(device), dpi_(device ? device->logicalDpiY() : kUnitsPerInch) {}

  void draw(QPainter& painter, int index) {
    if (index < 0 || index >= doc_.pageCount()) return;
    // Laid out first when the page holds no items of its own (which may add a font).
    const QList<Item> items = doc_.itemsOf(index);
    // Point sizes resolve against the device's resolution, and the caller's transform scales
    // layout units to the device already: take that resolution out once per font.
    for (qsizetype i = faces_.size(); i < doc_.fonts.size(); ++i) {
      QFont f = doc_.fonts[i];
      if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * kUnitsPerInch / dpi_);
      faces_.emplace_back();
      faces_.back().font = f;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    font_ = -1;
    if (!doc_.background.isNull())
      drawPicture(painter, QRectF(QPointF(0, 0), doc_.page.paperUnits()), doc_.background, ImageFit::Proportional);

    for (const Item& it : items) {
      switch (it.kind) {
        case Item::Kind::Text:
        case Item::Kind::System: {
          if (it.fill.isValid()) {
            flush(painter);
            painter.fillRect(it.rect, it.fill);
          }
          const QString text = it.kind == Item::Kind::Text ? it.text : doc_.systemText(it, index);
          if (!queue(painter, it, text)) {
            flush(painter);
            setFont(painter, it.font);
            painter.setPen(it.color);
            painter.drawText(it.rect, it.flags, text);
          }
          break;
        }
        case Item::Kind::Line: {
          QPen pen(it.color, it.pen);
          pen.setCapStyle(Qt::FlatCap);
          painter.setPen(pen);
          painter.drawLine(it.rect.topLeft(), it.rect.bottomRight());
          break;
        }
        case Item::Kind::Box:
          if (it.fill.isValid()) flush(painter);
          painter.setPen(it.pen > 0 ? QPen(it.color, it.pen) : QPen(Qt::NoPen));
          painter.setBrush(it.fill.isValid() ? QBrush(it.fill) : QBrush(Qt::NoBrush));
          painter.drawRect(it.rect);
          painter.setBrush(Qt::NoBrush);
          break;
        case Item::Kind::Image:
          flush(painter);
          drawPicture(painter, it.rect, doc_.images.value(it.image), it.fit);
          break;
      }
    }
    flush(painter);
    painter.restore();
  }

 private:
  // A one-line text shaped in its font: its glyphs from the line's origin, its width and height.
  struct Shaped {
    bool ok = false;
    QRawFont raw;
    QList<quint32> glyphs;
    QList<QPointF> positions;  // baseline included
    double width = 0;
    double height = 0;
  };
  // Digits and a number's or a date's punctuation, shaped one by one: a box number is often
  // unique, so it is put together from its characters instead of shaped on its own. Used only
  // where that gives what shaping the whole text gives (checked on a few texts first).
  struct Numbers {
    bool checked = false;
    bool ok = false;
    QRawFont raw;
    std::array<quint32, 128> glyph{};
    std::array<double, 128> advance{};
    double baseline = 0;
    double height = 0;
  };
  struct Face {
    QFont font;
    QHash<QString, Shaped> shaped;
    Numbers numbers;
  };
  // Glyphs waiting to be drawn in one font and colour.
  struct Run {
    QRgb color = 0;
    QRawFont raw;
    QList<quint32> glyphs;
    QList<QPointF> positions;
  };

  void setFont(QPainter& painter, int font) {
    if (font == font_) return;
    painter.setFont(faces_[font].font);
    font_ = font;
  }

  static bool plainLine(const QString& text) {
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) return false;
    for (const QChar c : text)
      if (c.unicode() < 0x20 || c == QLatin1Char('&')) return false;
    return true;
  }

  Shaped shaped(const Face& face, const QString& text) const {
    Shaped s;
    QTextLayout layout(text, face.font, const_cast<QPaintDevice*>(device_));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e9);
    const bool oneLine = !layout.createLine().isValid();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (oneLine && runs.size() == 1) {
      s.ok = true;
      s.raw = runs.first().rawFont();
      s.glyphs = runs.first().glyphIndexes();
      s.positions = runs.first().positions();
      s.width = line.horizontalAdvance();
      s.height = line.ascent() + line.descent();
    }
    return s;
  }

  // The text put together from its characters' glyphs, false when it holds another character.
  bool assemble(const Numbers& n, const QString& text, Shaped& out) const {
    out.glyphs.resize(text.size());
    out.positions.resize(text.size());
    double x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
      const char16_t u = text.at(i).unicode();
      if (u >= 128 || n.advance[u] <= 0) return false;
      out.glyphs[i] = n.glyph[u];
      out.positions[i] = QPointF(x, n.baseline);
      x += n.advance[u];
    }
    out.ok = true;
    out.raw = n.raw;
    out.width = x;
    out.height = n.height;
    return true;
  }

  void checkNumbers(Face& face) const {
    Numbers& n = face.numbers;
    n.checked = true;
    const QString set = QStringLiteral("0123456789.,/:-");
    const Shaped all = shaped(face, set);
    if (!all.ok || all.glyphs.size() != set.size()) return;
    for (qsizetype i = 0; i < set.size(); ++i) {
      const char16_t u = set.at(i).unicode();
      n.glyph[u] = all.glyphs[i];
      n.advance[u] = (i + 1 < set.size() ? all.positions[i + 1].x() : all.width) - all.positions[i].x();
    }
    n.raw = all.raw;
    n.baseline = all.positions.first().y();
    n.height = all.height;
    QString reversed = set;
    std::reverse(reversed.begin(), reversed.end());
    for (const QString& probe : {reversed, QStringLiteral("11/11/2011-10.000,111:77")}) {
      const Shaped whole = shaped(face, probe);
      Shaped parts;
      if (!whole.ok || !assemble(n, probe, parts) || whole.glyphs != parts.glyphs || whole.raw != parts.raw ||
          std::abs(whole.width - parts.width) > 1e-9)
        return;
      for (qsizetype i = 0; i < probe.size(); ++i)
        if (std::abs(whole.positions[i].x() - parts.positions[i].x()) > 1e-9 ||
            std::abs(whole.positions[i].y() - parts.positions[i].y()) > 1e-9)
          return;
    }
    n.ok = true;
  }

  const Shaped& shape(int font, const QString& text) {
    Face& face = faces_[font];
    if (!face.numbers.checked) checkNumbers(face);
    if (face.numbers.ok && assemble(face.numbers, text, number_)) return number_;
    auto it = face.shaped.constFind(text);
    if (it != face.shaped.cend()) return *it;
    if (face.shaped.size() >= 8192) face.shaped.clear();
    return *face.shaped.insert(text, shaped(face, text));
  }

  // Puts a one-line text among the page's glyph runs; false when it must be drawn as text.
  // A wrapping text that fits its width is one line too.
  bool queue(QPainter& painter, const Item& it, const QString& text) {
    if (it.flags & Qt::TextJustificationForced) return false;
    if (it.font >= faces_.size() || !plainLine(text)) return false;
    const Shaped& s = shape(it.font, text);
    if (!s.ok) return false;
    if ((it.flags & (Qt::TextWordWrap | Qt::TextWrapAnywhere)) && s.width > it.rect.width()) return false;
    const QRectF& r = it.rect;
    double x = r.left(), y = r.top();
    if (it.flags & Qt::AlignRight)
      x += r.width() - s.width;
    else if (it.flags & Qt::AlignHCenter)
      x += (r.width() - s.width) / 2;
    if (it.flags & Qt::AlignBottom)
      y += r.height() - s.height;
    else if (it.flags & Qt::AlignVCenter)
      y += (r.height() - s.height) / 2;
    const QRgb color = it.color.rgba();
    if (pending_ && (run_.color != color || run_.raw != s.raw)) flush(painter);
    if (!pending_) {
      run_.color = color;
      run_.raw = s.raw;
      pending_ = true;
    }
    run_.glyphs += s.glyphs;
    for (const QPointF& p : s.positions) run_.positions.append(QPointF(x + p.x(), y + p.y()));
    return true;
  }

  void flush(QPainter& painter) {
    if (!pending_) return;
    QGlyphRun glyphs;
    glyphs.setRawFont(run_.raw);
    glyphs.setGlyphIndexes(run_.glyphs);
    glyphs.setPositions(run_.positions);
    painter.setPen(QColor::fromRgba(run_.color));
    painter.drawGlyphRun(QPointF(0, 0), glyphs);
    run_.glyphs.clear();
    run_.positions.clear();
    pending_ = false;
  }

  const Document& doc_;
  const QPaintDevice* device_;
  const double dpi_;
  std::vector<Face> faces_;
  Run run_;
  bool pending_ = false;
  Shaped number_;  // the last text put together from its characters
  int font_ = -1;
};

}  // namespace

void renderPage(QPainter& painter, const Document& doc, int index) {
  PageRenderer(doc, painter.device()).draw(painter, index);
}

bool paintDocument(QPagedPaintDevice& device, const Document& doc, int from, int to) {
  if (to < 0 || to >= doc.pageCount()) to = doc.pageCount() - 1;
  from = std::max(0, from);
  device.setPageLayout(pageLayoutOf(doc.page));
  QPainter p;
  if (!p.begin(&device)) return false;
  const double scale = device.logicalDpiX() / kUnitsPerInch;
  PageRenderer renderer(doc, &device);
  for (int i = from; i <= to; ++i) {
    if (i > from) device.newPage();
    p.resetTransform();
    p.scale(scale, scale);
    renderer.draw(p, i);
  }
  return p.end();
}

void writePdf(const Document& doc, const QString& path) {
  // Through a temporary file: a report that cannot be written whole leaves the old one.
  SaveFile file(path);
  {
    QPdfWriter writer(&file.device());
    writer.setTitle(doc.title);
    writer.setCreator(QStringLiteral("prodimport"));
    writer.setResolution(600);
    if (!paintDocument(writer, doc)) throw AppError(saveFailureMessage(path, file.device().errorString()));
  }
  file.commit();
}

int writePdf(Report report, const QString& path, const std::function<void(int rows, int of)>& progress) {
  LayoutJob job(std::move(report));
  // The pages are paginated first, each page only described (its rows, the row its headers
  // print, summary, footer), then each is laid out as it is written: "page x of y" knows y,
  // no item is made twice, and memory holds one page.
  job.describeOnly();
  while (!job.step(2000))
    if (progress) progress(job.rowsDone(), job.rows());
  writePdf(job.document(), path);
  return job.document().pageCount();
}

QImage pageImage(const Document& doc, int index, double dpi) {
  const QSizeF paper = doc.page.paperUnits() * (dpi / kUnitsPerInch);
  QImage img(paper.toSize(), QImage::Format_ARGB32_Premultiplied);
  const int dpm = qRound(dpi / 0.0254);
  img.setDotsPerMeterX(dpm);
  img.setDotsPerMeterY(dpm);
  img.fill(Qt::white);
  QPainter p(&img);
  p.scale(dpi / kUnitsPerInch, dpi / kUnitsPerInch);
  renderPage(p, doc, index);
  p.end();
  return img;
}

}  // namespace pi::report
