/*
 * Takes an imported batch back to pending, in one transaction. The batch's status is checked
 * first, then whether a reception already uses its manifest; either one ends in a refusal with
 * nothing changed. Otherwise the boxes are unlinked, the manifest's consistency rows deleted and
 * the batch record saved, all committed together. Failures do not leave as exceptions: they are
 * rolled back and reported in the OperationResult.
 */
#include "import/undo.h"

#include <QStringList>
#include <optional>

#include "import/reception_values.h"
#include "platform/dataset/sql.h"
#include "platform/ui/apperror.h"

namespace pi::import {

namespace {

// The refusal while a product reception works on the manifest; empty when none does.
QString receptionRefusal(Database& db, const QVariant& romaneio, const QLocale& locale) {
  // When several receptions use the manifest, the order makes the message name the one with the
  // lowest id.
  Sql q(db, QStringList{QStringLiteral("SELECT R.ID_RECEPCAO_PRODUTO, R.DATA_RECEPCAO"),
                        QStringLiteral("  FROM VELTA_VEN.RECEPCAO_PRODUTO R"),
                        QStringLiteral(" WHERE R.NUMERO_ROMANEIO = :NUMERO_ROMANEIO"),
                        QStringLiteral(" ORDER BY R.ID_RECEPCAO_PRODUTO")});
  q.bind(QStringLiteral("NUMERO_ROMANEIO"), romaneio);
  if (!q.first()) return QString();
  // An unreadable date does not stop the refusal; the message then shows the date blank.
  const QDateTime data = values::readDateTime(q.value(1));
  return QStringLiteral("Não será possivel desfazer a importação, pois o romaneio \"") +
         QString::number(romaneio.toLongLong()) + QStringLiteral("\" já está sendo utilizado na recepção de produtos \"") +
         QString::number(q.value(0).toLongLong()) + QStringLiteral("\" - Data \"") +
         (data.isValid() ? locale.toString(data.date(), QLocale::ShortFormat) : QString()) +
         QStringLiteral("\".\r\n Processo Cancelado!");
}

// The two clearing statements. They outlive the rollback of a failed undo: a server cannot
// free a statement inside an aborted transaction.
struct Clearing {
  std::optional<Sql> unlink, remove;
};

// Unlinks the batch's boxes and deletes the manifest's consistency rows; returns the
// number of boxes unlinked.
qint64 clearReception(Database& db, Clearing& c, qint64 idImportacaoProduto, const QVariant& romaneio) {
  // The boxes let go of their consistency ids before the rows are deleted, so none of this batch's
  // boxes still holds an id of a deleted row.
  Sql& unlink = c.unlink.emplace(db, QStringList{
                     QStringLiteral("UPDATE VELTA_VEN.IMPORTACAO_PRODUTO_ITEM SET ID_CONSISTENCIA_ITEM_RECEPCAO = NULL"),
                     QStringLiteral(" WHERE ID_IMPORTACAO_PRODUTO_ARQUIVO IN (SELECT ID_IMPORTACAO_PRODUTO_ARQUIVO"),
                     QStringLiteral("          FROM VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO"),
                     QStringLiteral("         WHERE ID_IMPORTACAO_PRODUTO = :ID_IMPORTACAO_PRODUTO)")});
  unlink.bind(QStringLiteral("ID_IMPORTACAO_PRODUTO"), idImportacaoProduto).exec();
  Sql& remove = c.remove.emplace(
      db, QStringLiteral("DELETE FROM VELTA_VEN.CONSISTENCIA_ITEM_RECEPCAO WHERE SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO"));
  remove.bind(QStringLiteral("SEQUENCIAL_ROMANEIO"), romaneio).exec();
  // The count comes from the update alone; the delete has its own statement and does not disturb
  // it.
  return unlink.numRowsAffected();
}

}  // namespace

OperationResult DesfazerImportacao(Database& db, BatchRecord& batch, const QLocale& locale) {
  OperationResult result;
  const QVariant romaneio = batch.romaneio();
  // Set before any check, so refusals and failures carry the manifest number too.
  result.manifest = romaneio.toLongLong();
  if (batch.status() != kImportado) {
    result.refused = true;
    result.message = msg::kDesfazerSomenteImportado;
    return result;
  }

  // Both locals stand outside the try: the handler below reads saving, and clearing must still be
  // alive when that handler rolls back.
  bool saving = false;
  Clearing clearing;
  try {
    db.startTransaction();
    if (const QString refusal = receptionRefusal(db, romaneio, locale); !refusal.isEmpty()) {
      db.rollback();
      result.refused = true;
      result.message = refusal;
      return result;
    }
    try {
      result.boxes = clearReception(db, clearing, batch.id(), romaneio);
      // From here on a failure may have left the record in memory changed, so the handler passes
      // this flag on as reloadBatch. A failure while clearing leaves it false.
      saving = true;
      // The record's save joins this transaction and commits it with the clearing.
      batch.save({{QStringLiteral("STATUS"), kPendente},
                  {QStringLiteral("DATA_IMPORTACAO"), QVariant(QMetaType::fromType<QDateTime>())},
                  {QStringLiteral("USUARIO_PROCESSAMENTO"), QVariant(QMetaType::fromType<QString>())}});
      // The save may already have committed; only a transaction still open is committed here.
      if (db.inTransaction()) db.commit();
    } catch (const std::exception& e) {
      // The prefix marks failures of the undo itself. Those of starting the transaction or looking
      // for a reception go straight to the outer handler without it.
      throw AppError(msg::kFalhaDesfazer + messageOf(e));
    }
    result.ok = true;
  } catch (const std::exception& e) {
    db.rollback();
    result.message = messageOf(e);
    result.reloadBatch = saving;
    // The count may already be set when the save fails, but the rollback has linked those boxes
    // again.
    result.boxes = 0;
  }
  return result;
}

}  // namespace pi::import
