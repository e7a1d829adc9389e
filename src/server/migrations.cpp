// The schema's version and the ordered migrations that bring an older database up to it.
#include <QCryptographicHash>
#include <QScopeGuard>
#include <QSqlQuery>
#include <array>

#include "base/engineerror.h"
#include "base/messagelanguage.h"
#include "server/connection.h"
#include "server/schema.h"
#include "server/schema_ddl.h"

namespace pi::server {

namespace {

// Held by whoever installs or upgrades a PostgreSQL database until it commits.
constexpr int kInstallLock = 4242001;

// Deleting a batch takes its files, their boxes and the manifest it holds with it, in the
// deleting statement; a batch whose manifest a product reception uses is refused. A reception
// is the ERP's own: nothing of it is ever deleted here.
QStringList cascadeDdl(Backend b) {
  QStringList ddl;
  // Rows an earlier deletion left unreachable (files of no batch, boxes of no file).
  ddl << QStringLiteral("DELETE FROM velta_ven.importacao_produto_arquivo WHERE NOT EXISTS (SELECT 1 FROM "
                        "velta_ven.importacao_produto p WHERE p.id_importacao_produto = "
                        "importacao_produto_arquivo.id_importacao_produto)");
  const QString orphanBoxes = QStringLiteral(
      "DELETE FROM velta_ven.%1 WHERE NOT EXISTS (SELECT 1 FROM velta_ven.importacao_produto_arquivo a "
      "WHERE a.id_importacao_produto_arquivo = %1.id_importacao_produto_arquivo)");
  if (b == Backend::SQLite) {
    // The pairs of a file that is gone go with it, not box by box.
    ddl << QStringLiteral("INSERT INTO velta_ven.importacao_produto_doc_aplicacao (ativo) VALUES (2)")
        << orphanBoxes.arg(QStringLiteral("importacao_produto_item"))
        << orphanBoxes.arg(QStringLiteral("importacao_produto_arquivo_doc"))
        << QStringLiteral("DELETE FROM velta_ven.importacao_produto_doc_aplicacao WHERE ativo = 2");
  } else {
    ddl << orphanBoxes.arg(QStringLiteral("importacao_produto_item"))
        << orphanBoxes.arg(QStringLiteral("importacao_produto_arquivo_doc"));
  }
  // The check for another batch holding the same manifest reads the batches by it.
  ddl << (b == Backend::PostgreSQL
              ? QStringLiteral("CREATE INDEX IF NOT EXISTS ix_importacao_produto_romaneio ON "
                               "velta_ven.importacao_produto (sequencial_romaneio)")
              : QStringLiteral("CREATE INDEX IF NOT EXISTS velta_ven.ix_importacao_produto_romaneio ON "
                               "importacao_produto (sequencial_romaneio)"));
  if (b == Backend::SQLite) {
    // Triggers of an attached file see only its own tables: the import's all live in velta_ven.
    ddl << QStringLiteral(
               "CREATE TRIGGER velta_ven.tg_importacao_produto_recepcao BEFORE DELETE ON importacao_produto\n"
               "  WHEN OLD.sequencial_romaneio IS NOT NULL AND EXISTS (SELECT 1 FROM recepcao_produto r\n"
               "       WHERE r.numero_romaneio = OLD.sequencial_romaneio)\n"
               "BEGIN SELECT RAISE(ABORT, '%1'); END")
               .arg(kExclusaoRecepcaoEsquema)
        << QStringLiteral(
               "CREATE TRIGGER velta_ven.tg_importacao_produto_cascata AFTER DELETE ON importacao_produto BEGIN\n"
               "  DELETE FROM importacao_produto_arquivo WHERE id_importacao_produto = OLD.id_importacao_produto;\n"
               "  DELETE FROM consistencia_item_recepcao WHERE sequencial_romaneio = OLD.sequencial_romaneio\n"
               "     AND NOT EXISTS (SELECT 1 FROM importacao_produto p WHERE p.sequencial_romaneio = "
               "OLD.sequencial_romaneio);\n"
               "  DELETE FROM romaneio WHERE sequencial_romaneio = OLD.sequencial_romaneio\n"
               "     AND NOT EXISTS (SELECT 1 FROM importacao_produto p WHERE p.sequencial_romaneio = "
               "OLD.sequencial_romaneio);\n"
               "END")
        // The boxes' own triggers stand aside: the file's pairs go at once.
        << QStringLiteral(
               "CREATE TRIGGER velta_ven.tg_importacao_arquivo_cascata AFTER DELETE ON importacao_produto_arquivo "
               "BEGIN\n"
               "  INSERT INTO importacao_produto_doc_aplicacao (ativo) VALUES (2);\n"
               "  DELETE FROM importacao_produto_item WHERE id_importacao_produto_arquivo = "
               "OLD.id_importacao_produto_arquivo;\n"
               "  DELETE FROM importacao_produto_arquivo_doc WHERE id_importacao_produto_arquivo = "
               "OLD.id_importacao_produto_arquivo;\n"
               "  DELETE FROM importacao_produto_doc_aplicacao WHERE ativo = 2;\n"
               "END");
    return ddl;
  }
  // PostgreSQL: once per statement over the deleted rows, so a batch of a million boxes goes
  // in one statement per table; the refusal names the reception.
  ddl << QStringLiteral(R"(CREATE OR REPLACE FUNCTION velta_ven.importacao_produto_recepcao() RETURNS trigger
        LANGUAGE plpgsql AS $f$ DECLARE r record; BEGIN
          SELECT id_recepcao_produto, data_recepcao INTO r FROM velta_ven.recepcao_produto
           WHERE numero_romaneio = OLD.sequencial_romaneio ORDER BY id_recepcao_produto LIMIT 1;
          IF FOUND THEN
            RAISE EXCEPTION 'Não será possível excluir a importação, pois o romaneio "%" já está sendo utilizado na recepção de produtos "%" - Data "%". Por favor verifique.',
              CAST(OLD.sequencial_romaneio AS bigint), r.id_recepcao_produto, to_char(r.data_recepcao, 'DD/MM/YYYY');
          END IF;
          RETURN OLD; END $f$)")
      << QStringLiteral("CREATE TRIGGER tg_importacao_produto_recepcao BEFORE DELETE ON velta_ven.importacao_produto "
                        "FOR EACH ROW WHEN (OLD.sequencial_romaneio IS NOT NULL) "
                        "EXECUTE FUNCTION velta_ven.importacao_produto_recepcao()")
      << QStringLiteral(R"(CREATE OR REPLACE FUNCTION velta_ven.importacao_produto_cascata() RETURNS trigger
        LANGUAGE plpgsql AS $f$ BEGIN
          DELETE FROM velta_ven.importacao_produto_arquivo a USING antigos o
           WHERE a.id_importacao_produto = o.id_importacao_produto;
          DELETE FROM velta_ven.consistencia_item_recepcao c USING antigos o
           WHERE c.sequencial_romaneio = o.sequencial_romaneio
             AND NOT EXISTS (SELECT 1 FROM velta_ven.importacao_produto p WHERE p.sequencial_romaneio = o.sequencial_romaneio);
          DELETE FROM velta_ven.romaneio m USING antigos o
           WHERE m.sequencial_romaneio = o.sequencial_romaneio
             AND NOT EXISTS (SELECT 1 FROM velta_ven.importacao_produto p WHERE p.sequencial_romaneio = o.sequencial_romaneio);
          RETURN NULL; END $f$)")
      << QStringLiteral("CREATE TRIGGER tg_importacao_produto_cascata AFTER DELETE ON velta_ven.importacao_produto "
                        "REFERENCING OLD TABLE AS antigos FOR EACH STATEMENT "
                        "EXECUTE FUNCTION velta_ven.importacao_produto_cascata()")
      << QStringLiteral(R"(CREATE OR REPLACE FUNCTION velta_ven.importacao_arquivo_cascata() RETURNS trigger
        LANGUAGE plpgsql AS $f$ BEGIN
          DELETE FROM velta_ven.importacao_produto_item i USING antigos o
           WHERE i.id_importacao_produto_arquivo = o.id_importacao_produto_arquivo;
          RETURN NULL; END $f$)")
      << QStringLiteral("CREATE TRIGGER tg_importacao_arquivo_cascata AFTER DELETE ON "
                        "velta_ven.importacao_produto_arquivo REFERENCING OLD TABLE AS antigos FOR EACH STATEMENT "
                        "EXECUTE FUNCTION velta_ven.importacao_arquivo_cascata()");
  return ddl;
}

// Each stored file's SHA-256 (of its bytes, in hex) and when it was stored: a delivery
// loaded twice is told apart by it. Files stored before have neither.
QStringList digestDdl(Backend b) {
  if (b == Backend::PostgreSQL)
    return {QStringLiteral("ALTER TABLE velta_ven.importacao_produto_arquivo ADD COLUMN sha256_arquivo varchar(64), "
                           "ADD COLUMN data_inclusao timestamp(0)"),
            QStringLiteral("CREATE INDEX ix_importacao_arquivo_sha256 ON velta_ven.importacao_produto_arquivo "
                           "(sha256_arquivo)")};
  return {QStringLiteral("ALTER TABLE velta_ven.importacao_produto_arquivo ADD COLUMN sha256_arquivo TEXT"),
          QStringLiteral("ALTER TABLE velta_ven.importacao_produto_arquivo ADD COLUMN data_inclusao DATETIME"),
          QStringLiteral("CREATE INDEX velta_ven.ix_importacao_arquivo_sha256 ON importacao_produto_arquivo "
                         "(sha256_arquivo)")};
}

// PostgreSQL: an update moves the pairs of its boxes once per statement, from the old and new
// rows counted against each other. Row by row, an update of many boxes of one pair rewrote
// that pair's row once per box, and in one transaction each rewrite walks the versions
// before it. Writers that move the pairs themselves still say so and are left alone. SQLite's
// row triggers update their rows in place and stay.
QStringList pairsByStatementDdl(Backend b) {
  if (b != Backend::PostgreSQL) return {};
  return {
      QStringLiteral("DROP TRIGGER IF EXISTS tg_importacao_item_doc_upd ON velta_ven.importacao_produto_item"),
      QStringLiteral("DROP FUNCTION IF EXISTS velta_ven.importacao_produto_item_doc_linha()"),
      QStringLiteral(R"(CREATE OR REPLACE FUNCTION velta_ven.importacao_produto_item_doc_alteracao() RETURNS trigger
        LANGUAGE plpgsql AS $f$ BEGIN
          IF COALESCE(current_setting('velta.pares_documento', true), '') = 'aplicacao' THEN RETURN NULL; END IF;
          INSERT INTO velta_ven.importacao_produto_arquivo_doc AS d
                 (id_importacao_produto_arquivo, numero_documento, serie, quantidade)
            SELECT id_importacao_produto_arquivo, numero_documento, serie, SUM(n)
              FROM (SELECT id_importacao_produto_arquivo, numero_documento, serie, -1 AS n FROM antigos
                    UNION ALL
                    SELECT id_importacao_produto_arquivo, numero_documento, serie, 1 FROM novos) m
             GROUP BY 1, 2, 3 HAVING SUM(n) <> 0
            ON CONFLICT (id_importacao_produto_arquivo, numero_documento, serie)
            DO UPDATE SET quantidade = d.quantidade + EXCLUDED.quantidade;
          DELETE FROM velta_ven.importacao_produto_arquivo_doc d WHERE d.quantidade <= 0
             AND d.id_importacao_produto_arquivo IN (SELECT id_importacao_produto_arquivo FROM antigos);
          RETURN NULL; END $f$)"),
      QStringLiteral("CREATE TRIGGER tg_importacao_item_doc_upd AFTER UPDATE ON velta_ven.importacao_produto_item "
                     "REFERENCING OLD TABLE AS antigos NEW TABLE AS novos FOR EACH STATEMENT "
                     "EXECUTE FUNCTION velta_ven.importacao_produto_item_doc_alteracao()"),
  };
}

void sqlitePairs(QSqlDatabase& db) {
  if (backendOf(db) == Backend::SQLite) installSqlitePairs(db);
}

struct Migration {
  int version;
  QStringList (*ddl)(Backend);
  // What a statement list cannot say (it reads the database before it writes); may be null.
  void (*more)(QSqlDatabase&);
};

// In order; each one runs once, inside the transaction of the whole upgrade. Never change
// one that has shipped: add the next.
constexpr std::array<Migration, 4> kMigrations{{
    {1, baselineDdl, sqlitePairs},
    {2, cascadeDdl, nullptr},
    {3, digestDdl, nullptr},
    {4, pairsByStatementDdl, nullptr},
}};
static_assert(kMigrations.back().version == kSchemaVersion);

// The version as the catalogue tells it inside a transaction (where a failed statement
// would end it on PostgreSQL).
int versionInTransaction(QSqlDatabase& db) {
  const bool pg = backendOf(db) == Backend::PostgreSQL;
  QSqlQuery q(db);
  const QString sql =
      pg ? QStringLiteral("SELECT to_regclass('velta.versao_esquema') IS NOT NULL, "
                          "to_regclass('velta_ven.importacao_produto') IS NOT NULL")
         : QStringLiteral("SELECT (SELECT COUNT(*) FROM velta.sqlite_master WHERE type = 'table' AND name = "
                          "'versao_esquema') > 0, (SELECT COUNT(*) FROM velta_ven.sqlite_master WHERE type = 'table' "
                          "AND name = 'importacao_produto') > 0");
  if (!q.exec(sql) || !q.next()) throw DdlFailure{q.lastError(), sql};
  if (!q.value(0).toBool()) return q.value(1).toBool() ? 0 : -1;
  const QString version = QStringLiteral("SELECT versao FROM velta.versao_esquema");
  if (!q.exec(version)) throw DdlFailure{q.lastError(), version};
  return q.next() ? q.value(0).toInt() : 0;
}

// The version read straight from its row when a connection opens (one statement); the
// catalogue is asked only when there is no row to read.
int versionAtOpen(QSqlDatabase& db) {
  const auto unreadable = [](const QSqlError& e) {
    if (isBusyError(e)) return ConnectionError(kBancoOcupado, ConnectionCause::Locked);
    return ConnectionError(said("Não foi possível ler a versão do esquema do banco de dados.",
                                "No se pudo leer la versión del esquema de la base de datos.",
                                "Could not read the database's schema version."),
                           ConnectionCause::Other, engineText(e));
  };
  QSqlQuery q(db);
  if (q.exec(QStringLiteral("SELECT versao FROM velta.versao_esquema"))) return q.next() ? q.value(0).toInt() : 0;
  if (!isMissingObjectError(q.lastError())) throw unreadable(q.lastError());
  if (q.exec(QStringLiteral("SELECT COUNT(*) FROM velta_ven.importacao_produto WHERE 1 = 0"))) return 0;
  if (!isMissingObjectError(q.lastError())) throw unreadable(q.lastError());
  return -1;
}

ConnectionError newerError(int version) {
  return ConnectionError(said("O banco de dados está na versão %1 do esquema, mais nova que a versão %2 que este programa "
                              "conhece. Use o programa que o atualizou; nada foi alterado.",
                              "La base de datos está en la versión %1 del esquema, más nueva que la versión %2 que este "
                              "programa conoce. Use el programa que la actualizó; no se cambió nada.",
                              "The database is at schema version %1, newer than the version %2 this program knows. Use "
                              "the program that upgraded it; nothing was changed.")
                             .arg(version)
                             .arg(kSchemaVersion),
                         ConnectionCause::SchemaNewer);
}

// Whether the engine refused the change to this user or connection (not its owner, a
// read-only file or transaction), as opposed to failing it.
bool notAllowed(const QSqlError& e) {
  const QString code = e.nativeErrorCode();
  if (code == QLatin1String("42501") || code == QLatin1String("25006")) return true;
  bool number = false;
  switch (code.toInt(&number) & 0xFF) {
    case 3:   // SQLITE_PERM
    case 8:   // SQLITE_READONLY
    case 14:  // SQLITE_CANTOPEN: no journal in a folder it may not write
    case 23:  // SQLITE_AUTH
      return number;
    default: return false;
  }
}

ConnectionError upgradeError(const DdlFailure& f, int from) {
  if (isBusyError(f.error)) return ConnectionError(kBancoOcupado, ConnectionCause::Locked);
  const QString versions =
      from < 0 ? said("O esquema do banco de dados não pôde ser instalado",
                      "El esquema de la base de datos no se pudo instalar", "The database schema could not be installed")
               : said("O banco de dados está na versão %1 do esquema e este programa precisa da versão %2",
                      "La base de datos está en la versión %1 del esquema y este programa necesita la versión %2",
                      "The database is at schema version %1 and this program needs version %2")
                     .arg(from)
                     .arg(kSchemaVersion);
  if (notAllowed(f.error))
    return ConnectionError(versions + said(": este usuário não pode alterar o esquema. Abra o banco uma vez com o usuário "
                                           "dono do esquema para atualizá-lo; nada foi alterado.",
                                           ": este usuario no puede cambiar el esquema. Abra la base una vez con el "
                                           "usuario dueño del esquema para actualizarla; no se cambió nada.",
                                           ": this user may not change the schema. Open the database once as the owner "
                                           "of the schema to upgrade it; nothing was changed."),
                           ConnectionCause::SchemaOutdated, engineText(f.error));
  return ConnectionError(versions + said(": a atualização falhou e nada foi alterado.",
                                         ": la actualización falló y no se cambió nada.",
                                         ": the upgrade failed and nothing was changed."),
                         ConnectionCause::Other, engineText(f.error) + QStringLiteral(" :: ") + f.statement.left(300));
}

// Brings the database to `target` in one transaction: all of it or nothing. A database with
// no ERP schema gets one only when `install` says so. `from` is the version read before.
void migrate(QSqlDatabase& db, int target, bool install, int from) {
  const bool pg = backendOf(db) == Backend::PostgreSQL;
  try {
    // SQLite: the write lock from the first statement, so two openers upgrade one after the other.
    runDdl(db, pg ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE"));
    auto rollback = qScopeGuard([&] { QSqlQuery(db).exec(QStringLiteral("ROLLBACK")); });
    if (pg) runDdl(db, QStringLiteral("SELECT pg_advisory_xact_lock(%1)").arg(kInstallLock));
    // Read again under the lock: another workstation may have upgraded it meanwhile.
    from = versionInTransaction(db);
    if (from > kSchemaVersion) throw newerError(from);
    if (from >= target || (from < 0 && !install)) return;
    for (const Migration& m : kMigrations) {
      if (m.version <= from || m.version > target) continue;
      for (const QString& s : m.ddl(backendOf(db))) runDdl(db, s);
      if (m.more) m.more(db);
    }
    runDdl(db, QStringLiteral("CREATE TABLE IF NOT EXISTS velta.versao_esquema (versao integer NOT NULL)"));
    if (pg) runDdl(db, QStringLiteral("GRANT SELECT ON velta.versao_esquema TO velta_user"));
    runDdl(db, QStringLiteral("DELETE FROM velta.versao_esquema"));
    runDdl(db, QStringLiteral("INSERT INTO velta.versao_esquema (versao) VALUES (%1)").arg(target));
    runDdl(db, QStringLiteral("COMMIT"));
    rollback.dismiss();
  } catch (const DdlFailure& f) {
    throw upgradeError(f, from);
  }
}

}  // namespace

int schemaVersion(QSqlDatabase& db) { return versionAtOpen(db); }

void installSchema(QSqlDatabase& db) { migrate(db, kSchemaVersion, true, versionAtOpen(db)); }

void installSchemaVersion(QSqlDatabase& db, int version) { migrate(db, version, true, versionAtOpen(db)); }

void upgradeSchema(QSqlDatabase& db) {
  const int version = versionAtOpen(db);
  if (version == kSchemaVersion || version < 0) return;
  if (version > kSchemaVersion) throw newerError(version);
  migrate(db, kSchemaVersion, false, version);
}

QString schemaFingerprint(Backend backend) {
  QStringList ddl{QString::number(kSchemaVersion)};
  for (const Migration& m : kMigrations) ddl << m.ddl(backend);
  return QString::fromLatin1(
      QCryptographicHash::hash(ddl.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

}  // namespace pi::server
