/*
 * Adapts the shared search dialog to a search button placed in the panel. The button, F3 and Enter
 * in the panel all run pesquisaCom, whose outcome is dropped, so a single match leaves the window
 * open and the row must be confirmed.
 */
#include "lookup/pesquisaglobal2.h"

#include <QLayout>
#include <QScreen>

#include "platform/ui/guarded.h"

namespace pi {

TF_PesquisaGlobal2* F_PesquisaGlobal2 = nullptr;

TF_PesquisaGlobal2::TF_PesquisaGlobal2(QWidget* parent)
    : TPesquisaDialogo(QStringLiteral("F_PesquisaGlobal2"), QSize(705, 440), lookup::operadores2(), parent) {
  Pesquisar1->setText(QStringLiteral("&Pesquisar"));
  Localizar1->setText(QStringLiteral("&Localizar"));
  B_Pesquisa = new QPushButton(QStringLiteral("&Pesquisar"), Panel1);
  B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
  B_Pesquisa->setAutoDefault(false);
  // Item 0 is the search row, the first one handed to layPanel; the button goes to its end, after
  // the search text.
  if (auto* row = Panel1->layout()->itemAt(0)->layout()) row->addWidget(B_Pesquisa);
  watchKeys(B_Pesquisa);
  // The whole panel offers the search menu.
  lookup::useContextMenu(Panel1, PopupMenu2);
  connect(B_Pesquisa, &QPushButton::clicked, this, guarded([this] { B_PesquisaClick(); }));
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

TF_PesquisaGlobal2::~TF_PesquisaGlobal2() {
  if (F_PesquisaGlobal2 == this) F_PesquisaGlobal2 = nullptr;
}

TF_PesquisaGlobal2* TF_PesquisaGlobal2::createGlobal() { return F_PesquisaGlobal2 = new TF_PesquisaGlobal2(); }

QVariant TF_PesquisaGlobal2::Open(const QString& SQL, int ResultField, int DefaultField, int DefaultOperator,
                                  pgStyle Style) {
  return abre(SQL, ResultField, DefaultField, DefaultOperator, Style, QString(), false);
}

void TF_PesquisaGlobal2::B_PesquisaClick() { pesquisaCom(); }

// The grid and the dialog itself are not inside Panel1, so Enter there accepts. A control that is
// not a widget yields null and counts as outside too.
bool TF_PesquisaGlobal2::enterPesquisa(QObject* control) const {
  auto* w = qobject_cast<QWidget*>(control);
  return w && Panel1->isAncestorOf(w);
}

void TF_PesquisaGlobal2::FormShow() {
  // isVisibleTo asks whether the panel would show along with the dialog, which is false once
  // mostraPesquisa has hidden it.
  if (Panel1->isVisibleTo(this) && Word_Search->isEnabled()) Word_Search->setFocus();
}

}  // namespace pi
