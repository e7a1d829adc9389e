#pragma once

// Drawing laid-out pages: on a QPainter, to a PDF file, on a paged device (a printer), to an
// image. Every output draws the same Document.

#include <QImage>
#include <QString>
#include <functional>

#include "platform/report/layout.h"

class QPainter;
class QPagedPaintDevice;

namespace pi::report {

// Draws page `index` with the painter in layout units (1/96 inch) and the paper's top-left
// at the origin: the caller's transform decides size and place (a preview's zoom, a device's
// resolution). Fonts are sized for the painter's device, so text is the same size on any.
void renderPage(QPainter& painter, const Document& doc, int index);

// Draws pages [from, to] (0-based, inclusive; -1 for the last) on a paged device, one device
// page per page, setting the device's page size and orientation; no margins of its own.
// Returns false when the device could not be painted on.
bool paintDocument(QPagedPaintDevice& device, const Document& doc, int from = 0, int to = -1);

// Writes the whole document as a PDF file; throws AppError naming the file when it cannot.
void writePdf(const Document& doc, const QString& path);

// Paginates the report, keeping only what each page holds, then writes it as a PDF file laying
// each page out as it is drawn: every page is laid out once and a report of a million rows
// takes bounded memory; `progress` hears of the rows paginated now and then. Returns the
// number of pages; throws as writePdf() above.
int writePdf(Report report, const QString& path, const std::function<void(int rows, int of)>& progress = {});

// One page as an image at `dpi` dots per inch, white paper.
QImage pageImage(const Document& doc, int index, double dpi = 96);

}  // namespace pi::report
