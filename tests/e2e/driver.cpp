/*
 * Loads the module library and plays an operator at its windows. A modal window blocks its caller
 * inside a nested event loop, so a repeating timer, which that loop also serves, looks for the
 * active modal widget and hands it the oldest queued step. Steps therefore have to be queued
 * before the key press that opens their window. The free functions find windows, send keys and run
 * the event loop so that the timer gets its turns.
 */
#include "support/paths.h"
#include "driver.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTest>

namespace pi::e2e {

ModuleLibrary& ModuleLibrary::instance() {
  static ModuleLibrary m;
  // A failed load leaves its error set and is not tried again; after unload() both are empty, so
  // the next call loads afresh.
  if (!m.handle && m.error.isEmpty()) {
    // As erp-host loads it: local symbols, everything bound now.
    m.handle = dlopen(qPrintable(path()), RTLD_NOW | RTLD_LOCAL);
    if (!m.handle) {
      m.error = QString::fromLocal8Bit(dlerror());
      return m;
    }
    m.DBSync = reinterpret_cast<decltype(m.DBSync)>(dlsym(m.handle, "DBSync"));
    m.Ex_F_ImportacaoProduto = reinterpret_cast<decltype(m.Ex_F_ImportacaoProduto)>(dlsym(m.handle, "Ex_F_ImportacaoProduto"));
    m.LibExit = reinterpret_cast<decltype(m.LibExit)>(dlsym(m.handle, "LibExit"));
  }
  return m;
}

QString ModuleLibrary::path() { return QStringLiteral(PI_BINARY_DIR "/libprodimport.so"); }

void ModuleLibrary::unload() {
  if (!handle) return;
  // LibExit is code inside the library, so it has to run before dlclose unmaps it.
  if (LibExit) LibExit();
  dlclose(handle);
  handle = nullptr;
}

QWidget* topLevel(const QString& objectName) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == objectName && w->isVisible()) return w;
  return nullptr;
}

QString describe(QWidget* window) {
  if (auto* box = qobject_cast<QMessageBox*>(window)) return box->windowTitle() + QStringLiteral(": ") + box->text();
  return window->objectName() + QStringLiteral(": ") + window->windowTitle();
}

ModalDriver::ModalDriver() {
  timer_.setInterval(20);
  connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
  timer_.start();
}

ModalDriver::~ModalDriver() = default;

void ModalDriver::answer(const QString& text, int key) {
  then([text, key](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    EXPECT_TRUE(box) << "expected a message box with \"" << text.toStdString() << "\", got "
                     << describe(w).toStdString();
    if (box) {
      EXPECT_TRUE(box->text().contains(text)) << box->text().toStdString();
    }
    QTest::keyClick(w, static_cast<Qt::Key>(key));
    if (w->isVisible()) w->hide();
  });
}

void ModalDriver::poll() {
  // Backwards, so a removal does not shift entries still to be checked. Dropping hidden windows
  // lets the same object count as new when shown again.
  for (qsizetype i = handled_.size() - 1; i >= 0; --i)
    if (!handled_[i] || !handled_[i]->isVisible()) handled_.removeAt(i);
  QWidget* w = QApplication::activeModalWidget();
  if (!w || !w->isVisible()) return;
  for (const QPointer<QWidget>& h : handled_)
    if (h == w) return;
  // Noted before its step runs: a step that spins the event loop lets poll() in again, and the
  // same window would use up the next step.
  handled_.append(w);
  seen_ << describe(w);
  Step step;
  if (!steps_.empty()) {
    step = std::move(steps_.front());
    steps_.pop_front();
  } else {
    unexpected_ << describe(w);
    step = [](QWidget* m) {
      if (auto* d = qobject_cast<QDialog*>(m))
        d->reject();
      else
        m->hide();
    };
  }
  // Runs from the modal window's own loop; the step may open further modal windows.
  QPointer<QWidget> target(w);
  // The QPointer turns null if the window is deleted before or during the step.
  QTimer::singleShot(0, this, [this, target, step] {
    if (target) step(target);
    // A step that left its window open would hang the test: close it and say so.
    if (target && target->isVisible()) {
      unexpected_ << QStringLiteral("left open: ") + describe(target);
      if (auto* d = qobject_cast<QDialog*>(target.data()))
        d->reject();
      else
        target->hide();
    }
  });
}

void key(QWidget* window, int k, Qt::KeyboardModifiers modifiers) {
  // The window manager gives the activation back to a window when a box over it closes;
  // the offscreen display does not.
  if (QApplication::activeWindow() != window) QApplication::setActiveWindow(window);
  QWidget* focus = QApplication::focusWidget();
  QWidget* to = focus && focus->window() == window ? focus : window;
  QTest::keyClick(to, static_cast<Qt::Key>(k), modifiers);
}

int rows(QWidget* window, const char* grid) {
  auto* view = child<QAbstractItemView>(window, grid);
  // An empty grid gives 0, so -1 stands apart from it.
  return view && view->model() ? view->model()->rowCount() : -1;
}

bool waitUntil(const std::function<bool()>& done, int ms) {
  QElapsedTimer t;
  t.start();
  while (!done() && t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 10);
  // Asked once more after the loop, so done must bear repeated calls.
  return done();
}

void settle(int ms) {
  QElapsedTimer t;
  t.start();
  do {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
  } while (t.elapsed() < ms);
}

}  // namespace pi::e2e
