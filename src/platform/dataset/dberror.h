#pragma once

#include <QSqlError>

#include "platform/ui/apperror.h"

namespace pi {

// A statement the database refused; the message is the database's own text, except for a
// wait on another workstation's lock that ran out, which says so in the users' words.
class DbError : public AppError {
 public:
  // RecordChanged: a save found the stored row changed (or gone) since the record was read.
  enum class Kind { Other, Busy, MissingObject, RecordChanged };
  explicit DbError(const QString& message, Kind kind = Kind::Other) : AppError(message), kind_(kind) {}
  // The error of a failed statement, classified.
  static DbError from(const QSqlError& error);
  // An error the engine gave on its own handle: its text and its code (SQLite's number,
  // PostgreSQL's SQLSTATE), classified as the driver's errors are.
  static DbError fromEngine(const QString& text, const QString& code);

  Kind kind() const { return kind_; }
  bool busy() const { return kind_ == Kind::Busy; }
  bool recordChanged() const { return kind_ == Kind::RecordChanged; }

 private:
  Kind kind_ = Kind::Other;
};

}  // namespace pi
