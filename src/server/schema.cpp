/*
 * Turns the table definitions into DDL text for PostgreSQL or SQLite and adds what each backend
 * needs around them: sequences, server functions, grants and the counts of document pairs per
 * import file. baselineDdl only returns the statements, in the order they have to run; runDdl
 * executes one and throws when it fails. On SQLite the pair counts are not in that list:
 * installSqlitePairs runs them itself and needs the boxes' table to exist. setRolePassword is tied
 * to velta_set_role in pgFunctions, which recomputes the hash stored here.
 */
#include "server/schema.h"
#include "server/schema_ddl.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <optional>

#include "server/backend.h"
#include "server/connection.h"
#include "server/tables.h"

namespace pi::server {

namespace {

// The size of a column counts only for Text on PostgreSQL; SQLite does not enforce lengths or
// decimals, so numeric(15,3), twelve digits before the point and three after, is plain NUMERIC
// there.
QString columnType(const ColumnDef& c, Backend b) {
  const bool pg = b == Backend::PostgreSQL;
  switch (c.type) {
    case ColType::Key: return pg ? QStringLiteral("bigint") : QStringLiteral("INTEGER");
    case ColType::Number: return pg ? QStringLiteral("numeric") : QStringLiteral("NUMERIC");
    case ColType::Qty: return pg ? QStringLiteral("numeric(15,3)") : QStringLiteral("NUMERIC");
    // Up to 20 digits do not fit a 64-bit integer, which ends at 19 digits. NUMERIC on SQLite
    // would turn such a value into a floating-point number and lose digits, so it is kept as TEXT.
    case ColType::Ident: return pg ? QStringLiteral("numeric(20)") : QStringLiteral("TEXT");
    case ColType::Text: return pg ? QStringLiteral("varchar(%1)").arg(c.size) : QStringLiteral("TEXT");
    case ColType::Date: return pg ? QStringLiteral("date") : QStringLiteral("DATE");
    case ColType::DateTime: return pg ? QStringLiteral("timestamp(0)") : QStringLiteral("DATETIME");
    case ColType::Clob: return pg ? QStringLiteral("text") : QStringLiteral("TEXT");
    case ColType::Blob: return pg ? QStringLiteral("bytea") : QStringLiteral("BLOB");
  }
  return {};
}

// The two backends want the schema in opposite places: SQLite takes it on the index name and
// refuses it on the table, while PostgreSQL puts an index in its table's schema and refuses it on
// the index name.
QString indexDdl(const TableDef& t, const IndexDef& ix, Backend b) {
  if (b != Backend::PostgreSQL)
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1.%2 ON %3 (%4)")
        .arg(QLatin1String(t.schema), QLatin1String(ix.name), QLatin1String(t.name), QLatin1String(ix.columns));
  return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2.%3 (%4)")
      .arg(QLatin1String(ix.name), QLatin1String(t.schema), QLatin1String(t.name), QLatin1String(ix.columns));
}

// Returns the statements in running order: the table first, then its indexes, then the extra index
// and view of the session table. Names, defaults and column lists go into the SQL as they stand,
// so the definitions must hold valid SQL for both backends.
QStringList tableDdl(const TableDef& t, Backend b) {
  const bool pg = b == Backend::PostgreSQL;
  const QString qualified = QStringLiteral("%1.%2").arg(QLatin1String(t.schema), QLatin1String(t.name));
  // The session table is private per connection on the server: the rows live in a table
  // keyed by backend and the module sees them through a view.
  const bool privateSession = pg && QLatin1String(t.name) == QLatin1String("velta_session");
  QStringList cols;
  // The view does not show pid, so a row inserted through it takes this default and belongs to the
  // connection that wrote it.
  if (privateSession) cols << QStringLiteral("pid integer NOT NULL DEFAULT pg_backend_pid()");
  for (const ColumnDef& c : t.columns) {
    QString col = QStringLiteral("%1 %2").arg(QLatin1String(c.name), columnType(c, b));
    if (c.notNull) col += QStringLiteral(" NOT NULL");
    // The default is an SQL expression, not a value: a text default has to bring its own quotes.
    if (c.defaultValue) col += QStringLiteral(" DEFAULT ") + QLatin1String(c.defaultValue);
    cols << col;
  }
  if (t.primaryKey) cols << QStringLiteral("PRIMARY KEY (%1)").arg(QLatin1String(t.primaryKey));
  QStringList ddl;
  // On PostgreSQL the session table is created as velta.velta_session_dados, which leaves the
  // plain name free for the view.
  const QString tableName = privateSession ? qualified + QStringLiteral("_dados") : qualified;
  QString create = QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(tableName, cols.join(QStringLiteral(", ")));
  if (pg && t.pgStorage) create += QStringLiteral(" WITH (%1)").arg(QLatin1String(t.pgStorage));
  ddl << create;
  for (const IndexDef& ix : t.indexes) ddl << indexDdl(t, ix, b);
  if (privateSession) {
    ddl << QStringLiteral("CREATE INDEX IF NOT EXISTS velta_session_dados_pid ON velta.velta_session_dados (pid)");
    // CREATE OR REPLACE VIEW accepts new columns only at the end of the list; dropping, renaming
    // or reordering one makes PostgreSQL refuse the statement.
    ddl << QStringLiteral(
        "CREATE OR REPLACE VIEW velta.velta_session AS "
        "SELECT name, c_value, n_value FROM velta.velta_session_dados WHERE pid = pg_backend_pid()");
  }
  return ddl;
}

// SQLite has no sequences, so each one becomes a table with a single row that starts at 0. The
// insert is skipped when a row is there, so running the list again does not reset a counter.
QStringList sequenceDdl(Backend b) {
  QStringList ddl;
  for (const QString& s : erpSequences()) {
    if (b == Backend::PostgreSQL) {
      ddl << QStringLiteral("CREATE SEQUENCE IF NOT EXISTS %1").arg(s);
    } else {
      ddl << QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (last_value INTEGER NOT NULL)").arg(s);
      ddl << QStringLiteral("INSERT INTO %1 (last_value) SELECT 0 WHERE NOT EXISTS (SELECT 1 FROM %1)").arg(s);
    }
  }
  return ddl;
}

// Server functions on PostgreSQL, named as the SQLite connection registers them.
QStringList pgFunctions() {
  // The order matters: PostgreSQL normally checks the body of an SQL function when it is created,
  // so the tables must exist first and velta_sysdate must precede velta_sysdate_trunc.
  // velta_get_empresa returns NULL until velta_set_empresa has run in the session, as a missing or
  // empty setting is mapped to NULL. velta_mensagem_erro takes the matching pattern with the
  // lowest id and otherwise returns the text unchanged. velta_data_texto drops the time at
  // midnight: 14:30 on 5 March 2024 gives 05/03/2024 14:30:00, midnight gives 05/03/2024. CREATE
  // ROLE has no IF NOT EXISTS, hence the DO block.
  return {
      QStringLiteral("CREATE TABLE IF NOT EXISTS public.dual (dummy varchar(1))"),
      QStringLiteral("INSERT INTO public.dual (dummy) SELECT 'X' WHERE NOT EXISTS (SELECT 1 FROM public.dual)"),
      QStringLiteral(R"(CREATE OR REPLACE FUNCTION public.velta_user() RETURNS varchar
        LANGUAGE sql STABLE AS $f$ SELECT CAST(session_user AS varchar) $f$)"),
      QStringLiteral(R"(CREATE OR REPLACE FUNCTION public.velta_permissao_empresa(p_codigo numeric) RETURNS integer
        LANGUAGE sql STABLE AS $f$
          SELECT CASE WHEN EXISTS (SELECT 1 FROM velta.usuario_empresa u
                                    WHERE upper(u.usuario) = upper(session_user) AND u.codigo_empresa = p_codigo)
                      THEN 1 ELSE 0 END $f$)"),
      QStringLiteral(R"(CREATE OR REPLACE FUNCTION public.velta_get_empresa() RETURNS bigint
        LANGUAGE sql STABLE AS $f$ SELECT CAST(NULLIF(current_setting('velta.empresa', true), '') AS bigint) $f$)"),
      QStringLiteral(R"(CREATE OR REPLACE FUNCTION public.velta_set_empresa(p_codigo numeric) RETURNS bigint
        LANGUAGE plpgsql AS $f$ BEGIN
          PERFORM set_config('velta.empresa', CAST(CAST(p_codigo AS bigint) AS text), false);
          RETURN CAST(p_codigo AS bigint); END $f$)"),
      QStringLiteral(R"(CREATE OR REPLACE FUNCTION public.velta_get_no_insert() RETURNS bigint
        LANGUAGE sql STABLE AS $f$ SELECT no_insert FROM velta.usuario_restricao WHERE upper(usuario) = upper(session_user) $f$)"),
      QStringLiteral(R"(CREATE OR REPLACE FUNCTION public.velta_get_no_update() RETURNS bigint
        LANGUAGE sql STABLE AS $f$ SELECT no_update FROM velta.usuario_restricao WHERE upper(usuario) = upper(session_user) $f$)"),
      QStringLiteral(R"(CREATE OR REPLACE FUNCTION public.velta_get_no_delete() RETURNS bigint
        LANGUAGE sql STABLE AS $f$ SELECT no_delete FROM velta.usuario_restricao WHERE upper(usuario) = upper(session_user) $f$)"),
      QStringLiteral(R"(CREATE OR REPLACE FUNCTION public.velta_mensagem_erro(p_texto text) RETURNS text
        LANGUAGE sql STABLE AS $f$
          SELECT COALESCE((SELECT m.mensagem FROM velta.mensagem_erro m
                            WHERE strpos(p_texto, m.padrao) > 0 ORDER BY m.id_mensagem_erro LIMIT 1), p_texto) $f$)"),
      QStringLiteral(R"(CREATE OR REPLACE FUNCTION public.velta_set_nls_parameters() RETURNS integer
        LANGUAGE plpgsql AS $f$ BEGIN
          PERFORM set_config('DateStyle', 'ISO, DMY', false); RETURN 1; END $f$)"),
      QStringLiteral(R"(CREATE OR REPLACE FUNCTION public.velta_set_role(p_role text, p_senha text) RETURNS integer
        LANGUAGE plpgsql AS $f$ DECLARE r record; BEGIN
          SELECT salt, hash INTO r FROM velta.role_senha WHERE upper(role) = upper(p_role);
          IF NOT FOUND OR encode(sha256(convert_to(r.salt || p_senha, 'UTF8')), 'hex') <> r.hash THEN
            RAISE EXCEPTION 'invalid password for role %', upper(p_role) USING ERRCODE = '28P01';
          END IF;
          RETURN 1; END $f$)"),
      QStringLiteral(R"(CREATE OR REPLACE FUNCTION public.velta_sysdate() RETURNS timestamp(0)
        LANGUAGE sql STABLE AS $f$
          SELECT CAST(clock_timestamp() AT TIME ZONE current_setting('TimeZone') AS timestamp(0))
                 + make_interval(secs => COALESCE((SELECT CAST(valor AS numeric) FROM velta.parametro_servidor
                                                     WHERE nome = 'CLOCK_OFFSET_SECONDS'), 0)) $f$)"),
      QStringLiteral(R"(CREATE OR REPLACE FUNCTION public.velta_sysdate_trunc() RETURNS date
        LANGUAGE sql STABLE AS $f$ SELECT CAST(public.velta_sysdate() AS date) $f$)"),
      QStringLiteral(R"(CREATE OR REPLACE FUNCTION public.velta_data_texto(p_valor timestamp) RETURNS text
        LANGUAGE sql IMMUTABLE AS $f$
          SELECT CASE WHEN p_valor = date_trunc('day', p_valor) THEN to_char(p_valor, 'DD/MM/YYYY')
                      ELSE to_char(p_valor, 'DD/MM/YYYY HH24:MI:SS') END $f$)"),
      QStringLiteral(R"(CREATE OR REPLACE FUNCTION public.velta_fis_grava_inconsistencia() RETURNS integer
        LANGUAGE plpgsql AS $f$ BEGIN
          INSERT INTO velta_fis.inconsistencia_contabilizacao SELECT * FROM velta_fis.inconsistencia_contabil_pendente;
          DELETE FROM velta_fis.inconsistencia_contabil_pendente;
          RETURN 1; END $f$)"),
      QStringLiteral(R"(CREATE OR REPLACE FUNCTION public.velta_fis_zera_inconsistencia() RETURNS integer
        LANGUAGE sql AS $f$ SELECT 1 $f$)"),
      // The module's role: login roles get their rights through it.
      QStringLiteral(R"(DO $f$ BEGIN
          IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'velta_user') THEN CREATE ROLE velta_user NOLOGIN; END IF;
        END $f$)"),
  };
}

// Each file's distinct document and series pairs, with how many boxes hold each, kept by
// triggers on the boxes: the batch list reads a row per pair instead of seeking the boxes'
// index twice per file, and the boxes need no index on the pair. A writer that moves many
// boxes' pairs at once says so and moves the pairs itself, once per file, while the triggers
// stand aside: `velta.pares_documento` = 'aplicacao' on PostgreSQL, a row in
// importacao_produto_doc_aplicacao on SQLite (inside the writer's own transaction).
// On PostgreSQL inserts and deletes count their rows' pairs once per statement; an update
// moved a box's pair row by row here, and counts once per statement since a later migration.
// A database installed before the table gets it filled from its boxes, under a lock that
// keeps writers out until the triggers are in place.
QStringList pgDocumentPairs() {
  const QString pairs = QStringLiteral("velta_ven.importacao_produto_arquivo_doc");
  // Filling in the table name leaves %2 open for the rows to add. Quantities are added to what is
  // stored, so a row with -3 takes a pair from 5 to 2. The conflict target relies on the NULLS NOT
  // DISTINCT constraint below; without it, pairs with a NULL document or series would never meet
  // their stored row.
  const QString upsert = QStringLiteral(
                             "INSERT INTO %1 AS d (id_importacao_produto_arquivo, numero_documento, serie, quantidade)\n"
                             "  %2\n"
                             "  ON CONFLICT (id_importacao_produto_arquivo, numero_documento, serie)\n"
                             "  DO UPDATE SET quantidade = d.quantidade + EXCLUDED.quantidade;")
                             .arg(pairs);
  // The pairs the rows of `table` hold, counted with `sign`.
  const auto counted = [&](const char* table, int sign) {
    // Three deleted boxes of one pair become a single row with -3. GROUP BY puts NULLs together,
    // so no pair comes up twice in one upsert, which ON CONFLICT DO UPDATE would reject.
    return upsert.arg(QStringLiteral("SELECT id_importacao_produto_arquivo, numero_documento, serie, %1 * COUNT(*)\n"
                                     "    FROM %2 GROUP BY 1, 2, 3")
                          .arg(sign)
                          .arg(QLatin1String(table)));
  };
  // Serves three triggers and branches on the operation; what is neither TRUNCATE nor INSERT is
  // taken as a delete. The names novos and antigos must match the REFERENCING clauses of the
  // triggers. After subtracting, pairs at zero or below are removed, but only for the files that
  // lost boxes.
  const QString statementFunction = QStringLiteral(
      "CREATE OR REPLACE FUNCTION velta_ven.importacao_produto_item_doc() RETURNS trigger\n"
      "LANGUAGE plpgsql AS $f$ BEGIN\n"
      "  IF TG_OP = 'TRUNCATE' THEN DELETE FROM %1; RETURN NULL; END IF;\n"
      "  IF TG_OP = 'INSERT' THEN %2 RETURN NULL; END IF;\n"
      "  %3\n"
      "  DELETE FROM %1 d WHERE d.quantidade <= 0\n"
      "     AND d.id_importacao_produto_arquivo IN (SELECT id_importacao_produto_arquivo FROM antigos);\n"
      "  RETURN NULL; END $f$")
      .arg(pairs, counted("novos", 1), counted("antigos", -1));
  // Moves one box in a single upsert, -1 for the old pair and +1 for the new one. The two pairs
  // must differ, since one upsert may not touch the same row twice; the trigger's WHEN condition
  // sees to that. Only the old pair can fall to zero, so only that one is checked for removal.
  const QString rowFunction = QStringLiteral(
      "CREATE OR REPLACE FUNCTION velta_ven.importacao_produto_item_doc_linha() RETURNS trigger\n"
      "LANGUAGE plpgsql AS $f$ BEGIN\n"
      "  %2\n"
      "  DELETE FROM %1 d WHERE d.id_importacao_produto_arquivo = OLD.id_importacao_produto_arquivo\n"
      "     AND d.numero_documento IS NOT DISTINCT FROM OLD.numero_documento\n"
      "     AND d.serie IS NOT DISTINCT FROM OLD.serie AND d.quantidade <= 0;\n"
      "  RETURN NULL; END $f$")
      .arg(pairs, upsert.arg(QStringLiteral(
                      "VALUES (OLD.id_importacao_produto_arquivo, OLD.numero_documento, OLD.serie, -1),\n"
                      "         (NEW.id_importacao_produto_arquivo, NEW.numero_documento, NEW.serie, 1)")));
  // The closing semicolon is needed because the triggers are placed inside the DO block rather
  // than run one by one.
  const QString trigger = QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON velta_ven.importacao_produto_item %3;");
  // %1 takes the REFERENCING clause. It stays empty for TRUNCATE, which PostgreSQL does not allow
  // to have transition tables.
  const QString perStatement =
      QStringLiteral("%1 FOR EACH STATEMENT EXECUTE FUNCTION velta_ven.importacao_produto_item_doc()");
  // The functions come first because CREATE TRIGGER needs them, and they are replaced on every
  // run. The DO block returns at once when the pairs' table exists, so a change to its triggers
  // does not reach such a database. The lock lets readers through and lasts until the transaction
  // ends, so no box slips in between the triggers and the count. Only the update trigger looks at
  // velta.pares_documento: inserts and deletes are counted even while it is 'aplicacao'. An unset
  // value reads as empty, so the trigger fires.
  return {
      statementFunction,
      rowFunction,
      QStringLiteral("DO $d$ BEGIN\n"
                     "  IF to_regclass('%1') IS NOT NULL THEN RETURN; END IF;\n"
                     "  LOCK TABLE velta_ven.importacao_produto_item IN SHARE ROW EXCLUSIVE MODE;\n"
                     "  CREATE TABLE %1 (id_importacao_produto_arquivo bigint NOT NULL, numero_documento numeric,\n"
                     "    serie numeric, quantidade bigint NOT NULL, CONSTRAINT uq_importacao_arquivo_doc\n"
                     "    UNIQUE NULLS NOT DISTINCT (id_importacao_produto_arquivo, numero_documento, serie));\n"
                     "  %2\n  %3\n  %4\n  %5\n"
                     "  INSERT INTO %1 (id_importacao_produto_arquivo, numero_documento, serie, quantidade)\n"
                     "    SELECT id_importacao_produto_arquivo, numero_documento, serie, COUNT(*)\n"
                     "      FROM velta_ven.importacao_produto_item GROUP BY 1, 2, 3;\n"
                     "  DROP INDEX IF EXISTS velta_ven.ix_importacao_item_documento;\n"
                     "  ALTER TABLE velta_ven.importacao_produto_item SET (fillfactor = 50);\n"
                     "  IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'velta_user') THEN\n"
                     "    GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO velta_user;\n"
                     "  END IF;\n"
                     "END $d$")
          .arg(pairs,
               trigger.arg(QStringLiteral("tg_importacao_item_doc_ins"), QStringLiteral("INSERT"),
                           perStatement.arg(QStringLiteral("REFERENCING NEW TABLE AS novos"))),
               trigger.arg(QStringLiteral("tg_importacao_item_doc_del"), QStringLiteral("DELETE"),
                           perStatement.arg(QStringLiteral("REFERENCING OLD TABLE AS antigos"))),
               trigger.arg(QStringLiteral("tg_importacao_item_doc_trunc"), QStringLiteral("TRUNCATE"),
                           perStatement.arg(QString())),
               trigger.arg(QStringLiteral("tg_importacao_item_doc_upd"),
                           QStringLiteral("UPDATE OF id_importacao_produto_arquivo, numero_documento, serie"),
                           QStringLiteral(
                               "FOR EACH ROW WHEN ((OLD.id_importacao_produto_arquivo, OLD.numero_documento, OLD.serie)\n"
                               "    IS DISTINCT FROM (NEW.id_importacao_produto_arquivo, NEW.numero_documento, NEW.serie)\n"
                               "    AND COALESCE(current_setting('velta.pares_documento', true), '') <> 'aplicacao')\n"
                               "    EXECUTE FUNCTION velta_ven.importacao_produto_item_doc_linha()"))),
  };
}

// %1 becomes OLD or NEW. In SQLite, IS treats two NULLs as equal, where = would find no row for a
// box without document or series.
const QString kPairsKey = QStringLiteral(
    "id_importacao_produto_arquivo = %1.id_importacao_produto_arquivo AND numero_documento IS %1.numero_documento "
    "AND serie IS %1.serie");

// Table names inside the trigger bodies carry no schema because SQLite does not allow one there
// for the tables being changed; they resolve to the trigger's own database. With IF NOT EXISTS a
// trigger already installed keeps its old body, so changing the text here does not update it.
QStringList sqlitePairsDdl() {
  const auto add = [](const char* row) {
    // The update has to come first. For a known pair it adds 1 and the insert then finds the row
    // and does nothing; for a new pair it touches nothing and the insert starts at 1. The other
    // way round, a new pair would end at 2.
    return QStringLiteral(
               "UPDATE importacao_produto_arquivo_doc SET quantidade = quantidade + 1 WHERE %1;\n"
               "  INSERT INTO importacao_produto_arquivo_doc (id_importacao_produto_arquivo, numero_documento, serie, "
               "quantidade)\n"
               "  SELECT %2.id_importacao_produto_arquivo, %2.numero_documento, %2.serie, 1\n"
               "   WHERE NOT EXISTS (SELECT 1 FROM importacao_produto_arquivo_doc WHERE %1);")
        .arg(kPairsKey.arg(QLatin1String(row)), QLatin1String(row));
  };
  // A pair at 3 goes to 2 and stays; a pair at 1 goes to 0 and is deleted, so the table holds only
  // pairs that some box still has.
  const QString remove = QStringLiteral(
                             "UPDATE importacao_produto_arquivo_doc SET quantidade = quantidade - 1 WHERE %1;\n"
                             "  DELETE FROM importacao_produto_arquivo_doc WHERE %1 AND quantidade <= 0;")
                             .arg(kPairsKey.arg(QStringLiteral("OLD")));
  // Any row silences the triggers, whatever its ativo value. Unlike the PostgreSQL setting, it
  // stops the counting of inserts and deletes too, so a writer that adds the row answers for those
  // as well.
  const QString standAside = QStringLiteral("NOT EXISTS (SELECT 1 FROM importacao_produto_doc_aplicacao)");
  // The index on the pairs is not unique, since SQLite counts NULLs as distinct in unique indexes;
  // one row per pair comes from the NOT EXISTS in the insert. The update trigger takes the box off
  // its old pair and then adds it to the new one, and does not fire when the three values stay the
  // same.
  return {
      QStringLiteral("CREATE TABLE IF NOT EXISTS velta_ven.importacao_produto_arquivo_doc (id_importacao_produto_arquivo "
                     "INTEGER NOT NULL, numero_documento NUMERIC, serie NUMERIC, quantidade INTEGER NOT NULL)"),
      QStringLiteral("CREATE INDEX IF NOT EXISTS velta_ven.ix_importacao_arquivo_doc ON importacao_produto_arquivo_doc "
                     "(id_importacao_produto_arquivo, numero_documento, serie)"),
      QStringLiteral("CREATE TABLE IF NOT EXISTS velta_ven.importacao_produto_doc_aplicacao (ativo INTEGER)"),
      QStringLiteral("CREATE TRIGGER IF NOT EXISTS velta_ven.tg_importacao_item_doc_ins AFTER INSERT ON "
                     "importacao_produto_item WHEN %1 BEGIN\n  %2\nEND")
          .arg(standAside, add("NEW")),
      QStringLiteral("CREATE TRIGGER IF NOT EXISTS velta_ven.tg_importacao_item_doc_del AFTER DELETE ON "
                     "importacao_produto_item WHEN %1 BEGIN\n  %2\nEND")
          .arg(standAside, remove),
      QStringLiteral("CREATE TRIGGER IF NOT EXISTS velta_ven.tg_importacao_item_doc_upd AFTER UPDATE OF "
                     "id_importacao_produto_arquivo, numero_documento, serie ON importacao_produto_item\n"
                     "  WHEN (OLD.id_importacao_produto_arquivo IS NOT NEW.id_importacao_produto_arquivo\n"
                     "        OR OLD.numero_documento IS NOT NEW.numero_documento OR OLD.serie IS NOT NEW.serie)\n"
                     "   AND %1 BEGIN\n  %2\n  %3\nEND")
          .arg(standAside, remove, add("NEW")),
  };
}

// Whether the pairs' table is there; empty when the catalog cannot be read.
std::optional<bool> pairsTablePresent(QSqlDatabase& db) {
  QSqlQuery q(db);
  // to_regclass gives NULL for a missing table instead of an error. On SQLite each attached
  // database has its own catalog, so the query has to name the one of velta_ven.
  const QString sql = backendOf(db) == Backend::PostgreSQL
                          ? QStringLiteral("SELECT to_regclass('velta_ven.importacao_produto_arquivo_doc') IS NOT NULL")
                          : QStringLiteral("SELECT COUNT(*) > 0 FROM velta_ven.sqlite_master WHERE type = 'table' "
                                           "AND name = 'importacao_produto_arquivo_doc'");
  // Both queries yield one row whether or not the table exists, so having no row also counts as a
  // failed read, not as an absent table.
  if (!q.exec(sql) || !q.next()) return std::nullopt;
  return q.value(0).toBool();
}

// ALL TABLES and ALL SEQUENCES cover only what exists when the grant runs, views included. The
// grants therefore come last in baselineDdl, and a table created later needs its own, as the
// pairs' DO block does.
QStringList pgGrants() {
  QStringList g;
  for (const char* s : kSchemas) {
    const QString schema = QLatin1String(s);
    g << QStringLiteral("GRANT USAGE ON SCHEMA %1 TO velta_user").arg(schema)
      << QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA %1 TO velta_user").arg(schema)
      << QStringLiteral("GRANT USAGE, SELECT, UPDATE ON ALL SEQUENCES IN SCHEMA %1 TO velta_user").arg(schema);
  }
  g << QStringLiteral("GRANT SELECT ON public.dual TO velta_user");
  return g;
}

}  // namespace

// Takes one statement at a time and hands its text on with the error, so the caller can tell which
// one failed. It opens no transaction: statements that ran before are not undone here.
void runDdl(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  if (!q.exec(sql)) throw DdlFailure{q.lastError(), sql};
}

// Looks for the table before running the DDL, which creates it; asked afterwards, the answer would
// be yes each time and the existing boxes would never be counted. The whole call belongs in one
// transaction: if it stopped between creating and filling the table, the next run would skip the
// fill, and a box inserted in between would be counted twice.
void installSqlitePairs(QSqlDatabase& db) {
  const std::optional<bool> present = pairsTablePresent(db);
  // An unreadable catalog must not pass for a missing table, because filling a table that already
  // has its counts would add a second row for each pair.
  if (!present) throw DdlFailure{db.lastError(), QStringLiteral("sqlite_master")};
  QStringList ddl = sqlitePairsDdl();
  if (!*present)
    ddl << QStringLiteral("INSERT INTO velta_ven.importacao_produto_arquivo_doc (id_importacao_produto_arquivo, "
                          "numero_documento, serie, quantidade) SELECT id_importacao_produto_arquivo, numero_documento, "
                          "serie, COUNT(*) FROM velta_ven.importacao_produto_item GROUP BY 1, 2, 3")
        << QStringLiteral("DROP INDEX IF EXISTS velta_ven.ix_importacao_item_documento");
  for (const QString& s : ddl) runDdl(db, s);
}

// Each step relies on the ones before: tables need their schemas, functions and pairs need the
// tables, and the grants need everything they cover, including the role made in pgFunctions.
// Existing tables are left as they are, so a column added to a definition does not reach an
// installed database through this list.
QStringList baselineDdl(Backend b) {
  QStringList ddl;
  if (b == Backend::PostgreSQL) {
    for (const char* s : kSchemas) ddl << QStringLiteral("CREATE SCHEMA IF NOT EXISTS %1").arg(QLatin1String(s));
  }
  for (const TableDef& t : erpTables()) ddl << tableDdl(t, b);
  ddl << sequenceDdl(b);
  if (b == Backend::PostgreSQL) ddl << pgFunctions() << pgDocumentPairs() << pgGrants();
  return ddl;
}

// Replaces the role's row with a new salt and hash. The delete and the insert are separate
// statements, so without a transaction around them a failed insert leaves the role with no row,
// and velta_set_role then raises its error for that role.
void setRolePassword(QSqlDatabase& db, const QString& role, const QString& password) {
  QByteArray saltBytes(16, Qt::Uninitialized);
  for (char& c : saltBytes) c = static_cast<char>(QRandomGenerator::system()->bounded(256));
  const QString salt = QString::fromLatin1(saltBytes.toHex());
  // The salt enters the hash as its 32 hex characters, not as the 16 raw bytes, followed by the
  // password in UTF-8. velta_set_role builds the same text and compares lowercase hex, so the two
  // must change together.
  const QString hash = QString::fromLatin1(
      QCryptographicHash::hash((salt + password).toUtf8(), QCryptographicHash::Sha256).toHex());
  QSqlQuery del(db);
  // Ignoring case here and storing the name in capitals below keeps one row per role, however the
  // name was typed.
  del.prepare(QStringLiteral("DELETE FROM velta.role_senha WHERE upper(role) = upper(:role)"));
  del.bindValue(QStringLiteral(":role"), role);
  if (!del.exec()) throw ConnectionError(del.lastError().text());
  QSqlQuery ins(db);
  ins.prepare(QStringLiteral("INSERT INTO velta.role_senha (role, salt, hash) VALUES (:role, :salt, :hash)"));
  ins.bindValue(QStringLiteral(":role"), role.toUpper());
  ins.bindValue(QStringLiteral(":salt"), salt);
  ins.bindValue(QStringLiteral(":hash"), hash);
  if (!ins.exec()) throw ConnectionError(ins.lastError().text());
}

}  // namespace pi::server
