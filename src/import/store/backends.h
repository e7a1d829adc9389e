#pragma once

// Inside the store: its two databases and what their item writers share.

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

#include "import/store/importstore.h"

namespace pi {
class BulkInsert;
}

namespace pi::import {

std::unique_ptr<ImportStore> sqliteImportStore(Database& db);
std::unique_ptr<ImportStore> postgresImportStore(Database& db);

// The item rows of a layout through the backend's bulk path; a line gives its values by
// position in the layout's column list.
class ItemColumns {
 public:
  ItemColumns(Database& db, const std::vector<Coluna>& colunas);
  ~ItemColumns();
  void add(qint64 id, qint64 idArquivo, const QString& codigo, qint64 produto, const ItemRow& row);
  void finish();

 private:
  const std::vector<Coluna>& colunas_;
  std::vector<QVariant> values_;  // the four leading columns
  std::vector<const QVariant*> addresses_;
  std::unique_ptr<BulkInsert> bulk_;
};

}  // namespace pi::import
