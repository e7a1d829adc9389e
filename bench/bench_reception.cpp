// Importar and its undo against a plain bulk insert of the same consistency rows.
//
//   bench_reception [boxes ...]      default 1000 10000 100000
//
// Runs on SQLite in a temporary folder and, when PRODIMPORT_TEST_PG names a server, again
// on a scratch PostgreSQL database. Prints boxes per second of Importar and of the undo,
// and each one's time over the bulk insert's (best of three rounds of each).

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include "import/reception/reception.h"
#include "import/reception/reception_batch.h"
#include "import/reception/undo.h"
#include "platform/dataset/database.h"
#include "bench_data.h"
#include "server/connection.h"
#include "server/schema.h"

namespace {

using pi::import::OperationResult;

void must(QSqlQuery& q, const char* what) {
  if (!q.exec()) {
    std::fprintf(stderr, "%s: %s\n", what, qPrintable(q.lastError().text()));
    std::exit(1);
  }
}

void run(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  if (!q.exec(sql)) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql.left(60)), qPrintable(q.lastError().text()));
    std::exit(1);
  }
}

// Wall-clock and this process's CPU seconds of one piece of work. On SQLite all the work is
// in this process, so the CPU figure holds even when other programs crowd the machine.
struct Timing {
  double wall = 1e9;
  double cpu = 1e9;
  void keepBest(const Timing& t) {
    wall = std::min(wall, t.wall);
    cpu = std::min(cpu, t.cpu);
  }
};

double processCpu() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec + ts.tv_nsec / 1e9;
}

Timing timed(const std::function<void()>& work) {
  QElapsedTimer t;
  const double cpu = processCpu();
  t.start();
  work();
  return {t.nsecsElapsed() / 1e9, processCpu() - cpu};
}

// A batch of `n` boxes, one in ten on a pallet, stored in one transaction.
void createBatch(QSqlDatabase& db, qint64 id, int n) {
  db.transaction();
  QSqlQuery b(db);
  b.prepare(QStringLiteral("INSERT INTO velta_ven.importacao_produto (id_importacao_produto, codigo_empresa, "
                           "codigo_fornecedor, status, layout) VALUES (:id, 1, 100, 'P', '206')"));
  b.bindValue(QStringLiteral(":id"), id);
  must(b, "batch");
  QSqlQuery f(db);
  f.prepare(QStringLiteral("INSERT INTO velta_ven.importacao_produto_arquivo (id_importacao_produto_arquivo, "
                           "id_importacao_produto, nome_arquivo) VALUES (:id, :id, 'bench.txt')"));
  f.bindValue(QStringLiteral(":id"), id);
  must(f, "file");
  QSqlQuery i(db);
  i.prepare(QStringLiteral(
      "INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, id_importacao_produto_arquivo, "
      "codigo_produto_arquivo, sequencial_produto, numero_caixa, data_producao, data_validade, quantidade, peso_bruto, "
      "peso_liquido, tara_interna, tara_externa, tara_total, serie, numero_documento, codigo_sif, id_pallet, tara_pallet) "
      "VALUES (:id, :arq, '10001', 1, :cx, '2024-03-01', '2024-06-01', 12, 27, 25.5, 0.3, 1.2, 1.5, 1, 12345, '1234', "
      ":pal, :tp)"));
  for (int k = 0; k < n; ++k) {
    i.bindValue(QStringLiteral(":id"), id * 1000000 + k);
    i.bindValue(QStringLiteral(":arq"), id);
    i.bindValue(QStringLiteral(":cx"), QStringLiteral("B%1-%2").arg(id).arg(k, 7, 10, QLatin1Char('0')));
    const bool pallet = k % 10 == 0;
    i.bindValue(QStringLiteral(":pal"), pallet ? QVariant(1000 + k / 100) : QVariant());
    i.bindValue(QStringLiteral(":tp"), pallet ? QVariant(20) : QVariant());
    must(i, "item");
  }
  db.commit();
}

// The manifest's consistency rows as they were written, column by column.
struct Rows {
  QStringList columns;
  std::vector<QVariantList> values;
};

Rows readRows(QSqlDatabase& db, qint64 manifest) {
  QSqlQuery q(db);
  q.setForwardOnly(true);
  q.prepare(QStringLiteral("SELECT * FROM velta_ven.consistencia_item_recepcao WHERE sequencial_romaneio = :m"));
  q.bindValue(QStringLiteral(":m"), manifest);
  must(q, "read rows");
  Rows rows;
  const QSqlRecord rec = q.record();
  for (int c = 0; c < rec.count(); ++c) rows.columns << rec.fieldName(c);
  rows.values.resize(rec.count());
  while (q.next())
    for (int c = 0; c < rec.count(); ++c) rows.values[c] << q.value(c);
  return rows;
}

// The plain bulk insert: one prepared statement, every row bound in one batch, one transaction.
void bulkInsert(QSqlDatabase& db, const Rows& rows) {
  QStringList params;
  for (const QString& c : rows.columns) params << QLatin1Char(':') + c;
  db.transaction();
  QSqlQuery q(db);
  q.prepare(QStringLiteral("INSERT INTO velta_ven.consistencia_item_recepcao (%1) VALUES (%2)")
                .arg(rows.columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))));
  for (int c = 0; c < rows.columns.size(); ++c) q.bindValue(c, rows.values[c]);
  if (!q.execBatch()) {
    std::fprintf(stderr, "bulk insert: %s\n", qPrintable(q.lastError().text()));
    std::exit(1);
  }
  db.commit();
}

void measure(const char* backend, QSqlDatabase& conn, const std::vector<int>& sizes) {
  pi::Database db(QStringLiteral("Data_Base"));
  db.adopt(conn);
  run(conn, QStringLiteral("SELECT velta_set_empresa(1) FROM dual"));
  std::printf("\n%s\n%10s %14s %14s %14s %12s %12s %16s\n", backend, "boxes", "import box/s", "undo box/s",
              "bulk row/s", "import/bulk", "undo/bulk", "import/bulk cpu");
  qint64 batchId = 0;
  for (int n : sizes) {
    const qint64 id = ++batchId;
    createBatch(conn, id, n);

    // Best of three rounds of each: the machine may be shared.
    Timing tImport, tUndo, tBulk;
    qint64 manifest = 0;
    Rows rows;
    for (int round = 0; round < 3; ++round) {
      OperationResult imported;
      tImport.keepBest(timed([&] {
        pi::import::StoredBatch batch(db, id);
        imported = pi::import::GerarConsistenciaItemRecepcao(db, batch, pi::import::ImportRequest{});
      }));
      if (!imported.ok || imported.boxes != n) {
        std::fprintf(stderr, "Importar failed: %s\n", qPrintable(imported.message));
        std::exit(1);
      }
      manifest = imported.manifest;
      if (round == 0) rows = readRows(conn, manifest);

      OperationResult undone;
      tUndo.keepBest(timed([&] {
        pi::import::StoredBatch batch(db, id);
        undone = pi::import::DesfazerImportacao(db, batch);
      }));
      if (!undone.ok) {
        std::fprintf(stderr, "undo failed: %s\n", qPrintable(undone.message));
        std::exit(1);
      }
    }
    for (int round = 0; round < 3; ++round) {
      tBulk.keepBest(timed([&] { bulkInsert(conn, rows); }));
      run(conn, QStringLiteral("DELETE FROM velta_ven.consistencia_item_recepcao WHERE sequencial_romaneio = %1")
                    .arg(manifest));
    }

    std::printf("%10d %14.0f %14.0f %14.0f %12.2f %12.2f %16.2f\n", n, n / tImport.wall, n / tUndo.wall,
                n / tBulk.wall, tImport.wall / tBulk.wall, tUndo.wall / tBulk.wall, tImport.cpu / tBulk.cpu);
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(QString::fromLocal8Bit(argv[i]).toInt());
  if (sizes.empty()) sizes = {1000, 10000, 100000};

  pi::bench::onEachBackend(QStringLiteral("pi_bench_reception"),
                           [&](const char* backend, QSqlDatabase& conn, bool) { measure(backend, conn, sizes); });
  return 0;
}
