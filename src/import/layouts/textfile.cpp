#include "import/layouts/textfile.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <optional>

#include "platform/ui/apperror.h"

namespace pi::import {

namespace {

using Table = std::array<char16_t, 256>;

Table latin1Table() {
  Table t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<char16_t>(i);
  return t;
}

Table cp1252Table() {
  Table t = latin1Table();
  // 0x81, 0x8D, 0x8F, 0x90 and 0x9D are unassigned and map to the control character of the
  // same value, as Windows itself decodes them.
  static const char16_t high[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
  for (int i = 0; i < 32; ++i) t[0x80 + i] = high[i];
  return t;
}

QString normalisedName(const QString& codePage) {
  QString n = codePage.trimmed().toLower();
  n.remove(QLatin1Char('-'));
  n.remove(QLatin1Char('_'));
  n.remove(QLatin1Char(' '));
  return n;
}

// The built-in single-byte table for a code page, when there is one.
const Table* singleByteTable(const QString& codePage) {
  static const Table cp1252 = cp1252Table();
  static const Table latin1 = latin1Table();
  const QString n = normalisedName(codePage);
  if (n.isEmpty() || n == QLatin1String("windows1252") || n == QLatin1String("cp1252") || n == QLatin1String("1252"))
    return &cp1252;
  if (n == QLatin1String("iso88591") || n == QLatin1String("latin1") || n == QLatin1String("l1")) return &latin1;
  return nullptr;
}

[[noreturn]] void unknownCodePage(const QString& codePage) {
  throw AppError(
      QStringLiteral("Página de código \"%1\" desconhecida. Verifique a configuração da estação.").arg(codePage));
}

// Every line break of an already decoded text turned into CR LF, with a final one.
QString canonicalLines(QStringView text) {
  QString out;
  out.reserve(text.size() + 2);
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == QLatin1Char('\r')) {
      if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
      out += QLatin1String("\r\n");
    } else if (c == QLatin1Char('\n')) {
      out += QLatin1String("\r\n");
    } else {
      out += c;
    }
  }
  if (!out.isEmpty() && !out.endsWith(QLatin1Char('\n'))) out += QLatin1String("\r\n");
  return out;
}

QString decodeSingleByte(const QByteArray& bytes, const Table& table) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.constData());
  const qsizetype size = bytes.size();
  // A lone CR or LF grows into two characters: count them first to size the text once.
  qsizetype lone = 0;
  for (qsizetype i = 0; i < size; ++i) {
    if (b[i] == '\n' && (i == 0 || b[i - 1] != '\r')) ++lone;
    if (b[i] == '\r' && (i + 1 == size || b[i + 1] != '\n')) ++lone;
  }
  const bool finalBreak = size > 0 && (b[size - 1] == '\n' || b[size - 1] == '\r');
  QString out(size + lone + (size > 0 && !finalBreak ? 2 : 0), Qt::Uninitialized);
  char16_t* o = reinterpret_cast<char16_t*>(out.data());
  for (qsizetype i = 0; i < size; ++i) {
    const unsigned char c = b[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < size && b[i + 1] == '\n') ++i;
      *o++ = u'\r';
      *o++ = u'\n';
    } else {
      *o++ = table[c];
    }
  }
  if (size > 0 && !finalBreak) {
    *o++ = u'\r';
    *o++ = u'\n';
  }
  return out;
}

QString decodeWith(const QByteArray& bytes, QStringDecoder decoder) {
  const QString text = decoder.decode(bytes);
  return canonicalLines(text);
}

// The encoding a byte-order mark at the start announces.
std::optional<QStringConverter::Encoding> bomEncoding(const QByteArray& bytes) {
  if (bytes.startsWith("\xEF\xBB\xBF")) return QStringConverter::Utf8;
  if (bytes.startsWith(QByteArray("\xFF\xFE\x00\x00", 4))) return QStringConverter::Utf32LE;
  if (bytes.startsWith(QByteArray("\x00\x00\xFE\xFF", 4))) return QStringConverter::Utf32BE;
  if (bytes.startsWith("\xFF\xFE")) return QStringConverter::Utf16LE;
  if (bytes.startsWith("\xFE\xFF")) return QStringConverter::Utf16BE;
  return std::nullopt;
}

}  // namespace

bool isKnownCodePage(const QString& codePage) {
  return singleByteTable(codePage) || QStringDecoder(codePage.trimmed().toUtf8().constData()).isValid();
}

QString decodeLines(const QByteArray& bytes, const QString& codePage) {
  if (const Table* table = singleByteTable(codePage)) return decodeSingleByte(bytes, *table);
  QStringDecoder decoder(codePage.trimmed().toUtf8().constData(), QStringConverter::Flag::ConvertInitialBom);
  if (!decoder.isValid()) unknownCodePage(codePage);
  return decodeWith(bytes, std::move(decoder));
}

SupplierFile::SupplierFile(const QString& nome, QByteArray file, const QString& codePage) : nome_(nome) {
  // DOS-era tools still close a text file with one Ctrl-Z: it ends the file, it is no line.
  // Left out without a copy: the bytes may be shared with the digest being computed.
  const QByteArray bytes =
      file.endsWith('\x1A') ? QByteArray::fromRawData(file.constData(), file.size() - 1) : file;
  lines_ = decodeLines(bytes, codePage);
  if (const auto encoding = bomEncoding(bytes))
    arquivo_ = decodeWith(bytes, QStringDecoder(*encoding));  // the decoder drops the mark itself
  else
    arquivo_ = lines_;  // shared, not copied
  qsizetype start = 0;
  while (start < lines_.size()) {
    const qsizetype end = lines_.indexOf(QLatin1Char('\r'), start);  // always followed by LF
    starts_.append(start);
    lengths_.append(end - start);
    start = end + 2;
  }
}

QString SupplierFile::takeArquivo() {
  QString text = std::move(arquivo_);
  arquivo_ = QString();
  lines_ = QString();
  starts_.clear();
  lengths_.clear();
  return text;
}

qsizetype SupplierFile::linhaComNulo() const {
  const qsizetype at = lines_.indexOf(QChar(0));
  if (at < 0) return -1;
  return std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin() - 1;
}

QString SupplierFile::sha256() const { return sha256_.valid() ? sha256_.get() : QString(); }

SupplierFile readSupplierFile(const QString& path, const QString& codePage, bool digest) {
  if (!isKnownCodePage(codePage)) unknownCodePage(codePage);
  QFile file(path);
  const QString nome = QFileInfo(path).fileName();
  if (!file.open(QIODevice::ReadOnly))
    throw AppError(QStringLiteral("Não foi possível abrir o arquivo \"%1\". %2").arg(nome, file.errorString()));
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw AppError(QStringLiteral("Não foi possível ler o arquivo \"%1\". %2").arg(nome, file.errorString()));
  file.close();
  std::shared_future<QString> sha256;
  if (digest)
    sha256 = std::async(std::launch::async, [bytes] {
               return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
             }).share();
  SupplierFile read(nome, std::move(bytes), codePage);
  read.sha256_ = std::move(sha256);
  return read;
}

}  // namespace pi::import
