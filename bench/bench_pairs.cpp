// An UPDATE by hand of many boxes' document and series with the pairs' trigger live, against
// the same update with the trigger set aside (disabled inside the rolled-back transaction).
//
//   bench_pairs [--sizes 5000,10000,20000,40000] [--reps 3] [--backend sqlite|pg]
//
// Every run updates all N boxes (two files, one pair each) in one statement and rolls back;
// the figure is the median of --reps. Also times Importar's link of the same boxes (no pair
// moves; the writer says so) against the floor, and checks the counts after the update.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <stdexcept>
#include <cstdio>

#include "bench_data.h"
#include "bench_process.h"

namespace {

using pi::bench::median;

struct Db {
  QSqlDatabase& conn;
  bool pg;

  void sql(const QString& text) const {
    QSqlQuery q(conn);
    if (!q.exec(text)) throw std::runtime_error(qPrintable(text + QStringLiteral(": ") + q.lastError().text()));
  }
  QString text(const QString& select) const {
    QSqlQuery q(conn);
    if (!q.exec(select)) throw std::runtime_error(qPrintable(select + QStringLiteral(": ") + q.lastError().text()));
    QStringList out;
    while (q.next()) {
      QStringList row;
      for (int i = 0; i < q.record().count(); ++i) row << q.value(i).toString();
      out << row.join(QLatin1Char(' '));
    }
    return out.join(QStringLiteral(", "));
  }

  // Seconds of `statement` in a transaction rolled back after; `aside` sets the pairs'
  // triggers aside first, `application` says the writer moves the pairs itself.
  double timed(const QString& statement, bool aside, bool application, bool check = false) const {
    sql(QStringLiteral("BEGIN"));
    if (aside) {
      if (pg)
        sql(QStringLiteral("ALTER TABLE velta_ven.importacao_produto_item DISABLE TRIGGER tg_importacao_item_doc_upd"));
      else
        sql(QStringLiteral("INSERT INTO velta_ven.importacao_produto_doc_aplicacao (ativo) VALUES (1)"));
    }
    if (application) {
      if (pg)
        sql(QStringLiteral("SELECT set_config('velta.pares_documento', 'aplicacao', true)"));
      else
        sql(QStringLiteral("INSERT INTO velta_ven.importacao_produto_doc_aplicacao (ativo) VALUES (1)"));
    }
    QElapsedTimer t;
    t.start();
    sql(statement);
    const double s = t.nsecsElapsed() / 1e9;
    if (check) {
      const QString counted = text(QStringLiteral(
          "SELECT id_importacao_produto_arquivo, numero_documento, serie, quantidade FROM "
          "velta_ven.importacao_produto_arquivo_doc ORDER BY 1, 2, 3"));
      const QString boxes = text(QStringLiteral(
          "SELECT id_importacao_produto_arquivo, numero_documento, serie, COUNT(*) FROM "
          "velta_ven.importacao_produto_item GROUP BY 1, 2, 3 ORDER BY 1, 2, 3"));
      if (counted != boxes)
        throw std::runtime_error(qPrintable(QStringLiteral("pairs %1, boxes %2").arg(counted, boxes)));
    }
    sql(QStringLiteral("ROLLBACK"));
    return s;
  }
};

void measure(const char* backend, QSqlDatabase& conn, bool pg, const QList<int>& sizes, int reps) {
  const Db db{conn, pg};
  for (int n : sizes) {
    db.sql(QStringLiteral("DELETE FROM velta_ven.importacao_produto_item"));
    const QString series = pg ? QStringLiteral("generate_series(1, %1) AS s(i)").arg(n)
                              : QStringLiteral("(WITH RECURSIVE g(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM g "
                                               "WHERE i < %1) SELECT i FROM g) s")
                                    .arg(n);
    db.sql(QStringLiteral("INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, "
                          "id_importacao_produto_arquivo, numero_caixa, sequencial_produto, numero_documento, serie, "
                          "peso_liquido, peso_bruto, quantidade) SELECT i, 10 + i % 2, 'CX' || i, 1, 5, 1, 20.5, "
                          "21.5, 1 FROM %1")
               .arg(series));
    if (pg) pi::bench::settleBoxes(conn);
    const QString hand = QStringLiteral(
        "UPDATE velta_ven.importacao_produto_item SET numero_documento = 6, serie = 2");
    const QString link = QStringLiteral(
        "UPDATE velta_ven.importacao_produto_item SET id_consistencia_item_recepcao = id_importacao_produto_item");
    std::vector<double> live, aside, linked, linkFloor;
    db.timed(hand, false, false, true);  // warm, and the counts checked
    for (int r = 0; r < reps; ++r) {
      live.push_back(db.timed(hand, false, false));
      aside.push_back(db.timed(hand, true, false));
      linked.push_back(db.timed(link, false, true));
      linkFloor.push_back(db.timed(link, true, false));
    }
    const double l = median(live), a = median(aside), k = median(linked), kf = median(linkFloor);
    std::printf("%-10s %6d boxes | hand update %7.3f s (%5.2f us/box), trigger aside %7.3f s | ratio %5.2f | "
                "link %7.3f s, aside %7.3f s | ratio %5.2f\n",
                backend, n, l, l / n * 1e6, a, l / a, k, kf, k / kf);
    std::fflush(stdout);
  }
  db.sql(QStringLiteral("DELETE FROM velta_ven.importacao_produto_item"));
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QList<int> sizes = {5000, 10000, 20000, 40000};
  int reps = 3;
  QString backend;
  const QStringList args = app.arguments();
  for (int i = 1; i + 1 < args.size(); ++i) {
    if (args[i] == QLatin1String("--sizes")) sizes = pi::bench::intList(args[i + 1]);
    if (args[i] == QLatin1String("--reps")) reps = std::max(1, args[i + 1].toInt());
    if (args[i] == QLatin1String("--backend")) backend = args[i + 1];
  }
  try {
    pi::bench::onEachBackend(QStringLiteral("pi_bench_pairs"), [&](const char* name, QSqlDatabase& conn, bool pg) {
      if (!backend.isEmpty() && backend != (pg ? QLatin1String("pg") : QLatin1String("sqlite"))) return;
      measure(name, conn, pg, sizes, reps);
    });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_pairs: %s\n", e.what());
    return 1;
  }
  return 0;
}
