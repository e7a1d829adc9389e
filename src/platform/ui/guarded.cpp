#include "platform/ui/guarded.h"

#include <cstdio>

#include "platform/ui/dialogs.h"

namespace pi {

namespace {

QString textOf(std::exception_ptr error) {
  QString text;
  try {
    std::rethrow_exception(error);
  } catch (const AppError& e) {
    text = e.message();
  } catch (const std::exception& e) {
    text = messageOf(e);
  } catch (...) {
    text = QStringLiteral("Erro desconhecido.");
  }
  return text;
}

void plainMessage(std::exception_ptr error) { dialogs().error(textOf(error)); }

ExceptionHandler& handlerRef() {
  static ExceptionHandler handler = plainMessage;
  return handler;
}

}  // namespace

void setExceptionHandler(ExceptionHandler handler) { handlerRef() = handler ? std::move(handler) : plainMessage; }
void resetExceptionHandler() { handlerRef() = plainMessage; }

void handleException(std::exception_ptr error) noexcept {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const Abort&) {
    return;
  } catch (...) {
  }
  try {
    handlerRef()(error);
  } catch (...) {
    // A failing handler must not take the event loop down with it.
    try {
      plainMessage(std::current_exception());
    } catch (...) {
      // Nothing to show it with: it goes to stderr rather than nowhere.
      std::fprintf(stderr, "%s\n", qPrintable(textOf(error)));
    }
  }
}

}  // namespace pi
