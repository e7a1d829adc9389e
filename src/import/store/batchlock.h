#pragma once

// Two workstations on one batch: every operation that changes a batch reads its row again
// under the row's lock inside its transaction and applies the status rules to what it read;
// a save of the batch record refuses a row changed since the record was read.

#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>

#include "import/store/batch.h"
#include "import/store/messages.h"

namespace pi {
class Database;
}

namespace pi::import {

// The ten stored columns of the batch table, in the order of its update statements.
const QStringList& batchStoredColumns();
// Those columns of the stored row, by the parameter :OLD_ID_IMPORTACAO_PRODUTO (the batch
// list's fetch statement).
QStringList batchFetchSql();

// Inside the open transaction: the batch row as stored now, locked until the transaction
// ends (on PostgreSQL SELECT ... FOR UPDATE; on SQLite the write transaction already keeps
// every other writer out). The record takes the stored values, so its status is the one the
// rules must see and its save finds nothing changed. Nothing when the row is gone.
std::optional<QVariantMap> lockBatch(Database& db, BatchRecord& batch);

// The "D" save after a failed reading or Importar, in its own transaction: only a batch
// still pending or divergent as stored becomes divergent (a batch another workstation
// imported or cancelled meanwhile is left as it is). Throws when the save fails.
void markDivergent(Database& db, BatchRecord& batch);

}  // namespace pi::import
