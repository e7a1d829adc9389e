#include "platform/ui/modal.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <deque>
#include <stdexcept>

namespace pi {

namespace {
std::deque<ModalScript::Step>& steps() {
  static std::deque<ModalScript::Step> s;
  return s;
}

// Ends the local loop when the window is hidden or destroyed.
class HideWatcher : public QObject {
 public:
  HideWatcher(QWidget& w, QEventLoop& loop) : loop_(loop) { w.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Hide) loop_.quit();
    return false;
  }

 private:
  QEventLoop& loop_;
};
}  // namespace

void ModalScript::push(Step step) { steps().push_back(std::move(step)); }
int ModalScript::pending() { return static_cast<int>(steps().size()); }
void ModalScript::clear() { steps().clear(); }

void runModal(QWidget& window) {
  QPointer<QWidget> w(&window);
  const bool scripted = !steps().empty();
  // The window active before gets the activation back when the modal one closes.
  QPointer<QWidget> previous = QApplication::activeWindow();
  struct GiveBack {
    QPointer<QWidget>& previous;
    QPointer<QWidget>& w;
    ~GiveBack() {
      if (previous && previous != w && previous->isVisible()) QApplication::setActiveWindow(previous);
    }
  } giveBack{previous, w};
  window.setWindowModality(Qt::ApplicationModal);
  window.show();
  // A modal window is the active one at once (its activation handlers run now).
  if (w && w->isVisible() && QApplication::activeWindow() != w) QApplication::setActiveWindow(w);
  if (scripted) {
    while (w && w->isVisible() && !steps().empty()) {
      ModalScript::Step step = std::move(steps().front());
      steps().pop_front();
      step(*w);
    }
    if (w && w->isVisible()) {
      w->hide();
      throw std::logic_error("modal window left open: no scripted step closed it");
    }
    return;
  }
  if (!w->isVisible()) return;
  QEventLoop loop;
  HideWatcher watcher(*w, loop);
  QObject::connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
  loop.exec(QEventLoop::DialogExec);
  if (w) w->removeEventFilter(&watcher);
}

}  // namespace pi
