/*
 * Reads one import batch's row under a row lock and refreshes the caller's record from it, so
 * later checks rest on stored values; the lock lasts until the transaction ends, so the caller
 * opens one first.
 */
#include "import/reception/batchlock.h"

#include <QSqlRecord>

#include "platform/dataset/database.h"
#include "platform/dataset/sql.h"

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
  // Has Qt deliver numerics as text, so long ids are not rounded through a double; set before the
  // query runs.
  q.query().setNumericalPrecisionPolicy(QSql::HighPrecision);
  q.bind(QStringLiteral("OLD_ID_IMPORTACAO_PRODUTO"), batch.id());
  // With no matching row the caller's record keeps its old values.
  if (!q.first()) return std::nullopt;
  QVariantMap stored;
  const QSqlRecord record = q.query().record();
  // Databases fold unquoted names differently (PostgreSQL to lower case); upper-casing gives the
  // keys one spelling.
  for (int i = 0; i < record.count(); ++i) stored.insert(record.fieldName(i).toUpper(), q.value(i));
  q.query().finish();
  batch.refresh(stored);
  return stored;
}

}  // namespace pi::import
