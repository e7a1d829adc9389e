/*
 * Tests the module's session code against a real database on both backends: session rows turned
 * into connection parameters, the work done after connecting, the lookup helpers, sequences and
 * transactions. The fixture supplies conn(), the raw connection, and db(), the module's database
 * object over it. Some tests build a data module of their own, which either adopts conn() and so
 * shares its session, or connects by its settings. The clock check alone needs no database.
 */
#include <QSqlQuery>

#include "platform/dataset/sql.h"
#include "server/schema.h"
#include "platform/language/language.h"
#include "platform/ui/dialogs.h"
#include "session/datamodule.h"
#include "session/helpers.h"
#include "support/dbtest.h"

using pi::test::DbTest;

class SessionTest : public DbTest {};

TEST_P(SessionTest, SessionRowsBecomeParametersInOrderAndAreDeleted) {
  // A second data module adopts the test's connection, as DBSync does.
  pi::TDataModule_Library dm(pi::ModuleSettings{}, QString());
  dm.Database1->adopt(conn());
  // The positions 3, 1, 2 differ from the order of insertion, so the expected text shows that the
  // position decides.
  insertSessionRow(QStringLiteral("*BDE*USER NAME"), QStringLiteral("JOAO"), 3);
  insertSessionRow(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("2"), 1);
  insertSessionRow(QStringLiteral("*BDE*DEFAULT COMPANY"), QStringLiteral("5"), 2);
  // The marker is removed wherever it stands in the name: `*BDE*X*BDE*` gives X, not X*BDE*.
  insertSessionRow(QStringLiteral("*BDE*X*BDE*"), QStringLiteral("y"), 4);
  insertSessionRow(QStringLiteral("*bde*LOWER"), QStringLiteral("z"), 5);
  insertSessionRow(QStringLiteral("OTHER"), QStringLiteral("w"), 6);
  EXPECT_EQ(dm.SincronizaParametrosSessao(),
            QStringLiteral("LANGUAGE=2\r\nDEFAULT COMPANY=5\r\nUSER NAME=JOAO\r\nX=y\r\n"));
  // The case-sensitive marker keeps the lower-case row and the foreign one.
  EXPECT_EQ(count(QStringLiteral("velta.velta_session")), 2);
  // The first call deleted the four rows it used, and the two left do not carry the marker, so
  // nothing remains to report.
  EXPECT_EQ(dm.SincronizaParametrosSessao(), QString());
}

TEST_P(SessionTest, AfterConnectSetsCompanyFromParametersWithOneAsDefault) {
  // Sets on the server the password that the settings carry; the end of this test shows that a
  // different one makes Database1AfterConnect throw.
  pi::server::setRolePassword(conn(), QStringLiteral("VELTA_USER"), QStringLiteral("ROLEPWD"));
  pi::ModuleSettings s;
  s.rolePassword = QStringLiteral("ROLEPWD");
  pi::TDataModule_Library dm(s, QString());
  dm.Database1->adopt(conn());
  for (const auto& [param, expected] : std::vector<std::pair<QString, int>>{
           {QStringLiteral("DEFAULT COMPANY=4"), 4}, {QStringLiteral("DEFAULT COMPANY=abc"), 1}, {QString(), 1}}) {
    // All cases run on one connection, so the 1 expected for `abc` also shows that the 4 set
    // before it does not linger. An empty string stands for no parameters at all.
    dm.Database1->setParams(param.isEmpty() ? QStringList{} : QStringList{param});
    dm.Database1AfterConnect(*dm.Database1);
    EXPECT_EQ(pi::EmpresaAtual(*dm.Database1), expected) << param.toStdString();
  }
  s.rolePassword = QStringLiteral("WRONG");
  pi::TDataModule_Library wrong(s, QString());
  wrong.Database1->adopt(conn());
  EXPECT_THROW(wrong.Database1AfterConnect(*wrong.Database1), pi::DbError);
}

TEST_P(SessionTest, DataModuleConnectsByItselfThroughItsParameters) {
  pi::server::setRolePassword(conn(), QStringLiteral("VELTA_USER"), QStringLiteral("ROLEPWD"));
  pi::ModuleSettings s;
  s.rolePassword = QStringLiteral("ROLEPWD");
  s.serverAlias = location();
  s.user = user();
  s.defaultCompany = 3;
  {
    // The constructor leaves the database closed; asking for the current company is what opens it.
    // The block ends the data module before db() is registered again.
    pi::TDataModule_Library dm(s, QString());
    EXPECT_FALSE(dm.Database1->connected());
    EXPECT_EQ(pi::EmpresaAtual(*dm.Database1), 3);
    EXPECT_TRUE(dm.Database1->connected());
  }
  // Re-register the test's own database under the shared name.
  db().adopt(conn());
}

TEST_P(SessionTest, HelpersReadTheSession) {
  exec(QStringLiteral("INSERT INTO velta_fis.empresa (codigo_empresa, razao_social) VALUES (2, 'Frigo Sul')"));
  // Zero and negative codes stand for all companies, while an unknown positive code such as 99
  // gives an empty string.
  EXPECT_EQ(pi::NomeEmpresa(db(), 0), QStringLiteral("<Todas>"));
  EXPECT_EQ(pi::NomeEmpresa(db(), -3), QStringLiteral("<Todas>"));
  // NomeEmpresa returns the name in capitals; BuscaValorCampo below returns it as stored.
  EXPECT_EQ(pi::NomeEmpresa(db(), 2), QStringLiteral("FRIGO SUL"));
  EXPECT_EQ(pi::NomeEmpresa(db(), 99), QString());
  EXPECT_EQ(pi::UsuarioBanco(db()), user());
  EXPECT_EQ(pi::BuscaValorCampo(db(), QStringLiteral("VELTA_FIS.EMPRESA"), QStringLiteral("RAZAO_SOCIAL"),
                                QStringLiteral("CODIGO_EMPRESA"), QString(), 2.0)
                .toString(),
            QStringLiteral("Frigo Sul"));
  // No row is inserted for company 42, so the result is null. The extra condition still has to be
  // valid SQL on both backends.
  EXPECT_TRUE(pi::BuscaValorCampo(db(), QStringLiteral("VELTA_FIS.EMPRESA"), QStringLiteral("RAZAO_SOCIAL"),
                                  QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("velta_permissao_empresa(CODIGO_EMPRESA) = 1"), 42)
                  .isNull());
  EXPECT_FALSE(pi::LogotipoEmpresa(db()).has_value());
  EXPECT_LE(qAbs(pi::DataHoraServidor(db()).secsTo(QDateTime::currentDateTime())), 5);
}

TEST_P(SessionTest, SequencesAscendAndUnknownOnesGetTheModuleMessage) {
  // The blanks around the name are trimmed, so both calls draw from one sequence and b must exceed
  // a.
  const double a = pi::ProximoSequencial(db(), QStringLiteral("  VELTA_VEN.SQ_ROMANEIO "));
  const double b = pi::ProximoSequencial(db(), QStringLiteral("VELTA_VEN.SQ_ROMANEIO"));
  EXPECT_GT(b, a);
  pi::SequenceReader reader(db(), QStringLiteral("VELTA_VEN.SQ_ROMANEIO"));
  EXPECT_GT(reader.next(), b);
  // The second name holds a quote and a further statement. It must come back unchanged in the
  // message, without the leading blank added below, and the final count of `dual` shows that the
  // DROP did not run.
  for (const QString& bad : {QStringLiteral("VELTA_VEN.SQ_X"), QStringLiteral("x'); DROP TABLE dual; --")}) {
    try {
      pi::ProximoSequencial(db(), QLatin1Char(' ') + bad);
      ADD_FAILURE() << "no error for " << bad.toStdString();
    } catch (const pi::AppError& e) {
      EXPECT_EQ(e.message(), QStringLiteral("Sequence ") + bad + QStringLiteral(" não existe!"));
    }
  }
  EXPECT_EQ(count(QStringLiteral("dual")), 1);
}

PI_DB_TEST_SUITE(SessionTest);

TEST(ClockCheck, ThreeHoursEitherWayPassesOneSecondMoreDoesNot) {
  // A fixed time makes the limits exact: 15:00:00 and 09:00:00 pass, 15:00:01 and 08:59:59 do not.
  const QDateTime local(QDate(2026, 12, 15), QTime(12, 0, 0));
  EXPECT_TRUE(pi::clockWithinTolerance(local.addSecs(3 * 3600), local));
  EXPECT_TRUE(pi::clockWithinTolerance(local.addSecs(-3 * 3600), local));
  EXPECT_FALSE(pi::clockWithinTolerance(local.addSecs(3 * 3600 + 1), local));
  EXPECT_FALSE(pi::clockWithinTolerance(local.addSecs(-3 * 3600 - 1), local));
}

namespace {
// Global because qInstallMessageHandler takes a plain function, which cannot capture a local list.
// Messages of other types are dropped while the handler is installed.
QStringList capturedWarnings;
void captureWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg) capturedWarnings << message;
}
}  // namespace

TEST_P(SessionTest, StatementsOfATransactionAreFreedOnlyWhenItEnds) {
  capturedWarnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(captureWarning);
  // A sequence read inside a transaction does not keep the commit from happening.
  db().startTransaction();
  const double first = pi::ProximoSequencial(db(), QStringLiteral("VELTA_VEN.SQ_ROMANEIO"));
  EXPECT_NO_THROW(db().commit());
  // A failure aborts the transaction; its statements go only after the rollback.
  db().startTransaction();
  {
    pi::Sql ok(db(), QStringLiteral("INSERT INTO velta_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'A')"));
    ok.exec();
    // Key 1 is already taken by the row above, so this insert fails. Both statement objects are
    // destroyed at the end of the block, while the transaction is still in its failed state; that
    // is the moment when freeing them would draw a warning.
    pi::Sql dup(db(), QStringLiteral("INSERT INTO velta_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'B')"));
    EXPECT_THROW(dup.exec(), pi::DbError);
  }
  db().rollback();
  qInstallMessageHandler(previous);
  EXPECT_TRUE(capturedWarnings.filter(QStringLiteral("free statement")).isEmpty()) << capturedWarnings.join('\n').toStdString();
  // The rollback also removes the first insert, which had succeeded.
  EXPECT_EQ(count(QStringLiteral("velta_fis.empresa")), 0);
  EXPECT_GT(pi::ProximoSequencial(db(), QStringLiteral("VELTA_VEN.SQ_ROMANEIO")), first);
}
