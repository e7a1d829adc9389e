/*
 * Holds one row of VELTA_VEN.IMPORTACAO_PRODUTO as a map from upper-case column name to value and
 * writes chosen columns back to it. reload() fills the map from the database, value() answers from
 * the map without a query, and save() changes both the map and the row. refresh() changes the map
 * alone, for values the caller already knows to be stored. Names are upper-cased on every path, so
 * lookups do not depend on the caller's spelling.
 */
#include "import/reception/reception_batch.h"

#include <QSqlRecord>
#include <QStringList>

#include "import/store/values.h"
#include "platform/dataset/sql.h"
#include "base/apperror.h"

namespace pi::import {

namespace {

// The columns a batch save may write; anything else is refused, never spliced.
const QStringList& writableColumns() {
  static const QStringList c{
      QStringLiteral("DATA_CRIACAO"), QStringLiteral("DATA_IMPORTACAO"), QStringLiteral("USUARIO_CRIACAO"),
      QStringLiteral("USUARIO_PROCESSAMENTO"), QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("CODIGO_FORNECEDOR"),
      QStringLiteral("SEQUENCIAL_ROMANEIO"), QStringLiteral("STATUS"), QStringLiteral("LAYOUT"), QStringLiteral("ORIGEM")};
  return c;
}

}  // namespace

StoredBatch::StoredBatch(Database& db, qint64 idImportacaoProduto) : db_(db), id_(idImportacaoProduto) { reload(); }

// The old values are cleared only once the row has been found, so a reload that throws leaves the
// record as it was.
void StoredBatch::reload() {
  Sql q(db_, QStringLiteral("SELECT * FROM VELTA_VEN.IMPORTACAO_PRODUTO WHERE ID_IMPORTACAO_PRODUTO = :ID"));
  q.bind(QStringLiteral("ID"), id_);
  if (!q.first()) throw AppError(QStringLiteral("Importação de produtos %1 não localizada.").arg(id_));
  const QSqlRecord record = q.query().record();
  values_.clear();
  for (int i = 0; i < record.count(); ++i) values_.insert(record.fieldName(i).toUpper(), q.value(i));
}

QVariant StoredBatch::value(const QString& field) const { return values_.value(field.toUpper()); }

void StoredBatch::save(const QVariantMap& changes) {
  QStringList assignments;
  QVariantMap params;
  for (auto it = changes.begin(); it != changes.end(); ++it) {
    const QString column = it.key().toUpper();
    if (!writableColumns().contains(column))
      throw AppError(QStringLiteral("Coluna %1 não pode ser gravada na importação de produtos.").arg(it.key()));
    values_.insert(column, it.value());
    // Both %1 take the column name, so STATUS and LAYOUT together give "LAYOUT = :LAYOUT, STATUS =
    // :STATUS", in the map's key order.
    assignments << QStringLiteral("%1 = :%1").arg(column);
    params.insert(column, it.value());
  }
  // With no changes the statement would have an empty SET list, so nothing is sent.
  if (assignments.isEmpty()) return;

  Sql update(db_, QStringLiteral("UPDATE VELTA_VEN.IMPORTACAO_PRODUTO SET %1 WHERE ID_IMPORTACAO_PRODUTO = :ID_IMPORTACAO_PRODUTO")
                      .arg(assignments.join(QStringLiteral(", "))));
  for (auto it = params.begin(); it != params.end(); ++it) update.bind(it.key(), values::param(it.value()));
  // The key is not a writable column, so its parameter cannot collide with one from the SET list.
  update.bind(QStringLiteral("ID_IMPORTACAO_PRODUTO"), id_).exec();
}

void StoredBatch::refresh(const QVariantMap& stored) {
  for (auto it = stored.cbegin(); it != stored.cend(); ++it) values_.insert(it.key().toUpper(), it.value());
}

}  // namespace pi::import
