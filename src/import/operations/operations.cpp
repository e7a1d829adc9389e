/*
 * Carries out the changes a user can make to an import batch and hands back an outcome with its
 * text, leaving the display to the caller. Cancelling and deleting judge the batch twice: first on
 * the record in memory, before any transaction is opened, then again after lockBatch inside one,
 * and they write only if both tests pass. Adding a file and checking one both go through
 * FileIngestion and differ in the reading mode. Of the functions here only addFile catches
 * exceptions: it turns std::exception into Failed and lets Abort through.
 */
#include "import/operations/operations.h"

#include <QFileInfo>
#include <QSqlRecord>

#include "import/store/batchlock.h"
#include "import/store/values.h"
#include "import/reception/undo.h"
#include "platform/dataset/database.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/sql.h"
#include "platform/dataset/transaction.h"
#include "base/apperror.h"
#include "session/helpers.h"

namespace pi::import {

using namespace col;

// ---- The batch ---------------------------------------------------------------------------

std::unique_ptr<StoredBatch> findBatch(Database& db, qint64 id) {
  // A batch that does not exist and one whose company the user may not work with both yield no
  // row, so the caller gets the same null for either.
  Sql q(db, QStringList{
                // With the user's denial of changes (NO_UPDATE), asked in the same statement.
                QStringLiteral("SELECT IP.*, COALESCE(velta_get_no_update(), 0) NO_UPDATE FROM VELTA_VEN.IMPORTACAO_PRODUTO IP"),
                QStringLiteral(" WHERE IP.ID_IMPORTACAO_PRODUTO = :ID_IMPORTACAO_PRODUTO"),
                QStringLiteral("   AND IP.CODIGO_EMPRESA IN (SELECT P.CODIGO_EMPRESA FROM VELTA_FIS.EMPRESA P"),
                QStringLiteral("                              WHERE velta_permissao_empresa(P.CODIGO_EMPRESA) = 1)"),
            });
  // Has to be set before the query runs: numeric columns then arrive as text with all their digits
  // instead of passing through a double.
  q.query().setNumericalPrecisionPolicy(QSql::HighPrecision);
  q.bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO"), id);
  if (!q.first()) return nullptr;
  QVariantMap values;
  const QSqlRecord record = q.query().record();
  // Keys are upper-cased so that lookups by column name do not depend on the case in which the
  // driver reports them.
  for (int i = 0; i < record.count(); ++i) values.insert(record.fieldName(i).toUpper(), q.value(i));
  q.query().finish();
  return std::make_unique<StoredBatch>(db, id, values);
}

// The permission condition makes a company the user may not work with come back null, just as an
// unknown code does; newBatch relies on this to refuse both.
QVariant razaoSocialEmpresa(Database& db, qint64 codigo) {
  return BuscaValorCampo(db, QStringLiteral("VELTA_FIS.EMPRESA"), QStringLiteral("RAZAO_SOCIAL"), kEmpresa,
                         QStringLiteral("velta_permissao_empresa(CODIGO_EMPRESA) = 1"), codigo);
}

QVariant razaoSocialFornecedor(Database& db, qint64 codigo) {
  return BuscaValorCampo(db, QStringLiteral("VELTA_MAT.FORNECEDOR"), QStringLiteral("RAZAO_SOCIAL"), kFornecedor,
                         QString(), codigo);
}

CabecalhoDocumento storedHeader(Database& db, qint64 idImportacaoProduto) {
  // Only the first row is used, so the ORDER BY decides the answer: with files 7 and 9 in the
  // batch, the first pair of file 7 is returned. Files without a document row drop out through the
  // join, and with no row at all both fields of the header stay as constructed.
  Sql q(db, QStringList{
                QStringLiteral("SELECT N.NUMERO_DOCUMENTO, N.SERIE"),
                QStringLiteral("  FROM VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO IPA"),
                QStringLiteral("  JOIN VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO_DOC N"),
                QStringLiteral("    ON N.ID_IMPORTACAO_PRODUTO_ARQUIVO = IPA.ID_IMPORTACAO_PRODUTO_ARQUIVO"),
                QStringLiteral(" WHERE IPA.ID_IMPORTACAO_PRODUTO = :ID_IMPORTACAO_PRODUTO"),
                QStringLiteral(" ORDER BY IPA.ID_IMPORTACAO_PRODUTO_ARQUIVO, N.NUMERO_DOCUMENTO, N.SERIE"),
            });
  q.bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO"), idImportacaoProduto);
  CabecalhoDocumento header;
  if (q.first()) {
    header.documento = q.value(0).isNull() ? QString() : q.value(0).toString();
    header.serie = q.value(1).isNull() ? QString() : q.value(1).toString();
  }
  q.query().finish();
  return header;
}

// ---- newBatch ----------------------------------------------------------------------------

NewBatchOutcome newBatch(Database& db, const NewBatch& request) {
  NewBatchOutcome out;
  // The resolved code, not the requested one, is checked and later stored, so the session's own
  // company has to pass the permission check too.
  const qint64 empresa = request.empresa != 0 ? request.empresa : EmpresaAtual(db);
  if (razaoSocialEmpresa(db, empresa).isNull()) {
    out.message = msg::kEmpresaNaoLocalizada;
    return out;
  }
  if (request.fornecedor != 0 && razaoSocialFornecedor(db, request.fornecedor).isNull()) {
    out.message = msg::kFornecedorNaoLocalizado;
    return out;
  }
  // Drawn only after both checks, so a refused request takes no number from the sequence.
  const qint64 id = static_cast<qint64>(ProximoSequencial(db, QStringLiteral("VELTA_VEN.SQ_IMPORTACAO_PRODUTO")));
  Sql insert(db, QStringList{
                     QStringLiteral("INSERT INTO VELTA_VEN.IMPORTACAO_PRODUTO"),
                     QStringLiteral("  (ID_IMPORTACAO_PRODUTO, DATA_CRIACAO, USUARIO_CRIACAO, CODIGO_EMPRESA,"),
                     QStringLiteral("   CODIGO_FORNECEDOR, STATUS, LAYOUT)"),
                     QStringLiteral("VALUES (:ID_IMPORTACAO_PRODUTO, :DATA_CRIACAO, :USUARIO_CRIACAO, :CODIGO_EMPRESA,"),
                     QStringLiteral("        :CODIGO_FORNECEDOR, :STATUS, :LAYOUT)"),
                 });
  // An empty code is bound as a typed null, so the column holds NULL rather than an empty text;
  // supplier 0 is treated the same way.
  const QString layout = layoutCode(request.layout);
  insert.bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO"), id)
      .bind(QStringLiteral(":DATA_CRIACAO"), values::dateTimeParam(DataHoraServidor(db)))
      .bind(QStringLiteral(":USUARIO_CRIACAO"), UsuarioBanco(db))
      .bind(QStringLiteral(":CODIGO_EMPRESA"), empresa)
      .bind(QStringLiteral(":CODIGO_FORNECEDOR"),
            request.fornecedor != 0 ? QVariant(request.fornecedor) : QVariant(QMetaType::fromType<qlonglong>()))
      .bind(QStringLiteral(":STATUS"), kPendente)
      .bind(QStringLiteral(":LAYOUT"), layout.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(layout))
      .exec();
  out.result = NewBatchOutcome::Created;
  out.id = id;
  return out;
}

// ---- cancelBatch, deleteBatch ------------------------------------------------------------

BatchChange cancelBatch(Database& db, BatchRecord& batch) {
  if (!pendingOrDivergent(batch.status())) return {BatchChange::Refused, msg::kCancelamentoStatus};
  // The status and the manifest go together: a cancelled batch never leaves its manifest
  // behind, and a failed manifest deletion leaves the batch as it was.
  Transaction transaction(db);
  // The rule applies to the batch as stored now, not as it was read.
  if (!lockBatch(db, batch)) return {BatchChange::Gone, msg::kLoteExcluido};
  if (!pendingOrDivergent(batch.status())) return {BatchChange::Refused, msg::kCancelamentoStatus};
  // Kept before the save, which clears the batch's own copy; read afterwards it would be null and
  // the manifest would not be deleted.
  const QVariant romaneio = batch.romaneio();
  batch.save({{kStatus, kCancelado}, {kRomaneio, QVariant(QMetaType::fromType<qlonglong>())}});
  if (!romaneio.isNull()) {
    Sql del(db, QStringLiteral("DELETE FROM VELTA_VEN.ROMANEIO WHERE SEQUENCIAL_ROMANEIO = :SEQUENCIAL_ROMANEIO"));
    del.bind(kRomaneio, romaneio).exec();
  }
  transaction.commit();
  // A default BatchChange is Done with an empty message.
  return {};
}

// Here Done means only that the deletion may go ahead. The lock comes first because the status and
// the manifest are read from the record after it, and another workstation could otherwise change
// them between this check and the caller's DELETE.
BatchChange deletionRefusal(Database& db, BatchRecord& batch) {
  if (!lockBatch(db, batch)) return {BatchChange::Gone, msg::kLoteExcluido};
  if (!pendingOrDivergent(batch.status())) return {BatchChange::Refused, msg::kExclusaoStatus};
  // The batch's files, boxes and manifest go with it: not while a product reception uses
  // the manifest.
  if (const QString refusal = receptionRefusal(db, batch.romaneio(), defaultWorkstationLocale(), true);
      !refusal.isEmpty())
    return {BatchChange::Refused, refusal};
  return {};
}

BatchChange deleteBatch(Database& db, BatchRecord& batch) {
  if (!pendingOrDivergent(batch.status())) return {BatchChange::Refused, msg::kExclusaoStatus};
  Transaction transaction(db);
  if (BatchChange refused = deletionRefusal(db, batch); !refused.done()) return refused;
  Sql del(db, QStringLiteral("DELETE FROM VELTA_VEN.IMPORTACAO_PRODUTO WHERE ID_IMPORTACAO_PRODUTO = :ID_IMPORTACAO_PRODUTO"));
  del.bind(kId, batch.id()).exec();
  transaction.commit();
  return {};
}

// ---- addFile, checkFile ------------------------------------------------------------------

AddFileOutcome addFile(Database& db, BatchRecord& batch, InconsistencyList& lista, const AddFile& request) {
  AddFileOutcome out;
  auto refuse = [&](const QString& reason) {
    out.result = AddFileOutcome::Refused;
    out.message = msg::kFalhaImportar + reason;
    return out;
  };
  if (!pendingOrDivergent(batch.status())) return refuse(msg::kInclusaoStatus);
  if (!QFileInfo::exists(request.path)) return refuse(msg::kArquivoNaoLocalizado);
  try {
    IngestOptions options = request.options;
    // Set on a copy, so the caller's options keep their own mode, and options prepared for a check
    // are still read here as a store.
    options.mode = ReadingMode::Store;
    FileIngestion ingestion(db, batch, lista, options, request.progress);
    out.ingest = ingestion.ImportaArquivo(request.path, request.layout);
    out.result = AddFileOutcome::Read;
  } catch (const Abort&) {
    // Passed on untouched rather than reported as a failed reading. This handler has to stay ahead
    // of the general one, which would otherwise take an Abort that derives from std::exception.
    throw;
  } catch (const std::exception& e) {
    out.result = AddFileOutcome::Failed;
    out.message = msg::kFalhaImportar + messageOf(e);
  }
  return out;
}

IngestOutcome checkFile(Database* db, BatchRecord& batch, InconsistencyList& lista, const AddFile& request) {
  // Cleared before any return, so a refused check does not leave the problems of an earlier one in
  // the list.
  lista.clear();
  if (!QFileInfo::exists(request.path)) {
    IngestOutcome out;
    out.checked = true;
    out.result = IngestOutcome::Refused;
    out.message = msg::kFalhaVerificar + msg::kArquivoNaoLocalizado;
    return out;
  }
  IngestOptions options = request.options;
  // A null database forces the offline reading whatever the mode says; past this point db is not
  // null, which the dereference below needs.
  if (!db || options.mode == ReadingMode::Offline)
    return FileIngestion::VerificaSemBanco(request.path, request.layout, lista, options, request.progress);
  options.mode = ReadingMode::Check;
  return FileIngestion(*db, batch, lista, options, request.progress).ImportaArquivo(request.path, request.layout);
}

// ---- removeFile --------------------------------------------------------------------------

RemoveFileOutcome removeFile(Database& db, BatchRecord& batch, qint64 idArquivo) {
  RemoveFileOutcome outcome;
  const RemovalOutcome out = RemoveArquivo(db, batch, idArquivo);
  outcome.message = out.message;
  // The two enums are matched by name, not by value, so either can be reordered. With no default
  // branch, a value without a case leaves NotRun as the result, and compilers that check switches
  // can point it out.
  switch (out.result) {
    case RemovalOutcome::Removed: outcome.result = RemoveFileOutcome::Removed; break;
    case RemovalOutcome::Refused: outcome.result = RemoveFileOutcome::Refused; break;
    case RemovalOutcome::Failed: outcome.result = RemoveFileOutcome::Failed; break;
    case RemovalOutcome::Missing: outcome.result = RemoveFileOutcome::Missing; break;
  }
  return outcome;
}

// ---- importBatch, undoImport -------------------------------------------------------------

OperationResult importBatch(Database& db, BatchRecord& batch, const ImportRequest& request) {
  return gerarConsistencia(db, batch, request);
}

OperationResult undoImport(Database& db, BatchRecord& batch, const QLocale& locale) {
  return DesfazerImportacao(db, batch, locale);
}

}  // namespace pi::import
