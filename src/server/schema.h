#pragma once

#include <QSqlDatabase>
#include <QString>

#include "server/backend.h"

namespace pi::server {

// Creates every table, index, sequence, view and server function of the ERP schema the
// module works on. Idempotent: running it on an installed database changes nothing.
// Throws ConnectionError naming the statement that failed.
void installSchema(QSqlDatabase& db);

// Creates the indexes of the ERP schema missing from an installed database (added since it
// was installed). Never fails: a database that cannot take them now keeps working without.
void ensureIndexes(QSqlDatabase& db);

// PostgreSQL: the table of each file's document and series pairs and the triggers that keep
// it, filled from the boxes, on a database installed before them. Never fails: a database
// that cannot take them now keeps working without (the batch list then reads the boxes).
void ensureDocumentPairs(QSqlDatabase& db);

// Companies, suppliers, products, stock, parameters, a reception and the demo user.
// Idempotent. `demoUser` is granted every company.
void installDemoData(QSqlDatabase& db, const QString& demoUser);

// Writes the sample supplier files (clean and faulty, all four layouts) into `folder`.
void writeSampleFiles(const QString& folder);

// A short hash of everything installSchema creates on a backend: tells an installed
// template database from a stale one.
QString schemaFingerprint(Backend backend);

// Stores the role password (as a salted hash) that velta_set_role checks.
void setRolePassword(QSqlDatabase& db, const QString& role, const QString& password);

}  // namespace pi::server
