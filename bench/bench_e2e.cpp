// The user's actions end to end, each in a fresh `prodimport` process, against the
// databases' own bulk paths measured in the same run.
//
// For each backend (SQLite; PostgreSQL too when PRODIMPORT_TEST_PG names a server), each
// layout and each size of clean file:
//   file add  `prodimport file add BATCH FILE`, against its floor: on SQLite the same final
//             rows (the file row with its text, the box rows, the file's document pairs)
//             written set-based (INSERT ... SELECT) by a fresh sqlite3 shell, in one
//             transaction with every trigger dropped, into the database as it was before,
//             from a copy of the tool's own result; on PostgreSQL a COPY of the same boxes
//             and the file row in one transaction;
//   import    `prodimport import BATCH` of those boxes, against the same kind of floor for
//             the rows it wrote (manifest, consistency rows, batch row) plus the update that
//             links the boxes to them (on PostgreSQL: a COPY of the consistency rows and an
//             update of the same boxes).
// The old floors (a C-API prepared insert of the item rows or consistency rows alone on
// SQLite, a COPY of them on PostgreSQL) are printed beside, so earlier figures compare.
// Prints the median time, lines per second, the ratios to the floors and the peak memory of
// the whole process against 4 x file size + 50 MB; with 100k and 1M both run, the time per
// line at 1M against 100k. With --list it also fills 10,000 batches of 100 boxes and times
// `batch list` (each batch with its creation time) and `batch show` of one batch.
//
//   bench_e2e [--sizes 1000,10000,100000] [--layouts ERP,CSV,218,251] [--reps 3]
//             [--backend sqlite|pg] [--no-import] [--list] [--prodimport PATH]
//             [--sqlite3 PATH]

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <vector>

#include "import/store/batch.h"
#include "base/apperror.h"
#include "server/connection.h"
#include "server/schema.h"
#include "server/supplierfiles.h"
#include "bench_data.h"
#include "bench_process.h"

using namespace pi;
using namespace pi::server;
using pi::bench::median;
using pi::bench::Run;
using pi::bench::runProcess;

namespace {

// Besides the catalogue: the movement type Importar writes, for company 1.
const char* const kParametros[] = {
    "INSERT INTO velta_mat.tipo_movimentacao (codigo_tipo_movimentacao, especie_relacionada, descricao) VALUES "
    "(7, 'REC', 'RECEPCAO')",
    "INSERT INTO velta_pcp.parametros (codigo_empresa, recepcao_importacao_produto, desmontar_pallet_ler_etq_exp) "
    "VALUES (1, 7, 0)",
};

// ---- Floors: the same rows again through each database's own bulk path ----------------------

constexpr const char* kPairsAside = "INSERT INTO importacao_produto_doc_aplicacao (ativo) VALUES (1)";
constexpr const char* kPairsBack = "DELETE FROM importacao_produto_doc_aplicacao";

// Copies the rows `where` selects of `table`, with their first column (the id) moved by
// `offset`, in one transaction of a prepared insert of the sqlite3 C API; returns the time
// of that transaction. The copies are deleted afterwards.
double sqliteFloor(const QString& file, const char* table, const QString& where, qint64 offset) {
  sqlite3* db = nullptr;
  if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK) throw AppError(QStringLiteral("floor open"));
  auto check = [&](int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
      throw AppError(QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromUtf8(sqlite3_errmsg(db))));
  };
  sqlite3_busy_timeout(db, 5000);
  sqlite3_stmt* sel = nullptr;
  const QByteArray selSql = QStringLiteral("SELECT * FROM %1 WHERE %2").arg(QLatin1String(table), where).toUtf8();
  check(sqlite3_prepare_v2(db, selSql.constData(), -1, &sel, nullptr), "select");
  const int cols = sqlite3_column_count(sel);
  std::vector<std::vector<sqlite3_value*>> rows;
  while (sqlite3_step(sel) == SQLITE_ROW) {
    std::vector<sqlite3_value*> r(static_cast<size_t>(cols));
    for (int c = 0; c < cols; ++c) r[size_t(c)] = sqlite3_value_dup(sqlite3_column_value(sel, c));
    rows.push_back(std::move(r));
  }
  sqlite3_finalize(sel);
  QStringList marks;
  for (int c = 0; c < cols; ++c) marks << QStringLiteral("?");
  const QByteArray insSql =
      QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(QLatin1String(table), marks.join(QLatin1Char(','))).toUtf8();

  // The boxes' pairs are not part of the floor: their triggers stand aside, as they do for
  // the reading, which counts the file's pairs once after its boxes.
  const bool boxes = std::strcmp(table, "importacao_produto_item") == 0;
  QElapsedTimer t;
  t.start();
  check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), "begin");
  if (boxes) check(sqlite3_exec(db, kPairsAside, nullptr, nullptr, nullptr), "pairs");
  sqlite3_stmt* ins = nullptr;
  check(sqlite3_prepare_v2(db, insSql.constData(), -1, &ins, nullptr), "insert");
  for (const auto& r : rows) {
    sqlite3_bind_int64(ins, 1, sqlite3_value_int64(r[0]) + offset);
    for (int c = 1; c < cols; ++c) sqlite3_bind_value(ins, c + 1, r[size_t(c)]);
    check(sqlite3_step(ins), "step");
    sqlite3_reset(ins);
  }
  sqlite3_finalize(ins);
  if (boxes) check(sqlite3_exec(db, kPairsBack, nullptr, nullptr, nullptr), "pairs");
  check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
  const double s = t.nsecsElapsed() / 1e9;

  for (auto& r : rows)
    for (sqlite3_value* v : r) sqlite3_value_free(v);
  sqlite3_close(db);
  return s;
}

// Rows of `table` that `where` selects, copied again; the columns `moved` (by index) move
// by the offset.
struct CopyPart {
  QString table, where;
  QList<int> moved;
};

// The parts with COPY on PostgreSQL, in one transaction, then `after` in it too; returns the
// time of that transaction.
double copyFloor(const QString& url, const QList<CopyPart>& parts, qint64 offset, const QString& after = {}) {
  PGconn* conn = PQconnectdb(url.toUtf8().constData());
  if (PQstatus(conn) != CONNECTION_OK) throw AppError(QString::fromUtf8(PQerrorMessage(conn)));
  auto exec = [&](const QByteArray& sql, ExecStatusType expected) {
    PGresult* r = PQexec(conn, sql.constData());
    const bool ok = PQresultStatus(r) == expected;
    PQclear(r);
    if (!ok) throw AppError(QString::fromUtf8(PQerrorMessage(conn)));
  };
  std::vector<QByteArray> data;
  for (const CopyPart& part : parts) {
    exec(QStringLiteral("COPY (SELECT * FROM %1 WHERE %2) TO STDOUT").arg(part.table, part.where).toUtf8(),
         PGRES_COPY_OUT);
    QByteArray rows;
    char* buf = nullptr;
    int n = 0;
    while ((n = PQgetCopyData(conn, &buf, 0)) > 0) {
      const QByteArray line(buf, n);
      PQfreemem(buf);
      qsizetype from = 0;
      for (int column = 0; from <= line.size(); ++column) {
        qsizetype end = line.indexOf('\t', from);
        if (end < 0) end = line.size();
        const QByteArray field = line.mid(from, end - from);
        if (column) rows += '\t';
        rows += part.moved.contains(column) ? QByteArray::number(field.toLongLong() + offset) : field;
        from = end + 1;
        if (end == line.size()) break;
      }
      if (!rows.endsWith('\n')) rows += '\n';
    }
    while (PGresult* r = PQgetResult(conn)) PQclear(r);
    data.push_back(std::move(rows));
  }

  QElapsedTimer t;
  t.start();
  exec("BEGIN", PGRES_COMMAND_OK);
  for (size_t i = 0; i < data.size(); ++i) {
    exec(QStringLiteral("COPY %1 FROM STDIN").arg(parts[qsizetype(i)].table).toUtf8(), PGRES_COPY_IN);
    constexpr qsizetype kPart = 1 << 20;
    for (qsizetype from = 0; from < data[i].size(); from += kPart)
      PQputCopyData(conn, data[i].constData() + from, static_cast<int>(std::min(kPart, data[i].size() - from)));
    PQputCopyEnd(conn, nullptr);
    bool ok = true;
    while (PGresult* r = PQgetResult(conn)) {
      ok = ok && PQresultStatus(r) == PGRES_COMMAND_OK;
      PQclear(r);
    }
    if (!ok) throw AppError(QString::fromUtf8(PQerrorMessage(conn)));
  }
  if (!after.isEmpty()) exec(after.toUtf8(), PGRES_COMMAND_OK);
  exec("COMMIT", PGRES_COMMAND_OK);
  const double s = t.nsecsElapsed() / 1e9;
  PQfinish(conn);
  return s;
}

// `sql` on a SQLite file of its own through the C API.
void sqliteRun(const QString& file, const QString& sql) {
  sqlite3* db = nullptr;
  QString error;
  if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK) {
    error = QStringLiteral("cannot open");
  } else {
    sqlite3_busy_timeout(db, 5000);
    char* message = nullptr;
    if (sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, &message) != SQLITE_OK) {
      error = QString::fromUtf8(message);
      sqlite3_free(message);
    }
  }
  sqlite3_close(db);
  if (!error.isEmpty()) throw AppError(file + QStringLiteral(": ") + error + QStringLiteral(" in ") + sql);
}

QStringList sqliteTriggers(const QString& file) {
  sqlite3* db = nullptr;
  QStringList names;
  if (sqlite3_open(QFile::encodeName(file).constData(), &db) == SQLITE_OK) {
    sqlite3_stmt* q = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'trigger'", -1, &q, nullptr) == SQLITE_OK)
      while (sqlite3_step(q) == SQLITE_ROW)
        names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(q, 0)));
    sqlite3_finalize(q);
  }
  sqlite3_close(db);
  return names;
}

// A copy of a file that is on the disk when it returns: the floor's commit does not write
// the copy's pages back.
void copyDurably(const QString& from, const QString& to) {
  QFile::remove(to);
  if (!QFile::copy(from, to)) throw AppError(QStringLiteral("cannot copy ") + from);
  QFile f(to);
  if (!f.open(QIODevice::ReadWrite) || ::fsync(f.handle()) != 0) throw AppError(QStringLiteral("cannot sync ") + to);
}

// ---- The run -------------------------------------------------------------------------------

struct Bench {
  QString backend;   // "SQLite" or "PostgreSQL"
  QString location;  // folder or URL
  QString user;
  QString prodimport;
  QString work;  // scratch folder
  QSqlDatabase conn;
  qint64 nextBatch = 1000;
  qint64 nextBox = 1000000000LL;
  qint64 nextOffset = 1000000000000LL;

  bool pg() const { return backend == QLatin1String("PostgreSQL"); }

  void sql(const QString& text) {
    QSqlQuery q(conn);
    if (!q.exec(text)) throw AppError(text + QStringLiteral(": ") + q.lastError().text());
  }
  QVariant value(const QString& text) {
    QSqlQuery q(conn);
    if (!q.exec(text) || !q.next()) throw AppError(text + QStringLiteral(": ") + q.lastError().text());
    return q.value(0);
  }

  Run cli(const QStringList& args) {
    QStringList all{QStringLiteral("--db"), location, QStringLiteral("--user"), user, QStringLiteral("--company"),
                    QStringLiteral("1")};
    all << args;
    Run r = runProcess(prodimport, all, work + QStringLiteral("/stderr.txt"));
    if (r.exitCode != 0)
      throw AppError(QStringLiteral("prodimport %1 exited %2: %3")
                         .arg(args.join(QLatin1Char(' ')))
                         .arg(r.exitCode)
                         .arg(QString::fromUtf8(r.errors)));
    return r;
  }

  qint64 newBatch(int leiaute) {
    const qint64 id = nextBatch++;
    sql(QStringLiteral("INSERT INTO velta_ven.importacao_produto (id_importacao_produto, codigo_empresa, "
                       "codigo_fornecedor, status, layout) VALUES (%1, 1, 100, 'P', '%2')")
            .arg(id)
            .arg(import::layoutCode(leiaute)));
    return id;
  }

  // The old floor: the rows of velta_ven.`table` that `where` selects, copied alone; the
  // copies are deleted after.
  double oldFloor(const char* table, const char* idColumn, const QString& where) {
    const qint64 offset = nextOffset;
    nextOffset += 1000000000LL;
    const QString qualified = QStringLiteral("velta_ven.") + QLatin1String(table);
    const double s = pg() ? copyFloor(location, {{qualified, where, {0}}}, offset)
                          : sqliteFloor(schemaFile(), table, where, offset);
    // On SQLite the copies' pairs were never counted: they go without the triggers too.
    const bool aside = !pg() && std::strcmp(table, "importacao_produto_item") == 0;
    if (aside) {
      sql(QStringLiteral("BEGIN"));
      sql(QStringLiteral("INSERT INTO velta_ven.importacao_produto_doc_aplicacao (ativo) VALUES (1)"));
    }
    sql(QStringLiteral("DELETE FROM %1 WHERE %2 >= %3").arg(qualified, QLatin1String(idColumn)).arg(offset));
    if (aside) {
      sql(QStringLiteral("DELETE FROM velta_ven.importacao_produto_doc_aplicacao"));
      sql(QStringLiteral("COMMIT"));
    }
    return s;
  }

  // ---- SQLite's set-based floor
  QString sqlite3;  // the shell
  QString schemaFile() const { return QDir(location).filePath(QStringLiteral("velta_ven.db")); }
  QString beforeFile() const { return work + QStringLiteral("/before.db"); }
  QString resultFile() const { return work + QStringLiteral("/result.db"); }

  // The database as it is now, kept for the floor of the action that follows.
  void keepBefore() {
    if (!pg()) copyDurably(schemaFile(), beforeFile());
  }

  // The action's rows, `copies` (a table of the copy and the SELECT on the tool's database
  // that fills it), written again by `replay` in a fresh sqlite3 shell into the database as
  // it was before the action, in one transaction, every trigger dropped; the time of that
  // shell.
  double setBasedFloor(const QList<std::pair<QString, QString>>& copies, const QString& replay) {
    QFile::remove(resultFile());
    QStringList make{QStringLiteral("ATTACH '%1' AS r").arg(resultFile())};
    for (const auto& [name, select] : copies) make << QStringLiteral("CREATE TABLE r.%1 AS %2").arg(name, select);
    sqliteRun(schemaFile(), make.join(QStringLiteral(";\n")));
    for (const QString& trigger : sqliteTriggers(beforeFile()))
      sqliteRun(beforeFile(), QStringLiteral("DROP TRIGGER \"%1\"").arg(trigger));
    const Run r = runProcess(sqlite3,
                             {QStringLiteral("-bail"), beforeFile(),
                              QStringLiteral("ATTACH '%1' AS r;\nBEGIN;\n%2;\nCOMMIT;").arg(resultFile(), replay)},
                             work + QStringLiteral("/sqlite3.txt"));
    if (r.exitCode != 0)
      throw AppError(QStringLiteral("sqlite3 exited %1: %2").arg(r.exitCode).arg(QString::fromUtf8(r.errors)));
    QFile::remove(beforeFile());
    QFile::remove(resultFile());
    return r.seconds;
  }

  // The floor of a file add: the file row with its text, its boxes and its pairs.
  double fileFloor(qint64 arquivo) {
    const QString of = QStringLiteral(" WHERE id_importacao_produto_arquivo = %1").arg(arquivo);
    if (pg()) {
      const qint64 offset = nextOffset;
      nextOffset += 1000000000LL;
      const double s = copyFloor(location,
                                 {{QStringLiteral("velta_ven.importacao_produto_arquivo"), of.mid(7), {0}},
                                  {QStringLiteral("velta_ven.importacao_produto_item"), of.mid(7), {0, 1}}},
                                 offset);
      sql(QStringLiteral("DELETE FROM velta_ven.importacao_produto_item WHERE id_importacao_produto_item >= %1").arg(offset));
      sql(QStringLiteral("DELETE FROM velta_ven.importacao_produto_arquivo WHERE id_importacao_produto_arquivo >= %1")
              .arg(offset));
      return s;
    }
    return setBasedFloor(
        {{QStringLiteral("arquivo"), QStringLiteral("SELECT * FROM importacao_produto_arquivo") + of},
         {QStringLiteral("item"),
          QStringLiteral("SELECT * FROM importacao_produto_item") + of + QStringLiteral(" ORDER BY 1")},
         {QStringLiteral("pares"), QStringLiteral("SELECT * FROM importacao_produto_arquivo_doc") + of}},
        QStringLiteral("INSERT INTO importacao_produto_arquivo SELECT * FROM r.arquivo;\n"
                       "INSERT INTO importacao_produto_item SELECT * FROM r.item;\n"
                       "INSERT INTO importacao_produto_arquivo_doc SELECT * FROM r.pares"));
  }

  // The floor of an import: the manifest, the consistency rows, the batch row and the
  // boxes' links (with the header's document and series when `header`), and the files' pairs.
  double importFloor(qint64 lote, qint64 romaneio, bool header) {
    const QString files = QStringLiteral(
                              " WHERE id_importacao_produto_arquivo IN (SELECT id_importacao_produto_arquivo FROM "
                              "%1importacao_produto_arquivo WHERE id_importacao_produto = %2)")
                              .arg(pg() ? QStringLiteral("velta_ven.") : QString())
                              .arg(lote);
    const auto set = [&](const QString& from) {
      return header ? QStringLiteral(", numero_documento = %1numero_documento, serie = %1serie").arg(from) : QString();
    };
    if (pg()) {
      const qint64 offset = nextOffset;
      nextOffset += 1000000000LL;
      const double s = copyFloor(
          location,
          {{QStringLiteral("velta_ven.consistencia_item_recepcao"), QStringLiteral("sequencial_romaneio = %1").arg(romaneio),
            {0}}},
          offset,
          QStringLiteral("UPDATE velta_ven.importacao_produto_item SET id_consistencia_item_recepcao = "
                         "id_consistencia_item_recepcao") +
              set(QString()) + files);
      sql(QStringLiteral("DELETE FROM velta_ven.consistencia_item_recepcao WHERE id_consistencia_item_recepcao >= %1")
              .arg(offset));
      return s;
    }
    return setBasedFloor(
        {{QStringLiteral("romaneio"), QStringLiteral("SELECT * FROM romaneio WHERE sequencial_romaneio = %1").arg(romaneio)},
         {QStringLiteral("consistencia"),
          QStringLiteral("SELECT * FROM consistencia_item_recepcao WHERE sequencial_romaneio = %1 ORDER BY 1").arg(romaneio)},
         {QStringLiteral("lote"), QStringLiteral("SELECT * FROM importacao_produto WHERE id_importacao_produto = %1").arg(lote)},
         {QStringLiteral("vinculo"), QStringLiteral("SELECT id_importacao_produto_item, id_consistencia_item_recepcao, "
                                                    "numero_documento, serie FROM importacao_produto_item") +
                                         files + QStringLiteral(" ORDER BY 1")},
         {QStringLiteral("pares"), QStringLiteral("SELECT * FROM importacao_produto_arquivo_doc") + files}},
        QStringLiteral("INSERT INTO romaneio SELECT * FROM r.romaneio;\n"
                       "INSERT INTO consistencia_item_recepcao SELECT * FROM r.consistencia;\n"
                       "INSERT OR REPLACE INTO importacao_produto SELECT * FROM r.lote;\n"
                       "UPDATE importacao_produto_item AS i SET id_consistencia_item_recepcao = "
                       "v.id_consistencia_item_recepcao%1\n"
                       "  FROM r.vinculo AS v WHERE i.id_importacao_produto_item = v.id_importacao_produto_item;\n"
                       "DELETE FROM importacao_produto_arquivo_doc WHERE id_importacao_produto_arquivo IN "
                       "(SELECT id_importacao_produto_arquivo FROM r.pares);\n"
                       "INSERT INTO importacao_produto_arquivo_doc SELECT * FROM r.pares")
            .arg(set(QStringLiteral("v."))));
  }
};

struct Figures {
  std::vector<double> action, floor, oldFloor, peak;
};

void report(const Bench& b, const char* what, const QString& layout, int n, double fileMb, const Figures& f) {
  const double a = median(f.action);
  const double fl = median(f.floor);
  const double old = median(f.oldFloor);
  std::printf("%-10s %-8s %-3s %8d lines %6.1f MB | %7.2f s %8.0f lines/s | floor %6.2f s | ratio %5.2f | "
              "old floor %6.2f s ratio %5.2f | peak %6.1f MB (budget %6.1f)\n",
              qPrintable(b.backend), what, qPrintable(layout), n, fileMb, a, n / a, fl, a / fl, old, a / old,
              median(f.peak), 4 * fileMb + 50);
  std::fflush(stdout);
}

void run(Bench& b, const QList<int>& sizes, const QList<int>& layouts, int reps, bool withImport, bool list) {
  for (const char* s : bench::kCatalogue) b.sql(QString::fromUtf8(s));
  for (const char* s : kParametros) b.sql(QString::fromUtf8(s));
  b.sql(QStringLiteral("INSERT INTO velta.usuario_empresa (usuario, codigo_empresa) VALUES ('%1', 1)")
            .arg(b.pg() ? b.value(QStringLiteral("SELECT velta_user() FROM dual")).toString() : b.user));

  for (int leiaute : layouts) {
    const QString code = leiaute == import::LayoutERP ? QStringLiteral("ERP") : import::layoutCode(leiaute);
    std::map<int, double> perLineAdd, perLineImport;
    for (int n : sizes) {
      Figures add, imp;
      double fileMb = 0;
      // A million lines runs once.
      const int times = n >= 1000000 ? 1 : reps;
      for (int rep = 0; rep < times; ++rep) {
        const QString path = b.work + QStringLiteral("/bench_%1_%2.txt").arg(code).arg(n);
        if (!writeFile(path, fileBytes(bench::cleanLines(leiaute, n, b.nextBox))))
          throw AppError(QStringLiteral("cannot write ") + path);
        b.nextBox += n;
        fileMb = QFileInfo(path).size() / (1024.0 * 1024.0);
        const qint64 batch = b.newBatch(leiaute);
        b.keepBefore();
        const Run r = b.cli({QStringLiteral("file"), QStringLiteral("add"), QString::number(batch), path});
        add.action.push_back(r.seconds);
        add.peak.push_back(r.peakMb);
        const qint64 arquivo = b.value(QStringLiteral("SELECT id_importacao_produto_arquivo FROM "
                                                      "velta_ven.importacao_produto_arquivo WHERE id_importacao_produto = %1")
                                           .arg(batch))
                                   .toLongLong();
        add.floor.push_back(b.fileFloor(arquivo));
        add.oldFloor.push_back(b.oldFloor("importacao_produto_item", "id_importacao_produto_item",
                                          QStringLiteral("id_importacao_produto_arquivo = %1").arg(arquivo)));
        QFile::remove(path);
        if (!withImport) continue;
        QStringList args{QStringLiteral("import"), QString::number(batch)};
        if (leiaute != import::LayoutERP)
          args << QStringLiteral("--document") << QStringLiteral("123") << QStringLiteral("--series")
               << QStringLiteral("1");
        b.keepBefore();
        const Run i = b.cli(args);
        imp.action.push_back(i.seconds);
        imp.peak.push_back(i.peakMb);
        const qint64 romaneio = b.value(QStringLiteral("SELECT sequencial_romaneio FROM velta_ven.importacao_produto "
                                                       "WHERE id_importacao_produto = %1")
                                            .arg(batch))
                                    .toLongLong();
        imp.floor.push_back(b.importFloor(batch, romaneio, leiaute != import::LayoutERP));
        imp.oldFloor.push_back(b.oldFloor("consistencia_item_recepcao", "id_consistencia_item_recepcao",
                                          QStringLiteral("sequencial_romaneio = %1").arg(romaneio)));
      }
      report(b, "file add", code, n, fileMb, add);
      perLineAdd[n] = median(add.action) / n;
      if (withImport) {
        report(b, "import", code, n, fileMb, imp);
        perLineImport[n] = median(imp.action) / n;
      }
    }
    if (perLineAdd.count(100000) && perLineAdd.count(1000000)) {
      std::printf("%-10s %-3s time per line at 1M / at 100k: file add %.2f", qPrintable(b.backend), qPrintable(code),
                  perLineAdd[1000000] / perLineAdd[100000]);
      if (withImport) std::printf(", import %.2f", perLineImport[1000000] / perLineImport[100000]);
      std::printf("\n");
    }
  }

  if (!list) return;
  // 10,000 batches of one file and 100 boxes each.
  const qint64 first = b.nextBatch;
  const QString series = b.pg() ? QStringLiteral("generate_series(0, %1) AS s(i)")
                                : QStringLiteral("(WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < %1) "
                                                 "SELECT i FROM s) s");
  // Each batch created at a time of its own: the list shows 10,000 dates.
  const QString created = b.pg() ? QStringLiteral("TIMESTAMP '2026-03-01 08:00:00' + i * INTERVAL '37 minutes'")
                                 : QStringLiteral("datetime('2026-03-01 08:00:00', '+' || (i * 37) || ' minutes')");
  b.sql(QStringLiteral("INSERT INTO velta_ven.importacao_produto (id_importacao_produto, codigo_empresa, "
                       "codigo_fornecedor, status, layout, data_criacao) SELECT %1 + i, 1, 100, 'P', 'CSV', %3 FROM %2")
            .arg(first)
            .arg(series.arg(9999), created));
  b.sql(QStringLiteral("INSERT INTO velta_ven.importacao_produto_arquivo (id_importacao_produto_arquivo, "
                       "id_importacao_produto, nome_arquivo, arquivo, layout) SELECT 900000000 + i, %1 + i, 'lista.csv', "
                       "'', 'CSV' FROM %2")
            .arg(first)
            .arg(series.arg(9999)));
  b.sql(QStringLiteral("INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, "
                       "id_importacao_produto_arquivo, codigo_produto_arquivo, sequencial_produto, numero_caixa, "
                       "numero_documento, serie, quantidade, peso_liquido) SELECT 800000000000 + i, 900000000 + i / 100, "
                       "'10001', 1, CAST(600000000 + i AS VARCHAR(20)), 123, 1, 1, 21.358 FROM %1")
            .arg(series.arg(999999)));
  // The steady state autovacuum reaches: statistics and the visibility map of the new rows.
  if (b.pg()) bench::settleBoxes(b.conn);
  b.nextBatch += 10000;
  std::vector<double> listTimes, showTimes;
  for (int rep = 0; rep < std::max(reps, 3); ++rep) {
    listTimes.push_back(b.cli({QStringLiteral("batch"), QStringLiteral("list")}).seconds);
    showTimes.push_back(b.cli({QStringLiteral("batch"), QStringLiteral("show"), QString::number(first + 5000)}).seconds);
  }
  // A process that does nothing but connect: what every command pays before its work.
  std::vector<double> startTimes;
  for (int rep = 0; rep < 3; ++rep)
    startTimes.push_back(b.cli({QStringLiteral("file"), QStringLiteral("list"), QString::number(first)}).seconds);
  std::printf("%-10s 10,000 batches, 1M boxes | batch list %.3f s | batch show of one batch %.3f s | file list of one "
              "batch %.3f s\n",
              qPrintable(b.backend), median(listTimes), median(showTimes), median(startTimes));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], pi::bench::kChild) == 0) return pi::bench::childMain(argc - 1, argv + 1);
  QCoreApplication app(argc, argv);
  QList<int> sizes = {1000, 10000, 100000};
  QList<int> layouts = {import::LayoutERP, import::LayoutCSV, import::Layout218, import::Layout251};
  QString backend;
  int reps = 3;
  bool withImport = true;
  bool list = false;
  QString prodimport = QDir(app.applicationDirPath()).filePath(QStringLiteral("../prodimport"));
  QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
  const QStringList args = app.arguments();
  for (int i = 1; i < args.size(); ++i) {
    const bool hasValue = i + 1 < args.size();
    if (args[i] == QLatin1String("--no-import")) withImport = false;
    if (args[i] == QLatin1String("--list")) list = true;
    if (!hasValue) continue;
    if (args[i] == QLatin1String("--sizes")) sizes = bench::intList(args[i + 1]);
    if (args[i] == QLatin1String("--backend")) backend = args[i + 1];
    if (args[i] == QLatin1String("--reps")) reps = std::max(1, args[i + 1].toInt());
    if (args[i] == QLatin1String("--prodimport")) prodimport = args[i + 1];
    if (args[i] == QLatin1String("--sqlite3")) sqlite3 = args[i + 1];
    if (args[i] == QLatin1String("--layouts")) {
      layouts.clear();
      for (const QString& code : args[i + 1].split(QLatin1Char(',')))
        layouts << (code == QLatin1String("ERP") ? int(import::LayoutERP) : import::layoutIndex(code));
    }
  }
  const QString pg = qEnvironmentVariable("PRODIMPORT_TEST_PG");
  QList<QString> backends;
  if (backend.isEmpty() || backend == QLatin1String("sqlite")) backends << QStringLiteral("sqlite");
  if ((backend.isEmpty() && !pg.isEmpty()) || backend == QLatin1String("pg")) backends << QStringLiteral("pg");
  try {
    if (!QFileInfo(prodimport).isExecutable()) throw AppError(QStringLiteral("no prodimport at ") + prodimport);
    if (!QFileInfo(sqlite3).isExecutable()) throw AppError(QStringLiteral("no sqlite3 shell (--sqlite3 PATH)"));
    for (const QString& which : backends) {
      QTemporaryDir dir;
      // The command line reads no settings of the person running the benchmark.
      qputenv("PRODIMPORT_SETTINGS", dir.filePath(QStringLiteral("prodimport.ini")).toLocal8Bit());
      Bench b;
      b.prodimport = QFileInfo(prodimport).absoluteFilePath();
      b.sqlite3 = sqlite3;
      b.work = dir.path();
      std::optional<bench::ScratchPgDatabase> scratch;
      if (which == QLatin1String("sqlite")) {
        b.backend = QStringLiteral("SQLite");
        b.location = dir.filePath(QStringLiteral("db"));
        b.user = QStringLiteral("BENCH");
      } else {
        if (pg.isEmpty()) throw AppError(QStringLiteral("PRODIMPORT_TEST_PG is not set"));
        b.backend = QStringLiteral("PostgreSQL");
        scratch.emplace(pg, QStringLiteral("pi_bench_e2e"));
        b.location = scratch->location();
        b.user = scratch->user();
      }
      b.cli({QStringLiteral("init")});
      ConnectionOptions o;
      o.location = b.location;
      o.user = b.user;
      o.connectionName = QStringLiteral("bench-e2e");
      b.conn = openErpDatabase(o);
      run(b, sizes, layouts, reps, withImport, list);
      b.conn = QSqlDatabase();
      closeErpDatabase(o.connectionName);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_e2e: %s\n", e.what());
    return 1;
  }
  return 0;
}
