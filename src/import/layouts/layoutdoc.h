#pragma once

// The documentation of the four supplier-file layouts as the reports print it: the texts
// from the top of each page and the table of fields. Suppliers have been handed these texts
// for years, odd spellings and double blanks included; they are reproduced as they are.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace pi::import {

struct LayoutDocText {
  enum Kind { Title, Heading, Text };
  Kind kind = Text;
  QString text;
};

struct LayoutDocColumn {
  QString title;
  double widthMm = 0;
};

// A cell spanning rows firstRow..lastRow (0-based, inclusive) of one column, word-wrapped.
struct LayoutDocNote {
  int column = 0;
  int firstRow = 0;
  int lastRow = 0;
  QString text;
};

struct LayoutDocPage {
  QList<LayoutDocText> texts;  // above the table, from the top
  QList<LayoutDocColumn> columns;
  QList<QStringList> rows;  // one cell per column
  std::optional<LayoutDocNote> note;
};

inline const QString kObrigatorio = QStringLiteral("Obrigatório");

// The pages documenting the layout of the combo's item `layoutIndex` (0 "Tervanox ERP":
// three pages, the third the CSV documentation; 1 CSV, 2 218, 3 251: one page). An index
// outside 0..3 has no documentation: empty.
QList<LayoutDocPage> layoutDocumentation(int layoutIndex);

// The designed report's name for the combo's item.
QString layoutReportName(int layoutIndex);

}  // namespace pi::import
