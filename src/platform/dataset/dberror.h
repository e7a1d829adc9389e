#pragma once

#include <QSqlError>

#include "base/apperror.h"

namespace pi {

// A statement the database refused; the message is the database's own text, except for the
// failures an operator meets (a wait on another workstation's lock that ran out, the
// connection lost, a read-only database, a full disk, a right the user lacks), which say so
// in the users' words and keep the engine's text as the technical information.
class DbError : public AppError {
 public:
  // RecordChanged: a save found the stored row changed (or gone) since the record was read.
  enum class Kind { Other, Busy, MissingObject, RecordChanged, ConnectionLost };
  // `technical`: what the message was made from (the engine's own text), for the error
  // dialog's "Copiar informações técnicas"; empty when the message is the engine's text.
  explicit DbError(const QString& message, Kind kind = Kind::Other, const QString& technical = {})
      : AppError(message), kind_(kind), technical_(technical) {}
  // The error of a failed statement, classified.
  static DbError from(const QSqlError& error);
  // An error the engine gave on its own handle: its text and its code (SQLite's number,
  // PostgreSQL's SQLSTATE), classified as the driver's errors are.
  static DbError fromEngine(const QString& text, const QString& code);

  Kind kind() const { return kind_; }
  bool busy() const { return kind_ == Kind::Busy; }
  bool recordChanged() const { return kind_ == Kind::RecordChanged; }
  bool connectionLost() const { return kind_ == Kind::ConnectionLost; }
  const QString& technical() const { return technical_; }

 private:
  Kind kind_ = Kind::Other;
  QString technical_;
};

}  // namespace pi
