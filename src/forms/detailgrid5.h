#pragma once

#include <QFrame>
#include <functional>

#include "forms/form.h"
#include "forms/formlogic.h"
#include "platform/dataset/query.h"
#include "platform/grid/dbgrid.h"
#include "platform/language/languagecomponent.h"
#include "platform/ui/dialogs.h"

namespace pi {

// The record-detail window. The browse form calls one of the entry operations with its own
// main table; the detail form works on that query's current record in place (its bound
// controls use the browse form's data source), and saves through the query's cached
// updates inside a transaction (Grava). For a user denied updates the first activation of
// a change opening locks every tool-bar button, menu item and data grid (except Sair) and
// remembers their states in a table of 512 entries; the next new-record opening gives them
// back.
//
// Modal openings return when the window closes. Tests drive them with ModalScript
// (platform/ui/modal.h) or QTimer::singleShot.
class TF_DetailGrid5 : public Form {
  Q_OBJECT
 public:
  explicit TF_DetailGrid5(QWidget* owner = nullptr);

  // --- components
  QFrame* Panel_ToolBar;
  QFrame* Panel_TopToolBar;
  QFrame* Bevel_Panel;
  QToolBar* ToolBar1;
  QAction* Template_Separator1;
  SpeedButton* B_Novo;
  SpeedButton* B_Grava;
  QAction* Template_Separator2;
  SpeedButton* B_Sair;
  QMenu* PopupMenu1;
  QAction* Novo1;
  QAction* Grava1;
  QAction* N1;
  QAction* Sair1;
  // Pop-up menu for detail grids of derived forms (no handlers in the base).
  QMenu* PopupMenu2;
  QAction* Adiciona1;
  QAction* Modifica1;
  QAction* Exclui1;
  LanguageComponent* siLang_F_DetailGrid5;

  QWidget* clientArea() const { return client_; }

  // --- fields
  Query* MainTable = nullptr;       // the caller's main table; never owned
  QWidget* FirstTabField = nullptr;  // focused at every show
  std::function<void(bool deleting)> OnCommit;
  std::function<void()> OnCancel;
  bool NO_Insert = false;
  bool NO_Update = false;
  bool NO_Delete = false;

  // --- entry operations
  virtual void NovoRegistro(Query* MTable);
  virtual void AlteraRegistro(Query* MTable);
  // Pergunta true asks IDS_0 (Yes/No); false takes Retorno as the answer given.
  virtual void ExcluiRegistro(Query* MTable, bool Pergunta, Dialogs::Answer Retorno = Dialogs::Answer::No);
  virtual void ConsultaRegistro(Query* MTable);

  // --- steps
  void Novo();
  void Altera();
  void Grava();
  void Cancela();
  void ExecutaOnExit();
  virtual void CliqueTitulo(DbGrid* grid, int column);

  // --- handlers
  void FormCreate() override;
  void FormShow(QObject* sender) override;
  void FormActivate() override;
  void FormClose(CloseAction& action) override;
  void FormKeyPress(QObject* sender, int& key) override;
  virtual void B_NovoClick();
  virtual void B_GravaClick();
  virtual void B_SairClick();
  virtual void Novo1Click();
  virtual void Grava1Click();
  virtual void Sair1Click();

  // --- read-only mode, for inspection
  const SavedObjects& savedObjects() const { return SavedObjects_; }
  int SavedObjectsCount() const { return SavedObjects_.count(); }
  bool SaveObjectsNow() const { return SaveObjectsNow_; }

 private:
  void readPermissions();
  void showThenCancelPending();
  SavedObjects SavedObjects_;
  bool SaveObjectsNow_ = false;
  QWidget* client_;
};

}  // namespace pi
