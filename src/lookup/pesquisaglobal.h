#pragma once

#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QVariantList>

#include "lookup/pesquisadialog.h"

namespace pi {

// The older search dialog: the caller gives the query its statement and sets ResultField
// and WordSearch before Open. With WordSearch the statement names the parameter
// :WordSearch, which the search fills with a LIKE pattern of the upper-case search text.
class TF_PesquisaGlobal : public TPesquisaBase {
  Q_OBJECT
 public:
  explicit TF_PesquisaGlobal(QWidget* parent = nullptr);
  ~TF_PesquisaGlobal() override;
  // Creates the dialog and makes it the global F_PesquisaGlobal.
  static TF_PesquisaGlobal* createGlobal();

  // --- components
  QLabel* Label1;  // "Modo de Pesquisa:"
  QLineEdit* Word_Search;
  QRadioButton* RadioButton1;  // Conteúdo
  QRadioButton* RadioButton2;  // Iniciado por
  QRadioButton* RadioButton3;  // Finalizado por
  QPushButton* B_Pesquisa;
  QAction* Pesquisar2;

  // --- set by the caller before Open
  int ResultField = 1;
  bool WordSearch = false;

  // Shows the query's rows modally; field ResultField (1-based) of the chosen row, or a
  // null QVariant on cancel. On OK every field of the row is kept for GetResults.
  QVariant Open();
  // Field `index` (1-based) of the last accepted row; null when out of range.
  QVariant GetResults(int index) const;

  // --- handlers
  void FormShow() override;
  void B_PesquisaClick();
  void Pesquisar2Click();
  void DBGrid1TitleClick(int column) override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setWordSearchParam();
  QVariantList Results;
};

extern TF_PesquisaGlobal* F_PesquisaGlobal;

// Title click of the older dialog: re-sorts the grid's query by the clicked column,
// alternating ascending and descending (see lookup::OrdenaPeloTitulo). Does nothing when
// the grid's data set is not a query.
void OrdenaPeloTitulo(DbGrid* grid, int column);

}  // namespace pi
