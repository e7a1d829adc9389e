/*
 * Turns rows of values into an aligned text table, CSV or JSON and collects the bytes in an Out,
 * which passes them on in large blocks when it has a descriptor. writeRows() pulls rows from a
 * RowSource one at a time; JSON and CSV are appended straight to out.block(), and out.written()
 * must follow so that a full block is sent. A text table goes through Spool instead, because its
 * column widths are known only after the last row. Values have two forms: canonicalText() for
 * programs and a display text for people, the latter cleaned by oneLine() before it enters a
 * table.
 */
#include "cli/output.h"

#include <unistd.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QTemporaryFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/dataset/dataset.h"
#include "platform/dataset/decimal.h"
#include "base/apperror.h"
#include "base/savefile.h"

namespace pi::cli {

// Case and surrounding blanks do not matter: " JSON " gives Json. Any other text, the empty one
// included, gives nullopt and leaves the message to the caller.
std::optional<Format> parseFormat(const QString& name) {
  const QString n = name.trimmed().toLower();
  if (n == QLatin1String("text")) return Format::Text;
  if (n == QLatin1String("csv")) return Format::Csv;
  if (n == QLatin1String("json")) return Format::Json;
  return std::nullopt;
}

// ---- Out ---------------------------------------------------------------------------------------

namespace {
// What standard output is written in: large enough that a row is seldom a system call.
constexpr qsizetype kBlock = 1 << 16;
}  // namespace

// Made at the first call and destroyed at program exit, where the destructor flushes whatever is
// still held.
Out& Out::standard() {
  static Out out(STDOUT_FILENO);
  return out;
}

// The spare quarter leaves room for the row that crosses the limit: a block is sent at 65536 bytes
// and has 81920 reserved, so it seldom has to grow.
Out::Out(int fd) : fd_(fd) { block_.reserve(kBlock + kBlock / 4); }

// An exception that left a destructor would end the program, so a failed last write is swallowed
// here. A negative descriptor marks an Out that only collects text.
Out::~Out() {
  if (fd_ < 0) return;
  try {
    flush();
  } catch (...) {
    // Nobody is left to tell; the run's own end flushed and reported already.
  }
}

void Out::write(QStringView text) {
  block_ += text.toUtf8();
  written();
}

void Out::write(const char* utf8) { writeUtf8(utf8, static_cast<qsizetype>(std::strlen(utf8))); }

void Out::writeUtf8(const char* data, qsizetype size) {
  block_.append(data, size);
  written();
}

// To be called after bytes were appended directly to block(). The block may pass the limit by the
// last append, since the test comes afterwards; without a descriptor it just keeps growing.
void Out::written() {
  if (fd_ >= 0 && block_.size() >= kBlock) flush();
}

void Out::flush() {
  if (fd_ < 0) return;
  const char* p = block_.constData();
  qsizetype left = block_.size();
  while (left > 0) {
    // The system may accept only part of the block, so the loop goes on from the first byte not
    // yet taken. A call interrupted by a signal is simply repeated.
    const ssize_t n = ::write(fd_, p, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, because the calls that follow may change errno before the message is made.
      const int error = errno;
      // The block is dropped before the throw; otherwise the destructor's flush would try to send
      // the same bytes again.
      block_.resize(0);
      throw AppError(standardOutputFailureMessage(QString::fromLocal8Bit(std::strerror(error))));
    }
    p += n;
    left -= n;
  }
  // Emptied, its memory kept: the next block fills it without growing again.
  block_.resize(0);
}

// ---- Values -----------------------------------------------------------------------------------

namespace {

bool isNull(const QVariant& v) { return !v.isValid() || v.isNull(); }

// Dates are written day first, for reading; every other type shares the canonical text. A null
// gives an empty cell.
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
  // The pair goes first, so that a CR LF becomes one blank and not two. Controls other than line
  // breaks are then made visible by escapeControls(): a tab becomes \x09.
  s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  s.replace(QLatin1Char('\r'), QLatin1Char(' '));
  s.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return escapeControls(s);
}

}  // namespace

// Escapes and encodes to UTF-8 in one pass, without a converted copy. Quotes, backslashes and
// control characters are escaped, C1 controls and DEL included; other characters are written as
// two, three or four bytes according to their code. U+20AC, for example, takes the last branch and
// becomes E2 82 AC.
void appendJsonString(QByteArray& out, QStringView s) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t c = s[i].unicode();
    if (c >= 0x20 && c < 0x7F) {
      if (c == '"' || c == '\\') out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
      const char e[] = {'\\', 'u', '0', '0', hex[(c >> 4) & 0xF], hex[c & 0xF]};
      out.append(e, 6);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
      // A surrogate pair is one character in four bytes: the index moves over the low half here,
      // so the loop does not meet it again. U+1F600 becomes F0 9F 98 80.
      const char32_t u = QChar::surrogateToUcs4(c, s[++i].unicode());
      out += static_cast<char>(0xF0 | (u >> 18));
      out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  out += '"';
}

// The same escapes for text that is already UTF-8, whose bytes are copied as they stand. C2 is
// singled out because the C1 controls are encoded as C2 80 to C2 9F, so the next byte decides
// whether it starts a control.
void appendJsonString(QByteArray& out, std::string_view s) {
  static const char hex[] = "0123456789abcdef";
  out += '"';
  for (size_t i = 0; i < s.size(); ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c != 0x7F && c != 0xC2) {
      out += static_cast<char>(c);
    } else if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
      // U+0080 to U+009F: the C1 controls.
      const auto u = static_cast<unsigned char>(s[++i]);
      const char e[] = {'\\', 'u', '0', '0', hex[u >> 4], hex[u & 0xF]};
      out.append(e, 6);
    } else if (c == 0xC2) {
      // C2 also leads ordinary characters such as C2 BA; the lead byte is written here and the
      // following one is copied on the next turn.
      out += static_cast<char>(c);
    } else {
      const char e[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
      out.append(e, 6);
    }
  }
  out += '"';
}

void appendDecimal(QByteArray& out, std::int64_t milli) {
  if (milli < 0) out += '-';
  // Negated as unsigned, because the lowest 64-bit value has no positive counterpart in the signed
  // type and negating it there would overflow.
  const std::uint64_t a = milli < 0 ? 0 - static_cast<std::uint64_t>(milli) : static_cast<std::uint64_t>(milli);
  out += QByteArray::number(static_cast<qulonglong>(a / 1000));
  int fraction = static_cast<int>(a % 1000);
  if (fraction == 0) return;
  // The three digits keep their leading zeros, so 50 becomes .050 and is then cut to .05. The
  // fraction is not zero here, so the cutting loop stops at a digit before it reaches the point.
  char digits[4] = {'.', char('0' + fraction / 100), char('0' + fraction / 10 % 10), char('0' + fraction % 10)};
  int n = 4;
  while (digits[n - 1] == '0') --n;
  out.append(digits, n);
}

// Quotes are added only around a field with a comma, a quote or a line break. Inside them a quote
// is doubled: 5" pipe is written as "5"" pipe".
void appendCsvField(QByteArray& out, QStringView s) {
  const bool quote = s.contains(QLatin1Char(',')) || s.contains(QLatin1Char('"')) || s.contains(QLatin1Char('\n')) ||
                     s.contains(QLatin1Char('\r'));
  if (!quote) {
    out += s.toUtf8();
    return;
  }
  out += '"';
  out += s.toString().replace(QLatin1Char('"'), QStringLiteral("\"\"")).toUtf8();
  out += '"';
}

// Testing single bytes is enough: the four special characters are ASCII, and no byte of a longer
// UTF-8 sequence has an ASCII value.
void appendCsvField(QByteArray& out, std::string_view s) {
  if (s.find_first_of(",\"\n\r") == std::string_view::npos) {
    out.append(s.data(), static_cast<qsizetype>(s.size()));
    return;
  }
  out += '"';
  for (const char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

namespace {

// Numbers and booleans are written bare and a null as null; dates and other types become quoted
// strings in their canonical text.
void appendJsonValue(QByteArray& out, const QVariant& v) {
  if (isNull(v)) {
    out += "null";
    return;
  }
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
      out += QByteArray::number(v.toLongLong());
      return;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
      out += canonicalText(v).toLatin1();
      return;
    default:
      break;
  }
  // Compared outside the switch because a type of the program's own gets its id at run time and
  // cannot be a case label.
  if (v.metaType() == QMetaType::fromType<Decimal3>()) {
    appendDecimal(out, v.value<Decimal3>().milli());
    return;
  }
  appendJsonString(out, QStringView(canonicalText(v)));
}

// The callback appends the value itself, once for each column and in column order. The closing
// brace is the last byte written, which renderRecord() relies on to reopen the object.
template <typename Value>
void appendJsonObject(QByteArray& out, const QList<Column>& columns, Value&& value) {
  out += '{';
  for (qsizetype c = 0; c < columns.size(); ++c) {
    if (c) out += ", ";
    appendJsonString(out, QStringView(columns.at(c).key));
    out += ": ";
    value(static_cast<int>(c), out);
  }
  out += '}';
}

// ---- The text table's spool ------------------------------------------------------------------

// Bytes appended by growing the array and copying: QByteArray::append takes the general
// insertion path, which shows in a table of a million rows.
inline void put(QByteArray& out, const char* data, qsizetype n) {
  const qsizetype at = out.size();
  out.resize(at + n);
  std::memcpy(out.data() + at, data, static_cast<size_t>(n));
}

// A cell's UTF-8 appended: plain ASCII (the usual cell) byte by byte, without a converted copy.
void appendUtf8(QByteArray& out, QStringView s) {
  const qsizetype at = out.size();
  out.resize(at + s.size());
  char* d = out.data() + at;
  for (qsizetype i = 0; i < s.size(); ++i) {
    const char16_t c = s[i].unicode();
    if (c >= 0x80) {
      // One byte was reserved per UTF-16 unit, which fits ASCII only. At the first other character
      // the part already copied is cut off and the whole cell is converted instead.
      out.truncate(at);
      out += s.toUtf8();
      return;
    }
    d[i] = static_cast<char>(c);
  }
}

// The formatted cells of a text table until its widths are known: in memory, and past a few
// megabytes in a temporary file, so a table of a million rows holds a block at a time. Each
// cell is held as its width, its length in bytes and its UTF-8.
class Spool {
 public:
  // Widths start from the captions, so a column is never narrower than its heading. The column
  // list is held by reference and must outlive the spool.
  explicit Spool(const QList<Column>& columns) : columns_(columns), widths_(columns.size(), 0) {
    for (qsizetype c = 0; c < columns.size(); ++c) widths_[c] = oneLine(columns.at(c).caption).size();
    held_.reserve(kSpill + kSpill / 4);
  }

  // Expects a cell for every column. Widths count UTF-16 units, not bytes: "São" is stored as
  // width 3, length 4 and four bytes of text, 12 bytes in all.
  void add(const QStringList& cells) {
    for (qsizetype c = 0; c < widths_.size(); ++c) {
      const QString& cell = cells.at(c);
      widths_[c] = std::max(widths_[c], cell.size());
      putNumber(cell.size());
      // The length is unknown until the text is encoded, so a zero holds its place and is
      // overwritten afterwards. The place is kept as an offset because appending may move the
      // array.
      const qsizetype lengthAt = held_.size();
      putNumber(0);
      appendUtf8(held_, cell);
      const quint32 bytes = static_cast<quint32>(held_.size() - lengthAt - sizeof(quint32));
      std::memcpy(held_.data() + lengthAt, &bytes, sizeof bytes);
    }
    ++rows_;
    if (held_.size() >= kSpill) spill();
  }

  qint64 rows() const { return rows_; }

  // The header and every row, aligned: numbers to the right; no blanks after a last text
  // column.
  void writeTo(Out& out) {
    // Keeps the encoded captions alive while the header is written, since a Cell only points at
    // its bytes.
    QList<QByteArray> captions;
    for (const Column& c : columns_) captions << oneLine(c.caption).toUtf8();
    writeLine(out, [&](qsizetype c) {
      const QString caption = oneLine(columns_.at(c).caption);
      return Cell{caption.size(), captions.at(c).constData(), captions.at(c).size()};
    });
    // Once part of the table is in the file, the rest must follow it there before reading restarts
    // at the beginning. A table that never spilled is read straight from memory. Reading uses the
    // rows up, so writeTo() is for one call, after the last add().
    if (file_) {
      spill();
      if (!file_->seek(0)) throw AppError(readFailure());
      at_ = 0;
    }
    for (qint64 r = 0; r < rows_; ++r) {
      // The column number is ignored: cells come back in the order add() stored them, and
      // writeLine() asks for them in that order. The returned pointer holds until the next
      // ensure(), which may move the bytes, so writeLine() copies a cell before asking for
      // another.
      writeLine(out, [&](qsizetype) {
        ensure(2 * sizeof(quint32));
        const qsizetype width = takeNumber();
        const qsizetype bytes = takeNumber();
        ensure(bytes);
        const Cell cell{width, held_.constData() + at_, bytes};
        at_ += bytes;
        return cell;
      });
    }
  }

 private:
  static constexpr qsizetype kSpill = 1 << 20;

  struct Cell {
    qsizetype width;
    const char* data;
    qsizetype bytes;
  };

  // `cell(c)` gives each column's cell; its width is known before its bytes are written, so
  // a number is moved right by the blanks put before it.
  template <typename CellOf>
  void writeLine(Out& out, CellOf&& cellOf) {
    QByteArray& line = out.block();
    const qsizetype n = columns_.size();
    for (qsizetype c = 0; c < n; ++c) {
      const bool last = c + 1 == n;
      const Cell cell = cellOf(c);
      // In a column of width 6, the number 12 gets four blanks before it and a text of two letters
      // gets four after it.
      const qsizetype blanks = widths_[c] - cell.width;
      if (columns_.at(c).numeric) appendBlanks(line, blanks);
      put(line, cell.data, cell.bytes);
      if (!columns_.at(c).numeric && !last) appendBlanks(line, blanks);
      if (!last) put(line, "  ", 2);
    }
    put(line, "\n", 1);
    out.written();
  }

  static void appendBlanks(QByteArray& line, qsizetype n) {
    if (n <= 0) return;
    const qsizetype at = line.size();
    line.resize(at + n);
    std::memset(line.data() + at, ' ', static_cast<size_t>(n));
  }

  // Stored in the machine's own byte order, which is enough because the same run reads it back.
  void putNumber(qsizetype n) {
    const quint32 v = static_cast<quint32>(n);
    put(held_, reinterpret_cast<const char*>(&v), sizeof v);
  }
  qsizetype takeNumber() {
    quint32 v = 0;
    std::memcpy(&v, held_.constData() + at_, sizeof v);
    at_ += sizeof v;
    return v;
  }
  // At least `bytes` unread bytes held: the unread rest moved to the front and the next part
  // of the file read in behind it, into the same memory.
  void ensure(qsizetype bytes) {
    if (held_.size() - at_ >= bytes || !file_) return;
    const qsizetype rest = held_.size() - at_;
    std::memmove(held_.data(), held_.constData() + at_, static_cast<size_t>(rest));
    at_ = 0;
    // Asks for a full part, or for more when a single cell is longer than that.
    const qsizetype want = std::max(kSpill, bytes - rest);
    held_.resize(rest + want);
    const qint64 got = file_->read(held_.data() + rest, want);
    // A short read is normal near the end of the file, and a failed one counts as no bytes. It is
    // an error only when the cell being read cannot be completed.
    held_.resize(rest + std::max<qint64>(got, 0));
    if (held_.size() < bytes) throw AppError(readFailure());
  }
  QString readFailure() const { return QStringLiteral("Não foi possível ler o arquivo temporário da tabela."); }
  // The file is created at the first spill, so a small table never touches the disk;
  // QTemporaryFile removes it when the spool is destroyed. The buffer is emptied but keeps its
  // memory for the next part.
  void spill() {
    if (!file_) {
      file_ = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("prodimport-XXXXXX")));
      if (!file_->open())
        throw AppError(QStringLiteral("Não foi possível criar um arquivo temporário em \"%1\".").arg(QDir::tempPath()));
    }
    if (file_->write(held_) != held_.size())
      throw AppError(QStringLiteral("Não foi possível gravar o arquivo temporário \"%1\".").arg(file_->fileName()));
    held_.resize(0);
  }

  const QList<Column>& columns_;
  QList<qsizetype> widths_;
  QByteArray held_;
  qsizetype at_ = 0;
  qint64 rows_ = 0;
  std::unique_ptr<QTemporaryFile> file_;
};

}  // namespace

// ---- Writers ----------------------------------------------------------------------------------

void RowSource::appendCsv(int column, QByteArray& out) const { appendCsvField(out, QStringView(canonicalText(value(column)))); }

void RowSource::appendJson(int column, QByteArray& out) const { appendJsonValue(out, value(column)); }

// The opening bracket waits for the first row, so an empty source gives [] on one line. No line
// break is written after the closing bracket; writeRows() adds it.
void writeJsonArray(RowSource& rows, Out& out) {
  const QList<Column>& columns = rows.columns();
  const auto value = [&](int c, QByteArray& into) { rows.appendJson(c, into); };
  bool first = true;
  while (rows.next()) {
    QByteArray& b = out.block();
    b += first ? "[\n  " : ",\n  ";
    first = false;
    appendJsonObject(b, columns, value);
    out.written();
  }
  out.write(first ? "[]" : "\n]");
}

// JSON and CSV are written as the rows arrive, so a source that fails midway may already have
// produced output. CSV has its header line even when there are no rows.
void writeRows(RowSource& rows, Format format, Out& out, const Noun& noun) {
  const QList<Column>& columns = rows.columns();
  switch (format) {
    case Format::Json:
      writeJsonArray(rows, out);
      out.write("\n");
      return;
    case Format::Csv: {
      QByteArray& header = out.block();
      for (qsizetype c = 0; c < columns.size(); ++c) {
        if (c) header += ',';
        appendCsvField(header, QStringView(columns.at(c).key));
      }
      header += '\n';
      out.written();
      while (rows.next()) {
        QByteArray& b = out.block();
        for (qsizetype c = 0; c < columns.size(); ++c) {
          if (c) b += ',';
          rows.appendCsv(static_cast<int>(c), b);
        }
        b += '\n';
        out.written();
      }
      return;
    }
    case Format::Text:
      break;
  }
  Spool spool(columns);
  QStringList cells;
  while (rows.next()) {
    cells.clear();
    // Cleaned before it is stored, so the measured width is that of the text actually printed.
    for (qsizetype c = 0; c < columns.size(); ++c) cells << oneLine(rows.display(static_cast<int>(c)));
    spool.add(cells);
  }
  // With no rows and no noun nothing is printed; with a noun the header still appears, followed by
  // a count of 0.
  if (spool.rows() > 0 || !noun.isEmpty()) spool.writeTo(out);
  if (!noun.isEmpty())
    out.write(QStringLiteral("(%1 %2)\n").arg(spool.rows()).arg(spool.rows() == 1 ? noun.one : noun.many));
}

// ---- Tables and data sets ------------------------------------------------------------------------

void Table::addRow(QVariantList values, QStringList display) {
  // Without display texts of its own, a row gets them from its values. This has to happen before
  // the values are moved away below.
  if (display.isEmpty())
    for (const QVariant& v : values) display << displayOf(v);
  values_.append(std::move(values));
  display_.append(std::move(display));
}

// Keeps the addresses of the data set's fields, so those must outlive this source. A text field
// whose name is a number key is treated as a number and aligned to the right.
DataSetRows::DataSetRows(const DataSet& data, const QList<std::pair<QString, QString>>& fieldsAndCaptions)
    : data_(data) {
  for (const auto& [name, caption] : fieldsAndCaptions) {
    const Field& f = data.field(name);
    fields_ << &f;
    const bool asNumber = !f.isNumeric() && isNumberKey(name.toLower());
    asNumber_ << asNumber;
    columns_ << Column{name.toLower(), caption, f.isNumeric() || asNumber};
  }
}

// Advances before it tests, so value() and display() are meant for use after a call that returned
// true.
bool DataSetRows::next() { return ++row_ < data_.recordCount(); }

QVariant DataSetRows::value(int column) const {
  const QVariant v = data_.valueAt(row_, fields_.at(column)->index());
  return asNumber_.at(column) ? numberValue(v) : v;
}

// Expects a key already in lower case, as the constructor passes it.
bool isNumberKey(const QString& key) {
  return key == QLatin1String("numero_documento") || key == QLatin1String("serie");
}

// " 00123 " becomes 123, so leading zeros are lost, and a blank text becomes null. "12A", or
// digits too long for 64 bits, fail the conversion and come back unchanged.
QVariant numberValue(const QVariant& value) {
  if (isNull(value)) return {};
  const QString text = value.toString().trimmed();
  if (text.isEmpty()) return {};
  bool ok = false;
  const qlonglong n = text.toLongLong(&ok);
  // Text that is no whole number stays as it was typed: nothing is lost.
  return ok ? QVariant(n) : value;
}

QString plainLines(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// Passes the stored value to the field, not the converted number that value() gives for a number
// key.
QString DataSetRows::display(int column) const {
  const Field* f = fields_.at(column);
  return f->displayTextOf(data_.valueAt(row_, f->index()));
}

QString renderTable(const Table& table, Format format) {
  Out out;
  TableRows rows(table);
  writeRows(rows, format, out);
  return out.text();
}

// Writes the first row only, and an empty table gives an empty string. The nested pairs appear in
// JSON alone; their text is inserted as it stands, so it must already be valid JSON.
QString renderRecord(const Table& t, Format format, const QList<std::pair<QString, QString>>& nested) {
  if (t.rowCount() == 0) return QString();
  switch (format) {
    case Format::Json: {
      QByteArray out;
      appendJsonObject(out, t.columns(), [&](int c, QByteArray& into) { appendJsonValue(into, t.values(0).value(c)); });
      // Takes off the closing brace so that the nested keys join the same object; it is put back
      // after them.
      out.chop(1);
      for (const auto& [key, json] : nested) {
        out += ", ";
        appendJsonString(out, QStringView(key));
        out += ": ";
        out += json.toUtf8();
      }
      out += "}\n";
      return QString::fromUtf8(out);
    }
    case Format::Csv: {
      QByteArray out;
      for (qsizetype c = 0; c < t.columns().size(); ++c) {
        if (c) out += ',';
        appendCsvField(out, QStringView(t.columns().at(c).key));
      }
      out += '\n';
      for (qsizetype c = 0; c < t.columns().size(); ++c) {
        if (c) out += ',';
        appendCsvField(out, QStringView(canonicalText(t.values(0).value(c))));
      }
      out += '\n';
      return QString::fromUtf8(out);
    }
    case Format::Text:
      break;
  }
  // The extra one is for the colon, and the padding below adds a blank. With captions of 5 and 2
  // letters the width is 6, and both values start after 7 characters.
  qsizetype width = 0;
  for (const Column& c : t.columns()) width = std::max(width, c.caption.size() + 1);
  QString out;
  for (qsizetype c = 0; c < t.columns().size(); ++c)
    out += (t.columns().at(c).caption + QLatin1Char(':')).leftJustified(width + 1) + oneLine(t.display(0).value(c)) +
           QLatin1Char('\n');
  return out;
}

// ---- Text of values ----------------------------------------------------------------------------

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

// The form meant for programs, the same in any language: ISO dates, a point as decimal separator,
// true and false. A null and an empty text both give an empty string, so a caller that must tell
// them apart has to test for null first, as appendJsonValue() does.
QString canonicalText(const QVariant& v) {
  if (isNull(v)) return QString();
  switch (v.metaType().id()) {
    case QMetaType::QDate:
      return v.toDate().toString(Qt::ISODate);
    case QMetaType::QDateTime:
      return v.toDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    case QMetaType::Double:
    case QMetaType::Float:
      // The fewest digits that read back as the same double, so 0.1 stays 0.1.
      return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case QMetaType::Bool:
      return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
      break;
  }
  if (v.metaType() == QMetaType::fromType<Decimal3>()) return v.value<Decimal3>().toString();
  return v.toString();
}

// Shares appendJsonValue() with the row writers, so a single value looks the same as it does
// inside a row.
QString jsonValue(const QVariant& v) {
  QByteArray out;
  appendJsonValue(out, v);
  return QString::fromUtf8(out);
}

}  // namespace pi::cli
