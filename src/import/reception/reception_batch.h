#pragma once

#include <QVariantMap>

#include "import/store/batch.h"
#include "platform/dataset/database.h"

namespace pi::import {

// The batch record read straight from velta_ven.importacao_produto, for callers without
// the list screen's dataset (the command line, tests, benchmarks). save() writes only the
// changed columns, keyed on the id, in one statement: part of the transaction open on the
// database, which it never commits, or on its own. After a failed save the record keeps the
// changes, as the screen's record does; reload() reads the stored row again.
class StoredBatch : public BatchRecord {
 public:
  // Throws AppError when no batch has the id.
  StoredBatch(Database& db, qint64 idImportacaoProduto);
  // The batch as the caller read it (columns by upper-case name).
  StoredBatch(Database& db, qint64 idImportacaoProduto, QVariantMap stored)
      : db_(db), id_(idImportacaoProduto), values_(std::move(stored)) {}

  QVariant value(const QString& field) const override;
  void save(const QVariantMap& changes) override;
  void refresh(const QVariantMap& stored) override;
  void reload();

 private:
  Database& db_;
  qint64 id_;
  QVariantMap values_;
};

}  // namespace pi::import
