#pragma once

#include <QAction>
#include <QFrame>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <functional>
#include <utility>

namespace pi {

// A tool-bar button of the base forms. Its design visibility (isShown) is kept apart from
// whether the window is on screen, because the button rules ask "is it visible" of hidden
// windows too. click() does nothing while the button is disabled.
class SpeedButton : public QToolButton {
  Q_OBJECT
 public:
  SpeedButton(const QString& objectName, const QString& caption, const QString& hint, QWidget* parent = nullptr);
  // Adds the button to a tool bar (the bar's action then carries its visibility).
  void addTo(QToolBar* bar);
  bool isShown() const;
  void setShown(bool shown);

 private:
  QAction* barAction_ = nullptr;
};

// A pop-up menu item: a named action. With `form` its shortcut works anywhere in that
// window (the action is added to it); without, the shortcut is only shown in the menu (a
// derived form attaches the menu's actions to the control that uses them). A disabled
// item's shortcut does nothing.
QAction* addMenuItem(QMenu* menu, QWidget* form, const QString& objectName, const QString& caption,
                     const QKeySequence& shortcut = {});

// The top panel of the base forms (white strip, tool bar of 26 px buttons, bevel line)
// above a client area, laid out in `form`.
struct ToolPanel {
  QFrame* panel;
  QFrame* top;
  QFrame* bevel;
  QToolBar* bar;
  QWidget* client;
};
ToolPanel buildToolPanel(QWidget* form);

// The window every base form derives from: the Delphi-style handlers as virtuals, a show
// handler that can be detached, key preview, a pop-up menu, modal showing and the active
// control. Handlers run guarded when Qt calls them (exceptions go to the module's handler).
//
// Creation: construct with Form::create<T>(args...), which runs FormCreate() after the
// whole object exists; a form shown without it runs FormCreate() on its first show.
// Destruction: a derived class does its own clean-up in its destructor.
class Form : public QWidget {
  Q_OBJECT
 public:
  enum class CloseAction { None, Hide, Free };
  using ShowHandler = std::function<void(QObject* sender)>;

  explicit Form(QWidget* owner = nullptr);
  ~Form() override;

  template <class T, class... Args>
  static T* create(Args&&... args) {
    T* form = new T(std::forward<Args>(args)...);
    form->runCreate();
    return form;
  }
  void runCreate();

  // The show handler (FormShow by default). A locked detail form detaches it.
  bool hasShowHandler() const { return static_cast<bool>(showHandler_); }
  ShowHandler showHandler() const { return showHandler_; }
  void setShowHandler(ShowHandler handler) { showHandler_ = std::move(handler); }
  ShowHandler takeShowHandler() { return std::exchange(showHandler_, nullptr); }
  // Runs the attached show handler, if any, with `sender`.
  void runShowHandler(QObject* sender);

  // Shows the window modally; returns when it closed (see platform/ui/modal.h for tests).
  void showModal();
  bool isModalShowing() const { return modalDepth_ > 0; }

  // With key preview the form sees every key of its controls before them.
  bool keyPreview() const { return keyPreview_; }
  void setKeyPreview(bool on) { keyPreview_ = on; }

  // The control with the focus in this window (the one that will have it when the window
  // is active again); nullptr when none.
  QWidget* activeControl() const;
  // Focuses `control`; nullptr removes the focus from every control, which makes a
  // data-aware edit hand its text to its field.
  void setActiveControl(QWidget* control);
  // Moves the focus to the next control in tab order after `from`, as Tab does.
  void selectNextControl(QWidget* from);

  QMenu* popupMenu() const { return popupMenu_; }
  void setPopupMenu(QMenu* menu);

  // Enter navigation shared by the base forms: in a data grid the focused column moves one
  // to the right (wrapping) and the key is left alone; in a multi-line text box the key is
  // left to it when `memoKeepsEnter`; anywhere else the key is swallowed and the focus moves
  // to the next control in tab order.
  void enterNavigation(int& key, bool memoKeepsEnter);

  // Showing a form makes it the active window, so its activation handler runs right after
  // its show handler, as the desktop does.
  void setVisible(bool visible) override;

  // Handlers (Delphi names); a derived form overrides and calls the base where needed.
  virtual void FormCreate() {}
  virtual void FormShow(QObject* sender) { Q_UNUSED(sender); }
  virtual void FormActivate() {}
  virtual void FormClose(CloseAction& action) { Q_UNUSED(action); }
  // `key` is a Qt key code; setting it to 0 swallows the key.
  virtual void FormKeyPress(QObject* sender, int& key) { Q_UNUSED(sender); Q_UNUSED(key); }

 signals:
  void closed();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Runs FormActivate if the window is shown and the activation has not run for this showing.
  void ensureActivated();

 private:
  ShowHandler showHandler_;
  QMenu* popupMenu_ = nullptr;
  bool keyPreview_ = false;
  bool created_ = false;
  bool activatedThisShow_ = false;
  int modalDepth_ = 0;
};

}  // namespace pi
