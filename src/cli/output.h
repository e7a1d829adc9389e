#pragma once

// Rows printed by prodimport, in the three formats a command line offers: an aligned text
// table for people (values as the screens show them), and CSV or JSON for programs (numbers
// with a dot, dates as ISO 8601, exact decimals kept exact, nulls as empty or null).

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace pi {
class DataSet;
}

namespace pi::cli {

enum class Format { Text, Csv, Json };

// "text", "csv" or "json"; nullopt for anything else.
std::optional<Format> parseFormat(const QString& name);

struct Column {
  QString key;      // CSV header and JSON member name
  QString caption;  // text header
  bool numeric = false;
};

class Table {
 public:
  explicit Table(QList<Column> columns) : columns_(std::move(columns)) {}

  // `display` (the text the screen shows) is used by the text format; when empty it is
  // made from the values.
  void addRow(QVariantList values, QStringList display = {});

  const QList<Column>& columns() const { return columns_; }
  qsizetype rowCount() const { return values_.size(); }
  const QVariantList& values(qsizetype row) const { return values_.at(row); }
  const QStringList& display(qsizetype row) const { return display_.at(row); }

 private:
  QList<Column> columns_;
  QList<QVariantList> values_;
  QList<QStringList> display_;
};

// A list of rows: text table (nothing when empty), CSV with a header line, JSON array.
QString renderTable(const Table& table, Format format);
// One record: text "Caption: value" lines, CSV with a header line, one JSON object (with
// `nested` as extra members holding already rendered JSON).
QString renderRecord(const Table& record, Format format, const QList<std::pair<QString, QString>>& nested = {});

// The rows of an open dataset as renderTable prints them, for the given fields ("FIELD" keys
// become lower-case JSON members); the text table shows each field's display text, with its
// display format.
QString renderDataSet(const DataSet& data, const QList<std::pair<QString, QString>>& fieldsAndCaptions, Format format);

// Control characters (C0, DEL, C1) and the marks that reorder text on screen, which a file
// could use to drive the operator's terminal.
bool isTerminalControl(QChar c);
// The text with each such character but those in `keep` written as "\x1b" or "\u202e".
QString escapeControls(const QString& text, const QString& keep = QString());

// Canonical text of a value for CSV and JSON (without JSON quoting).
QString canonicalText(const QVariant& value);
// A value as a JSON literal.
QString jsonValue(const QVariant& value);

}  // namespace pi::cli
