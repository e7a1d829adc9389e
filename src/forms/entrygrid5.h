#pragma once

#include <QFrame>
#include <functional>

#include "forms/form.h"
#include "forms/formlogic.h"
#include "forms/listagem5.h"
#include "forms/moduleservices.h"
#include "platform/dataset/datasource.h"
#include "platform/dataset/memtable.h"
#include "platform/dataset/query.h"
#include "platform/grid/dbgrid.h"
#include "platform/language/languagecomponent.h"

namespace pi {

// The browse window: tool bar of record commands, pop-up menu with shortcuts (each item
// clicks its button), the main query with cached updates and its update object, the
// user's denial flags, the filter criteria, printing of the visible grid and re-sorting by
// a clicked column title. A derived screen puts its controls in clientArea(), gives
// MainTable its statement and UPD_MainTable its statements, sets Grid or cxGridTV, and
// overrides the handlers it replaces.
class TF_EntryGrid5 : public Form {
  Q_OBJECT
 public:
  // A browse form needs the filter dialog and the listing of its module's services;
  // MissingService without them.
  explicit TF_EntryGrid5(const ModuleServices& services, QWidget* owner = nullptr);
  ~TF_EntryGrid5() override;

  // --- components
  QFrame* Template_Panel1;
  QFrame* Panel_ToolBar;
  QToolBar* ToolBar1;
  QAction* Template_Separator1;
  SpeedButton* B_Novo;
  SpeedButton* B_Altera;
  SpeedButton* B_Exclui;
  QAction* Template_Separator2;
  SpeedButton* B_Localiza;
  SpeedButton* B_Pesquisa_Principal;  // hidden, no action
  SpeedButton* B_Filtro;
  SpeedButton* B_Print;
  QAction* Template_Separator3;
  SpeedButton* B_Sair;

  QMenu* PopupMenu1;
  QAction* Novo1;
  QAction* Altera1;
  QAction* Exclui1;
  QAction* Filtro1;
  QAction* Imprime1;
  QAction* Sair1;

  Query* MainTable;
  DataSource* DS_MainTable;
  UpdateSql* UPD_MainTable;
  // The screen's filter criteria: conector(2), campo(30), operador(15), valor1(40), valor2(40).
  MemTable* Q_Criterio_Filtro2;
  LanguageComponent* siLang_F_EntryGrid5;

  QWidget* clientArea() const { return client_; }

  // --- fields
  QObject* F_FiltroGlobal2 = nullptr;  // the filter dialog while B_FiltroClick runs
  bool NO_Insert = false;
  bool NO_Update = false;
  bool NO_Delete = false;
  DbGrid* Grid = nullptr;          // a plain data grid of the screen, for printing
  DbGrid* cxGridTV = nullptr;      // the screen's table view, for printing
  DbGrid* cxGridBandTV = nullptr;  // a banded view, for printing

  // --- handlers
  void FormCreate() override;
  void FormShow(QObject* sender) override;
  void FormClose(CloseAction& action) override;
  virtual void FormDestroy();
  void FormKeyPress(QObject* sender, int& key) override;
  virtual void B_NovoClick() {}
  virtual void B_AlteraClick() {}
  virtual void B_ExcluiClick() {}
  virtual void B_LocalizaClick();
  virtual void B_FiltroClick();
  virtual void B_PrintClick();
  virtual void B_SairClick();
  virtual void Novo1Click();
  virtual void Altera1Click();
  virtual void Exclui1Click();
  virtual void Filtro1Click();
  virtual void Imprime1Click();
  virtual void Sair1Click();
  virtual void MainTableAfterOpen();
  virtual void MainTableAfterPost();
  virtual void MainTableAfterDelete();
  virtual void Ativa_Desativa_Botoes();
  // Re-sort a plain data grid by one of its columns (grid column index).
  virtual void CliqueTitulo(DbGrid* grid, int column);
  // Re-sort a table view by its focused column, DESC when that column is sorted
  // ascending, ASC otherwise (the column argument is not consulted).
  virtual void CliqueTituloCxGrid(DbGrid* pGrid, int column);

  const ModuleServices& services() const { return services_; }

  // Declares the criteria fields on a data set (the filter dialog keeps the same shape).
  static void declareCriteriaFields(DataSet& criteria);

 private:
  ModuleServices services_;
  QWidget* client_;
};

}  // namespace pi
