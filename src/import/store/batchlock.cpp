/*
 * Reads a batch's row again inside a transaction and hands the stored values to the in-memory
 * record before a status rule is applied. One column list feeds the fetch statement, which in turn
 * becomes the locking read. Marking a batch divergent is that read, a status check and a save
 * under one transaction.
 */
#include "import/store/batchlock.h"

#include <QSqlRecord>

#include "platform/dataset/database.h"
#include "platform/dataset/sql.h"
#include "platform/dataset/transaction.h"

namespace pi::import {

using namespace col;

const QStringList& batchStoredColumns() {
  static const QStringList columns = {kId,
                                      QStringLiteral("DATA_CRIACAO"),
                                      QStringLiteral("DATA_IMPORTACAO"),
                                      QStringLiteral("USUARIO_CRIACAO"),
                                      QStringLiteral("USUARIO_PROCESSAMENTO"),
                                      kEmpresa,
                                      kFornecedor,
                                      kRomaneio,
                                      kStatus,
                                      kLayout};
  return columns;
}

QStringList batchFetchSql() {
  return {QStringLiteral("SELECT %1").arg(batchStoredColumns().join(QStringLiteral(", "))),
          QStringLiteral("  FROM VELTA_VEN.IMPORTACAO_PRODUTO"),
          QStringLiteral(" WHERE ID_IMPORTACAO_PRODUTO = :OLD_ID_IMPORTACAO_PRODUTO")};
}

std::optional<QVariantMap> lockBatch(Database& db, BatchRecord& batch) {
  Sql q(db, batchFetchSql().join(QLatin1Char('\n')) + db.dialect().forUpdate());
  // Keeps numerics from being rounded through a double on their way into the record.
  q.query().setNumericalPrecisionPolicy(QSql::HighPrecision);
  q.bind(QStringLiteral("OLD_ID_IMPORTACAO_PRODUTO"), batch.id());
  if (!q.first()) return std::nullopt;
  QVariantMap stored;
  const QSqlRecord record = q.query().record();
  // PostgreSQL folds unquoted names to lower case; upper-casing the keys makes them match the col
  // constants.
  for (int i = 0; i < record.count(); ++i) stored.insert(record.fieldName(i).toUpper(), q.value(i));
  q.query().finish();
  batch.refresh(stored);
  return stored;
}

void markDivergent(Database& db, BatchRecord& batch) {
  // The order of the test below matters: lockBatch() refreshes the record, so status() then gives
  // the stored code.
  Transaction transaction(db);
  // Only a batch still pending or divergent becomes divergent: one another workstation
  // imported or cancelled meanwhile stays as it is.
  if (!lockBatch(db, batch) || !pendingOrDivergent(batch.status())) return;
  batch.save({{QStringLiteral("STATUS"), kDivergente}});
  transaction.commit();
}

}  // namespace pi::import
