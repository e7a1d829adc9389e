/*
 * Builds the Portuguese texts that need run-time values: the result of a verification and the
 * refusal of an overlong search.
 */
#include "import/screens/messages.h"

#include <QLocale>

namespace pi::import::msg {

QString verificacaoSemInconsistencia(const QString& arquivo, qsizetype linhas) {
  return QStringLiteral("Verificação concluída: nenhuma inconsistência no arquivo \"%1\" (%2 linhas). Nada foi "
                        "gravado.")
      .arg(arquivo)
      .arg(linhas);
}
QString verificacaoInconsistente(const QString& arquivo, qsizetype inconsistencias) {
  return QStringLiteral("Verificação concluída: %1 inconsistência(s) no arquivo \"%2\". Nada foi gravado.")
      .arg(inconsistencias)
      .arg(arquivo);
}
QString pesquisaMuitoLonga(qsizetype caracteres) {
  // The fixed Brazilian locale groups thousands with a dot whatever the machine's settings, so the
  // limit of 1000 reads "1.000".
  const QLocale br(QLocale::Portuguese, QLocale::Brazil);
  return QStringLiteral("O valor pesquisado tem %1 caracteres; o máximo é %2. Informe um valor mais curto.")
      .arg(br.toString(caracteres), br.toString(kMaxPesquisa));
}

}  // namespace pi::import::msg
