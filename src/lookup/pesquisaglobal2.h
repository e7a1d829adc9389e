#pragma once

#include <QPushButton>

#include "lookup/pesquisadialog.h"

namespace pi {

// The earlier search dialog of the same design: no initial order column, a search button
// on the panel, ROWID shown like any column, and the user always confirms the row.
class TF_PesquisaGlobal2 : public TPesquisaDialogo {
  Q_OBJECT
 public:
  explicit TF_PesquisaGlobal2(QWidget* parent = nullptr);
  ~TF_PesquisaGlobal2() override;
  // Creates the dialog and makes it the global F_PesquisaGlobal2.
  static TF_PesquisaGlobal2* createGlobal();

  QPushButton* B_Pesquisa;

  // As TF_PesquisaGlobal5::Open without the order column.
  QVariant Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator, pgStyle Style);

  void B_PesquisaClick();
  void pesquisa() override { B_PesquisaClick(); }

 protected:
  void FormShow() override;
  void mostraPesquisa(bool visible) override { Panel1->setVisible(visible); }
  // Enter on any control of the search panel searches.
  bool enterPesquisa(QObject* control) const override;
};

extern TF_PesquisaGlobal2* F_PesquisaGlobal2;

}  // namespace pi
