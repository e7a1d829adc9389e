/*
 * Holds the rules behind the record forms, free of widgets: denial flags, command states, criteria
 * copying, saving and deleting. Save and delete share one path: change the cached record, apply
 * the updates, call onCommit and commit, within one Transaction, and only then settle the cache
 * with commitUpdates. If a step throws, scope guards put the data set back into a usable state and
 * the error goes on to the caller.
 */
#include "forms/formlogic.h"

#include <QScopeGuard>

#include "platform/dataset/database.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/memtable.h"
#include "platform/dataset/query.h"
#include "platform/dataset/sql.h"
#include "platform/dataset/transaction.h"

namespace pi {

// Only a value of exactly 1 denies a command; with no row the flags keep the defaults of
// PermissionFlags.
PermissionFlags readPermissionFlags(Database& db) {
  Sql q(db, kPermissionFlagsSql);
  PermissionFlags flags;
  if (q.first()) {
    flags.noInsert = q.value(0).toLongLong() == 1;
    flags.noUpdate = q.value(1).toLongLong() == 1;
    flags.noDelete = q.value(2).toLongLong() == 1;
  }
  return flags;
}

// Novo follows its flag even when hidden, while the others change only if visible. With a record
// and noDelete set, altera and print come out enabled and exclui disabled.
BrowseCommands browseCommandRule(BrowseCommands c, const PermissionFlags& flags, bool hasRecord) {
  c.novo.enabled = !flags.noInsert;
  auto set = [](CommandState& s, bool enabled) {
    if (s.visible) s.enabled = enabled;
  };
  set(c.altera, hasRecord);
  set(c.print, hasRecord);
  set(c.exclui, hasRecord && !flags.noDelete);
  return c;
}

// The order is part of the contract, because CopiaCriterios matches fields by index.
void declareCriteriaFields(DataSet& criteria) {
  criteria.addField(QStringLiteral("conector"), FieldType::String, 2);
  criteria.addField(QStringLiteral("campo"), FieldType::String, 30);
  criteria.addField(QStringLiteral("operador"), FieldType::String, 15);
  criteria.addField(QStringLiteral("valor1"), FieldType::String, 40);
  criteria.addField(QStringLiteral("valor2"), FieldType::String, 40);
}

// Reopens destino and appends the rows of origem, which must already be open; its cursor ends past
// the last row.
void CopiaCriterios(DataSet& destino, DataSet& origem) {
  destino.close();
  destino.open();
  origem.first();
  while (!origem.eof()) {
    destino.append();
    // With differing shapes only the leading fields both sides have are copied.
    const int n = std::min(destino.fieldCount(), origem.fieldCount());
    for (int i = 0; i < n; ++i) destino.field(i).setValue(origem.field(i).value());
    origem.next();
    destino.post();
  }
}

namespace {
// A record another workstation changed or deleted is read anew, so what the form shows is
// what is stored.
template <class Step>
void refreshingWhenChanged(Query& mainTable, Step&& step) {
  // Taken before the step, since a delete moves the cursor off the record.
  const DataSet::Bookmark record = mainTable.isActive() ? mainTable.bookmark() : 0;
  try {
    step();
  } catch (const DbError& e) {
    if (!e.recordChanged()) throw;
    mainTable.cancelUpdates();
    if (mainTable.bookmarkValid(record)) mainTable.gotoBookmark(record);
    mainTable.refreshRecord();
    // Thrown again after the refresh, so the caller still learns that the save or delete did not
    // happen.
    throw;
  }
}
}  // namespace

void gravaRegistro(Query& mainTable, const std::function<void(bool)>& onCommit) {
  // Back into edit state after a failure so the user can correct and save again; the first
  // failure is the one reported.
  auto editAgain = qScopeGuard([&] {
    // The guard runs while another exception is unwinding, and a second one escaping would end the
    // program.
    try {
      if (mainTable.isActive() && !mainTable.isEmpty()) mainTable.edit();
    } catch (...) {
    }
  });
  // Its handler finishes before editAgain runs, so editing resumes on the refreshed record.
  refreshingWhenChanged(mainTable, [&] {
    Transaction transaction(mainTable.database());
    mainTable.post();
    mainTable.applyUpdates();
    if (onCommit) onCommit(false);
    transaction.commit();
  });
  // Dismissed right after the commit: a stored record must not go back into edit state.
  editAgain.dismiss();
  mainTable.commitUpdates();
}

void excluiRegistro(Query& mainTable, const std::function<void(bool)>& onCommit) {
  // A failed delete drops the pending removal instead of leaving it in the cache for a later
  // applyUpdates.
  auto discard = qScopeGuard([&] { mainTable.cancelUpdates(); });
  refreshingWhenChanged(mainTable, [&] {
    Transaction transaction(mainTable.database());
    mainTable.deleteRecord();
    mainTable.applyUpdates();
    if (onCommit) onCommit(true);
    transaction.commit();
  });
  discard.dismiss();
  mainTable.commitUpdates();
}

// Slot 0 is kept for the show handler, so the count starts at 1 and the first add() fills slot 1.
void SavedObjects::begin(std::function<void(QObject*)> onShow) {
  entries_.fill(SavedObject{});
  entries_[0].onShow = std::move(onShow);
  count_ = 1;
}

bool SavedObjects::add(const SavedObject& entry) {
  // A count of 0 means begin() has not run, and then nothing is accepted.
  if (count_ == 0 || full()) return false;
  entries_[static_cast<size_t>(count_)] = entry;
  ++count_;
  return true;
}

std::function<void(QObject*)> SavedObjects::savedShowHandler() const {
  return count_ > 0 ? entries_[0].onShow : nullptr;
}

void SavedObjects::clear() {
  entries_.fill(SavedObject{});
  count_ = 0;
}

}  // namespace pi
