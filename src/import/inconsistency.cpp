/*
 * Appends each problem as a row with its texts cut to fixed widths, keeping their start.
 */
#include "import/inconsistency.h"

namespace pi::import {

void InconsistencyList::RegistraInconsistencia(qint64 idArquivo, int linha, const QString& arquivo,
                                               const QString& posicao, const QString& conteudo, const QString& erro) {
  rows_.append({idArquivo, arquivo.left(kArquivoWidth), linha, posicao.left(kPosicaoWidth),
                conteudo.left(kConteudoWidth), erro.left(kErroWidth)});
  // One row is enough for the content pass to fail the reading before anything is stored.
  gerou_ = true;
}

}  // namespace pi::import
