#pragma once

#include <QWidget>
#include <functional>

namespace pi {

// Modal showing. runModal() shows a window application-modal (its show handling runs
// from the show itself) and returns when it is hidden (closed):
//  - when a test queued steps with ModalScript::push, it runs them in order, synchronously,
//    while the window stays open, and never spins an event loop: a step drives the window
//    like a user (type, click, close). If the steps run out and the window is still open
//    it is hidden and std::logic_error is thrown, so a forgotten close fails loudly.
//  - otherwise it runs a local event loop until the window is hidden (the GUI case, and
//    tests that drive the window with QTimer::singleShot).
void runModal(QWidget& window);

class ModalScript {
 public:
  using Step = std::function<void(QWidget& window)>;
  static void push(Step step);
  static int pending();
  static void clear();
};

}  // namespace pi
