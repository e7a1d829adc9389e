#pragma once

// Rows printed by prodimport, in the three formats a command line offers: an aligned text
// table for people (values as the screens show them), and CSV or JSON for programs (numbers
// with a dot, dates as ISO 8601, exact decimals kept exact, nulls as empty or null).
//
// Commands hand the output typed rows (a RowSource: a forward cursor) and the output writes
// each row as it is read, so memory does not grow with the rows: JSON and CSV go out at
// once; the text table, whose widths are known only at the end, keeps its formatted cells
// in a spool (memory, then a temporary file) until then.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pi {
class DataSet;
class Field;
}

namespace pi::cli {

enum class Format { Text, Csv, Json };

// "text", "csv" or "json" in any case; nullopt for anything else.
std::optional<Format> parseFormat(const QString& name);

struct Column {
  QString key;      // CSV header and JSON member name
  QString caption;  // text header
  bool numeric = false;
};

// What the text table's closing line counts: "(1 lote)", "(3 lotes)". Empty: no line.
struct Noun {
  QString one, many;
  bool isEmpty() const { return many.isEmpty(); }
};

// Rows handed to the output: columns, then each row once, in order.
class RowSource {
 public:
  virtual ~RowSource() = default;
  virtual const QList<Column>& columns() const = 0;
  // Moves to the next row; false when there is none.
  virtual bool next() = 0;
  // The current row's value for CSV and JSON (numbers, dates, text; invalid for null) and
  // its text as the screen shows it.
  virtual QVariant value(int column) const = 0;
  virtual QString display(int column) const = 0;
  // The value as a CSV field and as a JSON literal, appended in UTF-8; by default made from
  // value(), faster where a source knows its values' text.
  virtual void appendCsv(int column, QByteArray& out) const;
  virtual void appendJson(int column, QByteArray& out) const;
};

// CSV and JSON text of values, appended in UTF-8.
void appendCsvField(QByteArray& out, QStringView text);
void appendCsvField(QByteArray& out, std::string_view utf8);
void appendJsonString(QByteArray& out, QStringView text);
void appendJsonString(QByteArray& out, std::string_view utf8);
// "53.5" style: no trailing zeros, a dot.
void appendDecimal(QByteArray& out, std::int64_t milli);

// Where rows are written: standard output in large blocks, or a string in memory.
class Out {
 public:
  // Standard output; what is written goes out when a block is full and at flush().
  static Out& standard();
  // A string in memory (see text()).
  Out() = default;
  ~Out();
  Out(const Out&) = delete;
  Out& operator=(const Out&) = delete;

  void write(QStringView text);
  void write(const char* utf8);
  void writeUtf8(const char* data, qsizetype size);
  // The block being filled, for writers that append to it directly; call written() after.
  QByteArray& block() { return block_; }
  void written();
  // Writes out what is held. Throws AppError when standard output refuses it (a full disk).
  void flush();
  // The text written to a memory Out.
  QString text() const { return QString::fromUtf8(block_); }

 private:
  explicit Out(int fd);
  int fd_ = -1;
  QByteArray block_;
};

// Rows in a format: a JSON array, CSV with a header line, or an aligned text table closed
// by the count of its rows in `noun` ("(0 lotes)").
void writeRows(RowSource& rows, Format format, Out& out, const Noun& noun = {});
// The JSON array alone, without a line break after it.
void writeJsonArray(RowSource& rows, Out& out);

// Rows held in memory, for results of a few rows.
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

// A table's rows from the first, as a RowSource.
class TableRows : public RowSource {
 public:
  explicit TableRows(const Table& table) : table_(table) {}
  const QList<Column>& columns() const override { return table_.columns(); }
  bool next() override { return ++row_ < table_.rowCount(); }
  QVariant value(int column) const override { return table_.values(row_).value(column); }
  QString display(int column) const override { return table_.display(row_).value(column); }

 private:
  const Table& table_;
  qsizetype row_ = -1;
};

// The rows of an open data set, for the given fields ("FIELD" keys become lower-case
// members); the text shows each field's display text, with its display format.
class DataSetRows : public RowSource {
 public:
  DataSetRows(const DataSet& data, const QList<std::pair<QString, QString>>& fieldsAndCaptions);
  const QList<Column>& columns() const override { return columns_; }
  bool next() override;
  QVariant value(int column) const override;
  QString display(int column) const override;

 private:
  const DataSet& data_;
  QList<Column> columns_;
  QList<const Field*> fields_;
  QList<bool> asNumber_;
  int row_ = -1;
};

// Keys that hold a number wherever they appear, though a data set may keep them as the text
// the user typed (the header document and series): a whole number, null when empty.
bool isNumberKey(const QString& key);
QVariant numberValue(const QVariant& value);

// A message as data: its line breaks (the screens' CR LF or CR) as LF.
QString plainLines(QString text);

// A list of rows: text table (nothing when empty), CSV with a header line, JSON array.
QString renderTable(const Table& table, Format format);
// One record: text "Caption: value" lines, CSV with a header line, one JSON object (with
// `nested` as extra members holding already rendered JSON).
QString renderRecord(const Table& record, Format format, const QList<std::pair<QString, QString>>& nested = {});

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
