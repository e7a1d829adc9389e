#pragma once

#include <gtest/gtest.h>

#include <QSqlDatabase>
#include <QString>
#include <QTemporaryDir>
#include <QVariant>
#include <memory>
#include <vector>

#include "platform/dataset/database.h"

namespace pi::test {

// A fresh, installed ERP database for one test, on the backend the parameter names.
// SQLite: a temporary folder. PostgreSQL: a database cloned from an installed template
// on the server that PRODIMPORT_TEST_PG names (a libpq URL); skipped when it is unset.
class DbTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The module's "Data_Base" database, adopting this test's connection.
  Database& db() { return *database_; }
  QSqlDatabase& conn() { return conn_; }
  Backend backend() const { return GetParam(); }
  bool isPostgres() const { return GetParam() == Backend::PostgreSQL; }
  // Location as the host and the CLI take it (folder or postgresql:// URL).
  QString location() const { return location_; }
  // Database user of the connection (the USER NAME on SQLite, the login on PostgreSQL).
  QString user() const { return user_; }

  // A row the host leaves in the session table for the module.
  void insertSessionRow(const QString& name, const QString& value, int position);
  // Runs a statement outside any dataset; fails the test on error.
  void exec(const QString& sql);
  // First column of the first row (invalid QVariant when no row).
  QVariant scalar(const QString& sql);
  qint64 count(const QString& tableOrSelect);
  // Each file's document and series pairs with their box counts, "file document series
  // count" joined by ", " in order (a null as "-"): as the pairs' table keeps them, or as
  // counted from the boxes themselves with `fromBoxes`.
  std::string documentPairs(bool fromBoxes = false);
  // A further database on this test's backend, empty (no ERP schema), dropped with the test:
  // its location as the host and the CLI take it.
  QString emptyDatabase();
  // The demo data of the server side (companies, suppliers, products, stock, parameters).
  void installDemo();
  // Grants `user()` every company and clears its restrictions (done by SetUp).
  void grantAllCompanies();

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  QString location_;
  QString pgDatabase_;
  QStringList extraPgDatabases_;
  std::vector<std::unique_ptr<QTemporaryDir>> extraDirs_;
  QString user_ = QStringLiteral("TESTE");
  QString connectionName_;
  QSqlDatabase conn_;
  std::unique_ptr<Database> database_;
};

std::string backendName(const ::testing::TestParamInfo<Backend>& info);

}  // namespace pi::test

// Runs every TEST_P of `Suite` on SQLite and on PostgreSQL.
#define PI_DB_TEST_SUITE(Suite)                                                                       \
  INSTANTIATE_TEST_SUITE_P(Db, Suite, ::testing::Values(::pi::Backend::SQLite, ::pi::Backend::PostgreSQL), \
                           ::pi::test::backendName)
