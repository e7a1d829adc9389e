#pragma once

// What the benchmarks share: the catalogue a clean file needs (company 1, supplier 100 and its
// three cross-referenced products, a cold room) and the clean lines of each layout.

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include "import/store/batch.h"
#include "server/connection.h"
#include "server/schema.h"
#include "server/supplierfiles.h"

namespace pi::bench {

// A database of its own on the PostgreSQL server `server` (a URL) for one benchmark run,
// created now and dropped, whatever happened, when the object goes.
class ScratchPgDatabase {
 public:
  ScratchPgDatabase(const QString& server, const QString& prefix)
      : name_(QStringLiteral("%1_%2").arg(prefix, QString::number(QCoreApplication::applicationPid()))) {
    admin_.location = server;
    admin_.connectionName = prefix + QStringLiteral("-admin");
    adminExec(QStringLiteral("CREATE DATABASE %1").arg(name_));
    url_ = QUrl(server);
    url_.setPath(QLatin1Char('/') + name_);
  }
  ~ScratchPgDatabase() {
    try {
      adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
    } catch (...) {
      // A server gone away takes the database with it; nothing to report from here.
    }
  }
  ScratchPgDatabase(const ScratchPgDatabase&) = delete;
  ScratchPgDatabase& operator=(const ScratchPgDatabase&) = delete;

  QString location() const { return url_.toString(); }
  QString user() const { return url_.userName(); }

 private:
  void adminExec(const QString& sql) {
    {
      QSqlDatabase a = server::openErpDatabase(admin_);
      QSqlQuery(a).exec(sql);
    }
    server::closeErpDatabase(admin_.connectionName);
  }

  QString name_;
  server::ConnectionOptions admin_;
  QUrl url_;
};

// Runs `measure(backend name, connection, is PostgreSQL)` on a fresh SQLite database and, when
// PRODIMPORT_TEST_PG names a server, on a fresh PostgreSQL database; each holds the schema and
// the demo data, and is removed afterwards.
template <typename F>
void onEachBackend(const QString& prefix, F&& measure) {
  {
    QTemporaryDir dir;
    server::ConnectionOptions o;
    o.location = dir.path();
    o.connectionName = prefix + QStringLiteral("-sqlite");
    o.user = QStringLiteral("BENCH");
    o.create = true;
    {
      QSqlDatabase conn = server::openErpDatabase(o);
      server::installSchema(conn);
      server::installDemoData(conn, QStringLiteral("BENCH"));
      measure("SQLite", conn, false);
    }
    server::closeErpDatabase(o.connectionName);
  }
  const QString pg = qEnvironmentVariable("PRODIMPORT_TEST_PG");
  if (pg.isEmpty()) return;
  const ScratchPgDatabase scratch(pg, prefix);
  server::ConnectionOptions o;
  o.location = scratch.location();
  o.connectionName = prefix + QStringLiteral("-pg");
  {
    QSqlDatabase conn = server::openErpDatabase(o);
    server::installSchema(conn);
    server::installDemoData(conn, conn.userName());
    measure("PostgreSQL", conn, true);
  }
  server::closeErpDatabase(o.connectionName);
}

// The steady state autovacuum reaches on PostgreSQL after a bulk insert: statistics and the
// visibility map of the new boxes. A VACUUM marks rows all-visible only when no snapshot older
// than their insert is left (an autovacuum ANALYZE started meanwhile holds one); until then
// every index-only seek on the boxes also reads the table. Repeated until the map is set.
inline void settleBoxes(QSqlDatabase& db) {
  const auto exec = [&db](const QString& sql) {
    QSqlQuery q(db);
    return q.exec(sql) && (!q.isSelect() || (q.next() && q.value(0).toBool()));
  };
  exec(QStringLiteral("VACUUM ANALYZE"));
  for (int i = 0; i < 20; ++i) {
    if (exec(QStringLiteral("SELECT relallvisible >= relpages FROM pg_class "
                            "WHERE oid = 'velta_ven.importacao_produto_item'::regclass")))
      return;
    QThread::msleep(250);
    exec(QStringLiteral("VACUUM velta_ven.importacao_produto_item"));
  }
}

// A list of numbers given as "1,2,3" on the command line.
inline QList<int> intList(const QString& text) {
  QList<int> out;
  for (const QString& s : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) out << s.toInt();
  return out;
}

// Peak resident memory of this process so far, in MB.
inline double peakMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
  return 0;
}

inline const char* const kCatalogue[] = {
    "INSERT INTO velta_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'EMPRESA')",
    "INSERT INTO velta_mat.fornecedor (codigo_fornecedor, razao_social, cgc) VALUES (100, 'FORNECEDOR', "
    "'11222333000181')",
    "INSERT INTO velta_mat.material (codigo_material, descricao) VALUES (1001, 'M1'), (1002, 'M2'), (1003, 'M3')",
    "INSERT INTO velta_ven.produto (sequencial_produto, codigo_material, codigo_produto, descricao) VALUES "
    "(1, 1001, '1001', 'P1'), (2, 1002, '1002', 'P2'), (3, 1003, '1003', 'P3')",
    "INSERT INTO velta_mat.material_fornecedor (codigo_material, codigo_fornecedor, codigo_material_fornecedor) VALUES "
    "(1001, 100, '10001'), (1002, 100, '10002'), (1003, 100, '10003')",
    "INSERT INTO velta_mat.almoxarifado (codigo_almoxarifado, codigo_empresa, descricao) VALUES (11, 1, 'CAMARA')",
};

// `count` clean lines of a layout, boxes numbered from `firstBox`, the three products in turn.
inline QStringList cleanLines(int leiaute, int count, qint64 firstBox) {
  using namespace pi::server;
  static const QString codigos[] = {QStringLiteral("10001"), QStringLiteral("10002"), QStringLiteral("10003")};
  QStringList lines;
  lines.reserve(count);
  for (int i = 0; i < count; ++i) {
    const qint64 caixa = firstBox + i;
    const QString& produto = codigos[i % 3];
    switch (leiaute) {
      case import::LayoutERP: {
        ErpBox b;
        b.caixa = QString::number(caixa);
        b.produto = produto;
        b.sequenciaPesagem = zeroFill(i % 1000000, 6);
        lines << erpLine(b);
        break;
      }
      case import::Layout218: {
        Box218 b;
        b.caixa = QString::number(caixa);
        b.produto = produto;
        lines << line218(b);
        break;
      }
      case import::Layout251: {
        Box251 b;
        b.caixa = zeroFill(caixa, 25);
        b.produto = produto;
        lines << line251(b);
        break;
      }
      default: {
        BoxCsv b;
        b.caixa = QString::number(caixa);
        b.produto = produto;
        lines << lineCsv(b);
      }
    }
  }
  return lines;
}

}  // namespace pi::bench
