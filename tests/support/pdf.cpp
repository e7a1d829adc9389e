/*
 * Reads PDF files back through the poppler command line tools so that tests can check page count,
 * page size and text. Both readers share one runner, which records a test failure and returns an
 * empty string when a tool fails; pdfInfo then keeps its initial values and pdfPages returns an
 * empty list.
 */
#include "support/pdf.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <utility>
#include <QRegularExpression>

namespace pi::test {

namespace {
QString run(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
    ADD_FAILURE() << program.toStdString() << " failed (poppler-utils installed by scripts/bootstrap?): "
                  << p.readAllStandardError().toStdString();
    return {};
  }
  QString out = QString::fromUtf8(p.readAllStandardOutput());
  // The fonts' ligatures come back as single characters; the texts compared are plain.
  static const std::pair<QChar, const char*> ligatures[] = {
      {QChar(0xFB00), "ff"}, {QChar(0xFB01), "fi"}, {QChar(0xFB02), "fl"}, {QChar(0xFB03), "ffi"}, {QChar(0xFB04), "ffl"}};
  for (const auto& [lig, plain] : ligatures) out.replace(lig, QLatin1String(plain));
  return out;
}
}  // namespace

PdfInfo pdfInfo(const QString& path) {
  PdfInfo info;
  const QString out = run(QStringLiteral("pdfinfo"), {path});
  const auto pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out);
  if (pages.hasMatch()) info.pages = pages.captured(1).toInt();
  const auto size = QRegularExpression(QStringLiteral("Page size:\\s+([\\d.]+) x ([\\d.]+) pts")).match(out);
  if (size.hasMatch()) info.pageSize = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
  return info;
}

QStringList pdfPages(const QString& path, bool drawingOrder) {
  QString text = run(QStringLiteral("pdftotext"), {drawingOrder ? QStringLiteral("-raw") : QStringLiteral("-layout"),
                                                   QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
  QStringList pages = text.split(QLatin1Char('\f'));
  // pdftotext ends the last page with a form feed too.
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

bool inOrder(const QString& text, const QStringList& words) {
  qsizetype at = 0;
  for (const QString& w : words) {
    at = text.indexOf(w, at);
    if (at < 0) return false;
    // Continues behind the word just found, so a repeated word needs a second occurrence: `a`, `a`
    // fails on the text `a b`.
    at += w.size();
  }
  return true;
}

}  // namespace pi::test
