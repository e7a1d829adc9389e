#include "platform/report/render.h"

#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include "base/savefile.h"

#include "base/apperror.h"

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

}  // namespace

void renderPage(QPainter& painter, const Document& doc, int index) {
  if (index < 0 || index >= doc.pageCount()) return;
  // Laid out again first when the page was let go: that may add the fonts it shrinks to.
  const QList<Item> items = doc.itemsOf(index);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
  // Point sizes resolve against the device's resolution, and the caller's transform scales
  // layout units to the device already: take that resolution out once.
  const double dpi = painter.device() ? painter.device()->logicalDpiY() : kUnitsPerInch;
  QList<QFont> fonts = doc.fonts;
  for (QFont& f : fonts)
    if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * kUnitsPerInch / dpi);

  if (!doc.background.isNull())
    drawPicture(painter, QRectF(QPointF(0, 0), doc.page.paperUnits()), doc.background, ImageFit::Proportional);

  for (const Item& it : items) {
    switch (it.kind) {
      case Item::Kind::Text:
      case Item::Kind::System: {
        if (it.fill.isValid()) painter.fillRect(it.rect, it.fill);
        painter.setFont(fonts.value(it.font));
        painter.setPen(it.color);
        painter.drawText(it.rect, it.flags, it.kind == Item::Kind::Text ? it.text : doc.systemText(it, index));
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
        painter.setPen(it.pen > 0 ? QPen(it.color, it.pen) : QPen(Qt::NoPen));
        painter.setBrush(it.fill.isValid() ? QBrush(it.fill) : QBrush(Qt::NoBrush));
        painter.drawRect(it.rect);
        painter.setBrush(Qt::NoBrush);
        break;
      case Item::Kind::Image:
        drawPicture(painter, it.rect, doc.images.value(it.image), it.fit);
        break;
    }
  }
  painter.restore();
}

bool paintDocument(QPagedPaintDevice& device, const Document& doc, int from, int to) {
  if (to < 0 || to >= doc.pageCount()) to = doc.pageCount() - 1;
  from = std::max(0, from);
  device.setPageLayout(pageLayoutOf(doc.page));
  QPainter p;
  if (!p.begin(&device)) return false;
  const double scale = device.logicalDpiX() / kUnitsPerInch;
  for (int i = from; i <= to; ++i) {
    if (i > from) device.newPage();
    p.resetTransform();
    p.scale(scale, scale);
    renderPage(p, doc, i);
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
  // The pages are counted first (their items let go as they are laid out), then each is laid
  // out again as it is written: "page x of y" knows y, and memory holds a few pages.
  job.setPagesHeld(2);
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
