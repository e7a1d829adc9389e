#pragma once

// Files written whole or not at all. Every file the module or prodimport writes (PDF,
// reports, CSV exports, settings) goes through here: the bytes go to a temporary file in the
// same folder, which replaces the named file only when every write and the close succeeded.
// On any failure the old file stays as it was and AppError tells the operator which file and
// why, in Portuguese.

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QString>

namespace pi {

// The name that stands for standard output ("-", as command-line tools take it): the bytes go
// straight out, every write and the last flush checked, so a closed or full output is a
// failure as a full disk is. Only the command line passes it; a dialog's path is absolute.
inline const QString kStandardOutput = QStringLiteral("-");
inline bool isStandardOutput(const QString& path) { return path == kStandardOutput; }

// Refuses, with AppError, a path a file cannot be written to as a whole: a folder, a FIFO, a
// device or a socket (writing to a FIFO would wait for a reader for ever). A regular file, a
// link to one, or a new name in an existing folder passes.
void checkSaveTarget(const QString& path);

// What an existing path that is not a regular file is ("é uma pasta", "é um pipe (FIFO)", …),
// after links; empty for a regular file or a path that does not exist.
QString notRegularFile(const QString& path);

class SaveFile {
 public:
  // Checks the target (checkSaveTarget) and opens the temporary file, or standard output for
  // kStandardOutput; throws AppError.
  explicit SaveFile(const QString& path);
  // Discards the temporary file unless commit() ran.
  ~SaveFile() = default;
  SaveFile(const SaveFile&) = delete;
  SaveFile& operator=(const SaveFile&) = delete;

  // For writers that take a device (QPdfWriter, QTextStream); commit() finds their failures.
  QIODevice& device() { return toStandardOutput_ ? static_cast<QIODevice&>(out_) : file_; }
  // Throws AppError when the bytes could not be written.
  void write(const QByteArray& bytes);
  // Flushes, closes and renames over the target (standard output: flushes it); throws
  // AppError on any failure.
  void commit();

  const QString& path() const { return path_; }

 private:
  [[noreturn]] void fail();
  QString path_;
  bool toStandardOutput_ = false;
  QSaveFile file_;
  QFile out_;
};

// The whole file in one call.
void saveFile(const QString& path, const QByteArray& bytes);

// "Não foi possível gravar o arquivo "<path>": <reason>. ..." for a reason Qt or the system gave.
QString saveFailureMessage(const QString& path, const QString& reason);
// "Não foi possível escrever na saída padrão: <reason>." for the same reasons.
QString standardOutputFailureMessage(const QString& reason);

}  // namespace pi
