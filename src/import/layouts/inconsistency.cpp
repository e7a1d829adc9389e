/*
 * Collects the problems of a reading up to a fixed limit, closing the list with a row that says
 * where checking stopped.
 */
#include "import/layouts/inconsistency.h"

namespace pi::import {

void InconsistencyList::RegistraInconsistencia(qint64 idArquivo, int linha, const QString& arquivo,
                                               const QString& posicao, const QString& conteudo, const QString& erro) {
  // Set before the limit test, so a problem too late to be listed still marks the reading.
  gerou_ = true;
  if (cheia()) return;
  rows_.append({idArquivo, arquivo.left(kArquivoWidth), linha, posicao.left(kPosicaoWidth),
                conteudo.left(kConteudoWidth), erro.left(kErroWidth)});
  // The 10000th problem brings the notice as row 10001, and from then on cheia() is true.
  if (rows_.size() == kLimite)
    rows_.append({idArquivo, rows_.last().arquivo, linha, QString(), QString(),
                  QStringLiteral("Limite de %1 inconsistências atingido na linha %2: as linhas seguintes não foram "
                                 "verificadas.")
                      .arg(kLimite)
                      .arg(linha)});
}

}  // namespace pi::import
