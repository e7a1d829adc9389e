#include "base/savefile.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/apperror.h"

namespace pi {

namespace {

QString shown(const QString& path) { return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()); }

// Qt's and the system's English reasons for the failures an operator meets.
QString reasonInPortuguese(const QString& reason) {
  static const std::pair<const char*, const char*> known[] = {
      {"No space left on device", "não há espaço livre no disco"},
      {"Disk quota exceeded", "a cota de disco do usuário foi excedida"},
      {"File too large", "o arquivo passou do tamanho permitido"},
      {"Permission denied", "permissão negada"},
      {"Read-only file system", "o disco é somente leitura"},
      {"No such file or directory", "a pasta não existe"},
      {"Too many open files", "há arquivos demais abertos"},
      {"Input/output error", "erro de entrada/saída no disco"},
      {"Broken pipe", "o programa que lia a saída a fechou antes do fim"},
      {"Bad file descriptor", "a saída padrão está fechada"},
  };
  for (const auto& [english, portuguese] : known)
    if (reason.contains(QLatin1String(english), Qt::CaseInsensitive)) return QString::fromUtf8(portuguese);
  return reason;
}

}  // namespace

QString saveFailureMessage(const QString& path, const QString& reason) {
  QString text = QStringLiteral("Não foi possível gravar o arquivo \"%1\"").arg(shown(path));
  const QString why = reasonInPortuguese(reason.trimmed());
  if (!why.isEmpty()) text += QStringLiteral(": ") + why;
  return text + QStringLiteral(". Nenhum arquivo foi alterado.");
}

QString standardOutputFailureMessage(const QString& reason) {
  QString text = QStringLiteral("Não foi possível escrever na saída padrão");
  const QString why = reasonInPortuguese(reason.trimmed());
  if (!why.isEmpty()) text += QStringLiteral(": ") + why;
  return text + QLatin1Char('.');
}

QString notRegularFile(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  if (S_ISDIR(st.st_mode)) return QStringLiteral("é uma pasta");
  if (S_ISFIFO(st.st_mode)) return QStringLiteral("é um pipe (FIFO)");
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return QStringLiteral("é um dispositivo");
  if (S_ISSOCK(st.st_mode)) return QStringLiteral("é um socket");
  return QStringLiteral("não é um arquivo comum");
}

void checkSaveTarget(const QString& path) {
  if (path.trimmed().isEmpty()) throw AppError(QStringLiteral("Nenhum arquivo foi informado para gravar."));
  const QFileInfo info(path);
  // stat follows a link: what counts is what would be written to.
  if (QFileInfo::exists(info.absoluteFilePath())) {
    const QString what = notRegularFile(info.absoluteFilePath());
    if (!what.isEmpty())
      throw AppError(QStringLiteral("Não foi possível gravar em \"%1\": %2, não um arquivo. Informe um arquivo comum ou um nome novo.")
                         .arg(shown(path), what));
    return;
  }
  if (!info.absoluteDir().exists())
    throw AppError(saveFailureMessage(path, QStringLiteral("No such file or directory")));
}

SaveFile::SaveFile(const QString& path)
    : path_(path), toStandardOutput_(isStandardOutput(path)), file_(toStandardOutput_ ? QString() : path) {
  if (toStandardOutput_) {
    errno = 0;
    if (!out_.open(STDOUT_FILENO, QIODevice::WriteOnly, QFileDevice::DontCloseHandle)) fail();
    return;
  }
  checkSaveTarget(path);
  if (!file_.open(QIODevice::WriteOnly)) fail();
}

void SaveFile::fail() {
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
  file_.cancelWriting();
  throw AppError(saveFailureMessage(path_, reason));
}

void SaveFile::write(const QByteArray& bytes) {
  if (device().write(bytes) != bytes.size()) fail();
}

void SaveFile::commit() {
  if (toStandardOutput_) {
    if (out_.error() != QFileDevice::NoError || !out_.flush() || out_.error() != QFileDevice::NoError) fail();
    return;
  }
  // A failed write a device user (QPdfWriter) did not check shows here; so does the last
  // buffer's, flushed before the rename.
  if (file_.error() != QFileDevice::NoError || !file_.flush() || file_.error() != QFileDevice::NoError) fail();
  if (!file_.commit()) throw AppError(saveFailureMessage(path_, file_.errorString()));
}

void saveFile(const QString& path, const QByteArray& bytes) {
  SaveFile file(path);
  file.write(bytes);
  file.commit();
}

}  // namespace pi
