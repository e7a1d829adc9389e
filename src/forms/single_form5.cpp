/*
 * Builds the basic window with its tool panel, and on top of it a window with an exit button and
 * menu item, both of which end in B_SairClick().
 */
#include "forms/single_form5.h"

#include "platform/ui/guarded.h"

namespace pi {

TF_Global_Form5::TF_Global_Form5(QWidget* owner) : Form(owner) {
  setObjectName(QStringLiteral("F_Global_Form5"));
  setWindowTitle(QStringLiteral("<Inserir um Título>"));
  const ToolPanel p = buildToolPanel(this);
  Panel_ToolBar = p.panel;
  Panel_TopToolBar = p.top;
  Bevel_Panel = p.bevel;
  ToolBar1 = p.bar;
  client_ = p.client;
}

TF_Single_Form5::TF_Single_Form5(QWidget* owner) : TF_Global_Form5(owner) {
  // FormKeyPress depends on key preview to see keys typed in the child controls.
  setKeyPreview(true);
  B_Sair = new SpeedButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a tela"), this);
  B_Sair->addTo(ToolBar1);
  PopupMenu3 = new QMenu(this);
  PopupMenu3->setObjectName(QStringLiteral("PopupMenu3"));
  Sair1 = addMenuItem(PopupMenu3, this, QStringLiteral("Sair1"), QStringLiteral("&Sair"), QKeySequence(Qt::Key_Escape));
  setPopupMenu(PopupMenu3);
  connect(B_Sair, &QToolButton::clicked, this, guarded([this] { B_SairClick(); }));
  connect(Sair1, &QAction::triggered, this, guarded([this] { Sair1Click(); }));
}

void TF_Single_Form5::FormCreate() {}

void TF_Single_Form5::FormKeyPress(QObject* sender, int& key) {
  Q_UNUSED(sender);
  enterNavigation(key, true);
}

void TF_Single_Form5::B_SairClick() { close(); }
// Goes through the button, so Escape does nothing while the button is disabled, and an override of
// B_SairClick() serves both ways out.
void TF_Single_Form5::Sair1Click() { B_Sair->click(); }

}  // namespace pi
