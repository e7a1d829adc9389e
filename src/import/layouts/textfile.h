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

// A supplier file as the readers see it. The file is read once; the readers walk
// `linhas` as often as they like.
//
// Lines end at LF, CR LF or CR, and a final line break does not start another line. The
// lines are the bytes decoded with the workstation code page, a byte-order mark included
// (it counts as characters of the first line), so that with a single-byte code page a
// column is a byte of the file.
//
// `arquivo` is the text stored with the file: its lines, each followed by CR LF, decoded in
// the file's own encoding when it begins with a byte-order mark, otherwise with the code
// page. Without a byte-order mark the lines are views into that same text, so the file is
// held once in memory.
class SupplierFile {
 public:
  SupplierFile() = default;
  // Decodes the bytes of a file named `nome`; a single Ctrl-Z (0x1A) at the very end is the
  // end-of-file mark, not part of the text. Throws AppError for an unknown code page.
  SupplierFile(const QString& nome, QByteArray bytes, const QString& codePage);

  const QString& nome() const { return nome_; }
  qsizetype count() const { return starts_.size(); }
  bool isEmpty() const { return starts_.isEmpty(); }
  // Line i, counted from 0.
  QStringView linha(qsizetype i) const { return QStringView(lines_).mid(starts_[i], lengths_[i]); }
  const QString& arquivo() const { return arquivo_; }
  // The file's text taken out, its lines released with it (none is read afterwards).
  QString takeArquivo();
  // Index of the first line holding a NUL character; -1 when none does.
  qsizetype linhaComNulo() const;
  // SHA-256 of the file's bytes as read (a final Ctrl-Z included), in lower-case hex; empty
  // when the file was read without it.
  QString sha256() const;

 private:
  friend SupplierFile readSupplierFile(const QString&, const QString&, bool);
  QString nome_;
  QString lines_;
  QString arquivo_;
  QList<qsizetype> starts_;
  QList<qsizetype> lengths_;
  std::shared_future<QString> sha256_;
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
