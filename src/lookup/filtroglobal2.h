#pragma once

#include <QDialog>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>

#include "lookup/filtrosql.h"
#include "platform/dataset/datasource.h"
#include "platform/dataset/memtable.h"
#include "platform/dataset/query.h"
#include "platform/grid/dbgrid.h"

namespace pi {

class TF_EntryGrid5;

// The "Filtro" dialog of a browse screen: rows of criteria (connector, field, operator,
// value 1, value 2) edited in memory; OK turns them into the browse query's filter once
// the database accepts the statement.
class TF_FiltroGlobal2 : public QDialog {
  Q_OBJECT
 public:
  explicit TF_FiltroGlobal2(QWidget* owner = nullptr);
  ~TF_FiltroGlobal2() override;

  // --- components
  QToolBar* ToolBar1;
  QToolButton* B_OK;
  QToolButton* B_Cancela;
  QFrame* Panel1;
  QToolButton* DBNavigator1Insert;
  QToolButton* DBNavigator1Delete;
  DbGrid* DBCtrlGrid1;
  MemTable* Q_Criterio;
  DataSource* DS_Criterio;

  // True only when a new filter was applied.
  bool OK = false;

  // Runs the dialog for `MTable`: the field list from its fields, shown modally and, on
  // OK, the filter applied (see FiltroConsulta).
  void Filtro(Query& MTable);

  // --- handlers
  void B_OK1Click() { done(QDialog::Accepted); }
  void B_Cancela1Click() { done(QDialog::Rejected); }
  void Q_CriterioAfterInsert();
  void DBComboBox2Change();
  void insereCriterio();
  void excluiCriterio();

  // Whether the value boxes of the current row take text (value 1 unless NULO, value 2
  // only with ENTRE).
  bool valor1Editavel() const;
  bool valor2Editavel() const;
  QStringList camposDisponiveis() const { return campos_; }

  // The browse form's filter command: runs a dialog owned by `form` on its main query with
  // a copy of `criteria`; true (and `criteria` replaced) when a filter was applied.
  static bool executa(TF_EntryGrid5& form, DataSet& criteria, Query& mainTable);

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QStringList campos_;
  QString CampoDefault;
};

}  // namespace pi
