#include <QApplication>
#include <QClipboard>

#include "errors/errordialog.h"
#include "platform/ui/apperror.h"
#include "platform/ui/modal.h"
#include "support/dbtest.h"

using pi::test::DbTest;

class ErrorDialogTest : public DbTest {
 protected:
  void TearDown() override {
    pi::ModalScript::clear();
    DbTest::TearDown();
  }
};

TEST_P(ErrorDialogTest, ShowsTheServersWordsAndCopiesBothTexts) {
  exec(QStringLiteral("INSERT INTO velta.mensagem_erro (id_mensagem_erro, padrao, mensagem) "
                      "VALUES (1, 'UNIQUE constraint', 'Registro já cadastrado.')"));
  exec(QStringLiteral("INSERT INTO velta.mensagem_erro (id_mensagem_erro, padrao, mensagem) "
                      "VALUES (2, 'duplicate key', 'Registro já cadastrado.')"));
  pi::TF_Erro dialog;
  struct Case {
    QString raw, shown;
  };
  for (const Case& c : {Case{QStringLiteral("UNIQUE constraint failed: x.y"), QStringLiteral("Registro já cadastrado.")},
                        Case{QStringLiteral("duplicate key value violates unique constraint"), QStringLiteral("Registro já cadastrado.")},
                        Case{QStringLiteral("ATENÇÃO! Empresa não localizada."), QStringLiteral("ATENÇÃO! Empresa não localizada.")}}) {
    QString seen;
    pi::ModalScript::push([&](QWidget& w) {
      seen = static_cast<pi::TF_Erro&>(w).shownText();
      static_cast<pi::TF_Erro&>(w).Copiarinformaestcnicas1Click();
      static_cast<pi::TF_Erro&>(w).SpeedButton1Click();
    });
    dialog.Translate(std::make_exception_ptr(pi::AppError(c.raw)));
    EXPECT_EQ(seen, c.shown);
    EXPECT_EQ(dialog.sMensagemTecnica, c.raw);
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("****** Mensagem Exibida ******\r\n") + c.shown +
                  QStringLiteral("\r\n\r\n\r\n****** Mensagem Técnica ******\r\n") + c.raw + QStringLiteral("\r\n"));
  }
}

TEST_P(ErrorDialogTest, AccountingMarkerShowsThePendingListInsteadAndEmptiesIt) {
  pi::TF_Erro dialog;
  // Nothing pending: nothing is shown at all.
  dialog.Translate(QStringLiteral("ORA-20001: CTB_ONLINE lançamento"));
  EXPECT_EQ(pi::ModalScript::pending(), 0);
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

PI_DB_TEST_SUITE(ErrorDialogTest);

// The clipboard text line by line: the memo keeps its own line breaks and ends with one,
// then an empty entry, the technical heading and the raw message.
TEST(TechnicalInformation, MemoLinesThenTwoBlankLinesThenTheRawMessage) {
  for (const QString& memo : {QStringLiteral("Linha 1\nLinha 2"), QStringLiteral("Linha 1\r\nLinha 2\n")}) {
    const QStringList lines = pi::technicalInformation(memo, QStringLiteral("ORA-00001: unique")).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines, (QStringList{QStringLiteral("****** Mensagem Exibida ******"), QStringLiteral("Linha 1"),
                                  QStringLiteral("Linha 2"), QString(), QString(),
                                  QStringLiteral("****** Mensagem Técnica ******"), QStringLiteral("ORA-00001: unique"),
                                  QString()}));
  }
}
