#pragma once

#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/dataset/database.h"
#include "platform/dataset/dberror.h"

namespace pi {

// One prepared statement on a Database: prepare once, bind and execute many times.
// Every failure throws DbError carrying the database's own message.
class Sql {
 public:
  Sql(Database& db, const QString& text);
  Sql(Database& db, const QStringList& lines) : Sql(db, lines.join(QLatin1Char('\n'))) {}
  ~Sql();
  Sql(Sql&&) = default;

  // Binds `:NAME` (name given with or without the colon); values go through the dialect.
  Sql& bind(const QString& name, const QVariant& value);
  // Executes with the bound values; for a SELECT, positions before the first row.
  Sql& exec();
  bool next();
  // Executes and moves to the first row; false when there is none.
  bool first();
  QVariant value(int column) const;
  QVariant value(const QString& column) const;
  int numRowsAffected() const;
  QSqlQuery& query() { return q_; }
  Database& database() { return db_; }

  // Runs one statement with no parameters.
  static void run(Database& db, const QString& text);

 private:
  Database& db_;
  QSqlQuery q_;
  QString text_;
};

// The text of a failed statement's error as the database gave it.
QString databaseMessage(const QSqlError& error);

}  // namespace pi
