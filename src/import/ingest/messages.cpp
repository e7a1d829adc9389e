/*
 * Builds the user-facing texts that need a value put into them, such as a database message, a line
 * number or a batch. The functions hold no state and only return a string; arquivoNaoLegivel alone
 * also looks at the disk, so its answer holds for the moment of the call.
 */
#include "import/ingest/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

#include "base/savefile.h"

namespace pi::import::msg {

QString falhaGravarArquivo(const QString& databaseMessage) {
  return QStringLiteral("Falha ao gravar o arquivo.\rErro: ") + databaseMessage +
         QStringLiteral("\rProcessamento Cancelado !");
}
QString arquivoComNulo(const QString& nome, qsizetype linha) {
  return QStringLiteral(
             "O arquivo \"%1\" contém caracteres nulos (linha %2) e não é um arquivo texto. Por favor "
             "verifique.")
      .arg(nome)
      .arg(linha);
}
// An empty result means the path can be read. Existence is tested first, so a missing path gets
// its own text and notRegularFile only has to describe something that is there.
QString arquivoNaoLegivel(const QString& caminho) {
  if (!QFileInfo::exists(caminho)) return kArquivoNaoExiste;
  const QString what = notRegularFile(caminho);
  if (what.isEmpty()) return {};
  return QStringLiteral("ATENÇÃO! \"%1\" %2, não um arquivo do fornecedor. Por favor verifique.")
      .arg(QDir::toNativeSeparators(caminho), what);
}
QString linhaMuitoLonga(qsizetype caracteres, qsizetype maximo) {
  const QLocale br(QLocale::Portuguese, QLocale::Brazil);
  return QStringLiteral(
             "Linha muito longa: %1 caracteres, mais que os %2 que o leiaute admite. A linha não foi lida; verifique "
             "se o arquivo é do leiaute escolhido.")
      .arg(br.toString(caracteres), br.toString(maximo));
}
QString falhaRemover(const QString& databaseMessage) {
  return QStringLiteral("Falha ao remover o arquivo selecionado. ") + databaseMessage;
}
// The batch number goes in alone, then name and date in one call, so a file name holding "%3" is
// not itself replaced by the date.
QString arquivoJaCarregadoAntes(qint64 lote, const QString& arquivo, const QDateTime& quando) {
  return QStringLiteral("Este arquivo já foi carregado no lote %1 (arquivo %2, %3).")
      .arg(lote)
      .arg(arquivo, quando.toString(QStringLiteral("dd/MM/yyyy HH:mm")));
}
QString arquivoJaCarregado(qint64 lote, const QString& arquivo, const QDateTime& quando) {
  return arquivoJaCarregadoAntes(lote, arquivo, quando) + QStringLiteral(" Deseja carregar novamente?");
}

}  // namespace pi::import::msg
