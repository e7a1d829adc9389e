/*
 * Supplies the parts the base windows share and the Form class that turns Qt events into named
 * handlers. A first show passes from setVisible to showEvent, which runs FormCreate if it has not
 * run and then the show handler; FormActivate follows from changeEvent or, failing that, from
 * ensureActivated. Keys reach FormKeyPress by one of two paths chosen by keyPreview_: the event
 * filter, ahead of the control, or keyPressEvent, after the control let the key pass. Show,
 * activation and key handlers run inside runGuarded, because exceptions must not travel through
 * Qt's event code.
 */
#include "forms/form.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QVBoxLayout>

#include "platform/dataset/datacontrols.h"
#include "platform/grid/dbgrid.h"
#include "platform/ui/guarded.h"
#include "platform/ui/modal.h"
#include "platform/ui/toolicons.h"

namespace pi {

// ---------------------------------------------------------------- SpeedButton

SpeedButton::SpeedButton(const QString& objectName, const QString& caption, const QString& hint, QWidget* parent)
    : QToolButton(parent) {
  setObjectName(objectName);
  setText(caption);
  setToolTip(hint);
  setIconSize(QSize(16, 16));
  setToolIcon(this, objectName);
  setAutoRaise(true);
  setMinimumSize(65, 26);
  // A click leaves the focus in the control being edited, so a handler that needs the typed text
  // in its field must first call setActiveControl(nullptr).
  setFocusPolicy(Qt::NoFocus);
}

void SpeedButton::addTo(QToolBar* bar) { barAction_ = bar->addWidget(this); }

// Off a bar it asks isHidden(), which reports an explicit hide, whereas isVisible() would also be
// false while the window is not shown.
bool SpeedButton::isShown() const { return barAction_ ? barAction_->isVisible() : !isHidden(); }

void SpeedButton::setShown(bool shown) {
  if (!barAction_) {
    setVisible(shown);
    return;
  }
  // Hiding a tool bar action disables its widget too; a hidden command keeps its own state,
  // so its menu item and shortcut still work.
  const bool enabled = isEnabled();
  barAction_->setVisible(shown);
  setEnabled(enabled);
}

QAction* addMenuItem(QMenu* menu, QWidget* form, const QString& objectName, const QString& caption,
                     const QKeySequence& shortcut) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(objectName);
  if (!shortcut.isEmpty()) a->setShortcut(shortcut);
  if (form) {
    // Qt looks for shortcuts on the widgets an action was added to, so the window context takes
    // effect only together with the addAction below.
    a->setShortcutContext(Qt::WindowShortcut);
    form->addAction(a);
  } else {
    a->setShortcutContext(Qt::WidgetShortcut);
  }
  return a;
}

// Installs a layout on `form`, so call it once, on a widget that has none; Qt does not replace an
// existing layout.
ToolPanel buildToolPanel(QWidget* form) {
  auto frame = [](QWidget* parent, const char* name) {
    auto* f = new QFrame(parent);
    f->setObjectName(QString::fromLatin1(name));
    return f;
  };
  auto* layout = new QVBoxLayout(form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  ToolPanel p{};
  p.panel = frame(form, "Panel_ToolBar");
  p.panel->setAutoFillBackground(true);
  QPalette pal = p.panel->palette();
  pal.setColor(QPalette::Window, Qt::white);
  p.panel->setPalette(pal);
  p.panel->setMinimumHeight(37);
  auto* bar = new QVBoxLayout(p.panel);
  bar->setContentsMargins(0, 0, 0, 0);
  bar->setSpacing(0);
  p.top = frame(p.panel, "Panel_TopToolBar");
  p.top->setFixedHeight(2);
  p.bar = new QToolBar(p.panel);
  p.bar->setObjectName(QStringLiteral("ToolBar1"));
  p.bar->setMinimumHeight(26);
  p.bevel = frame(p.panel, "Bevel_Panel");
  p.bevel->setFrameShape(QFrame::HLine);
  p.bevel->setFrameShadow(QFrame::Sunken);
  bar->addWidget(p.top);
  bar->addWidget(p.bar);
  bar->addWidget(p.bevel);
  layout->addWidget(p.panel);
  p.client = new QWidget(form);
  p.client->setObjectName(QStringLiteral("ClientArea"));
  // The stretch of 1 gives the client area the spare height when the window grows.
  layout->addWidget(p.client, 1);
  return p;
}

// ---------------------------------------------------------------- Form

Form::Form(QWidget* owner) : QWidget(owner, Qt::Window) {
  // FormShow is looked up when the lambda runs, not now, so a derived override is reached although
  // the base constructor installs it.
  showHandler_ = [this](QObject* sender) { FormShow(sender); };
  // Filtering at the application lets the form see keys bound for any of its controls, including
  // ones added later. It also sees other windows' events, which eventFilter has to sort out.
  qApp->installEventFilter(this);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, guarded([this](const QPoint& at) {
            if (popupMenu_) popupMenu_->popup(mapToGlobal(at));
          }));
}

Form::~Form() {
  // qApp is null when a form outlives the application object.
  if (qApp) qApp->removeEventFilter(this);
}

void Form::runCreate() {
  if (created_) return;
  // Set before the call, so a FormCreate that shows the window does not start itself again. One
  // that throws is not retried.
  created_ = true;
  FormCreate();
}

void Form::runShowHandler(QObject* sender) {
  if (!showHandler_) return;
  ShowHandler h = showHandler_;  // the handler may detach itself
  h(sender);
}

void Form::showModal() {
  if (!created_) runCreate();
  // Counted back on both ways out, so isModalShowing() is right again even when runModal throws.
  ++modalDepth_;
  try {
    runModal(*this);
  } catch (...) {
    --modalDepth_;
    throw;
  }
  --modalDepth_;
}

QWidget* Form::activeControl() const {
  QWidget* f = QApplication::focusWidget();
  // While another window is active the focus widget is not ours, and Qt's remembered focusWidget()
  // of this window answers instead.
  if (f && f->window() == this) return f;
  return focusWidget();
}

void Form::setActiveControl(QWidget* control) {
  if (control) {
    control->setFocus(Qt::OtherFocusReason);
    return;
  }
  QWidget* f = activeControl();
  if (!f) return;
  if (f->hasFocus()) {
    f->clearFocus();  // the control's own focus-out does its exit work
  } else {
    // The window is not active: no focus event comes, so leave the control by hand.
    f->clearFocus();
    if (auto* edit = qobject_cast<DbEdit*>(f)) edit->leave();
  }
}

// Walks Qt's focus chain, which is a ring: coming back to the start means no control qualifies,
// and the focus stays where it is.
void Form::selectNextControl(QWidget* from) {
  QWidget* start = from ? from : this;
  QWidget* w = start;
  for (;;) {
    w = w->nextInFocusChain();
    if (!w || w == start) return;
    if (w->window() != this || w == this) continue;
    // isVisibleTo(this) ignores whether the window itself is on the screen, so the search also
    // works before it is shown.
    if (!w->isEnabled() || !w->isVisibleTo(this) || !(w->focusPolicy() & Qt::TabFocus)) continue;
    // Editors inside a view belong to the view.
    if (w->parentWidget() && qobject_cast<QAbstractItemView*>(w->parentWidget()->parentWidget())) continue;
    w->setFocus(Qt::TabFocusReason);
    return;
  }
}

void Form::setPopupMenu(QMenu* menu) { popupMenu_ = menu; }

void Form::enterNavigation(int& key, bool memoKeepsEnter) {
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return;
  QWidget* ctl = activeControl();
  // The focus may sit in an editor inside the grid, so the parents are searched as well. Returning
  // here leaves key unchanged.
  for (QWidget* w = ctl; w && w != this; w = w->parentWidget()) {
    if (auto* grid = qobject_cast<DbGrid*>(w)) {
      grid->selectNextColumn();
      return;
    }
  }
  if (memoKeepsEnter && (qobject_cast<QPlainTextEdit*>(ctl) || qobject_cast<QTextEdit*>(ctl))) return;
  // Zero tells keyPressEvent and eventFilter to end the key's delivery.
  key = 0;
  selectNextControl(ctl);
}

void Form::showEvent(QShowEvent* event) {
  // Spontaneous events come from the window system, such as a restore after minimising, and must
  // not run the show handler again.
  if (!event->spontaneous()) {
    if (!created_) runCreate();
    activatedThisShow_ = false;
    runGuarded([this] { runShowHandler(this); });
  }
  QWidget::showEvent(event);
}

void Form::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) activatedThisShow_ = false;
}

void Form::closeEvent(QCloseEvent* event) {
  // Hide is what an untouched FormClose yields; the handler changes it through the reference.
  CloseAction action = CloseAction::Hide;
  try {
    FormClose(action);
  } catch (...) {
    handleException(std::current_exception());
    action = CloseAction::None;  // a failing close handler keeps the window open
  }
  if (action == CloseAction::None) {
    event->ignore();
    return;
  }
  event->accept();
  emit closed();
  // Deletion is deferred because this event handler still runs inside the object.
  if (action == CloseAction::Free) deleteLater();
}

void Form::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The event comes for gaining and losing activation alike, so the test keeps the gain.
  // FormActivate therefore runs again each time the user returns to the window.
  if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible()) {
    activatedThisShow_ = true;
    runGuarded([this] { FormActivate(); });
  }
}

void Form::setVisible(bool visible) {
  // Taken before the base call, which changes isVisible(). The later check catches a show handler
  // that hid the window again.
  const bool showing = visible && !isVisible();
  QWidget::setVisible(visible);
  if (!showing || !isVisible()) return;
  if (QApplication::activeWindow() != this) QApplication::setActiveWindow(this);
  ensureActivated();
}

// Fills in when activation brought no changeEvent during this showing; the flag prevents a second
// run when it did.
void Form::ensureActivated() {
  if (isVisible() && !activatedThisShow_) {
    activatedThisShow_ = true;
    runGuarded([this] { FormActivate(); });
  }
}

void Form::keyPressEvent(QKeyEvent* event) {
  if (!keyPreview_) {
    int key = event->key();
    QObject* sender = activeControl();
    // The lambda changes key through its reference, and a handler that leaves it nonzero lets
    // normal processing go on.
    runGuarded([&] { FormKeyPress(sender ? sender : this, key); });
    if (key == 0) {
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

bool Form::eventFilter(QObject* watched, QEvent* event) {
  if (keyPreview_ && event->type() == QEvent::KeyPress && watched->isWidgetType()) {
    auto* w = static_cast<QWidget*>(watched);
    QWidget* focus = QApplication::focusWidget();
    // Only the first delivery of a key (to the focused control, or to the window itself).
    if (w->window() == this && (w == focus || (!focus && w == this))) {
      int key = static_cast<QKeyEvent*>(event)->key();
      runGuarded([&] { FormKeyPress(w, key); });
      // Returning true keeps the key from the control.
      if (key == 0) return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace pi
