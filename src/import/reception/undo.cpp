/*
 * Returns an imported batch to pending and words the refusal given while a product reception uses
 * its manifest. The undo checks the status, opens a transaction, locks the batch, checks again,
 * and only then unlinks the boxes, deletes the consistency rows and saves the batch. An exit
 * before the commit leaves the transaction uncommitted, so these steps take effect together or not
 * at all. Refusals and failures both come back in the OperationResult, told apart by its `refused`
 * flag.
 */
#include "import/reception/undo.h"

#include <QStringList>

#include "import/store/batchlock.h"
#include "import/store/importstore.h"
#include "import/store/values.h"
#include "platform/dataset/sql.h"
#include "platform/dataset/transaction.h"
#include "base/apperror.h"

namespace pi::import {

// When several receptions use the manifest, the message names the one with the lowest id. A
// reception without a valid date still refuses, with nothing between the quotes for the date.
QString receptionRefusal(Database& db, const QVariant& romaneio, const QLocale& locale, bool deleting) {
  if (romaneio.isNull()) return QString();
  Sql q(db, QStringList{QStringLiteral("SELECT R.ID_RECEPCAO_PRODUTO, R.DATA_RECEPCAO"),
                        QStringLiteral("  FROM VELTA_VEN.RECEPCAO_PRODUTO R"),
                        QStringLiteral(" WHERE R.NUMERO_ROMANEIO = :NUMERO_ROMANEIO"),
                        QStringLiteral(" ORDER BY R.ID_RECEPCAO_PRODUTO")});
  q.bind(QStringLiteral("NUMERO_ROMANEIO"), romaneio);
  if (!q.first()) return QString();
  const QDateTime data = values::readDateTime(q.value(1));
  return (deleting ? QStringLiteral("Não será possível excluir a importação, pois o romaneio \"")
                   : QStringLiteral("Não será possivel desfazer a importação, pois o romaneio \"")) +
         QString::number(romaneio.toLongLong()) + QStringLiteral("\" já está sendo utilizado na recepção de produtos \"") +
         QString::number(q.value(0).toLongLong()) + QStringLiteral("\" - Data \"") +
         (data.isValid() ? locale.toString(data.date(), QLocale::ShortFormat) : QString()) +
         (deleting ? QStringLiteral("\". Por favor verifique.") : QStringLiteral("\".\r\n Processo Cancelado!"));
}

namespace {

// Unlinks the batch's boxes and deletes the manifest's consistency rows; returns the
// number of boxes unlinked.
qint64 clearReception(Database& db, qint64 idImportacaoProduto, const QVariant& romaneio) {
  // The links go before the rows they point to, so no box is left linked to a deleted consistency
  // row at any step.
  const qint64 boxes = ImportStore::open(db)->unlink(idImportacaoProduto);
  Sql remove(db, QStringLiteral(
                     "DELETE FROM VELTA_VEN.CONSISTENCIA_ITEM_RECEPCAO WHERE SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO"));
  remove.bind(QStringLiteral("SEQUENCIAL_ROMANEIO"), romaneio).exec();
  return boxes;
}

}  // namespace

OperationResult DesfazerImportacao(Database& db, BatchRecord& batch, const QLocale& locale) {
  OperationResult result;
  result.manifest = batch.romaneio().toLongLong();
  // The manifest is read again here because the record may have taken newer values under the lock
  // since the result was first filled.
  auto refuse = [&](const QString& message) {
    result.refused = true;
    result.message = message;
    result.manifest = batch.romaneio().toLongLong();
    return result;
  };
  // This check works on the record in memory and spares a transaction when the answer is already
  // plain. It does not replace the one made under the lock.
  if (batch.status() != BatchStatus::Importado) return refuse(msg::kDesfazerSomenteImportado);

  bool saving = false;
  try {
    Transaction transaction(db);
    // The batch as stored now, locked: an undo racing another undo or a new Importar sees
    // what the other left.
    if (!lockBatch(db, batch)) return refuse(msg::kLoteExcluido);
    if (batch.status() != BatchStatus::Importado) return refuse(msg::kDesfazerSomenteImportado);
    const QVariant romaneio = batch.romaneio();
    if (const QString refusal = receptionRefusal(db, romaneio, locale); !refusal.isEmpty()) return refuse(refusal);
    try {
      result.boxes = clearReception(db, batch.id(), romaneio);
      // Raised only after the clearing has succeeded: a failure there leaves the record untouched
      // and needs no reload, while a failed save or commit does.
      saving = true;
      // The record's save joins this transaction: the clearing and the batch go together.
      batch.save({{QStringLiteral("STATUS"), kPendente},
                  {QStringLiteral("DATA_IMPORTACAO"), QVariant(QMetaType::fromType<QDateTime>())},
                  {QStringLiteral("USUARIO_PROCESSAMENTO"), QVariant(QMetaType::fromType<QString>())}});
      transaction.commit();
    } catch (const std::exception& e) {
      // Wrapping the failure as an AppError also hides its DbError type from the outer handler. A
      // busy database during the clearing or the save is therefore reported as a failure, not as a
      // refusal.
      throw AppError(msg::kFalhaDesfazer + messageOf(e));
    }
    result.ok = true;
  } catch (const std::exception& e) {
    // The lock was not had in time: nothing was changed.
    if (const auto* db = dynamic_cast<const DbError*>(&e); db && db->busy()) return refuse(db->message());
    result.message = messageOf(e);
    result.reloadBatch = saving;
    // The count may already be set when the save fails, but the boxes are linked again after the
    // rollback.
    result.boxes = 0;
  }
  return result;
}

}  // namespace pi::import
