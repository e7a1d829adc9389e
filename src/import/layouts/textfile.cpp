#include "import/layouts/textfile.h"

#include <openssl/evp.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QStringDecoder>
#include <algorithm>
#include <array>
#include <optional>

#include "base/apperror.h"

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

// The length of the text stored for `size` bytes of a single-byte code page: UTF-8, every
// line break CR LF, a final one added.
qsizetype storedLength(const unsigned char* b, qsizetype size, const Table& table) {
  qsizetype out = 0;
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
#endif
  for (qsizetype i = 0; i < size; ++i) {
#if defined(__SSE2__)
    // A run of 16 plain characters without a line break (most of a line) counts as it is.
    if (i + 16 <= size) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
      const __m128i breaks = _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf));
      if (_mm_movemask_epi8(_mm_or_si128(chunk, breaks)) == 0) {
        out += 16;
        i += 15;
        continue;
      }
    }
#endif
    const unsigned char c = b[i];
    if (c < 0x80) {
      if (c == '\r') {
        if (i + 1 < size && b[i + 1] == '\n') ++i;
        out += 2;
      } else {
        out += c == '\n' ? 2 : 1;
      }
    } else {
      out += table[c] < 0x800 ? 2 : 3;
    }
  }
  if (size > 0 && b[size - 1] != '\n' && b[size - 1] != '\r') out += 2;
  return out;
}

// The first `size` bytes turned in place into the stored text of storedLength() bytes. Written
// from the end, where the text is never shorter than the bytes it came from, so no byte is
// overwritten before it is read.
void storedTextInPlace(QByteArray& bytes, qsizetype size, qsizetype length, const Table& table) {
  if (length == size) {
    // Plain ASCII with CR LF breaks and a final one: already the text.
    bytes.truncate(size);
    return;
  }
  bytes.resize(length);
  char* o = bytes.data();
  const auto* in = reinterpret_cast<const unsigned char*>(o);
  qsizetype w = length;
  const auto lineBreak = [&] {
    o[--w] = '\n';
    o[--w] = '\r';
  };
  if (size > 0 && in[size - 1] != '\n' && in[size - 1] != '\r') lineBreak();
  for (qsizetype i = size - 1; i >= 0; --i) {
    const unsigned char c = in[i];
    if (c == '\n') {
      const bool pair = i > 0 && in[i - 1] == '\r';
      lineBreak();
      if (pair) --i;
    } else if (c == '\r') {
      lineBreak();
    } else if (c < 0x80) {
      o[--w] = static_cast<char>(c);
    } else {
      const char16_t u = table[c];
      o[--w] = static_cast<char>(0x80 | (u & 0x3F));
      if (u < 0x800) {
        o[--w] = static_cast<char>(0xC0 | (u >> 6));
      } else {
        o[--w] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        o[--w] = static_cast<char>(0xE0 | (u >> 12));
      }
    }
  }
}

// SHA-256 in lower-case hex. OpenSSL's digest uses the processor's SHA instructions where
// there are some: a file of 36 MB takes a few hundredths of a second, where Qt's own code
// takes most of one, and the reading waits for it.
QString sha256Hex(const char* data, qsizetype size) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_Digest(data, static_cast<size_t>(size), digest, &length, EVP_sha256(), nullptr) == 1)
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length)).toHex());
  return QString::fromLatin1(QCryptographicHash::hash(QByteArrayView(data, size), QCryptographicHash::Sha256).toHex());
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

SupplierFile::SupplierFile(const QString& nome, QByteArray file, const QString& codePage)
    : SupplierFile(nome, std::move(file), codePage, {}) {}

SupplierFile::SupplierFile(const QString& nome, QByteArray file, const QString& codePage,
                           std::shared_future<QString> sha256)
    : nome_(nome), sha256_(std::move(sha256)) {
  // The digest reads the bytes meanwhile: they change or go only once it is done.
  const auto digested = qScopeGuard([this] {
    if (sha256_.valid()) sha256_.wait();
  });
  // DOS-era tools still close a text file with one Ctrl-Z: it ends the file, it is no line.
  const qsizetype size = file.endsWith('\x1A') ? file.size() - 1 : file.size();
  const QByteArray bytes = QByteArray::fromRawData(file.constData(), size);
  const Table* table = singleByteTable(codePage);
  const std::optional<QStringConverter::Encoding> bom = bomEncoding(bytes);
  if (table && !bom) {
    const qsizetype length = storedLength(reinterpret_cast<const unsigned char*>(bytes.constData()), size, *table);
    if (sha256_.valid()) sha256_.wait();
    storedTextInPlace(file, size, length, *table);
    texto_ = std::move(file);
  } else {
    const QString lines = decodeLines(bytes, codePage);
    if (bom) {
      texto_ = decodeWith(bytes, QStringDecoder(*bom)).toUtf8();  // the decoder drops the mark itself
      linhas_ = lines.toUtf8();
    } else {
      texto_ = lines.toUtf8();
    }
  }
  const QByteArray& text = linhas();
  for (qsizetype start = 0; start < text.size();) {
    starts_.append(start);
    start = text.indexOf('\r', start) + 2;  // always followed by LF
  }
}

QStringView SupplierFile::linha(qsizetype i) const {
  if (i == linhaAtual_) return linha_;
  const QByteArray& text = linhas();
  const qsizetype start = starts_[i];
  const qsizetype length = (i + 1 < starts_.size() ? starts_[i + 1] : text.size()) - 2 - start;
  const char* p = text.constData() + start;
  // Nearly every line is plain ASCII: widened into the buffer kept from the line before,
  // 16 bytes at a time. The passes read every line several times.
  linha_.resize(length);
  auto* o = reinterpret_cast<char16_t*>(linha_.data());
  qsizetype k = 0;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  for (; k + 16 <= length; k += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    if (_mm_movemask_epi8(bytes)) break;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k), _mm_unpacklo_epi8(bytes, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(o + k + 8), _mm_unpackhi_epi8(bytes, zero));
  }
#endif
  while (k < length && static_cast<unsigned char>(p[k]) < 0x80) {
    o[k] = static_cast<unsigned char>(p[k]);
    ++k;
  }
  if (k < length) linha_ = QString::fromUtf8(p, length);
  linhaAtual_ = i;
  return linha_;
}

QByteArray SupplierFile::takeTextoUtf8() {
  QByteArray text = std::move(texto_);
  texto_ = QByteArray();
  linhas_ = QByteArray();
  starts_ = QList<qsizetype>();
  linha_ = QString();
  linhaAtual_ = -1;
  return text;
}

qsizetype SupplierFile::linhaComNulo() const {
  const qsizetype at = linhas().indexOf('\0');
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
  // The digest reads the bytes where they are; the file waits for it before it changes them.
  if (digest)
    sha256 = std::async(std::launch::async, [data = bytes.constData(), size = bytes.size()] {
               return sha256Hex(data, size);
             }).share();
  return SupplierFile(nome, std::move(bytes), codePage, std::move(sha256));
}

}  // namespace pi::import
