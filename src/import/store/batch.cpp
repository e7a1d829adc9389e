/*
 * Maps a stored status code to the enum that the batch rules test.
 */
#include "import/store/batch.h"

namespace pi::import {

BatchStatus batchStatus(const QVariant& code) {
  // Only the first character counts, and null joins empty as None; a lowercase "p" ends as Other.
  const QString c = code.isNull() ? QString() : code.toString().left(1);
  if (c.isEmpty()) return BatchStatus::None;
  if (c == kPendente) return BatchStatus::Pendente;
  if (c == kDivergente) return BatchStatus::Divergente;
  if (c == kImportado) return BatchStatus::Importado;
  if (c == kCancelado) return BatchStatus::Cancelado;
  return BatchStatus::Other;
}

}  // namespace pi::import
