#pragma once

// What a PDF file holds, read with poppler's pdftotext and pdfinfo.

#include <QSizeF>
#include <QString>
#include <QStringList>

namespace pi::test {

struct PdfInfo {
  int pages = 0;
  QSizeF pageSize;  // points, of the first page
  bool landscape() const { return pageSize.width() > pageSize.height(); }
};

// Fails the current test (and returns empty values) when the tools are missing.
PdfInfo pdfInfo(const QString& path);
// Text of each page as laid out (pdftotext -layout: lines top to bottom, each left to right);
// with `drawingOrder` in the order the texts were drawn (pdftotext -raw), which keeps a
// table's cells row by row.
QStringList pdfPages(const QString& path, bool drawingOrder = false);
// Whether `words` occur in `text` in that order.
bool inOrder(const QString& text, const QStringList& words);

}  // namespace pi::test
