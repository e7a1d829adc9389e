/*
 * Writes bytes to a named file or to standard output and reports each failure as an AppError in
 * the message language. A SaveFile checks and opens its target when constructed, takes the bytes
 * through write and finishes with commit, which must come last: a named file gets its new content
 * only there, so an error before it leaves the old file as it was. Standard output has no such
 * protection, as bytes already written cannot be taken back.
 */
#include "base/savefile.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/apperror.h"
#include "base/messagelanguage.h"

namespace pi {

namespace {

QString shown(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

// Qt's and the system's English reasons for the failures an operator meets, in the message
// language.
QString reasonInWords(const QString& reason) {
  // The first entry whose system text occurs anywhere in the reason wins, whatever its case. A
  // reason not listed here is shown as it came.
  static const struct {
    const char* system;
    const char* pt;
    const char* es;
    const char* en;
  } known[] = {
      {"No space left on device", "não há espaço livre no disco", "no hay espacio libre en el disco",
       "there is no free space on the disk"},
      {"Disk quota exceeded", "a cota de disco do usuário foi excedida", "se superó la cuota de disco del usuario",
       "the user's disk quota was exceeded"},
      {"File too large", "o arquivo passou do tamanho permitido", "el archivo superó el tamaño permitido",
       "the file grew past the size allowed"},
      {"Permission denied", "permissão negada", "permiso denegado", "permission denied"},
      {"Read-only file system", "o disco é somente leitura", "el disco es de solo lectura", "the disk is read-only"},
      {"No such file or directory", "a pasta não existe", "la carpeta no existe", "the folder does not exist"},
      {"Too many open files", "há arquivos demais abertos", "hay demasiados archivos abiertos", "too many files are open"},
      {"Input/output error", "erro de entrada/saída no disco", "error de entrada/salida en el disco",
       "input/output error on the disk"},
      {"Broken pipe", "o programa que lia a saída a fechou antes do fim",
       "el programa que leía la salida la cerró antes del final", "the program reading the output closed it before the end"},
      {"Bad file descriptor", "a saída padrão está fechada", "la salida estándar está cerrada", "standard output is closed"},
  };
  for (const auto& k : known)
    if (reason.contains(QLatin1String(k.system), Qt::CaseInsensitive)) return said(k.pt, k.es, k.en);
  return reason;
}

enum class NotAFile { No, Folder, Pipe, Device, Socket, Other };

NotAFile notAFile(const QString& path) {
  struct stat st {};
  // A path that cannot be examined, such as one that does not exist, also gives No. Callers that
  // need the file to exist must check that themselves.
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode)) return NotAFile::No;
  if (S_ISDIR(st.st_mode)) return NotAFile::Folder;
  if (S_ISFIFO(st.st_mode)) return NotAFile::Pipe;
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return NotAFile::Device;
  if (S_ISSOCK(st.st_mode)) return NotAFile::Socket;
  return NotAFile::Other;
}

}  // namespace

QString saveFailureMessage(const QString& path, const QString& reason) {
  // The path is filled in before the reason is appended, so a percent sign in the reason is not
  // taken for a placeholder.
  QString text = said("Não foi possível gravar o arquivo \"%1\"", "No se pudo grabar el archivo \"%1\"",
                      "Could not write the file \"%1\"")
                     .arg(shown(path));
  const QString why = reasonInWords(reason.trimmed());
  if (!why.isEmpty()) text += QStringLiteral(": ") + why;
  // With the reason "Permission denied" in English, the text reads: Could not write the file
  // "/tmp/a.csv": permission denied. No file was changed.
  return text + said(". Nenhum arquivo foi alterado.", ". No se cambió ningún archivo.", ". No file was changed.");
}

// Makes no promise that nothing changed, since part of the output may already have gone out.
QString standardOutputFailureMessage(const QString& reason) {
  QString text = said("Não foi possível escrever na saída padrão", "No se pudo escribir en la salida estándar",
                      "Could not write to standard output");
  const QString why = reasonInWords(reason.trimmed());
  if (!why.isEmpty()) text += QStringLiteral(": ") + why;
  return text + QLatin1Char('.');
}

// In Portuguese whatever the message language: the reading of a supplier's file says it in
// the module's own words.
QString notRegularFile(const QString& path) {
  // An empty result means a regular file or one that could not be examined; anything else is a
  // phrase to put into a sentence.
  switch (notAFile(path)) {
    case NotAFile::No: return {};
    case NotAFile::Folder: return QStringLiteral("é uma pasta");
    case NotAFile::Pipe: return QStringLiteral("é um pipe (FIFO)");
    case NotAFile::Device: return QStringLiteral("é um dispositivo");
    case NotAFile::Socket: return QStringLiteral("é um socket");
    case NotAFile::Other: break;
  }
  return QStringLiteral("não é um arquivo comum");
}

void checkSaveTarget(const QString& path) {
  if (path.trimmed().isEmpty())
    throw AppError(said("Nenhum arquivo foi informado para gravar.", "No se indicó ningún archivo para grabar.",
                        "No file was given to write."));
  const QFileInfo info(path);
  // stat follows a link: what counts is what would be written to.
  if (QFileInfo::exists(info.absoluteFilePath())) {
    QString what;
    switch (notAFile(info.absoluteFilePath())) {
      // An existing regular file is accepted at once; whether it may be written shows only when it
      // is opened.
      case NotAFile::No: return;
      case NotAFile::Folder: what = said("é uma pasta", "es una carpeta", "is a folder"); break;
      case NotAFile::Pipe: what = said("é um pipe (FIFO)", "es un pipe (FIFO)", "is a pipe (FIFO)"); break;
      case NotAFile::Device: what = said("é um dispositivo", "es un dispositivo", "is a device"); break;
      case NotAFile::Socket: what = said("é um socket", "es un socket", "is a socket"); break;
      case NotAFile::Other: what = said("não é um arquivo comum", "no es un archivo común", "is something else"); break;
    }
    // Both placeholders are filled by one call, so a path that itself contains "%2" is not
    // substituted again.
    throw AppError(said("Não foi possível gravar em \"%1\": %2, não um arquivo. Informe um arquivo comum ou um nome novo.",
                        "No se pudo grabar en \"%1\": %2, no un archivo. Indique un archivo común o un nombre nuevo.",
                        "Could not write to \"%1\": it %2, not a file. Give a regular file or a new name.")
                       .arg(shown(path), what));
  }
  // For a new name the folder must already exist. The reason is given in the system's English
  // because saveFailureMessage looks it up and translates it.
  if (!info.absoluteDir().exists())
    throw AppError(saveFailureMessage(path, QStringLiteral("No such file or directory")));
}

// Members are initialised in the order of their declaration, so toStandardOutput_ must be declared
// before file_, whose initialiser reads it.
SaveFile::SaveFile(const QString& path)
    : path_(path), toStandardOutput_(isStandardOutput(path)), file_(toStandardOutput_ ? QString() : path) {
  if (toStandardOutput_) {
    // Cleared so that fail() cannot report an error left by an earlier call. The handle is not
    // closed with out_, so the process can go on using its standard output.
    errno = 0;
    if (!out_.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) fail();
    return;
  }
  checkSaveTarget(path);
  if (!file_.open(QIODevice::WriteOnly)) fail();
}

void SaveFile::fail() {
  // Read before anything else, because the calls below may overwrite it. This method always
  // throws, so code after a call to it runs only on success.
  const int error = errno;
  QFileDevice& device = toStandardOutput_ ? static_cast<QFileDevice&>(out_) : file_;
  QString reason = device.errorString();
  // Qt does not always keep the system's reason for a failed flush.
  if (reason.isEmpty() || reason == QLatin1String("Unknown error")) {
    if (device.error() == QFileDevice::ResourceError)  // what Qt makes of ENOSPC
      reason = QStringLiteral("No space left on device");
    else if (error != 0)
      reason = QString::fromLocal8Bit(std::strerror(error));
  }
  if (toStandardOutput_) throw AppError(standardOutputFailureMessage(reason));
  // Drops the pending content, so the target keeps what it had.
  file_.cancelWriting();
  throw AppError(saveFailureMessage(path_, reason));
}

void SaveFile::write(const QByteArray& bytes) {
  // A short write is a failure too, not only a negative result.
  if (device().write(bytes) != bytes.size()) fail();
}

void SaveFile::commit() {
  if (toStandardOutput_) {
    // The error is checked before the flush, for an earlier write nobody checked, and again after
    // it, for the last buffered bytes.
    if (out_.error() != QFileDevice::NoError || !out_.flush() || out_.error() != QFileDevice::NoError) fail();
    return;
  }
  // A failed write a device user (QPdfWriter) did not check shows here; so does the last
  // buffer's, flushed before the rename.
  if (file_.error() != QFileDevice::NoError || !file_.flush() || file_.error() != QFileDevice::NoError) fail();
  // Replacing the target can still fail after a good flush; the reason then comes from file_
  // itself.
  if (!file_.commit()) throw AppError(saveFailureMessage(path_, file_.errorString()));
}

// If the write or the commit throws, the SaveFile is destroyed uncommitted and a named target
// keeps its old content.
void saveFile(const QString& path, const QByteArray& bytes) {
  SaveFile file(path);
  file.write(bytes);
  file.commit();
}

}  // namespace pi
