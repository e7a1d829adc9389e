/*
 * Checks by plain SQL what the installed ERP schema does on its own, on PostgreSQL and on the
 * embedded SQLite files: the table of pairs that follows the boxes, the functions callable from
 * statements, and how connections share or block one another. The single-connection tests write
 * rows through the fixture's connection and read the effect back through the same one. Tests about
 * sessions and locking open further connections under names of their own and close them by name
 * once their handles are gone. Where the two backends differ by design, a test branches on
 * isPostgres() or is skipped. The last two tests need no database, as they cover locations that
 * cannot be opened.
 */
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <future>
#include <thread>

#include "base/backend.h"
#include "server/connection.h"
#include "server/schema.h"
#include "support/dbtest.h"

using pi::test::DbTest;

class SchemaTest : public DbTest {};

TEST_P(SchemaTest, InstallIsIdempotent) {
  exec(QStringLiteral("INSERT INTO velta_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'A')"));
  // The schema is already in place, since the insert above needs it. A second install that
  // recreated the table would lose the row and leave a count of 0.
  pi::server::installSchema(conn());
  EXPECT_EQ(count(QStringLiteral("velta_fis.empresa")), 1);
}

// The table of each file's document and series pairs follows every write to the boxes
// (NULLs as values of their own).
TEST_P(SchemaTest, DocumentPairsFollowTheBoxes) {
  // The two readings must agree with each other and with the literal, which catches the case where
  // both are wrong in the same way.
  const auto same = [&](const char* after, const char* expected) {
    const std::string now = documentPairs();
    EXPECT_EQ(now, documentPairs(true)) << after;
    EXPECT_EQ(now, expected) << after;
  };
  // Each step starts from the rows the previous one left, so their order matters. An expected
  // entry reads file, document, series, number of boxes, with "-" for NULL: "10 - - 2" stands for
  // boxes 1 and 2 of file 10. After the header update the three pairs of file 10 (2 + 1 + 1 boxes)
  // become the single "10 123 1 4", and deleting boxes 1 to 3 leaves "10 123 1 1". A pair whose
  // last box goes must vanish rather than stay with a count of 0.
  const char* const steps[][2] = {
      {"INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, id_importacao_produto_arquivo, "
       "numero_documento, serie) VALUES (1, 10, NULL, NULL), (2, 10, NULL, NULL), (3, 10, 5, NULL), (4, 10, 5, 1), "
       "(5, 11, 5, 1), (6, 11, NULL, 2)",
       "10 - - 2, 10 5 - 1, 10 5 1 1, 11 - 2 1, 11 5 1 1"},
      // Importar's link alone moves no pair.
      {"UPDATE velta_ven.importacao_produto_item SET id_consistencia_item_recepcao = 9",
       "10 - - 2, 10 5 - 1, 10 5 1 1, 11 - 2 1, 11 5 1 1"},
      // The header's document and series replace every pair of a file.
      {"UPDATE velta_ven.importacao_produto_item SET numero_documento = 123, serie = 1 "
       "WHERE id_importacao_produto_arquivo = 10",
       "10 123 1 4, 11 - 2 1, 11 5 1 1"},
      {"UPDATE velta_ven.importacao_produto_item SET id_importacao_produto_arquivo = 12 WHERE id_importacao_produto_item = 6",
       "10 123 1 4, 11 5 1 1, 12 - 2 1"},
      {"DELETE FROM velta_ven.importacao_produto_item WHERE id_importacao_produto_item IN (1, 2, 3)",
       "10 123 1 1, 11 5 1 1, 12 - 2 1"},
      {"DELETE FROM velta_ven.importacao_produto_item WHERE id_importacao_produto_arquivo = 10", "11 5 1 1, 12 - 2 1"},
      {"DELETE FROM velta_ven.importacao_produto_item", ""},
  };
  for (const auto& [statement, expected] : steps) {
    exec(QString::fromUtf8(statement));
    same(statement, expected);
  }
  if (isPostgres()) {
    // The steps above end with an empty table, so a row is needed for the truncation to have a
    // pair to remove. TRUNCATE does not fire DELETE triggers in PostgreSQL, and SQLite has no such
    // statement.
    exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, "
                        "id_importacao_produto_arquivo) VALUES (1, 10)"));
    exec(QStringLiteral("TRUNCATE velta_ven.importacao_produto_item"));
    same("truncated", "");
  }
}

// Updates by hand of thousands of boxes at once, pairs changed, kept or moved between files.
TEST_P(SchemaTest, DocumentPairsFollowABulkUpdateByHand) {
  // Boxes 1 to 3000 alternate between the files by i % 2: even numbers go to file 10 and odd ones
  // to file 11, 1500 each, all with document 5 and series 1.
  exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)\n"
                      "INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, "
                      "id_importacao_produto_arquivo, numero_documento, serie) SELECT i, 10 + i % 2, 5, 1 FROM n"));
  // Boxes up to 1000 are 500 of each file, so clearing their series splits each 1500 into 500 and
  // 1000. Moving file 11 to 12 with series 2 then merges its two pairs back into 500 + 1000 =
  // 1500. The last update touches every box but no pair column, so the counts must stand.
  const char* const steps[][2] = {
      {"UPDATE velta_ven.importacao_produto_item SET numero_documento = 7, serie = 2", "10 7 2 1500, 11 7 2 1500"},
      {"UPDATE velta_ven.importacao_produto_item SET serie = NULL WHERE id_importacao_produto_item <= 1000",
       "10 7 - 500, 10 7 2 1000, 11 7 - 500, 11 7 2 1000"},
      {"UPDATE velta_ven.importacao_produto_item SET id_importacao_produto_arquivo = 12, serie = 2 "
       "WHERE id_importacao_produto_arquivo = 11",
       "10 7 - 500, 10 7 2 1000, 12 7 2 1500"},
      {"UPDATE velta_ven.importacao_produto_item SET id_consistencia_item_recepcao = id_importacao_produto_item",
       "10 7 - 500, 10 7 2 1000, 12 7 2 1500"},
  };
  for (const auto& [statement, expected] : steps) {
    exec(QString::fromUtf8(statement));
    const std::string now = documentPairs();
    EXPECT_EQ(now, documentPairs(true)) << statement;
    EXPECT_EQ(now, expected) << statement;
  }
}

TEST_P(SchemaTest, ServerFunctionsAnswerOnBothBackends) {
  exec(QStringLiteral("INSERT INTO velta_fis.empresa (codigo_empresa, razao_social) VALUES (7, 'A')"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT velta_permissao_empresa(7) FROM dual")).toInt(), 1);
  // Only "not 1" is required of an unknown company: a NULL answer also reads as 0 through toInt().
  EXPECT_NE(scalar(QStringLiteral("SELECT velta_permissao_empresa(42) FROM dual")).toInt(), 1);
  exec(QStringLiteral("SELECT velta_set_empresa(3) FROM dual"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT velta_get_empresa() FROM dual")).toInt(), 3);
  EXPECT_TRUE(scalar(QStringLiteral("SELECT velta_get_no_insert() FROM dual")).isNull());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COALESCE(velta_get_no_update(), 0) FROM dual")).toInt(), 0);
  // A text that matches no registered pattern comes back unchanged. Once the pattern 'UNIQUE' is
  // registered below, a text merely containing it is replaced by the whole registered message.
  EXPECT_EQ(scalar(QStringLiteral("SELECT velta_mensagem_erro('qualquer texto') FROM dual")).toString(),
            QStringLiteral("qualquer texto"));
  exec(QStringLiteral("INSERT INTO velta.mensagem_erro (id_mensagem_erro, padrao, mensagem) VALUES (1, 'UNIQUE', 'Registro duplicado.')"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT velta_mensagem_erro('x UNIQUE y') FROM dual")).toString(),
            QStringLiteral("Registro duplicado."));
  EXPECT_EQ(scalar(QStringLiteral("SELECT velta_data_texto(velta_sysdate_trunc()) FROM dual")).toString(),
            QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
  // SQLite's built-in upper() folds ASCII letters only and would give 'AçãO', so the embedded
  // connection needs a replacement for it.
  EXPECT_EQ(scalar(QStringLiteral("SELECT upper('ação') FROM dual")).toString(), QStringLiteral("AÇÃO"));
  // The time is written only when it is not midnight: row 1 gives the date alone, row 2 the date
  // with 08:30:05.
  exec(QStringLiteral("INSERT INTO velta_ven.recepcao_produto (id_recepcao_produto, data_recepcao) VALUES (1, '2024-03-15 00:00:00')"));
  exec(QStringLiteral("INSERT INTO velta_ven.recepcao_produto (id_recepcao_produto, data_recepcao) VALUES (2, '2024-03-15 08:30:05')"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT velta_data_texto(data_recepcao) FROM velta_ven.recepcao_produto WHERE id_recepcao_produto = 1")).toString(),
            QStringLiteral("15/03/2024"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT velta_data_texto(data_recepcao) FROM velta_ven.recepcao_produto WHERE id_recepcao_produto = 2")).toString(),
            QStringLiteral("15/03/2024 08:30:05"));
  // LIKE is case-sensitive in PostgreSQL but ignores ASCII case by default in SQLite, so the
  // embedded connection has to be set to match.
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM dual WHERE 'ABC' LIKE 'abc'")).toInt(), 0);
}

TEST_P(SchemaTest, ServerClockMovesWithItsSetting) {
  exec(QStringLiteral("INSERT INTO velta.parametro_servidor (nome, valor) VALUES ('CLOCK_OFFSET_SECONDS', '7200')"));
  QSqlQuery q(conn());
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT velta_sysdate() FROM dual")) && q.next());
  const QVariant v = q.value(0);
  // The value may arrive as a QDateTime or as text, depending on the driver, so both forms are
  // accepted.
  const QDateTime server = v.typeId() == QMetaType::QDateTime
                               ? v.toDateTime()
                               : QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  // secsTo() is positive when the server is ahead. The margin of 5 seconds covers the time between
  // the query and this reading of the local clock.
  EXPECT_NEAR(QDateTime::currentDateTime().secsTo(server), 7200, 5);
}

TEST_P(SchemaTest, RolePasswordIsCheckedAgainstItsHash) {
  pi::server::setRolePassword(conn(), QStringLiteral("VELTA_USER"), QStringLiteral("S3CR3T"));
  QSqlQuery q(conn());
  EXPECT_TRUE(q.exec(QStringLiteral("SELECT velta_set_role('VELTA_USER', 'S3CR3T') FROM dual")));
  // A wrong password must make the statement itself fail, so a caller that ignores the returned
  // value still notices.
  EXPECT_FALSE(q.exec(QStringLiteral("SELECT velta_set_role('VELTA_USER', 'wrong') FROM dual")));
  EXPECT_TRUE(q.lastError().text().contains(QStringLiteral("invalid password")));
  EXPECT_EQ(count(QStringLiteral("SELECT * FROM velta.role_senha WHERE hash LIKE '%S3CR3T%'")), 0);
}

TEST_P(SchemaTest, SessionRowsArePrivateToTheConnection) {
  exec(QStringLiteral("INSERT INTO velta.velta_session (name, c_value, n_value) VALUES ('*BDE*LANGUAGE', '2', 1)"));
  pi::server::ConnectionOptions o;
  o.location = location();
  // The name must differ from that of any open connection, because Qt replaces a connection
  // registered again under the same name.
  o.connectionName = QStringLiteral("second-connection");
  {
    // The block destroys the database handle and the query before the connection is closed by name
    // below; Qt requires that no handle is in use when a connection is removed.
    QSqlDatabase other = pi::server::openErpDatabase(o);
    QSqlQuery q(other);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM velta.velta_session")) && q.next());
    // On the server each connection sees its own rows; the embedded file has one workstation.
    EXPECT_EQ(q.value(0).toInt(), isPostgres() ? 0 : 1);
  }
  pi::server::closeErpDatabase(o.connectionName);
}

// A writer keeps a bounded number of changed pages in memory per schema file, then spills.
TEST_P(SchemaTest, WriterSpillsChangedPagesPastABound) {
  if (isPostgres()) GTEST_SKIP() << "the server keeps its own pages";
  // SQLite keeps a separate page cache for each attached file, so the limit, counted in pages, is
  // asked of several schemas and not just of main.
  for (const char* schema : {"main", "velta_ven", "velta"})
    EXPECT_EQ(scalar(QStringLiteral("PRAGMA %1.cache_spill").arg(QLatin1String(schema))).toInt(), 8192) << schema;
}

// A reader whose statement calls a server function first while another workstation commits:
// the reader answers, the writer commits, and neither waits out the busy timeout for the
// other. A lookup that cannot read fails its statement instead of answering "no permission".
TEST_P(SchemaTest, ServerFunctionInAReadDoesNotDeadlockACommit) {
  exec(QStringLiteral("INSERT INTO velta_fis.empresa (codigo_empresa, razao_social) VALUES (7, 'A')"));
  // Three rows let the reader stop after the first and still have two left that call the function.
  for (int id = 1; id <= 3; ++id)
    exec(QStringLiteral("INSERT INTO velta_ven.recepcao_produto (id_recepcao_produto, data_recepcao) "
                        "VALUES (%1, '2024-03-15 00:00:00')").arg(id));
  pi::server::ConnectionOptions o;
  o.location = location();
  o.user = user();
  // Short timeouts turn a mutual wait into an error within seconds instead of a long stall.
  o.busyTimeoutSeconds = 3;
  o.lockTimeoutSeconds = 3;

  // The handshake fixes the interleaving: `written` says the writer holds uncommitted rows, `go`
  // lets it commit once the reader is in mid-statement, and `committed` brings back the error
  // text, empty on success.
  std::promise<void> written, go;
  std::promise<QString> committed;
  // The writer opens its connection inside the thread, since a Qt database connection may only be
  // used by the thread that created it.
  std::thread writer([&, goSignal = go.get_future()]() mutable {
    pi::server::ConnectionOptions w = o;
    w.connectionName = QStringLiteral("writer");
    QString outcome;
    {
      QSqlDatabase wdb = pi::server::openErpDatabase(w);
      QSqlQuery q(wdb);
      // Both the catalogue the functions read and the reader's table change.
      const bool ok = q.exec(isPostgres() ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN IMMEDIATE")) &&
                      q.exec(QStringLiteral("INSERT INTO velta.mensagem_erro (id_mensagem_erro, padrao, mensagem) "
                                            "VALUES (9, 'X', 'Y')")) &&
                      q.exec(QStringLiteral("INSERT INTO velta_ven.recepcao_produto (id_recepcao_produto, data_recepcao) "
                                            "VALUES (4, '2024-03-15 00:00:00')"));
      // Signalled even when an insert failed; otherwise the main thread would wait forever. The
      // failure is reported through `outcome`, and COMMIT is then not attempted.
      written.set_value();
      goSignal.wait();
      outcome = ok && q.exec(QStringLiteral("COMMIT")) ? QString() : q.lastError().text();
    }
    pi::server::closeErpDatabase(w.connectionName);
    committed.set_value(outcome);
  });
  written.get_future().wait();

  pi::server::ConnectionOptions r = o;
  r.connectionName = QStringLiteral("reader");
  QStringList answers;
  QString readError;
  {
    QSqlDatabase rdb = pi::server::openErpDatabase(r);
    QSqlQuery q(rdb);
    // Forward-only keeps the driver from buffering rows for going back, so they are taken as the
    // loop asks for them.
    q.setForwardOnly(true);
    // The function runs from the second row on: after the writer has begun its commit.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT id_recepcao_produto, CASE WHEN id_recepcao_produto > 1 "
                                      "THEN velta_permissao_empresa(7) END FROM velta_ven.recepcao_produto")))
        << q.lastError().text().toStdString();
    // Fetching one row leaves the statement open, still reading, when the writer is released. The
    // CASE gives NULL for id 1, so the function has not been called yet.
    ASSERT_TRUE(q.next());
    go.set_value();
    // Gives the writer time to reach its COMMIT before the remaining rows are read.
    QThread::msleep(300);
    while (q.next()) answers << q.value(1).toString();
    // next() returns false both at the end and on an error, so the error has to be checked
    // separately.
    readError = q.lastError().isValid() ? q.lastError().text() : QString();
  }
  // The reader is closed before the writer's result is awaited, as the commit may be waiting for
  // this read to end.
  pi::server::closeErpDatabase(r.connectionName);
  auto commitFuture = committed.get_future();
  const QString commitError = commitFuture.get();
  writer.join();

  EXPECT_EQ(readError.toStdString(), "");
  // One "1" each for ids 2 and 3; the first row was consumed before the loop.
  EXPECT_EQ(answers.join(QLatin1Char(',')).toStdString(), "1,1");
  EXPECT_EQ(commitError.toStdString(), "");
  EXPECT_EQ(count(QStringLiteral("velta_ven.recepcao_produto")), 4);
}

// The embedded functions read the catalogue from inside a statement: when another
// workstation holds it, the statement fails busy rather than answer "not permitted".
TEST_P(SchemaTest, ServerFunctionThatCannotReadFailsItsStatement) {
  if (isPostgres()) GTEST_SKIP() << "the server's own functions";
  exec(QStringLiteral("INSERT INTO velta_fis.empresa (codigo_empresa, razao_social) VALUES (7, 'A')"));
  pi::server::ConnectionOptions o;
  o.location = location();
  o.user = user();
  o.busyTimeoutSeconds = 1;
  o.connectionName = QStringLiteral("blocked-reader");
  const QString holder = QStringLiteral("catalogue-holder");
  {
    QSqlDatabase r = pi::server::openErpDatabase(o);
    // The holder uses the plain SQLite driver on velta.db alone, so only the catalogue is locked
    // and the other schema files stay readable.
    QSqlDatabase h = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), holder);
    h.setDatabaseName(location() + QStringLiteral("/velta.db"));
    ASSERT_TRUE(h.open());
    QSqlQuery lock(h);
    ASSERT_TRUE(lock.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    {
      QSqlQuery q(r);
      // The busy error may surface in exec() or only when the first row is fetched, so both count
      // as the answer.
      const bool answered =
          q.exec(QStringLiteral("SELECT velta_permissao_empresa(CODIGO_EMPRESA) FROM velta_fis.empresa")) && q.next();
      EXPECT_FALSE(answered) << q.value(0).toString().toStdString();
      EXPECT_TRUE(pi::isBusyError(q.lastError())) << q.lastError().text().toStdString();
    }
    lock.exec(QStringLiteral("ROLLBACK"));
  }
  pi::server::closeErpDatabase(o.connectionName);
  // Allowed only here, after the block has destroyed `h` and the query that used it.
  QSqlDatabase::removeDatabase(holder);
}

PI_DB_TEST_SUITE(SchemaTest);

TEST(Connection, MissingEmbeddedFolderNamesIt) {
  pi::server::ConnectionOptions o;
  // The message must repeat the location, so that a user can see which folder was looked for.
  o.location = QStringLiteral("/nonexistent/prodimport-db");
  try {
    pi::server::openErpDatabase(o);
    FAIL() << "opened a missing database";
  } catch (const pi::server::ConnectionError& e) {
    EXPECT_TRUE(e.message().contains(QStringLiteral("/nonexistent/prodimport-db")));
  }
}

TEST(Connection, BadServerUrlIsRefused) {
  pi::server::ConnectionOptions o;
  // A scheme with nothing after it must raise ConnectionError, the type the callers above catch,
  // not return an unusable connection.
  o.location = QStringLiteral("postgresql://");
  EXPECT_THROW(pi::server::openErpDatabase(o), pi::server::ConnectionError);
}
