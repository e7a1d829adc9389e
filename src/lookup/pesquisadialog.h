#pragma once

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>

#include "lookup/pesquisasql.h"
#include "platform/dataset/datasource.h"
#include "platform/dataset/query.h"
#include "platform/grid/dbgrid.h"

namespace pi {

namespace lookup {
// Grid columns from the query's fields (captions as the backend names them), rebuilt when
// the field list changed; ROWID hidden when asked.
void gerarColunas(DbGrid& grid, const DataSet& data, bool hideRowId);
// The SQL-wait cursor for the life of the object.
class WaitCursor {
 public:
  WaitCursor();
  ~WaitCursor();
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;
};
// Closes the query when the object goes, so a dialog's query is closed between uses.
class FechaConsulta {
 public:
  explicit FechaConsulta(pi::Query& query) : query_(query) {}
  ~FechaConsulta() { query_.close(); }
  FechaConsulta(const FechaConsulta&) = delete;
  FechaConsulta& operator=(const FechaConsulta&) = delete;

 private:
  pi::Query& query_;
};
QToolButton* addToolButton(QToolBar* bar, const QString& objectName, const QString& caption, const QString& hint = {});
QAction* addMenuAction(QMenu* menu, const QString& objectName, const QString& caption, const QKeySequence& shortcut);
// Shows `menu` as the context menu of `widget`.
void useContextMenu(QWidget* widget, QMenu* menu);

}  // namespace lookup

// What every search dialog is made of: the tool bar with OK and Cancela, the search panel
// (filled by the dialog), the read-only grid over the query, the grid's pop-up menu and the
// search panel's, laid out top down; OK, Cancela, a double click on the grid and a title click
// wired to their handlers; FormShow at every showing.
class TPesquisaBase : public QDialog {
  Q_OBJECT
 public:
  ~TPesquisaBase() override;

  // --- components
  QToolBar* ToolBar1;
  QToolButton* B_OK;
  QToolButton* B_Cancela;
  QFrame* Panel1;
  DbGrid* DBGrid1;
  pi::Query* Query;
  DataSource* DataSource1;
  QMenu* PopupMenu1;  // the grid's
  QAction* Pesquisar1;
  QAction* OK1;
  QAction* Cancela1;
  QMenu* PopupMenu2;  // the search panel's

  // --- handlers
  void B_OKClick();
  void B_CancelaClick();
  void DBGrid1DblClick();
  void OK1Click();
  void Cancela1Click();
  virtual void DBGrid1TitleClick(int column) = 0;

 protected:
  TPesquisaBase(const QString& name, const QSize& clientSize, const QString& pesquisarCaption, QWidget* parent);
  // The one item of the search panel's menu, Enter as its key.
  QAction* addPanelMenuItem(const QString& objectName, const QString& caption);
  // The search panel's two rows of controls, top down.
  void layPanel(QLayout* top, QLayout* bottom);
  virtual void FormShow() = 0;
  void showEvent(QShowEvent* event) override;
};

// What TF_PesquisaGlobal5 and TF_PesquisaGlobal2 share: tool bar with OK and Cancela, the
// search panel, the read-only grid over the wrapped statement, the pop-up menus, title-click
// ordering and the opening. The two differ in the search button, the operator order,
// ROWID, single-match acceptance, the first focus and where Enter searches.
class TPesquisaDialogo : public TPesquisaBase {
  Q_OBJECT
 public:
  // --- components (PopupMenu1 is the form's and the grid's, PopupMenu2 the search text's)
  QComboBox* ComboBox1;  // column names of the result
  QComboBox* ComboBox2;  // operators
  QLineEdit* Word_Search;
  QRadioButton* RadioMaiuscula;
  QRadioButton* RadioMinuscula;
  QRadioButton* RadioIdentico;
  QAction* Localizar1;
  // Style of the current opening: 1 word search, 0 rows only.
  int Tag = 0;

  QString Predicado(const QString& operador, const QString& valor) const { return lookup::Predicado(operador, valor); }
  lookup::Caixa caixa() const;
  lookup::PesquisaConsulta& consulta() { return consulta_; }

  // --- handlers
  void Pesquisar1Click();
  void DBGrid1TitleClick(int column) override;
  // The search of the dialog's search button.
  virtual void pesquisa() = 0;
  // Enter on the search panel (the search text's menu): search, then focus on the grid.
  virtual void Localizar1Click();

 protected:
  TPesquisaDialogo(const QString& name, const QSize& clientSize, const QStringList& operadores, QWidget* parent);
  QVariant abre(const QString& sql, int resultField, int defaultField, int defaultOperator, pgStyle style,
                const QString& orderField, bool dropRowId);
  // Runs one search and reports what it found.
  lookup::PesquisaConsulta::Resultado pesquisaCom();
  virtual void QueryAfterOpen();
  virtual void mostraPesquisa(bool visible) = 0;
  // Where Enter on `control` searches instead of accepting.
  virtual bool enterPesquisa(QObject* control) const = 0;

  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void watchKeys(QWidget* control);

 private:
  void handleKey(QObject* control, int key);
  lookup::PesquisaConsulta consulta_;
};

}  // namespace pi
