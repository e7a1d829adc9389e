/*
 * Feeds errors into the error dialog on a test database and checks what the operator reads, what
 * the clipboard receives and when the accounting window takes the dialog's place. Each scripted
 * window follows one path: a callback is pushed to pi::ModalScript, Translate opens the window and
 * the callback acts as the operator from inside it, leaving what it saw in locals that are
 * compared once Translate returns. The script, the accounting printer and the connection adopted
 * by db() outlive a single step, so the tests put them back. The last test needs no database and
 * checks the clipboard text alone.
 */
#include <QApplication>
#include <QClipboard>
#include <QSqlQuery>

#include <QTemporaryDir>
#include <QToolBar>

#include "errors/accountingreport.h"
#include "errors/errordialog.h"
#include "errors/f_processarcontabilizacaoinconsistencia.h"
#include "platform/dataset/format.h"
#include "platform/dataset/query.h"
#include "platform/grid/dbgrid.h"
#include "platform/report/render.h"
#include "base/apperror.h"
#include "platform/ui/modal.h"
#include "session/helpers.h"
#include "base/engineerror.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/sql.h"
#include "server/connection.h"
#include "support/dbtest.h"
#include "support/pdf.h"

using pi::test::DbTest;

class ErrorDialogTest : public DbTest {
 protected:
  void TearDown() override {
    // Pushed callbacks hold references to locals of the test body, which are gone by now; one left
    // unused must not run in a later test's window.
    pi::ModalScript::clear();
    DbTest::TearDown();
  }
};

TEST_P(ErrorDialogTest, ShowsTheServersWordsAndCopiesBothTexts) {
  // One pattern for SQLite's wording and one for PostgreSQL's, both stored on either backend, so
  // the cases below need no branch. They share one message, so it does not matter which of the two
  // matches.
  exec(QStringLiteral("INSERT INTO velta.mensagem_erro (id_mensagem_erro, padrao, mensagem) "
                      "VALUES (1, 'UNIQUE constraint', 'Registro já cadastrado.')"));
  exec(QStringLiteral("INSERT INTO velta.mensagem_erro (id_mensagem_erro, padrao, mensagem) "
                      "VALUES (2, 'duplicate key', 'Registro já cadastrado.')"));
  pi::TF_Erro dialog;
  struct Case {
    QString raw, shown;
  };
  // The third text matches neither stored pattern and must come through unchanged.
  for (const Case& c : {Case{QStringLiteral("UNIQUE constraint failed: x.y"), QStringLiteral("Registro já cadastrado.")},
                        Case{QStringLiteral("duplicate key value violates unique constraint"), QStringLiteral("Registro já cadastrado.")},
                        Case{QStringLiteral("ATENÇÃO! Empresa não localizada."), QStringLiteral("ATENÇÃO! Empresa não localizada.")}}) {
    QString seen;
    // Has to be pushed before Translate, which runs it while the dialog is open. Copying comes
    // before SpeedButton1Click, the step that ends the dialog.
    pi::ModalScript::push([&](QWidget& w) {
      seen = static_cast<pi::TF_Erro&>(w).shownText();
      static_cast<pi::TF_Erro&>(w).Copiarinformaestcnicas1Click();
      static_cast<pi::TF_Erro&>(w).SpeedButton1Click();
    });
    dialog.Translate(std::make_exception_ptr(pi::AppError(c.raw)));
    EXPECT_EQ(seen, c.shown);
    EXPECT_EQ(dialog.sMensagemTecnica, c.raw);
    // Three line breaks follow the shown message: one ends its line, the other two make the blank
    // lines before the technical heading.
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("****** Mensagem Exibida ******\r\n") + c.shown +
                  QStringLiteral("\r\n\r\n\r\n****** Mensagem Técnica ******\r\n") + c.raw + QStringLiteral("\r\n"));
  }
}

// The server goes away mid-work: the operator reads one sentence in Portuguese, once; the
// engine's text is kept for "Copiar informações técnicas"; the next action says the same
// instead of "não conectado".
TEST_P(ErrorDialogTest, LostConnectionIsSaidOnceInTheOperatorsWords) {
  if (!isPostgres()) GTEST_SKIP() << "a server that goes away";
  // A second connection under its own name is the one to be lost, so that conn() survives and can
  // be adopted again at the end.
  pi::server::ConnectionOptions o;
  o.location = location();
  o.user = user();
  o.connectionName = QStringLiteral("doomed");
  QSqlDatabase doomed = pi::server::openErpDatabase(o);
  QSqlQuery pid(doomed);
  // Asked on the doomed connection itself, because pg_backend_pid() returns the process of the
  // session that runs it.
  ASSERT_TRUE(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
  db().close();
  db().adopt(doomed);
  exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid.value(0).toInt()));
  // Lets go of the query's hold on the doomed connection, which Qt wants unused when it is
  // removed; the pid has already been read.
  pid = QSqlQuery();

  pi::TF_Erro dialog;
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    std::exception_ptr error;
    try {
      // Assigning the column to itself changes no value; the statement only has to need the
      // server.
      pi::Sql::run(db(), QStringLiteral("UPDATE velta_ven.importacao_produto SET status = status"));
    } catch (const pi::DbError& e) {
      EXPECT_TRUE(e.connectionLost()) << e.message().toStdString();
      EXPECT_FALSE(e.technical().contains(QLatin1Char('\t')));
      // Keeps the exception alive after the catch block, so that Translate can be given it
      // outside.
      error = std::current_exception();
    }
    // Stops here if the update did not fail, since Translate would otherwise get a null pointer.
    ASSERT_TRUE(error);
    int shown = 0;
    QString seen;
    pi::ModalScript::push([&](QWidget& w) {
      ++shown;
      seen = static_cast<pi::TF_Erro&>(w).shownText();
      static_cast<pi::TF_Erro&>(w).SpeedButton1Click();
    });
    dialog.Translate(error);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(seen, pi::kConexaoPerdida);
    EXPECT_FALSE(dialog.sMensagemTecnica.isEmpty());
    EXPECT_NE(dialog.sMensagemTecnica, pi::kConexaoPerdida);
    // The callback refers to this pass's shown and seen, so it must not survive into the next
    // pass, even if no dialog used it.
    pi::ModalScript::clear();
  }
  // Each user of the doomed connection lets go before it is closed by name: first db(), then the
  // local handle. db() then takes conn() back for the fixture's teardown.
  db().close();
  doomed = QSqlDatabase();
  pi::server::closeErpDatabase(o.connectionName);
  db().adopt(conn());
}

TEST_P(ErrorDialogTest, AccountingMarkerShowsThePendingListInsteadAndEmptiesIt) {
  pi::TF_Erro dialog;
  // Nothing pending: nothing is shown at all.
  dialog.Translate(QStringLiteral("ORA-20001: CTB_ONLINE lançamento"));
  EXPECT_EQ(pi::ModalScript::pending(), 0);
  // The same message is sent again, so this row alone makes the window appear. It goes into
  // inconsistencia_contabil_pendente, while the count after closing is taken on
  // inconsistencia_contabilizacao.
  exec(QStringLiteral("INSERT INTO velta_fis.inconsistencia_contabil_pendente (codigo_empresa, chave, especie, documento, "
                      "descricao_erro) VALUES (1, 'K', 'NF', '123', 'Conta não parametrizada')"));
  bool shown = false;
  pi::ModalScript::push([&](QWidget& w) {
    shown = true;
    w.close();
  });
  dialog.Translate(QStringLiteral("ORA-20001: CTB_ONLINE lançamento"));
  EXPECT_TRUE(shown);
  EXPECT_EQ(count(QStringLiteral("velta_fis.inconsistencia_contabilizacao")), 0);
  // The marker in lower case is an ordinary message.
  EXPECT_FALSE(pi::isAccountingMessage(QStringLiteral("ctb_online")));
}

// The accounting inconsistencies window: its tool bar, grid and count, the header texts of
// its report, and the report printed by Imprime.
TEST_P(ErrorDialogTest, AccountingWindowListsAndPrintsTheInconsistencies) {
  installDemo();
  exec(QStringLiteral("SELECT velta_set_empresa(1) FROM dual"));
  // The phrase has 61 characters, so seven rounds give 427, or 426 trimmed: well beyond the 250
  // that the grid's description keeps.
  QString longo;
  while (longo.size() < 400) longo += QStringLiteral("Conta contábil não parametrizada para o histórico informado. ");
  const QStringList descricoes{QStringLiteral("Centro de custo inexistente"), longo.trimmed(), QStringLiteral("Período fechado")};
  // Dates rise with the index, so date order equals list order: i = 1 gives 2026-12-11, key 501,
  // DOC501 and the long text.
  for (int i = 0; i < descricoes.size(); ++i)
    exec(QStringLiteral("INSERT INTO velta_fis.inconsistencia_contabil_pendente (codigo_empresa, data, chave, especie, "
                        "documento, descricao_erro) VALUES (1, '2026-12-%1 10:00:00', '%2', 'NF', 'DOC%2', '%3')")
             .arg(10 + i)
             .arg(500 + i)
             .arg(descricoes[i]));
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("contabil.pdf"));
  // Sends the report to a PDF file in place of a printer. The function refers to the local pdf
  // path, so it is taken out again at the end of the test.
  pi::setAccountingPrinter([&](const pi::report::Document& doc) { pi::report::writePdf(doc, pdf); });

  pi::TF_Erro dialog;
  bool shown = false;
  pi::ModalScript::push([&](QWidget& w) {
    auto* f = qobject_cast<pi::TF_ProcessarContabilizacaoInconsistencia*>(&w);
    ASSERT_TRUE(f);
    shown = true;
    EXPECT_EQ(f->windowTitle(), QStringLiteral("Inconsistências Contábeis"));
    // Sair, a divider, Imprime.
    const QList<QAction*> actions = f->ToolBar1->actions();
    // Positions are counted from the end, so actions placed earlier do not matter; with fewer than
    // three the first index would be negative.
    ASSERT_GE(actions.size(), 3);
    EXPECT_EQ(f->ToolBar1->widgetForAction(actions[actions.size() - 3]), f->B_Sair);
    EXPECT_TRUE(actions[actions.size() - 2]->isSeparator());
    EXPECT_EQ(f->ToolBar1->widgetForAction(actions.last()), f->B_Imprime);
    EXPECT_EQ(f->B_Imprime->text(), QStringLiteral("&Imprime"));
    EXPECT_EQ(f->B_Imprime->toolTip(), QStringLiteral("Imprimir o relatório"));
    EXPECT_EQ(f->cxGrid1->captions(), (QStringList{QStringLiteral("Empresa"), QStringLiteral("Data"), QStringLiteral("Chave"),
                                                    QStringLiteral("Espécie"), QStringLiteral("Documento"),
                                                    QStringLiteral("Descrição")}));
    EXPECT_EQ(f->cxGrid1->footerText(0), QStringLiteral("Total:3"));
    // Data shows its date and time whole.
    const QString data = f->cxGrid1->model()->index(0, 1).data().toString();
    EXPECT_GE(f->cxGrid1->columnWidth(1), f->cxGrid1->fontMetrics().horizontalAdvance(data) + 6) << data.toStdString();
    // By date; the grid's description is the first 250 characters.
    const int descricao = f->Q_Inconsistencia->field(QStringLiteral("DESCRICAO")).index();
    // Row 1 is the second by date, the one holding the 426-character text.
    EXPECT_EQ(f->Q_Inconsistencia->valueAt(1, descricao).toString(), longo.trimmed().left(250));
    EXPECT_EQ(f->sEmpresaContabil, QStringLiteral("TERVANOX ALIMENTOS S/A"));
    // Both ends of the period are the server's current date; the dates of the rows play no part.
    const QString hoje = pi::formatDate(QString(), pi::DataHoraServidor(db()).date());
    EXPECT_EQ(f->sPeriodoContabil, hoje + QStringLiteral(" a ") + hoje);
    f->B_Imprime->click();
    f->B_Sair->click();
  });
  dialog.Translate(QStringLiteral("ORA-20001: CTB_ONLINE lançamento"));
  EXPECT_TRUE(shown);
  EXPECT_EQ(count(QStringLiteral("velta_fis.inconsistencia_contabilizacao")), 0);

  // Wrapped lines and repeated spaces collapse to single spaces, so the long description can be
  // found as one piece, here in full and not cut at 250.
  const QString printed = pi::test::pdfPages(pdf, /*drawingOrder=*/true).join(QLatin1Char(' ')).simplified();
  qsizetype at = 0;
  for (const QString& piece : QStringList{QStringLiteral("Relação Inconsistências Contabilização"), QStringLiteral("Empresa:"),
                                          QStringLiteral("TERVANOX ALIMENTOS S/A"), QStringLiteral("Período:"),
                                          QStringLiteral("Empresa Data Chave Espécie Documento Descrição"), QStringLiteral("500"),
                                          descricoes[0], QStringLiteral("501"), longo.simplified(), QStringLiteral("502"),
                                          descricoes[2], QStringLiteral("Velta - Sistemas Corporativos - RB"),
                                          QStringLiteral("Emissão:"), QStringLiteral("Pag.: 1")}) {
    // Searching from the end of the previous match also checks the order. A piece that is not
    // found leaves the position alone, so the later ones are still looked for.
    const qsizetype found = printed.indexOf(piece, at);
    EXPECT_GE(found, 0) << piece.toStdString() << " in " << printed.toStdString();
    if (found >= 0) at = found + piece.size();
  }
  pi::setAccountingPrinter({});
}

PI_DB_TEST_SUITE(ErrorDialogTest);

// The clipboard text line by line: the memo keeps its own line breaks and ends with one,
// then an empty entry, the technical heading and the raw message.
TEST(TechnicalInformation, MemoLinesThenTwoBlankLinesThenTheRawMessage) {
  // One memo has bare line feeds and no final break, the other mixes both kinds and ends with one;
  // both must give the same eight entries. The last is empty because the text ends with a break.
  for (const QString& memo : {QStringLiteral("Linha 1\nLinha 2"), QStringLiteral("Linha 1\r\nLinha 2\n")}) {
    const QStringList lines = pi::technicalInformation(memo, QStringLiteral("ORA-00001: unique")).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("****** Mensagem Exibida ******"), QStringLiteral("Linha 1"),
                                  QStringLiteral("Linha 2"), QString(), QString(),
                                  QStringLiteral("****** Mensagem Técnica ******"), QStringLiteral("ORA-00001: unique"),
                                  QString()}));
  }
}
