#include <QHeaderView>
#include <QTest>
#include <memory>
#include <optional>

#include "lookup/ferramentas.h"
#include "lookup/pesquisaglobal5report.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "support/dbtest.h"

using pi::ModalScript;
using pi::TF_PesquisaGlobal5Report;

namespace {

// Flag column last, as the dialog requires; 3 and 5 are inactive.
const QString kSql = QStringLiteral(
    R"(SELECT 0 AS SEL, codigo AS "Código", nome AS "Nome", ativo AS ATIVO FROM velta.multi_teste ORDER BY codigo)");

std::string s(const QString& q) { return q.toStdString(); }

QList<qint64> codes(pi::Query& q) {
  QList<qint64> out;
  for (int r = 0; r < q.recordCount(); ++r) out << q.valueAt(r, 1).toLongLong();
  return out;
}

QList<int> ticked(TF_PesquisaGlobal5Report& d) {
  QList<int> out;
  for (int r = 0; r < d.Query->recordCount(); ++r)
    if (d.Query->valueAt(r, d.campoSel()).toLongLong() == 1) out << r;
  return out;
}

// A click in the check column of a row, as the user does it.
void clickCheck(TF_PesquisaGlobal5Report& d, int row) {
  const QRect cell = d.DBGrid1->visualRect(d.DBGrid1->model()->index(row, 0));
  QTest::mouseClick(d.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
}

void search(TF_PesquisaGlobal5Report& d, const QString& text) {
  d.Word_Search->setText(text);
  QTest::keyClick(d.Word_Search, Qt::Key_Return);
}

}  // namespace

class PesquisaMultiTest : public pi::test::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    exec("CREATE TABLE velta.multi_teste (codigo INTEGER NOT NULL, nome VARCHAR(60), ativo INTEGER)");
    exec("INSERT INTO velta.multi_teste (codigo, nome, ativo) VALUES (1, 'ALFA', 1), (2, 'BETA', 1), (3, 'GAMA', 0), "
         "(4, 'DELTA', 1), (5, 'EPSILON', 0), (6, 'ZETA', 1)");
    scope_ = std::make_unique<pi::DialogsScope>(dialogs_);
  }
  void TearDown() override {
    ModalScript::clear();
    scope_.reset();
    DbTest::TearDown();
  }

  std::unique_ptr<QStringList> open(TF_PesquisaGlobal5Report& d, const QList<ModalScript::Step>& steps,
                                    const QString& sql = kSql, bool multi = true) {
    d.parametrosPesquisa.Sql = sql;
    d.parametrosPesquisa.utilizaMultiplasSelecao = multi;
    for (const auto& step : steps) ModalScript::push(step);
    return d.Open();
  }

  pi::ScriptedDialogs dialogs_;
  std::unique_ptr<pi::DialogsScope> scope_;
};

// Ticks by click and by Space, select all / none / invert, then OK: the ticked rows' codes
// in the query's order. Only the query's cache changes.
TEST_P(PesquisaMultiTest, TicksAndSelectionButtons) {
  TF_PesquisaGlobal5Report d;
  const auto list = open(d, {[&](QWidget&) {
                           // Active rows only at first; the flag column is hidden, the check one untitled.
                           EXPECT_EQ(codes(*d.Query), (QList<qint64>{1, 2, 4, 6}));
                           EXPECT_TRUE(d.pnlAtivo->isVisible());
                           EXPECT_TRUE(d.pnlMultiplasSelecao->isVisible());
                           EXPECT_EQ(d.DBGrid1->captions().mid(0, 3), (QStringList{"", "Código", "Nome"}));
                           EXPECT_EQ(d.DBGrid1->captions().value(3).toUpper(), "ATIVO");
                           EXPECT_TRUE(d.DBGrid1->isColumnHidden(3));
                           QStringList items;
                           for (int i = 0; i < d.ComboBox1->count(); ++i) items << d.ComboBox1->itemText(i);
                           EXPECT_EQ(items, (QStringList{"Código", "Nome"}));
                           EXPECT_EQ(d.ComboBox1->currentText(), "Nome");
                           EXPECT_EQ(d.ComboBox2->currentText(), "Contendo");

                           clickCheck(d, 0);
                           clickCheck(d, 2);
                           EXPECT_EQ(ticked(d), (QList<int>{0, 2}));
                           clickCheck(d, 2);
                           EXPECT_EQ(ticked(d), (QList<int>{0}));
                           d.Query->moveTo(3);
                           QTest::keyClick(d.DBGrid1, Qt::Key_Space);
                           EXPECT_EQ(ticked(d), (QList<int>{0, 3}));
                           d.b_InverterSelecao->click();
                           EXPECT_EQ(ticked(d), (QList<int>{1, 2}));
                           EXPECT_EQ(d.Query->recNo(), 3);  // back where it was
                           d.b_SelecionarTodos->click();
                           EXPECT_EQ(ticked(d), (QList<int>{0, 1, 2, 3}));
                           d.b_DesmarcarTodos->click();
                           EXPECT_EQ(ticked(d), QList<int>{});
                           clickCheck(d, 1);
                           clickCheck(d, 3);
                           d.B_OK->click();
                         }});
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, (QStringList{"2", "6"}));
  EXPECT_TRUE(dialogs_.messages().isEmpty());
  EXPECT_FALSE(d.Query->isActive());
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM velta.multi_teste WHERE ativo = 1").toInt(), 4);
  // The parameters are reset after an OK.
  EXPECT_TRUE(d.parametrosPesquisa.Sql.isEmpty());
  EXPECT_FALSE(d.parametrosPesquisa.utilizaMultiplasSelecao);
  EXPECT_EQ(d.parametrosPesquisa.ResultField.toInt(), 1);
  EXPECT_EQ(d.parametrosPesquisa.DefaultField.toInt(), 2);
  EXPECT_EQ(d.parametrosPesquisa.DefaultOperator.toInt(), 3);
  EXPECT_TRUE(d.parametrosPesquisa.nomeCampoAtivo.isEmpty());
}

// How a use ends -> what the caller gets: OK with nothing ticked is an empty list, a single
// row is returned ticked or not, Esc / Cancela / a statement the database refuses give none
// (and no message); a search finding one row accepts it at once.
TEST_P(PesquisaMultiTest, WhatOpenReturns) {
  TF_PesquisaGlobal5Report d;
  struct Case {
    const char* name;
    QString sql;
    ModalScript::Step step;  // empty: the dialog must close by itself
    std::optional<QStringList> expected;
  };
  const QList<Case> cases = {
      {"OK, nothing ticked", kSql, [&](QWidget&) { d.B_OK->click(); }, QStringList{}},
      {"Esc in the grid", kSql, [&](QWidget&) { QTest::keyClick(d.DBGrid1, Qt::Key_Escape); }, std::nullopt},
      {"Esc in the search text", kSql, [&](QWidget&) { QTest::keyClick(d.Word_Search, Qt::Key_Escape); }, std::nullopt},
      {"Cancela", kSql, [&](QWidget&) { d.B_Cancela->click(); }, std::nullopt},
      {"window closed", kSql, [&](QWidget& w) { w.close(); }, std::nullopt},
      {"search of one row", kSql, [&](QWidget&) { search(d, "delta"); }, QStringList{"4"}},
      {"Enter in the grid accepts the ticks", kSql,
       [&](QWidget&) {
         clickCheck(d, 3);
         QTest::keyClick(d.DBGrid1, Qt::Key_Return);
       },
       QStringList{"6"}},
      {"double click ticks and accepts", kSql,
       [&](QWidget&) {
         clickCheck(d, 0);
         d.Query->moveTo(2);
         d.cxGrid1DBTableView1DblClick();
       },
       QStringList{"1", "4"}},
      {"one row, not ticked", QStringLiteral("SELECT 0 AS SEL, codigo, nome, ativo FROM velta.multi_teste WHERE codigo = 2"),
       {}, QStringList{"2"}},
      {"statement refused", QStringLiteral("SELECT 0 AS SEL, nada FROM velta.nao_existe"), {}, std::nullopt},
  };
  for (const Case& c : cases) {
    d.Word_Search->clear();
    dialogs_.clear();
    QList<ModalScript::Step> steps;
    if (c.step) steps << c.step;
    const auto list = open(d, steps, c.sql);
    EXPECT_EQ(ModalScript::pending(), 0) << c.name;
    ModalScript::clear();
    EXPECT_EQ(static_cast<bool>(list), c.expected.has_value()) << c.name;
    if (list && c.expected) {
      EXPECT_EQ(*list, *c.expected) << c.name << " " << s(list->join(','));
    }
    EXPECT_TRUE(dialogs_.messages().isEmpty()) << c.name << " " << s(dialogs_.texts().join('|'));
    EXPECT_TRUE(d.parametrosPesquisa.Sql.isEmpty()) << c.name;
    EXPECT_FALSE(d.isVisible()) << c.name;
  }
}

// The flag boxes: inactive rows only, both (inactive ones red), neither (the message and
// nothing else). A search discards the ticks. The search text left by a use finds one row
// at the next show and accepts it at once.
TEST_P(PesquisaMultiTest, FlagBoxesPaintingAndSearches) {
  TF_PesquisaGlobal5Report d;
  const auto list = open(d, {[&](QWidget&) {
                           clickCheck(d, 0);
                           d.chkInativos->click();  // both
                           EXPECT_EQ(codes(*d.Query), (QList<qint64>{1, 2, 3, 4, 5, 6}));
                           EXPECT_EQ(ticked(d), QList<int>{});  // the search discarded the tick
                           d.Query->moveTo(0);
                           const pi::GridCellStyle chosen = d.estiloCelula(0, 1);
                           EXPECT_EQ(chosen.background, QColor(10, 36, 106));
                           EXPECT_EQ(chosen.text, QColor(Qt::white));
                           EXPECT_EQ(d.estiloCelula(2, 2).text, QColor(Qt::red));    // GAMA, inactive
                           EXPECT_EQ(d.estiloCelula(1, 2).text, QColor(Qt::black));  // BETA
                           d.chkAtivos->click();  // inactive only
                           EXPECT_EQ(codes(*d.Query), (QList<qint64>{3, 5}));
                           d.chkInativos->click();  // neither
                           EXPECT_EQ(dialogs_.texts(), QStringList{"Informe uma das situações, \"Ativo\" ou \"Inativo\" !"});
                           EXPECT_EQ(dialogs_.last().kind, pi::Dialogs::Kind::Information);
                           EXPECT_EQ(codes(*d.Query), (QList<qint64>{3, 5}));
                           d.chkInativos->click();
                           d.ComboBox1->setCurrentIndex(d.ComboBox1->findText("Nome"));
                           search(d, "ta");  // BETA, DELTA and ZETA are all active
                           EXPECT_TRUE(d.Query->isEmpty());
                           d.chkAtivos->click();
                           EXPECT_EQ(codes(*d.Query), (QList<qint64>{2, 4, 6}));
                           d.Word_Search->setText("ZETA");
                           QTest::keyClick(d.DBGrid1, Qt::Key_Escape);
                         }});
  EXPECT_FALSE(list);
  // Shown again with "ZETA" left in the search text: one row, accepted at once.
  dialogs_.clear();
  const auto again = open(d, {});
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, QStringList{"6"});
  EXPECT_EQ(ModalScript::pending(), 0);
}

// Without ATIVO anywhere the boxes are hidden and no row is red; ATIVO inside another
// name shows them and filters on a column named ATIVO. Single mode returns the current
// row's column.
TEST_P(PesquisaMultiTest, FlagDetectionAndSingleMode) {
  TF_PesquisaGlobal5Report d;
  d.parametrosPesquisa.ResultField = 2;
  const auto single = open(d,
                           {[&](QWidget&) {
                             EXPECT_FALSE(d.pnlAtivo->isVisible());
                             EXPECT_FALSE(d.pnlMultiplasSelecao->isVisible());
                             EXPECT_EQ(d.DBGrid1->captions(), (QStringList{"Código", "Nome"}));
                             d.Query->moveTo(4);
                             EXPECT_EQ(d.estiloCelula(2, 0).text, QColor(Qt::black));
                             QTest::keyClick(d.DBGrid1, Qt::Key_Return);
                           }},
                           QStringLiteral(R"(SELECT codigo AS "Código", nome AS "Nome" FROM velta.multi_teste ORDER BY codigo)"),
                           false);
  ASSERT_TRUE(single);
  EXPECT_EQ(*single, QStringList{"EPSILON"});

  exec("CREATE TABLE velta.produto_ativo (codigo INTEGER, ativo INTEGER)");
  exec("INSERT INTO velta.produto_ativo (codigo, ativo) VALUES (7, 1), (8, 0), (9, 1)");
  const auto named = open(d, {[&](QWidget&) {
                          EXPECT_TRUE(d.pnlAtivo->isVisible());
                          EXPECT_EQ(codes(*d.Query), (QList<qint64>{7, 9}));
                          d.B_OK->click();
                        }},
                          QStringLiteral("SELECT 0 AS SEL, codigo, ativo FROM velta.produto_ativo ORDER BY codigo"));
  ASSERT_TRUE(named);
  EXPECT_TRUE(named->isEmpty());
}

PI_DB_TEST_SUITE(PesquisaMultiTest);

// Pictures of the two dialogs for a person to look at, on a virtual screen:
// PI_SCREENSHOTS_DIR names the folder (skipped without it).
TEST_P(PesquisaMultiTest, Screenshots) {
  const QString outDir = qEnvironmentVariable("PI_SCREENSHOTS_DIR");
  if (outDir.isEmpty()) GTEST_SKIP() << "PI_SCREENSHOTS_DIR not set";
  TF_PesquisaGlobal5Report d;
  const auto list = open(d, {[&](QWidget&) {
                           d.chkInativos->click();
                           clickCheck(d, 1);
                           clickCheck(d, 3);
                           d.Query->moveTo(4);
                           QApplication::processEvents();
                           EXPECT_TRUE(d.grab().save(outDir + "/pesquisa_multipla.png"));
                           d.B_Cancela->click();
                         }});
  EXPECT_FALSE(list);
}

// The tools' supplier search on the demo data: the two suppliers with products are the
// active ones, the three without show under "Inativos".
TEST_P(PesquisaMultiTest, DemoSuppliers) {
  installDemo();
  if (IsSkipped()) return;
  TF_PesquisaGlobal5Report d;
  const auto list = open(d, {[&](QWidget&) {
                           EXPECT_EQ(codes(*d.Query), (QList<qint64>{100, 200})) << s(d.Query->sqlText());
                           d.chkInativos->click();
                           EXPECT_EQ(codes(*d.Query), (QList<qint64>{100, 200, 300, 400, 500}));
                           // The code as wide as its content, the name showing whole in the rest.
                           QHeaderView* h = d.DBGrid1->horizontalHeader();
                           const int nome = h->count() > 2 ? 2 : 1;
                           QString longest;
                           for (int r = 0; r < d.DBGrid1->model()->rowCount(); ++r) {
                             const QString t = d.DBGrid1->model()->index(r, nome).data().toString();
                             if (t.size() > longest.size()) longest = t;
                           }
                           EXPECT_LT(h->sectionSize(1), h->sectionSize(nome));
                           EXPECT_GE(h->sectionSize(nome), d.DBGrid1->fontMetrics().horizontalAdvance(longest)) << s(longest);
                           clickCheck(d, 4);
                           d.B_OK->click();
                         }},
                         pi::sqlPesquisaFornecedoresMulti());
  EXPECT_TRUE(dialogs_.messages().isEmpty()) << s(dialogs_.texts().join('|'));
  ASSERT_TRUE(list);
  EXPECT_EQ(*list, QStringList{"500"});
}
