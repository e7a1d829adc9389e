#pragma once

#include "lookup/pesquisadialog.h"

namespace pi {

// The search dialog the module's screens use: the caller's statement wrapped as a
// sub-select, a typed search on a chosen column and operator, ordering by a title click,
// ROWID hidden, and a search that finds exactly one row accepts it at once.
class TF_PesquisaGlobal5 : public TPesquisaDialogo {
  Q_OBJECT
 public:
  explicit TF_PesquisaGlobal5(QWidget* parent = nullptr);
  ~TF_PesquisaGlobal5() override;
  // Creates the dialog and makes it the global F_PesquisaGlobal5.
  static TF_PesquisaGlobal5* createGlobal();

  QToolButton* B_Localiza;

  // Shows the rows of `SQL` modally; returns field `ResultField` (1-based, every column
  // counted) of the chosen row, or a null QVariant when the user cancelled. A statement
  // the database rejects throws before the window is shown.
  QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style,
                const QString& OrderField);

  void B_LocalizaClick();
  void Word_SearchChange();
  void pesquisa() override { B_LocalizaClick(); }

 protected:
  void QueryAfterOpen() override;
  void FormShow() override;
  void mostraPesquisa(bool visible) override;
  bool enterPesquisa(QObject* control) const override { return control == Word_Search; }
};

extern TF_PesquisaGlobal5* F_PesquisaGlobal5;

}  // namespace pi
