#pragma once

#include <exception>
#include <functional>
#include <utility>

#include "base/apperror.h"

namespace pi {

// Receives every exception that escapes a slot (except the silent Abort). The default
// shows the exception's text as a plain error message through the Dialogs service.
using ExceptionHandler = std::function<void(std::exception_ptr)>;
void setExceptionHandler(ExceptionHandler handler);
void resetExceptionHandler();
// Hands an exception to the installed handler; Abort is dropped.
void handleException(std::exception_ptr error) noexcept;

// Runs `f` now, keeping every exception on this side of the event loop.
template <class F>
void runGuarded(F&& f) noexcept {
  try {
    std::forward<F>(f)();
  } catch (const Abort&) {
  } catch (...) {
    handleException(std::current_exception());
  }
}

// Wraps a slot so no exception crosses Qt's event loop:
//   connect(button, &QToolButton::clicked, this, guarded([this] { B_NovoClick(); }));
// The wrapped callable may take fewer arguments than the signal gives.
template <class F>
auto guarded(F f) {
  return [f = std::move(f)](auto&&... args) noexcept {
    try {
      if constexpr (std::is_invocable_v<F&, decltype(args)...>)
        f(std::forward<decltype(args)>(args)...);
      else
        f();
    } catch (const Abort&) {
    } catch (...) {
      handleException(std::current_exception());
    }
  };
}

}  // namespace pi
