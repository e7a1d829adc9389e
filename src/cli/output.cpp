#include "cli/output.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>

#include "platform/dataset/dataset.h"
#include "platform/dataset/decimal.h"

namespace pi::cli {

std::optional<Format> parseFormat(const QString& name) {
  if (name == QLatin1String("text")) return Format::Text;
  if (name == QLatin1String("csv")) return Format::Csv;
  if (name == QLatin1String("json")) return Format::Json;
  return std::nullopt;
}

namespace {

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

QString displayOf(const QVariant& v) {
  if (isNull(v)) return QString();
  switch (v.metaType().id()) {
    case QMetaType::QDate:
      return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime:
      return v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    default:
      return canonicalText(v);
  }
}

bool hasTerminalControl(QStringView s) {
  return std::any_of(s.begin(), s.end(), [](QChar c) { return isTerminalControl(c); });
}

// A cell of the text table stays on one line, and no character of a supplier's file can
// drive the terminal. Most cells hold no such character and are kept as they are.
QString oneLine(QString s) {
  if (!hasTerminalControl(s)) return s;
  s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  s.replace(QLatin1Char('\r'), QLatin1Char(' '));
  s.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return escapeControls(s);
}

QString csvField(const QString& s) {
  if (!s.contains(QLatin1Char(',')) && !s.contains(QLatin1Char('"')) && !s.contains(QLatin1Char('\n')) &&
      !s.contains(QLatin1Char('\r')))
    return s;
  QString q = s;
  q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + q + QLatin1Char('"');
}

QString jsonString(const QString& s) {
  QString out = QStringLiteral("\"");
  for (const QChar c : s) {
    switch (c.unicode()) {
      case '"': out += QStringLiteral("\\\""); break;
      case '\\': out += QStringLiteral("\\\\"); break;
      case '\n': out += QStringLiteral("\\n"); break;
      case '\r': out += QStringLiteral("\\r"); break;
      case '\t': out += QStringLiteral("\\t"); break;
      default:
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7F && c.unicode() <= 0x9F))
          out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
          out += c;
    }
  }
  return out + QLatin1Char('"');
}

QString jsonObject(const QList<Column>& columns, const QVariantList& values,
                   const QList<std::pair<QString, QString>>& nested = {}) {
  QStringList members;
  for (qsizetype c = 0; c < columns.size(); ++c)
    members << jsonString(columns.at(c).key) + QStringLiteral(": ") + jsonValue(values.value(c));
  for (const auto& [key, json] : nested) members << jsonString(key) + QStringLiteral(": ") + json;
  return QLatin1Char('{') + members.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString csvHeader(const QList<Column>& columns) {
  QStringList keys;
  for (const Column& c : columns) keys << csvField(c.key);
  return keys.join(QLatin1Char(',')) + QLatin1Char('\n');
}

QString csvRow(const QVariantList& values) {
  QStringList cells;
  for (const QVariant& v : values) cells << csvField(canonicalText(v));
  return cells.join(QLatin1Char(',')) + QLatin1Char('\n');
}

// The aligned text of `cells`: the header's then each row's, `columns.size()` a row, each
// already on one line. Numbers are right-aligned; the last column has no trailing blanks.
QString textTable(const QList<Column>& columns, const QList<QString>& cells) {
  const qsizetype n = columns.size();
  if (n == 0) return QString();
  QList<qsizetype> width(n, 0);
  for (qsizetype c = 0; c < n; ++c) width[c] = columns.at(c).caption.size();
  for (qsizetype i = n; i < cells.size(); ++i) width[i % n] = std::max(width[i % n], cells.at(i).size());
  // Every line is as wide as the widths say but for a last text column, which ends at its
  // text: the size is known before anything is written, and the text is written in place.
  const bool lastIsText = !columns.last().numeric;
  qsizetype total = 0;
  for (qsizetype c = 0; c < n; ++c) total += width[c] + 2;
  total = (total - 1) * (cells.size() / n);
  if (lastIsText)
    for (qsizetype i = n - 1; i < cells.size(); i += n) total -= width[n - 1] - cells.at(i).size();
  QString out(total, Qt::Uninitialized);
  QChar* p = out.data();
  const auto blanks = [&p](qsizetype count) { p = std::fill_n(p, count, QLatin1Char(' ')); };
  const auto text = [&p](const QString& cell) { p = std::copy(cell.cbegin(), cell.cend(), p); };
  for (qsizetype i = 0; i < cells.size(); i += n) {
    for (qsizetype c = 0; c < n; ++c) {
      const QString& cell = cells.at(i + c);
      const bool last = c + 1 == n;
      if (columns.at(c).numeric) {
        blanks(width[c] - cell.size());
        text(cell);
      } else {
        text(cell);
        if (!last) blanks(width[c] - cell.size());
      }
      if (!last) blanks(2);
    }
    *p++ = QLatin1Char('\n');
  }
  Q_ASSERT(p == out.data() + out.size());
  return out;
}

// `rows` rows in a format: `values(r)` gives a row's values (CSV, JSON), `display(r, c)` a
// cell's text as the screen shows it (text table).
template <typename Values, typename Display>
QString renderRows(const QList<Column>& columns, qsizetype rows, Values&& values, Display&& display, Format format) {
  QString out;
  switch (format) {
    case Format::Json: {
      if (rows == 0) return QStringLiteral("[]\n");
      out = QStringLiteral("[\n");
      for (qsizetype r = 0; r < rows; ++r)
        out += QStringLiteral("  ") + jsonObject(columns, values(r)) + (r + 1 < rows ? QStringLiteral(",\n") : QStringLiteral("\n"));
      return out + QStringLiteral("]\n");
    }
    case Format::Csv:
      out = csvHeader(columns);
      for (qsizetype r = 0; r < rows; ++r) out += csvRow(values(r));
      return out;
    case Format::Text:
      break;
  }
  if (rows == 0) return out;
  // Every cell made printable once, then the widths, then the text built in one buffer.
  const qsizetype n = columns.size();
  QList<QString> cells;
  cells.reserve((rows + 1) * n);
  for (const Column& c : columns) cells << oneLine(c.caption);
  for (qsizetype r = 0; r < rows; ++r)
    for (qsizetype c = 0; c < n; ++c) cells << oneLine(display(r, c));
  return textTable(columns, cells);
}

}  // namespace

bool isTerminalControl(QChar c) {
  const char16_t u = c.unicode();
  // C0 and C1 controls and DEL, and the marks that reorder text on screen.
  return u < 0x20 || (u >= 0x7F && u <= 0x9F) || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069) ||
         u == 0x2028 || u == 0x2029;
}

QString escapeControls(const QString& text, const QString& keep) {
  qsizetype i = 0;
  while (i < text.size() && (!isTerminalControl(text[i]) || keep.contains(text[i]))) ++i;
  if (i == text.size()) return text;
  QString out = text.left(i);
  for (; i < text.size(); ++i) {
    const QChar c = text[i];
    if (!isTerminalControl(c) || keep.contains(c))
      out += c;
    else if (c.unicode() <= 0xFF)
      out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    else
      out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
  }
  return out;
}

QString canonicalText(const QVariant& v) {
  if (isNull(v)) return QString();
  switch (v.metaType().id()) {
    case QMetaType::QDate:
      return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
      return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
      return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Bool:
      return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
      break;
  }
  if (v.metaType() == QMetaType::fromType<Decimal3>()) return v.value<Decimal3>().toString();
  return v.toString();
}

QString jsonValue(const QVariant& v) {
  if (isNull(v)) return QStringLiteral("null");
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
      return canonicalText(v);
    default:
      break;
  }
  if (v.metaType() == QMetaType::fromType<Decimal3>()) return canonicalText(v);
  return jsonString(canonicalText(v));
}

void Table::addRow(QVariantList values, QStringList display) {
  if (display.isEmpty())
    for (const QVariant& v : values) display << displayOf(v);
  values_.append(std::move(values));
  display_.append(std::move(display));
}

QString renderTable(const Table& t, Format format) {
  return renderRows(
      t.columns(), t.rowCount(), [&](qsizetype r) -> const QVariantList& { return t.values(r); },
      [&](qsizetype r, qsizetype c) { return t.display(r).value(c); }, format);
}

QString renderRecord(const Table& t, Format format, const QList<std::pair<QString, QString>>& nested) {
  if (t.rowCount() == 0) return QString();
  switch (format) {
    case Format::Json:
      return jsonObject(t.columns(), t.values(0), nested) + QLatin1Char('\n');
    case Format::Csv:
      return csvHeader(t.columns()) + csvRow(t.values(0));
    case Format::Text:
      break;
  }
  qsizetype width = 0;
  for (const Column& c : t.columns()) width = std::max(width, c.caption.size() + 1);
  QString out;
  for (qsizetype c = 0; c < t.columns().size(); ++c)
    out += (t.columns().at(c).caption + QLatin1Char(':')).leftJustified(width + 1) + oneLine(t.display(0).value(c)) +
           QLatin1Char('\n');
  return out;
}

QString renderDataSet(const DataSet& data, const QList<std::pair<QString, QString>>& fieldsAndCaptions, Format format) {
  QList<Column> columns;
  QList<const Field*> fields;
  for (const auto& [name, caption] : fieldsAndCaptions) {
    const Field& f = data.field(name);
    fields << &f;
    columns << Column{name.toLower(), caption, f.isNumeric()};
  }
  // Each cell converted once, for the one format printed.
  QVariantList row;
  return renderRows(
      columns, data.recordCount(),
      [&](qsizetype r) -> const QVariantList& {
        row.clear();
        for (const Field* f : fields) row << data.valueAt(int(r), f->index());
        return row;
      },
      [&](qsizetype r, qsizetype c) {
        const Field* f = fields.at(c);
        return f->displayTextOf(data.valueAt(int(r), f->index()));
      },
      format);
}

}  // namespace pi::cli
