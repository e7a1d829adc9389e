/*
 * Adapts the shared search dialog so that a search with exactly one hit closes it with that row.
 * Button, F3 and Enter in the search text all reach B_LocalizaClick, which acts on the count
 * reported by pesquisaCom. Word_SearchChange ties the button to the search text, and FormShow
 * picks the first focus from the Tag that abre sets before showing the window.
 */
#include "lookup/pesquisaglobal5.h"

#include "base/apperror.h"
#include "platform/ui/guarded.h"

namespace pi {

TF_PesquisaGlobal5* F_PesquisaGlobal5 = nullptr;

TF_PesquisaGlobal5::TF_PesquisaGlobal5(QWidget* parent)
    : TPesquisaDialogo(QStringLiteral("F_PesquisaGlobal5"), QSize(540, 438), lookup::operadores5(), parent) {
  ToolBar1->addSeparator();
  B_Localiza = lookup::addToolButton(ToolBar1, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"),
                                     QStringLiteral("Localiza um registro"));
  B_Localiza->setEnabled(false);
  connect(B_Localiza, &QToolButton::clicked, this, guarded([this] { B_LocalizaClick(); }));
  connect(Word_Search, &QLineEdit::textChanged, this, guarded([this] { Word_SearchChange(); }));
}

TF_PesquisaGlobal5::~TF_PesquisaGlobal5() {
  if (F_PesquisaGlobal5 == this) F_PesquisaGlobal5 = nullptr;
}

TF_PesquisaGlobal5* TF_PesquisaGlobal5::createGlobal() { return F_PesquisaGlobal5 = new TF_PesquisaGlobal5(); }

QVariant TF_PesquisaGlobal5::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style, const QString& OrderField) {
  return abre(SQL, ResultField, DefaultField, DefaultOperator, Style, OrderField, true);
}

void TF_PesquisaGlobal5::mostraPesquisa(bool visible) {
  B_Localiza->setVisible(visible);
  Panel1->setVisible(visible);
}

void TF_PesquisaGlobal5::B_LocalizaClick() {
  // One row is accepted at once, and no row leaves the window open for another try. Several rows
  // throw, which skips the move to the grid in Localizar1Click, so the focus stays where it was.
  switch (pesquisaCom()) {
    case lookup::PesquisaConsulta::Resultado::Um:
      B_OKClick();
      break;
    case lookup::PesquisaConsulta::Resultado::Varios:
      // Stays on the first row; whatever was to follow the search is skipped.
      throw Abort();
    case lookup::PesquisaConsulta::Resultado::Nenhum:
      break;
  }
}

// Governs the button alone: Enter and F3 call the search directly and also work with an empty
// text, for instance to list the rows again.
void TF_PesquisaGlobal5::Word_SearchChange() { B_Localiza->setEnabled(!Word_Search->text().isEmpty()); }

// Differs from the inherited version in hiding ROWID; the column stays in the grid, so title
// clicks still find the right index.
void TF_PesquisaGlobal5::QueryAfterOpen() { lookup::gerarColunas(*DBGrid1, *Query, true); }

void TF_PesquisaGlobal5::FormShow() {
  // Tag 1 means the search panel is shown; selecting its text lets the user type over the previous
  // search. With the panel hidden, the grid takes the focus instead.
  if (Tag == 1) {
    Word_Search->setFocus();
    Word_Search->selectAll();
  } else {
    DBGrid1->setFocus();
  }
}

}  // namespace pi
