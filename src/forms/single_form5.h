#pragma once

#include <QFrame>
#include <QVBoxLayout>

#include "forms/form.h"
#include "platform/language/language.h"

namespace pi {

// Visual root of the single-form family: title "<Inserir um Título>", a top panel with the
// tool bar (buttons 26 px high, 70 wide) and a client area for the screen's own controls.
class TF_Global_Form5 : public Form {
  Q_OBJECT
 public:
  explicit TF_Global_Form5(QWidget* owner = nullptr);

  QFrame* Panel_ToolBar;
  QFrame* Panel_TopToolBar;
  QFrame* Bevel_Panel;
  QToolBar* ToolBar1;
  // Where a derived screen lays out its controls.
  QWidget* clientArea() const { return client_; }

 private:
  QWidget* client_;
};

// Plain window with an exit button: "&Sair" closes it, Escape (menu item Sair1) clicks it.
// Key preview is on: Enter moves to the next control except in a multi-line text box.
class TF_Single_Form5 : public TF_Global_Form5 {
  Q_OBJECT
 public:
  explicit TF_Single_Form5(QWidget* owner = nullptr);

  SpeedButton* B_Sair;
  QMenu* PopupMenu3;
  QAction* Sair1;

  void FormCreate() override;
  void FormKeyPress(QObject* sender, int& key) override;
  virtual void B_SairClick();
  virtual void Sair1Click();
};

}  // namespace pi
