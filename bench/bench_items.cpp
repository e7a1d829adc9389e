// The items grid of a large batch: how soon its first rows are on screen, when the footer's
// totals arrive and how long the window stopped answering meanwhile, and the next page as the
// grid is scrolled to it.
//
//   bench_items [boxes] [--full] [--list]      default 1000000 boxes
//
// For SQLite and, when PRODIMPORT_TEST_PG names a server, PostgreSQL: one batch of `boxes`
// boxes between two other batches, opened in the detail controller with a grid bound to
// it (offscreen). Times FormShow until the grid has painted its first rows; then runs the
// event loop until the footer shows its totals (one aggregate query), with a 5 ms timer whose
// longest gap between two ticks is the longest time the window could not answer input; then
// Ctrl+End until the last box is current and painted, and the scrollbar dragged to the middle. With --full also the whole batch read at once, as a command without a grid
// reads it; with --list also the list window's first search over 10,000 more batches of 100
// boxes. Prints the process's peak resident memory.

#include <QApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <cstdio>

#include "import/screens/batchdetail.h"
#include "import/screens/batchlist.h"
#include "platform/dataset/database.h"
#include "platform/dataset/datasource.h"
#include "platform/dataset/query.h"
#include "platform/grid/dbgrid.h"
#include "bench_data.h"

namespace {

void run(QSqlDatabase& db, const QString& sql) {
  QSqlQuery q(db);
  if (!q.exec(sql)) {
    std::fprintf(stderr, "%s: %s\n", qPrintable(sql.left(120)), qPrintable(q.lastError().text()));
    std::exit(1);
  }
}

// Batch `id` of one file of `boxes` boxes, item ids from `firstItem`.
void createBatch(QSqlDatabase& db, bool pg, qint64 id, qint64 firstItem, int boxes) {
  run(db, QStringLiteral("INSERT INTO velta_ven.importacao_produto (id_importacao_produto, codigo_empresa, "
                         "codigo_fornecedor, status, layout) VALUES (%1, 1, 100, 'P', 'CSV')")
              .arg(id));
  run(db, QStringLiteral("INSERT INTO velta_ven.importacao_produto_arquivo (id_importacao_produto_arquivo, "
                         "id_importacao_produto, nome_arquivo, arquivo, layout) VALUES (%1, %1, 'caixas.csv', '', 'CSV')")
              .arg(id));
  const QString series = pg ? QStringLiteral("generate_series(0, %1) AS s(i)").arg(boxes - 1)
                            : QStringLiteral("(WITH RECURSIVE s(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM s WHERE i < %1) "
                                             "SELECT i FROM s) s")
                                  .arg(boxes - 1);
  run(db, QStringLiteral("INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, "
                         "id_importacao_produto_arquivo, codigo_produto_arquivo, sequencial_produto, numero_caixa, "
                         "data_producao, quantidade, peso_bruto, peso_liquido) SELECT %1 + i, %2, '10001', 1, "
                         "CAST(%1 + i AS VARCHAR(20)), '2026-03-01', 1, 22.5, 21.358 FROM %3")
              .arg(firstItem)
              .arg(id)
              .arg(series));
}

// The list window's first search over 10,000 batches of 100 boxes each: the default filter
// (the session's company, pending and divergent), rows painted in a grid.
void measureList(const char* backend, QSqlDatabase& conn, bool pg, pi::Database& db) {
  for (int i = 0; i < 10000; ++i) {
    if (i % 1000 == 0) run(conn, QStringLiteral("BEGIN"));
    createBatch(conn, pg, 100000 + i, 40000000000LL + i * 100LL, 100);
    if (i % 1000 == 999) run(conn, QStringLiteral("COMMIT"));
  }
  if (pg) pi::bench::settleBoxes(conn);
  pi::import::BatchListController list(db);
  pi::DataSource source(nullptr, &list.mainTable());
  pi::DbGrid grid;
  grid.resize(1000, 600);
  grid.setDataSource(&source);
  grid.show();
  QApplication::processEvents();
  QElapsedTimer t;
  t.start();
  list.FormShow();
  list.B_LocalizaClick();
  grid.viewport()->repaint();
  std::printf("%-10s 10,000 batches, 1M boxes more | list window's first search %.3f s (%d rows)\n", backend,
              t.nsecsElapsed() / 1e9, list.mainTable().recordCount());
  std::fflush(stdout);
}

// The footer label under grid column `column`, as a person reads it.
QString footerLabel(pi::DbGrid& grid, int column) {
  for (QLabel* l : grid.findChildren<QLabel*>())
    if (l->isVisibleTo(&grid) && l->x() == grid.columnViewportPosition(column) && l->width() == grid.columnWidth(column))
      return l->text();
  return QString();
}

struct FooterWait {
  double arrivedAt = 0;    // seconds on `clock` when the footer showed a number
  double longestGap = 0;   // longest time the event loop did not run meanwhile
  QString text;
};

// Runs the event loop until the footer of `column` shows a total (a digit), ticking every
// 5 ms; a tick that comes late shows how long the window could not answer.
FooterWait waitForTotals(pi::DbGrid& grid, int column, const QElapsedTimer& clock) {
  FooterWait out;
  QEventLoop loop;
  QTimer tick;
  tick.setInterval(5);
  QElapsedTimer sinceTick;
  sinceTick.start();
  const auto check = [&] {
    out.longestGap = std::max(out.longestGap, sinceTick.nsecsElapsed() / 1e9);
    sinceTick.restart();
    const QString text = footerLabel(grid, column);
    if (text.contains(QRegularExpression(QStringLiteral("[0-9]")))) {
      out.arrivedAt = clock.nsecsElapsed() / 1e9;
      out.text = text;
      loop.quit();
    }
  };
  QObject::connect(&tick, &QTimer::timeout, &loop, check);
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, &loop, [&] {
    out.arrivedAt = clock.nsecsElapsed() / 1e9;
    out.text = QStringLiteral("not shown after 120 s: ") + footerLabel(grid, column);
    loop.quit();
  });
  giveUp.start(120000);
  tick.start();
  loop.exec();
  return out;
}

void measure(const char* backend, QSqlDatabase& conn, bool pg, int boxes, bool full, bool withList) {
  pi::Database db(QStringLiteral("Data_Base"));
  db.adopt(conn);
  run(conn, QStringLiteral("SELECT velta_set_empresa(1) FROM dual"));
  // The batch looked at, between two others of the same size order.
  createBatch(conn, pg, 501, 10000000000LL, boxes / 4);
  createBatch(conn, pg, 502, 20000000000LL, boxes);
  createBatch(conn, pg, 503, 30000000000LL, boxes / 4);
  if (pg) pi::bench::settleBoxes(conn);

  pi::import::BatchListController list(db);
  pi::import::BatchDetailController detail(db, list.mainTable());
  list.setDetail(&detail);
  list.FormShow();
  list.filter() = {0, true, true, true, true, QStringLiteral("Código"), pi::import::SearchOperator::Igual,
                   QStringLiteral("502")};
  list.B_LocalizaClick();

  pi::DataSource source(nullptr, &detail.itens());
  pi::DbGrid grid;
  grid.resize(1000, 600);
  grid.setDataSource(&source);
  for (const pi::import::ItemColumn& c : pi::import::itemColumns()) {
    pi::GridColumn& column = grid.addColumn(c.field, c.caption, c.width);
    column.visible = c.visible;
    column.footerSum = c.footerSum;
    column.footerFormat = QStringLiteral(",#0.000");
  }
  grid.updateColumns();
  grid.setFooterVisible(true);
  grid.show();
  QApplication::processEvents();

  QElapsedTimer t;
  t.start();
  detail.FormShow();
  grid.viewport()->repaint();  // the first rows painted; the footer's totals come after
  const double firstRows = t.nsecsElapsed() / 1e9;
  const int held = detail.itens().recordCount();
  const int peso = grid.columnOf(QStringLiteral("PESO_LIQUIDO"));
  const FooterWait wait = waitForTotals(grid, peso, t);
  // Ctrl+End: the last box current and painted, as the key reaches the grid.
  grid.setFocus();
  t.restart();
  QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::ControlModifier);
  QApplication::sendEvent(&grid, &end);
  grid.viewport()->repaint();
  const double toEnd = t.nsecsElapsed() / 1e9;
  const int box = grid.columnOf(QStringLiteral("NUMERO_CAIXA"));
  const QModelIndex current = grid.currentIndex();
  const QString lastShown = grid.model()->index(current.row(), box).data().toString();
  // The scrollbar's thumb dragged to the middle and let go there.
  QScrollBar* bar = grid.verticalScrollBar();
  t.restart();
  bar->setSliderDown(true);
  bar->setSliderPosition(bar->maximum() / 2);
  bar->setSliderDown(false);
  grid.viewport()->repaint();
  const double toMiddle = t.nsecsElapsed() / 1e9;
  const QString middleShown = grid.model()->index(grid.rowAt(0), box).data().toString();
  std::printf("%-10s %8d boxes | first rows on screen %.3f s (%d rows counted) | footer totals at %.3f s (%s) | window "
              "blocked at most %.3f s meanwhile | Ctrl+End %.3f s (row %d of %d, box %s) | thumb to the middle %.3f s "
              "(box %s, scrollbar 0..%d) | peak %.1f MB\n",
              backend, boxes, firstRows, held, wait.arrivedAt, qPrintable(wait.text), wait.longestGap, toEnd,
              current.row() + 1, grid.model()->rowCount(), qPrintable(lastShown), toMiddle, qPrintable(middleShown),
              bar->maximum(), pi::bench::peakMb());
  std::fflush(stdout);
  if (withList) measureList(backend, conn, pg, db);
  if (full) {
    detail.setItemsShown(false);
    t.restart();
    detail.reloadItens();
    std::printf("%-10s %8d boxes | read whole (no grid) %.3f s, %d rows | peak %.1f MB\n", backend, boxes,
                t.nsecsElapsed() / 1e9, detail.itens().recordCount(), pi::bench::peakMb());
    std::fflush(stdout);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  int boxes = 1000000;
  bool full = false;
  bool withList = false;
  for (int i = 1; i < argc; ++i) {
    if (QLatin1String(argv[i]) == QLatin1String("--full"))
      full = true;
    else if (QLatin1String(argv[i]) == QLatin1String("--list"))
      withList = true;
    else
      boxes = std::max(1, QString::fromLocal8Bit(argv[i]).toInt());
  }
  pi::bench::onEachBackend(QStringLiteral("pi_bench_items"), [&](const char* backend, QSqlDatabase& conn, bool pg) {
    measure(backend, conn, pg, boxes, full, withList);
  });
  return 0;
}
