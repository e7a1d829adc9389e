#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <functional>

#include "server/connection.h"
#include "server/schema.h"
#include "support/dbtest.h"

namespace pi::test {
namespace {

class MigrationTest : public DbTest {
 protected:
  // Runs `fn` on a connection of its own to `location`; `create` skips the upgrade at open.
  void withDb(const QString& location, bool create, const std::function<void(QSqlDatabase&)>& fn,
              const QString& user = {}) {
    server::ConnectionOptions o;
    o.location = location;
    o.create = create;
    o.user = user;
    o.connectionName = QStringLiteral("migration-%1").arg(++connections_);
    {
      QSqlDatabase db = server::openErpDatabase(o);
      fn(db);
    }
    server::closeErpDatabase(o.connectionName);
  }

  static void run(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    ASSERT_TRUE(q.exec(sql)) << q.lastError().text().toStdString() << " :: " << sql.toStdString();
  }

  static QStringList column(QSqlDatabase& db, const QString& sql) {
    QSqlQuery q(db);
    QStringList out;
    if (!q.exec(sql)) {
      ADD_FAILURE() << q.lastError().text().toStdString() << " :: " << sql.toStdString();
      return out;
    }
    while (q.next()) out << q.value(0).toString();
    return out;
  }

  // Tables with their columns, indexes and triggers of the ERP schemas, as the catalogue
  // lists them.
  QStringList shape(QSqlDatabase& db) const {
    if (isPostgres())
      return column(db, QStringLiteral("SELECT table_schema || '.' || table_name || '.' || column_name || ' ' || data_type "
                                       "FROM information_schema.columns WHERE table_schema LIKE 'velta%' ORDER BY 1")) +
             column(db, QStringLiteral("SELECT schemaname || '.' || indexname FROM pg_indexes "
                                       "WHERE schemaname LIKE 'velta%' ORDER BY 1")) +
             column(db, QStringLiteral("SELECT tgname FROM pg_trigger WHERE NOT tgisinternal ORDER BY 1"));
    QStringList out;
    for (const char* s : server::kSchemas) {
      const QString schema = QLatin1String(s);
      out << column(db, QStringLiteral("SELECT m.type || ' ' || m.name || COALESCE('.' || p.name || ' ' || p.type, '') "
                                       "FROM %1.sqlite_master m LEFT JOIN pragma_table_info(m.name, '%1') p "
                                       "ON m.type = 'table' ORDER BY 1")
                             .arg(schema));
    }
    return out;
  }

  // An empty database installed as `version`, holding batch 1 (file 10, boxes 100 and 101)
  // and, below version 2, what deletions left before the schema took a batch's rows with it:
  // file 11 of a batch that is gone and box 120 of a file that is gone. Version 0 is a database as
  // installed before versions: no version row, no pairs' table, the boxes' index on their
  // pair, and one index of later installs missing.
  QString databaseAt(int version) {
    const QString location = emptyDatabase();
    withDb(location, true, [&](QSqlDatabase& db) {
      server::installSchemaVersion(db, std::max(version, 1));
      if (version == 0) {
        run(db, QStringLiteral("DROP TABLE velta.versao_esquema"));
        run(db, QStringLiteral("DROP TABLE velta_ven.importacao_produto_arquivo_doc"));
        for (const char* t : {"ins", "upd", "del", "trunc"}) {
          if (isPostgres())
            run(db, QStringLiteral("DROP TRIGGER tg_importacao_item_doc_%1 ON velta_ven.importacao_produto_item")
                        .arg(QLatin1String(t)));
          else if (QLatin1String(t) != QLatin1String("trunc"))
            run(db, QStringLiteral("DROP TRIGGER velta_ven.tg_importacao_item_doc_%1").arg(QLatin1String(t)));
        }
        run(db, isPostgres() ? QStringLiteral("CREATE INDEX ix_importacao_item_documento ON velta_ven.importacao_produto_item "
                                              "(id_importacao_produto_arquivo, numero_documento, serie)")
                             : QStringLiteral("CREATE INDEX velta_ven.ix_importacao_item_documento ON importacao_produto_item "
                                              "(id_importacao_produto_arquivo, numero_documento, serie)"));
        run(db, QStringLiteral("DROP INDEX velta_ven.ix_importacao_item_caixa"));
      }
      run(db, QStringLiteral("INSERT INTO velta_ven.importacao_produto (id_importacao_produto, status) VALUES (1, 'P')"));
      run(db, QStringLiteral("INSERT INTO velta_ven.importacao_produto_arquivo (id_importacao_produto_arquivo, "
                             "id_importacao_produto, nome_arquivo) VALUES (10, 1, 'a.csv')"));
      run(db, QStringLiteral("INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, "
                             "id_importacao_produto_arquivo, numero_caixa, numero_documento, serie) VALUES "
                             "(100, 10, 'C100', 5, 1), (101, 10, 'C101', 5, 1)"));
      if (version >= 2) return;
      run(db, QStringLiteral("INSERT INTO velta_ven.importacao_produto_arquivo (id_importacao_produto_arquivo, "
                             "id_importacao_produto, nome_arquivo) VALUES (11, 99, 'b.csv')"));
      run(db, QStringLiteral("INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, "
                             "id_importacao_produto_arquivo, numero_caixa, numero_documento, serie) VALUES "
                             "(110, 11, 'C110', 6, 1), (120, 12, 'C120', 7, 1)"));
    });
    return location;
  }

  static QString rows(QSqlDatabase& db, const QString& sql) { return column(db, sql).join(QLatin1Char(',')); }

  // Every row of the import's tables, each table in key order.
  static QString importRows(QSqlDatabase& db) {
    return QStringList{
        rows(db, QStringLiteral("SELECT id_importacao_produto FROM velta_ven.importacao_produto ORDER BY 1")),
        rows(db, QStringLiteral("SELECT id_importacao_produto_arquivo FROM velta_ven.importacao_produto_arquivo ORDER BY 1")),
        rows(db, QStringLiteral("SELECT id_importacao_produto_item FROM velta_ven.importacao_produto_item ORDER BY 1")),
    }.join(QLatin1Char('|'));
  }

  int connections_ = 0;
};

// Every older version is brought up once when opened: orphans gone, rows kept, the pairs'
// table filled from the boxes, deleting a batch takes its rows, and the shape is a new
// install's.
TEST_P(MigrationTest, OlderVersionsAreUpgradedOnceWhenOpened) {
  const QStringList fresh = shape(conn());
  ASSERT_GT(fresh.size(), 200);  // every column, index and trigger
  for (int version = 0; version < server::kSchemaVersion; ++version) {
    SCOPED_TRACE(version);
    const QString location = databaseAt(version);
    withDb(location, false, [&](QSqlDatabase& db) {
      EXPECT_EQ(server::schemaVersion(db), server::kSchemaVersion);
      EXPECT_EQ(shape(db), fresh);
      EXPECT_EQ(importRows(db).toStdString(), "1|10|100,101");
      EXPECT_EQ(rows(db, QStringLiteral("SELECT id_importacao_produto_arquivo || ' ' || quantidade "
                                        "FROM velta_ven.importacao_produto_arquivo_doc")),
                QStringLiteral("10 2"));
      run(db, QStringLiteral("UPDATE velta_ven.importacao_produto_arquivo SET sha256_arquivo = 'x' "
                             "WHERE id_importacao_produto_arquivo = 10"));
    });
    // Opened again: nothing to do.
    withDb(location, false, [&](QSqlDatabase& db) {
      EXPECT_EQ(server::schemaVersion(db), server::kSchemaVersion);
      run(db, QStringLiteral("DELETE FROM velta_ven.importacao_produto"));
      EXPECT_EQ(importRows(db).toStdString(), "||");
      EXPECT_EQ(rows(db, QStringLiteral("SELECT COUNT(*) FROM velta_ven.importacao_produto_arquivo_doc")), QStringLiteral("0"));
    });
  }
}

TEST_P(MigrationTest, NewerDatabaseIsRefused) {
  exec(QStringLiteral("UPDATE velta.versao_esquema SET versao = %1").arg(server::kSchemaVersion + 1));
  try {
    withDb(location(), false, [](QSqlDatabase&) {});
    FAIL() << "opened a newer database";
  } catch (const server::ConnectionError& e) {
    EXPECT_EQ(e.cause(), server::ConnectionCause::SchemaNewer);
    EXPECT_TRUE(e.message().contains(QStringLiteral("versão %1 do esquema").arg(server::kSchemaVersion + 1)))
        << e.message().toStdString();
  }
  EXPECT_THROW(server::installSchema(conn()), server::ConnectionError);
}

// A user or connection that may not change the schema is refused with what to do, and the
// database stays as it was until its owner opens it.
TEST_P(MigrationTest, UpgradeNeedsAUserAllowedToChangeTheSchema) {
  const QString location = databaseAt(server::kSchemaVersion - 1);
  const auto refused = [&](const std::function<void()>& open) {
    try {
      open();
      ADD_FAILURE() << "upgraded";
    } catch (const server::ConnectionError& e) {
      EXPECT_EQ(e.cause(), server::ConnectionCause::SchemaOutdated) << e.message().toStdString();
      EXPECT_TRUE(e.message().contains(QStringLiteral("dono do esquema"))) << e.message().toStdString();
    }
  };
  if (isPostgres()) {
    // A login of the module's role, not the owner of the tables.
    exec(QStringLiteral("DO $d$ BEGIN CREATE ROLE pi_operador LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; END $d$"));
    exec(QStringLiteral("GRANT velta_user TO pi_operador"));
    QUrl url(location);
    url.setUserName(QStringLiteral("pi_operador"));
    refused([&] { withDb(url.toString(), false, [](QSqlDatabase&) {}); });
  } else {
    withDb(location, true, [&](QSqlDatabase& db) {
      run(db, QStringLiteral("PRAGMA query_only = ON"));
      refused([&] { server::upgradeSchema(db); });
    });
  }
  withDb(location, true, [&](QSqlDatabase& db) { EXPECT_EQ(server::schemaVersion(db), server::kSchemaVersion - 1); });
  withDb(location, false, [&](QSqlDatabase& db) { EXPECT_EQ(server::schemaVersion(db), server::kSchemaVersion); });
}

// A migration that fails leaves the database as it was before the first one ran.
TEST_P(MigrationTest, FailedUpgradeChangesNothing) {
  const QString location = databaseAt(0);
  QStringList before;
  withDb(location, true, [&](QSqlDatabase& db) {
    // What the last migration adds, already there by other hands.
    run(db, QStringLiteral("ALTER TABLE velta_ven.importacao_produto_arquivo ADD COLUMN sha256_arquivo %1")
                .arg(isPostgres() ? QStringLiteral("varchar(64)") : QStringLiteral("TEXT")));
    before = shape(db);
  });
  try {
    withDb(location, false, [](QSqlDatabase&) {});
    FAIL() << "upgraded";
  } catch (const server::ConnectionError& e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("nada foi alterado"))) << e.message().toStdString();
  }
  withDb(location, true, [&](QSqlDatabase& db) {
    EXPECT_EQ(server::schemaVersion(db), 0);
    EXPECT_EQ(shape(db), before);
    EXPECT_EQ(importRows(db).toStdString(), "1|10,11|100,101,110,120");
  });
}

PI_DB_TEST_SUITE(MigrationTest);

}  // namespace
}  // namespace pi::test
