#pragma once

#include <QString>
#include <stdexcept>

namespace pi {

// A failure the user reads: the message is the exact text shown.
class AppError : public std::runtime_error {
 public:
  explicit AppError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

// The silent abort: ends an action without a message; the guarded slot swallows it.
class Abort : public std::exception {
 public:
  const char* what() const noexcept override { return "Operation aborted"; }
};

// Message text of any exception, as a user would read it.
inline QString messageOf(const std::exception& e) { return QString::fromStdString(e.what()); }

}  // namespace pi
