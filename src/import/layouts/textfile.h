#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>
#include <future>

namespace pi::import {

// The workstation defaults; callers pass their settings.
inline const QString kDefaultCodePage = QStringLiteral("Windows-1252");
inline const QString kDefaultLocale = QStringLiteral("pt_BR");

// A supplier file as the readers see it. The file is read once; the readers walk its lines
// as often as they like.
//
// Lines end at LF, CR LF or CR, and a final line break does not start another line. The
// lines are the bytes decoded with the workstation code page, a byte-order mark included
// (it counts as characters of the first line), so that with a single-byte code page a
// column is a byte of the file.
//
// The text stored with the file is its lines, each followed by CR LF, decoded in the file's
// own encoding when it begins with a byte-order mark, otherwise with the code page. It is held
// once, as UTF-8, and without a byte-order mark the lines are read from it: with a
// single-byte code page the bytes read become that text in place, so a file is held in
// memory about once, not as bytes and as 16-bit text together.
class SupplierFile {
 public:
  SupplierFile() = default;
  // Decodes the bytes of a file named `nome`; a single Ctrl-Z (0x1A) at the very end is the
  // end-of-file mark, not part of the text. Throws AppError for an unknown code page.
  SupplierFile(const QString& nome, QByteArray bytes, const QString& codePage);

  const QString& nome() const { return nome_; }
  qsizetype count() const { return starts_.size(); }
  bool isEmpty() const { return starts_.isEmpty(); }
  // Line i, counted from 0, decoded into a buffer of the file's: the view holds until the
  // next call.
  QStringView linha(qsizetype i) const;
  // The stored text, as UTF-8 and decoded.
  const QByteArray& textoUtf8() const { return texto_; }
  QString arquivo() const { return QString::fromUtf8(texto_); }
  // The stored text taken out, the lines released with it (none is read afterwards).
  QByteArray takeTextoUtf8();
  // Index of the first line holding a NUL character; -1 when none does.
  qsizetype linhaComNulo() const;
  // SHA-256 of the file's bytes as read (a final Ctrl-Z included), in lower-case hex; empty
  // when the file was read without it.
  QString sha256() const;

 private:
  friend SupplierFile readSupplierFile(const QString&, const QString&, bool);
  SupplierFile(const QString& nome, QByteArray bytes, const QString& codePage, std::shared_future<QString> sha256);
  const QByteArray& linhas() const { return linhas_.isNull() ? texto_ : linhas_; }

  QString nome_;
  QByteArray texto_;   // UTF-8, CR LF after every line
  QByteArray linhas_;  // the lines' own text where it differs from texto_ (a byte-order mark); else null
  QList<qsizetype> starts_;  // where each line starts in linhas()
  std::shared_future<QString> sha256_;
  mutable QString linha_;
  mutable qsizetype linhaAtual_ = -1;
};

// Reads the whole file at `path` once and decodes it; with `digest` its SHA-256 is computed
// meanwhile, on a thread of its own. Throws AppError with a Portuguese message when it cannot
// be read.
SupplierFile readSupplierFile(const QString& path, const QString& codePage = kDefaultCodePage, bool digest = false);

// The bytes decoded with a code page ("Windows-1252", "ISO-8859-1", "UTF-8" or any name Qt
// knows), every line break turned into CR LF and a final CR LF added when the text does
// not end with one. Throws AppError for an unknown code page.
QString decodeLines(const QByteArray& bytes, const QString& codePage);

// Whether the code page is one this workstation can decode.
bool isKnownCodePage(const QString& codePage);

}  // namespace pi::import
