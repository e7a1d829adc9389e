#pragma once

// Drives the module as an operator does: loads libprodimport.so and calls its exports as
// erp-host does, finds the real windows by their names, answers the modal windows that
// open (message boxes, search dialogs, the detail window) from inside their own loops.

#include <QApplication>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>
#include <deque>
#include <functional>

namespace pi::e2e {

// The module loaded once per process, through the three exports only.
struct ModuleLibrary {
  void* handle = nullptr;
  void (*DBSync)(void*, void*, void*) = nullptr;
  void (*Ex_F_ImportacaoProduto)(void*, unsigned char) = nullptr;
  void (*LibExit)() = nullptr;
  QString error;

  static ModuleLibrary& instance();
  static QString path();
  bool loaded() const { return handle && DBSync && Ex_F_ImportacaoProduto && LibExit; }
  void unload();
};

// A visible top-level window of the application by object name (nullptr when none).
QWidget* topLevel(const QString& objectName);

// What a person reads on a modal window: title and text of a message box, else the title.
QString describe(QWidget* window);

// Answers the modal windows that appear, in order. Each step gets the window and must
// close it (or leave it to a later key press); a modal window no step expects is noted as
// unexpected and closed, so a test never hangs.
class ModalDriver : public QObject {
 public:
  using Step = std::function<void(QWidget*)>;
  ModalDriver();
  ~ModalDriver() override;

  // The next modal window gets `step`.
  void then(Step step) { steps_.push_back(std::move(step)); }
  // The next modal window must be a message box whose text contains `text`; it is
  // answered with `key` (Return = the default button: OK or Sim; Escape = Não / OK).
  void answer(const QString& text, int key = Qt::Key_Return);

  // Every modal window seen, as describe() put it.
  const QStringList& seen() const { return seen_; }
  QStringList unexpected() const { return unexpected_; }
  int pending() const { return static_cast<int>(steps_.size()); }

 private:
  void poll();

  QTimer timer_;
  std::deque<Step> steps_;
  QList<QPointer<QWidget>> handled_;
  QStringList seen_;
  QStringList unexpected_;
};

// The window's control named `name`, reported as a failure when missing.
template <class T = QWidget>
T* child(QWidget* w, const char* name) {
  T* c = w ? w->findChild<T*>(QLatin1String(name)) : nullptr;
  EXPECT_TRUE(c) << "no " << name;
  return c;
}

// Rows of the window's grid `grid` (-1 without one).
int rows(QWidget* window, const char* grid);

// Key press on the window's focused control (or the window), as a person types it.
void key(QWidget* window, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Lets queued events and timers run for `ms` milliseconds (a button's accelerator clicks it
// a moment after the key).
void settle(int ms = 250);
// Runs events until `done` holds or `ms` milliseconds passed; returns done().
bool waitUntil(const std::function<bool()>& done, int ms = 20000);

}  // namespace pi::e2e
