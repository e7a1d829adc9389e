#pragma once

// The pieces of the ERP schema the migrations are made of (inside the server side only).

#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>

#include "server/backend.h"

namespace pi::server {

// A statement of the schema that failed, with the engine's error.
struct DdlFailure {
  QSqlError error;
  QString statement;
};

// Runs one statement; throws DdlFailure.
void runDdl(QSqlDatabase& db, const QString& sql);

// Every table, index, sequence and server function of the schema as first versioned, the
// table of each file's document and series pairs included on PostgreSQL. Each statement
// creates only what is missing, so it also completes a database installed before versions.
QStringList baselineDdl(Backend backend);

// SQLite: the pairs' table and its triggers, filled from the boxes when the table is new.
void installSqlitePairs(QSqlDatabase& db);

}  // namespace pi::server
