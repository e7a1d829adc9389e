#include "cli/output.h"

#include <QDate>
#include <QDateTime>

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

// A cell of the text table stays on one line, and no character of a supplier's file can
// drive the terminal.
QString oneLine(QString s) {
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

QString jsonObject(const Table& t, qsizetype row, const QList<std::pair<QString, QString>>& nested = {}) {
  QStringList members;
  const QVariantList& values = t.values(row);
  for (qsizetype c = 0; c < t.columns().size(); ++c)
    members << jsonString(t.columns().at(c).key) + QStringLiteral(": ") + jsonValue(values.value(c));
  for (const auto& [key, json] : nested) members << jsonString(key) + QStringLiteral(": ") + json;
  return QLatin1Char('{') + members.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString csvHeader(const Table& t) {
  QStringList keys;
  for (const Column& c : t.columns()) keys << csvField(c.key);
  return keys.join(QLatin1Char(',')) + QLatin1Char('\n');
}

QString csvRow(const Table& t, qsizetype row) {
  QStringList cells;
  for (const QVariant& v : t.values(row)) cells << csvField(canonicalText(v));
  return cells.join(QLatin1Char(',')) + QLatin1Char('\n');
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

void Table::addRow(const QVariantList& values, const QStringList& display) {
  QStringList shown = display;
  if (shown.isEmpty())
    for (const QVariant& v : values) shown << displayOf(v);
  values_.append(values);
  display_.append(shown);
}

QString renderTable(const Table& t, Format format) {
  QString out;
  switch (format) {
    case Format::Json: {
      if (t.rowCount() == 0) return QStringLiteral("[]\n");
      out = QStringLiteral("[\n");
      for (qsizetype r = 0; r < t.rowCount(); ++r)
        out += QStringLiteral("  ") + jsonObject(t, r) + (r + 1 < t.rowCount() ? QStringLiteral(",\n") : QStringLiteral("\n"));
      return out + QStringLiteral("]\n");
    }
    case Format::Csv:
      out = csvHeader(t);
      for (qsizetype r = 0; r < t.rowCount(); ++r) out += csvRow(t, r);
      return out;
    case Format::Text:
      break;
  }
  if (t.rowCount() == 0) return out;
  const qsizetype n = t.columns().size();
  QList<qsizetype> width(n, 0);
  for (qsizetype c = 0; c < n; ++c) width[c] = t.columns().at(c).caption.size();
  for (qsizetype r = 0; r < t.rowCount(); ++r)
    for (qsizetype c = 0; c < n; ++c) width[c] = std::max(width[c], oneLine(t.display(r).value(c)).size());
  auto line = [&](const QStringList& cells) {
    QString l;
    for (qsizetype c = 0; c < n; ++c) {
      const QString cell = oneLine(cells.value(c));
      if (c + 1 == n && !t.columns().at(c).numeric)
        l += cell;  // no trailing blanks after the last column
      else
        l += t.columns().at(c).numeric ? cell.rightJustified(width[c]) : cell.leftJustified(width[c]);
      if (c + 1 < n) l += QStringLiteral("  ");
    }
    return l + QLatin1Char('\n');
  };
  QStringList header;
  for (const Column& c : t.columns()) header << c.caption;
  out += line(header);
  for (qsizetype r = 0; r < t.rowCount(); ++r) out += line(t.display(r));
  return out;
}

QString renderRecord(const Table& t, Format format, const QList<std::pair<QString, QString>>& nested) {
  if (t.rowCount() == 0) return QString();
  switch (format) {
    case Format::Json:
      return jsonObject(t, 0, nested) + QLatin1Char('\n');
    case Format::Csv:
      return csvHeader(t) + csvRow(t, 0);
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

Table tableFromDataSet(const DataSet& data, const QList<std::pair<QString, QString>>& fieldsAndCaptions) {
  QList<Column> columns;
  QList<const Field*> fields;
  for (const auto& [name, caption] : fieldsAndCaptions) {
    const Field& f = data.field(name);
    fields << &f;
    columns << Column{name.toLower(), caption, f.isNumeric()};
  }
  Table t(columns);
  for (int r = 0; r < data.recordCount(); ++r) {
    QVariantList values;
    QStringList display;
    for (const Field* f : fields) {
      const QVariant v = data.valueAt(r, f->index());
      values << v;
      display << f->displayTextOf(v);
    }
    t.addRow(values, display);
  }
  return t;
}

}  // namespace pi::cli
