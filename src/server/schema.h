#pragma once

#include <QSqlDatabase>
#include <QString>

#include "server/backend.h"

namespace pi::server {

// The version of the ERP schema this program works with. The database keeps its own in
// `velta.versao_esquema`; one installed before versions counts as 0.
inline constexpr int kSchemaVersion = 5;

// Creates every table, index, sequence, view and server function of the ERP schema the
// module works on, or brings an older one up to kSchemaVersion: in one transaction, all or
// nothing. Idempotent. Throws ConnectionError (the one of upgradeSchema()).
void installSchema(QSqlDatabase& db);

// What opening a database does: nothing when it holds kSchemaVersion (one row read) or no
// ERP schema at all; an older one is brought up to it by the migrations in order, in one
// transaction, or left exactly as it was. Throws ConnectionError: SchemaNewer for a newer
// database, SchemaOutdated when this user or connection may not change the schema, Locked
// when another workstation kept it busy past the wait.
void upgradeSchema(QSqlDatabase& db);

// The version a database holds: 0 for an ERP schema installed before versions, -1 for none.
int schemaVersion(QSqlDatabase& db);

// An empty database installed as `version` of the schema (tests of the upgrades).
void installSchemaVersion(QSqlDatabase& db, int version);

// What the embedded database answers when a batch whose manifest a product reception uses is
// deleted by a statement of its own (the module refuses it first, naming the reception).
inline const QString kExclusaoRecepcaoEsquema = QStringLiteral(
    "ATENÇÃO! O romaneio desta importação já está sendo utilizado na recepção de produtos: a importação não pode "
    "ser excluída. Por favor verifique.");

// Companies, suppliers, products, stock, parameters, a reception and the demo user.
// Idempotent. `demoUser` is granted every company.
void installDemoData(QSqlDatabase& db, const QString& demoUser);

// The batches a newcomer meets on the list's first search, beside the imported one of the demo
// data (call after installDemoData): pending with a clean file stored, divergent after a
// rejected file (samples/bomgado_tervanox_erp_inconsistente.txt shows why), cancelled.
// Idempotent.
void installDemoBatches(QSqlDatabase& db, const QString& demoUser);
// Ids of those batches.
inline constexpr int kDemoBatchPending = 900002;
inline constexpr int kDemoBatchDivergent = 900003;
inline constexpr int kDemoBatchCancelled = 900004;

// Writes the sample supplier files (clean and faulty, all four layouts) into `folder`.
void writeSampleFiles(const QString& folder);

// A short hash of every migration of a backend: tells an installed template database from a
// stale one.
QString schemaFingerprint(Backend backend);

// Stores the role password (as a salted hash) that velta_set_role checks.
void setRolePassword(QSqlDatabase& db, const QString& role, const QString& password);

}  // namespace pi::server
