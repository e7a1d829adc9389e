#include <QSqlError>
#include <QSqlQuery>

#include "server/connection.h"
#include "server/schema.h"
#include "support/dbtest.h"

using pi::test::DbTest;

class SchemaTest : public DbTest {};

TEST_P(SchemaTest, InstallIsIdempotent) {
  exec(QStringLiteral("INSERT INTO velta_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'A')"));
  pi::server::installSchema(conn());
  EXPECT_EQ(count(QStringLiteral("velta_fis.empresa")), 1);
}

// A database installed before an index was added gets it when opened.
TEST_P(SchemaTest, MissingIndexIsCreatedOnOpen) {
  const QString present = isPostgres()
                              ? QStringLiteral("SELECT COUNT(*) FROM pg_indexes WHERE schemaname = 'velta_ven' "
                                               "AND indexname = 'ix_importacao_item_documento'")
                              : QStringLiteral("SELECT COUNT(*) FROM velta_ven.sqlite_master WHERE type = 'index' "
                                               "AND name = 'ix_importacao_item_documento'");
  exec(QStringLiteral("DROP INDEX velta_ven.ix_importacao_item_documento"));
  EXPECT_EQ(scalar(present).toInt(), 0);
  pi::server::ensureIndexes(conn());
  EXPECT_EQ(scalar(present).toInt(), 1);
  pi::server::ensureIndexes(conn());
  EXPECT_EQ(scalar(present).toInt(), 1);
}

TEST_P(SchemaTest, ServerFunctionsAnswerOnBothBackends) {
  exec(QStringLiteral("INSERT INTO velta_fis.empresa (codigo_empresa, razao_social) VALUES (7, 'A')"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT velta_permissao_empresa(7) FROM dual")).toInt(), 1);
  EXPECT_NE(scalar(QStringLiteral("SELECT velta_permissao_empresa(42) FROM dual")).toInt(), 1);
  exec(QStringLiteral("SELECT velta_set_empresa(3) FROM dual"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT velta_get_empresa() FROM dual")).toInt(), 3);
  EXPECT_TRUE(scalar(QStringLiteral("SELECT velta_get_no_insert() FROM dual")).isNull());
  EXPECT_EQ(scalar(QStringLiteral("SELECT COALESCE(velta_get_no_update(), 0) FROM dual")).toInt(), 0);
  EXPECT_EQ(scalar(QStringLiteral("SELECT velta_mensagem_erro('qualquer texto') FROM dual")).toString(),
            QStringLiteral("qualquer texto"));
  exec(QStringLiteral("INSERT INTO velta.mensagem_erro (id_mensagem_erro, padrao, mensagem) VALUES (1, 'UNIQUE', 'Registro duplicado.')"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT velta_mensagem_erro('x UNIQUE y') FROM dual")).toString(),
            QStringLiteral("Registro duplicado."));
  EXPECT_EQ(scalar(QStringLiteral("SELECT velta_data_texto(velta_sysdate_trunc()) FROM dual")).toString(),
            QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")));
  EXPECT_EQ(scalar(QStringLiteral("SELECT upper('ação') FROM dual")).toString(), QStringLiteral("AÇÃO"));
  exec(QStringLiteral("INSERT INTO velta_ven.recepcao_produto (id_recepcao_produto, data_recepcao) VALUES (1, '2024-03-15 00:00:00')"));
  exec(QStringLiteral("INSERT INTO velta_ven.recepcao_produto (id_recepcao_produto, data_recepcao) VALUES (2, '2024-03-15 08:30:05')"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT velta_data_texto(data_recepcao) FROM velta_ven.recepcao_produto WHERE id_recepcao_produto = 1")).toString(),
            QStringLiteral("15/03/2024"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT velta_data_texto(data_recepcao) FROM velta_ven.recepcao_produto WHERE id_recepcao_produto = 2")).toString(),
            QStringLiteral("15/03/2024 08:30:05"));
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM dual WHERE 'ABC' LIKE 'abc'")).toInt(), 0);
}

TEST_P(SchemaTest, ServerClockMovesWithItsSetting) {
  exec(QStringLiteral("INSERT INTO velta.parametro_servidor (nome, valor) VALUES ('CLOCK_OFFSET_SECONDS', '7200')"));
  QSqlQuery q(conn());
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT velta_sysdate() FROM dual")) && q.next());
  const QVariant v = q.value(0);
  const QDateTime server = v.typeId() == QMetaType::QDateTime
                               ? v.toDateTime()
                               : QDateTime::fromString(v.toString(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  EXPECT_NEAR(QDateTime::currentDateTime().secsTo(server), 7200, 5);
}

TEST_P(SchemaTest, RolePasswordIsCheckedAgainstItsHash) {
  pi::server::setRolePassword(conn(), QStringLiteral("VELTA_USER"), QStringLiteral("S3CR3T"));
  QSqlQuery q(conn());
  EXPECT_TRUE(q.exec(QStringLiteral("SELECT velta_set_role('VELTA_USER', 'S3CR3T') FROM dual")));
  EXPECT_FALSE(q.exec(QStringLiteral("SELECT velta_set_role('VELTA_USER', 'wrong') FROM dual")));
  EXPECT_TRUE(q.lastError().text().contains(QStringLiteral("invalid password")));
  EXPECT_EQ(count(QStringLiteral("SELECT * FROM velta.role_senha WHERE hash LIKE '%S3CR3T%'")), 0);
}

TEST_P(SchemaTest, SessionRowsArePrivateToTheConnection) {
  exec(QStringLiteral("INSERT INTO velta.velta_session (name, c_value, n_value) VALUES ('*BDE*LANGUAGE', '2', 1)"));
  pi::server::ConnectionOptions o;
  o.location = location();
  o.connectionName = QStringLiteral("second-connection");
  {
    QSqlDatabase other = pi::server::openErpDatabase(o);
    QSqlQuery q(other);
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT COUNT(*) FROM velta.velta_session")) && q.next());
    // On the server each connection sees its own rows; the embedded file has one workstation.
    EXPECT_EQ(q.value(0).toInt(), isPostgres() ? 0 : 1);
  }
  pi::server::closeErpDatabase(o.connectionName);
}

PI_DB_TEST_SUITE(SchemaTest);

TEST(Connection, MissingEmbeddedFolderNamesIt) {
  pi::server::ConnectionOptions o;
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
  o.location = QStringLiteral("postgresql://");
  EXPECT_THROW(pi::server::openErpDatabase(o), pi::server::ConnectionError);
}
