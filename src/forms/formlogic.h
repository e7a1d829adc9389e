#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>

namespace pi {

class Database;
class DataSet;
class Query;

// The user's denial flags, read from the server at each show or opening.
struct PermissionFlags {
  bool noInsert = false;
  bool noUpdate = false;
  bool noDelete = false;
};
// One statement on `db`; each flag is true exactly when its value, as an integer, is 1.
PermissionFlags readPermissionFlags(Database& db);
inline const QString kPermissionFlagsSql = QStringLiteral(
    "SELECT COALESCE(velta_get_no_insert(),0) NO_INSERT, COALESCE(velta_get_no_update(),0) NO_UPDATE, "
    "COALESCE(velta_get_no_delete(),0) NO_DELETE FROM dual");

// Enabled states of the browse form's record commands (Ativa_Desativa_Botoes).
struct CommandState {
  bool visible = true;
  bool enabled = true;
};
struct BrowseCommands {
  CommandState novo, altera, exclui, print;
};
// Applies the rules to `current`: Novo follows NO_Insert; with a record Altera and Print
// are enabled and Exclui follows NO_Delete; without one the three are disabled; a hidden
// command keeps its state; NO_Update plays no part.
BrowseCommands browseCommandRule(BrowseCommands current, const PermissionFlags& flags, bool hasRecord);

// CopiaCriterios: empties `destino` (close and open) and appends every row of `origem`,
// copying the fields by position.
void CopiaCriterios(DataSet& destino, DataSet& origem);
// Declares the filter criteria's fields (conector, campo, operador, valor1, valor2) on a
// data set; the browse form and the filter dialog keep the same shape.
void declareCriteriaFields(DataSet& criteria);

// Grava: starts a transaction on the table's database, or joins the one a caller opened;
// posts, applies the cached updates, runs onCommit(false) and commits its own transaction
// (a caller's it leaves to the caller to commit, and to roll back). On failure rolls its
// own back, puts the table back into edit state and rethrows. After success the cached
// updates are marked applied: a caller that then rolls back reads the record again.
void gravaRegistro(Query& mainTable, const std::function<void(bool)>& onCommit);
// Deletion of ExcluiRegistro: the same transaction rule around delete + apply +
// onCommit(true); on failure rolls its own back, discards the cached updates and rethrows.
void excluiRegistro(Query& mainTable, const std::function<void(bool)>& onCommit);

// The detail form's table of saved control states: entry 0 holds the form's show handler,
// entries 1..kCapacity the locked controls. It never grows and never writes past its end:
// add() refuses once full, so locking stops at the bound.
struct SavedObject {
  enum class Kind { None, SpeedButton, MenuItem, DbGrid };
  QPointer<QObject> savedObject;
  Kind savedClass = Kind::None;
  bool enabled = false;
  bool readOnly = false;
  std::function<void(QObject*)> onShow;  // entry 0 only
};

class SavedObjects {
 public:
  static constexpr int kCapacity = 512;
  // Number of used entries, entry 0 included; 0 when nothing is saved.
  int count() const { return count_; }
  bool full() const { return count_ >= kCapacity + 1; }
  const SavedObject& at(int i) const { return entries_.at(static_cast<size_t>(i)); }
  // Starts a locking: entry 0 takes the show handler, count becomes 1.
  void begin(std::function<void(QObject*)> onShow);
  // Fills the next entry; false (nothing written) when the table is full.
  bool add(const SavedObject& entry);
  // Entry 0's show handler (empty when nothing saved).
  std::function<void(QObject*)> savedShowHandler() const;
  void clear();

 private:
  std::array<SavedObject, kCapacity + 1> entries_{};
  int count_ = 0;
};

}  // namespace pi
