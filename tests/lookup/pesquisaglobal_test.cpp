/*
 * Drives three generations of a search dialog against a six-row table, through the key presses and
 * clicks a user would make. A step queued in ModalScript runs while Open is showing the dialog; it
 * searches, sorts or accepts, and Open then returns the chosen column of the accepted row, or an
 * invalid QVariant when nothing was chosen. The tests cover what the newer dialogs add to a
 * caller's statement, the older dialog that fills a parameter in it, and what a key does depending
 * on the focus. Each step has to end the dialog in some way, or Open would not return.
 */
#include <QHeaderView>
#include <QTest>
#include <memory>

#include "lookup/pesquisaglobal.h"
#include "lookup/pesquisaglobal2.h"
#include "lookup/pesquisaglobal5.h"
#include "platform/dataset/dberror.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "support/dbtest.h"

using pi::ModalScript;
using pi::TF_PesquisaGlobal;
using pi::TF_PesquisaGlobal2;
using pi::TF_PesquisaGlobal5;
using pi::TPesquisaDialogo;

namespace {

// Has neither WHERE nor ORDER BY, so such lines found later were added by the dialog. The quoted
// aliases are the names the search panel offers and the grid shows.
const QString kSql = QStringLiteral(R"(SELECT codigo AS "Código", nome AS "Nome" FROM velta.pesquisa_teste)");

std::string s(const QString& q) { return q.toStdString(); }

// Values of one column of the dialog's query, in row order.
QList<qint64> codes(pi::Query& q, int column = 0) {
  QList<qint64> out;
  // A closed query gives an empty list, so a search that failed looks the same here as one that
  // found nothing.
  if (!q.isActive()) return out;
  for (int r = 0; r < q.recordCount(); ++r) out << q.valueAt(r, column).toLongLong();
  return out;
}

// Lets a test see that a second search replaces the condition of the first; two such lines would
// mean that the searches had piled up.
int whereLines(const pi::Query& q) {
  int n = 0;
  for (const QString& l : q.sql()) n += l.startsWith(QLatin1String("WHERE ")) ? 1 : 0;
  return n;
}

void clickTitle(pi::DbGrid* grid, int column) {
  // A header is a scroll area and takes the mouse on its viewport, so the click goes there, four
  // pixels into the wanted section.
  QHeaderView* h = grid->horizontalHeader();
  QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(column) + 4, 4));
}

// Fills the search panel the way a user does.
void fill(TPesquisaDialogo& d, const QString& column, const QString& op, QRadioButton* caixa, const QString& text) {
  // findText gives -1 for an unknown entry and that would empty the combo box, so column and
  // operator must be spelled as the dialog lists them.
  d.ComboBox1->setCurrentIndex(d.ComboBox1->findText(column));
  d.ComboBox2->setCurrentIndex(d.ComboBox2->findText(op));
  caixa->setChecked(true);
  d.Word_Search->setText(text);
}

}  // namespace

// Gives each test the six-row table and records message boxes; the dialogs themselves are created
// by the tests.
class PesquisaGlobalTest : public pi::test::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // The base SetUp can skip or fail without ending this function, so its outcome is checked
    // before any statement is sent.
    if (IsSkipped() || HasFatalFailure()) return;
    // The names are pasted between quotes in the INSERT, which is why D'AGUA FRIA is written with
    // a doubled apostrophe in the list. Lower case, upper case and an accented initial are mixed
    // in for the case-insensitive searches.
    exec("CREATE TABLE velta.pesquisa_teste (codigo INTEGER NOT NULL, nome VARCHAR(60))");
    // Inserted out of order so an ordering shows.
    for (const auto& [c, n] : std::vector<std::pair<int, QString>>{{3, "GAMA"},
                                                                    {1, "ALFA LTDA"},
                                                                    {6, "Ômega Sul"},
                                                                    {2, "beta comercio"},
                                                                    {5, "BETA NORTE"},
                                                                    {4, "D''AGUA FRIA"}})
      exec(QStringLiteral("INSERT INTO velta.pesquisa_teste (codigo, nome) VALUES (%1, '%2')").arg(c).arg(n));
    scope_ = std::make_unique<pi::DialogsScope>(dialogs_);
  }
  // Steps a failed test left behind are dropped before the next one starts, and the dialogs scope
  // is released while the base fixture is still up.
  void TearDown() override {
    ModalScript::clear();
    scope_.reset();
    DbTest::TearDown();
  }

  // Opens F_PesquisaGlobal5 on the test table (ordered by code) and runs `steps`.
  QVariant open5(TF_PesquisaGlobal5& d, const QList<ModalScript::Step>& steps, pi::pgStyle style = pi::pgWordSearch) {
    // Steps are queued before Open because it blocks while the dialog is up. Its first number is
    // the result column, counted from 1, and the second the column preselected for searching.
    for (const auto& step : steps) ModalScript::push(step);
    return d.Open(kSql, 1, 2, 3, style, QStringLiteral("Código"));
  }

  // Must outlive scope_, which is built on it; being declared first, it is destroyed last of the
  // two.
  pi::ScriptedDialogs dialogs_;
  std::unique_ptr<pi::DialogsScope> scope_;
};

TEST_P(PesquisaGlobalTest, CancelEscAndCloseReturnNull) {
  TF_PesquisaGlobal5 d;
  // One dialog object goes through all the endings in turn, so each also checks that the one
  // before left it fit for another Open.
  const QList<std::pair<const char*, ModalScript::Step>> endings = {
      {"Esc in the search text", [&](QWidget&) { QTest::keyClick(d.Word_Search, Qt::Key_Escape); }},
      {"Esc in the grid", [&](QWidget&) { QTest::keyClick(d.DBGrid1, Qt::Key_Escape); }},
      {"Cancela", [&](QWidget&) { d.B_Cancela->click(); }},
      {"window closed", [&](QWidget& w) { w.close(); }},
      {"OK on an empty result",
       [&](QWidget&) {
         // No name contains ZZZ, so the dialog stays open on an empty grid, and OK then has no row
         // to return.
         fill(d, "Nome", "Contendo", d.RadioMaiuscula, "ZZZ");
         QTest::keyClick(d.Word_Search, Qt::Key_Return);
         ASSERT_TRUE(d.isVisible());
         ASSERT_TRUE(d.Query->isEmpty());
         d.B_OK->click();
       }},
  };
  for (const auto& [name, ending] : endings) {
    const QVariant v = open5(d, {ending});
    EXPECT_FALSE(v.isValid()) << name;
    EXPECT_FALSE(d.Query->isActive()) << name;  // closed between uses
  }
  // Zero means that each queued step was used, so no ending was passed over because its dialog
  // never appeared.
  EXPECT_EQ(ModalScript::pending(), 0);
}

// Each search: column, operator, case, text -> codes found. One code closes the dialog
// with it at once; two or more leave it open on the first row.
TEST_P(PesquisaGlobalTest, SearchesByOperatorCaseAndColumnType) {
  TF_PesquisaGlobal5 d;
  struct Case {
    QString column, op;
    // Points to a radio button of the dialog above, so the dialog has to exist before the table of
    // cases is filled.
    QRadioButton* caixa;
    QString text;
    QList<qint64> found;
  };
  // RadioMaiuscula and RadioMinuscula find "beta comercio" and BETA NORTE for either spelling,
  // while RadioIdentico finds only the one typed. Blanks, tabs and line ends around GAMA are
  // dropped, an apostrophe is plain text, and an empty text finds all six rows.
  const QList<Case> cases = {
      {"Nome", "Contendo", d.RadioMaiuscula, "beta", {2, 5}},
      {"Nome", "Contendo", d.RadioMinuscula, "BETA", {2, 5}},
      {"Nome", "Contendo", d.RadioIdentico, "beta", {2}},
      {"Nome", "Iniciado", d.RadioMaiuscula, "gam", {3}},
      {"Nome", "Finalizado", d.RadioMaiuscula, "sul", {6}},
      {"Nome", "Iniciado", d.RadioMaiuscula, "ômega", {6}},
      {"Nome", "Contendo", d.RadioMaiuscula, "d'agua", {4}},
      {"Nome", "=", d.RadioIdentico, "D'AGUA FRIA", {4}},
      {"Nome", "=", d.RadioIdentico, " \tGAMA \r\n", {3}},
      {"Nome", "Contendo", d.RadioMaiuscula, "' OR 1=1 --", {}},
      {"Nome", "Contendo", d.RadioMaiuscula, "", {1, 2, 3, 4, 5, 6}},
      {"Nome", "Contendo", d.RadioMaiuscula, "zzz", {}},
      {"Código", "Contendo", d.RadioMaiuscula, "5", {5}},
      {"Código", ">=", d.RadioMaiuscula, "5", {5, 6}},
      {"Código", "=", d.RadioIdentico, "4", {4}},
      {"Código", "<>", d.RadioMinuscula, "4", {1, 2, 3, 5, 6}},
  };
  for (const Case& c : cases) {
    const std::string label = s(c.column + " " + c.op + " [" + c.text + "]");
    QList<qint64> seen;
    bool stayedOpen = false;
    const QVariant v = open5(d, {[&](QWidget&) {
                               fill(d, c.column, c.op, c.caixa, c.text);
                               QTest::keyClick(d.Word_Search, Qt::Key_Return);
                               // With a single hit the dialog is already closed at this point, so
                               // its query can no longer be read and the result is checked through
                               // the value of Open.
                               stayedOpen = d.isVisible();
                               if (!stayedOpen) return;
                               seen = codes(*d.Query);
                               // Record numbers start at 0 here, and -1 stands for no current row.
                               EXPECT_EQ(d.Query->recNo(), seen.isEmpty() ? -1 : 0) << label;
                               // A silent end of a search of many rows leaves the focus in the text.
                               if (seen.size() > 1) {
                                 EXPECT_EQ(d.focusWidget(), d.Word_Search) << label;
                               }
                               // A dialog that is still open needs an ending; Esc makes Open
                               // return an invalid value, as the last check expects.
                               QTest::keyClick(d.DBGrid1, Qt::Key_Escape);
                             }});
    EXPECT_TRUE(dialogs_.messages().isEmpty()) << label << " " << s(dialogs_.texts().join('|'));
    dialogs_.clear();
    // An empty result and a result of several rows are treated alike: the dialog waits and nothing
    // is accepted without the user.
    if (c.found.size() == 1) {
      EXPECT_FALSE(stayedOpen) << label;
      EXPECT_EQ(v.toLongLong(), c.found.first()) << label;
    } else {
      EXPECT_TRUE(stayedOpen) << label;
      EXPECT_EQ(seen, c.found) << label;
      EXPECT_FALSE(v.isValid()) << label;
    }
  }
}

// A typed backslash is a plain character on both servers, wherever it stands.
TEST_P(PesquisaGlobalTest, BackslashSearchesTheSameOnBothServers) {
  exec("INSERT INTO velta.pesquisa_teste (codigo, nome) VALUES (7, 'C:\\DADOS\\')");
  exec("INSERT INTO velta.pesquisa_teste (codigo, nome) VALUES (8, 'C:/DADOS')");
  TF_PesquisaGlobal5 d;
  // In a LIKE pattern a backslash is an escape by default on PostgreSQL: in %:\% it would turn the
  // closing percent sign into a plain one, and a pattern that ends in it is an error. Row 8 shows
  // that a slash is not taken for a backslash.
  const struct {
    QString op, text;
    qint64 found;
  } cases[] = {{"Finalizado", "dados\\", 7}, {"Contendo", ":\\", 7}, {"Iniciado", "c:\\d", 7}, {"Finalizado", ":/dados", 8}};
  for (const auto& c : cases) {
    const QVariant v = open5(d, {[&](QWidget&) {
                               fill(d, "Nome", c.op, d.RadioMaiuscula, c.text);
                               QTest::keyClick(d.Word_Search, Qt::Key_Return);
                               // A wrong number of hits leaves the dialog open; closing it here
                               // makes the test fail on the value instead of hanging.
                               if (d.isVisible()) QTest::keyClick(d.DBGrid1, Qt::Key_Escape);
                             }});
    EXPECT_TRUE(dialogs_.messages().isEmpty()) << s(c.op + " " + c.text) << " " << s(dialogs_.texts().join('|'));
    dialogs_.clear();
    EXPECT_EQ(v.toLongLong(), c.found) << s(c.op + " " + c.text);
  }
  // The older dialog's caller statement has no ESCAPE clause: the backslash still fails nowhere.
  TF_PesquisaGlobal older;
  // The caller writes the whole condition and the dialog only supplies the value of :WordSearch.
  // The column is put in upper case, so the text has to be as well: "dados\\" is searched as DADOS
  // and one backslash.
  older.Query->setSql(R"(SELECT codigo AS "CODIGO", nome AS "NOME" FROM velta.pesquisa_teste WHERE Upper(nome) LIKE :WordSearch)");
  older.ResultField = 1;
  older.WordSearch = true;
  ModalScript::push([&](QWidget&) {
    older.RadioButton3->setChecked(true);
    older.Word_Search->setText("dados\\");
    QTest::keyClick(older.Word_Search, Qt::Key_Return);
    // This dialog stays open on a single hit, unlike the newer one, so the row has to be accepted
    // with Enter in the grid.
    EXPECT_EQ(codes(*older.Query), (QList<qint64>{7}));
    QTest::keyClick(older.DBGrid1, Qt::Key_Return);
  });
  EXPECT_EQ(older.Open().toLongLong(), 7);
}

TEST_P(PesquisaGlobalTest, SearchAndTitleOrderKeepEachOther) {
  TF_PesquisaGlobal5 d;
  const QVariant v = open5(
      d, {[&](QWidget&) {
        // Opened in the order the caller named; a title click orders by that column.
        EXPECT_EQ(codes(*d.Query), (QList<qint64>{1, 2, 3, 4, 5, 6}));
        clickTitle(d.DBGrid1, 1);
        // The order follows the clicked column by name and is the last line, so a later search
        // must insert its condition before it.
        EXPECT_EQ(d.Query->sql().last(), "ORDER BY \"Nome\"");
        fill(d, "Nome", "Contendo", d.RadioMaiuscula, "E");
        QTest::keyClick(d.Word_Search, Qt::Key_Return);
        fill(d, "Nome", "Contendo", d.RadioIdentico, "A");
        QTest::keyClick(d.Word_Search, Qt::Key_Return);
        EXPECT_EQ(whereLines(*d.Query), 1);
        // A capital A occurs in ALFA LTDA, BETA NORTE, D'AGUA FRIA and GAMA. Sorted by name that
        // gives 1, 5, 4, 3, so the order chosen with the title survived two searches.
        EXPECT_EQ(codes(*d.Query), (QList<qint64>{1, 5, 4, 3}));
        clickTitle(d.DBGrid1, 0);
        EXPECT_EQ(whereLines(*d.Query), 1);
        // The same four rows, now by code: the new order keeps the condition of the last search.
        EXPECT_EQ(codes(*d.Query), (QList<qint64>{1, 3, 4, 5}));
        // Rows count from 0, so this is the second one, code 3.
        d.Query->moveTo(1);
        QTest::keyClick(d.DBGrid1, Qt::Key_Return);
      }});
  EXPECT_EQ(v.toLongLong(), 3);
}

TEST_P(PesquisaGlobalTest, RowIdIsHiddenYetCanBeTheResult) {
  TF_PesquisaGlobal5 d;
  // ROWID is ten times the code, so a result of 30 can only come from the hidden column and not
  // from Código.
  const QString sql =
      QStringLiteral(R"(SELECT codigo * 10 AS ROWID, codigo AS "Código", nome AS "Nome" FROM velta.pesquisa_teste)");
  ModalScript::push([&](QWidget&) {
    QStringList items;
    for (int i = 0; i < d.ComboBox1->count(); ++i) items << d.ComboBox1->itemText(i);
    EXPECT_EQ(items, (QStringList{"Código", "Nome"}));
    EXPECT_EQ(d.ComboBox1->currentText(), "Nome");  // DefaultField 3 counts ROWID
    EXPECT_EQ(d.ComboBox2->currentText(), "Contendo");
    // The grid has all three columns; ROWID is hidden in it, not removed, so its value can still
    // be returned.
    ASSERT_EQ(d.DBGrid1->columns().size(), 3);
    EXPECT_TRUE(d.DBGrid1->isColumnHidden(0));
    EXPECT_FALSE(d.DBGrid1->isColumnHidden(1));
    // Still hidden after a search reopened the query.
    fill(d, "Nome", "Iniciado", d.RadioMaiuscula, "BETA");
    // BETA fits two rows, which keeps the dialog open so that the grid can be looked at after the
    // search.
    QTest::keyClick(d.Word_Search, Qt::Key_Return);
    EXPECT_TRUE(d.DBGrid1->isColumnHidden(0));
    fill(d, "Nome", "Iniciado", d.RadioMaiuscula, "gama");
    // Only GAMA begins this way, so the dialog closes by itself and returns column 1 of that row,
    // 3 * 10.
    QTest::keyClick(d.Word_Search, Qt::Key_Return);
  });
  EXPECT_EQ(d.Open(sql, 1, 3, 3, pi::pgWordSearch, QString()).toLongLong(), 30);

  // The earlier dialog shows ROWID like any column.
  TF_PesquisaGlobal2 d2;
  ModalScript::push([&](QWidget&) {
    // All three columns are offered for searching, with no exception for ROWID.
    EXPECT_EQ(d2.ComboBox1->count(), 3);
    EXPECT_EQ(d2.ComboBox1->currentText(), "Nome");
    EXPECT_FALSE(d2.DBGrid1->isColumnHidden(0));
    QTest::keyClick(d2.DBGrid1, Qt::Key_Escape);
  });
  EXPECT_FALSE(d2.Open(sql, 1, 3, 1, pi::pgWordSearch).isValid());
}

// Where a key lands decides what it does; each row: dialog, style, key target, key ->
// the value returned (0: the dialog stayed open after the key and was cancelled).
TEST_P(PesquisaGlobalTest, KeysByFocus) {
  TF_PesquisaGlobal5 d5;
  TF_PesquisaGlobal2 d2;
  struct Case {
    const char* name;
    TPesquisaDialogo* d;
    pi::pgStyle style;
    std::function<QWidget*()> target;
    Qt::Key key;
    // With the setup in the step below, 2 means that the current row was accepted and 3 that the
    // search for GAMA ran and closed the dialog. -1 means that the key itself closed it without a
    // value.
    qint64 expected;
    bool focusOnGrid = false;
  };
  // Enter accepts from the combo boxes and radio buttons of the first dialog, yet searches from a
  // combo box of the second. The second also stays open after finding one row, so its searches are
  // listed with 0.
  const QList<Case> cases = {
      {"5: Enter in the grid accepts", &d5, pi::pgWordSearch, [&] { return d5.DBGrid1; }, Qt::Key_Return, 2},
      {"5: Enter on a combo accepts", &d5, pi::pgWordSearch, [&] { return d5.ComboBox1; }, Qt::Key_Enter, 2},
      {"5: Enter on a radio accepts", &d5, pi::pgWordSearch, [&] { return d5.RadioIdentico; }, Qt::Key_Return, 2},
      {"5: Enter in the text searches", &d5, pi::pgWordSearch, [&] { return d5.Word_Search; }, Qt::Key_Return, 3},
      {"5: F3 in the grid searches", &d5, pi::pgWordSearch, [&] { return d5.DBGrid1; }, Qt::Key_F3, 3},
      {"5: F3 on a combo searches", &d5, pi::pgWordSearch, [&] { return d5.ComboBox2; }, Qt::Key_F3, 3},
      {"5: F3 without word search does nothing", &d5, pi::pgSingle, [&] { return d5.DBGrid1; }, Qt::Key_F3, 0},
      {"5: Esc on a radio cancels", &d5, pi::pgWordSearch, [&] { return d5.RadioMaiuscula; }, Qt::Key_Escape, -1},
      {"2: Enter in the grid accepts", &d2, pi::pgWordSearch, [&] { return d2.DBGrid1; }, Qt::Key_Return, 2},
      {"2: Enter on a combo searches", &d2, pi::pgWordSearch, [&] { return d2.ComboBox1; }, Qt::Key_Return, 0, true},
      {"2: Enter in the text searches", &d2, pi::pgWordSearch, [&] { return d2.Word_Search; }, Qt::Key_Return, 0, true},
      {"2: F3 searches", &d2, pi::pgWordSearch, [&] { return d2.DBGrid1; }, Qt::Key_F3, 0},
  };
  for (const Case& c : cases) {
    ModalScript::push([&](QWidget&) {
      // The current row is code 2 and the text is GAMA, code 3, so accepting and searching cannot
      // give the same result.
      c.d->Query->moveTo(1);
      c.d->Word_Search->setText("GAMA");
      c.d->ComboBox1->setCurrentIndex(1);
      QTest::keyClick(c.target(), c.key);
      // The key has closed the dialog, so only the value returned by Open is left to check.
      if (!c.d->isVisible()) return;
      if (c.focusOnGrid) {
        EXPECT_EQ(c.d->focusWidget(), c.d->DBGrid1) << c.name;
      }
      // A search that ran left only GAMA; none left the whole table.
      const bool searched = c.key != Qt::Key_Escape && c.expected == 0 && c.style == pi::pgWordSearch;
      // One row left proves that the search ran; six prove that the key was ignored, as for F3
      // with pgSingle.
      EXPECT_EQ(c.d->Query->recordCount(), searched ? 1 : 6) << c.name;
      c.d->B_Cancela->click();
    });
    // The second dialog's Open is not given a column to order by, so the ORDER BY is put in its
    // statement; without it the second row need not be code 2.
    const QVariant v = c.d == &d5 ? d5.Open(kSql, 1, 2, 3, c.style, QStringLiteral("Código"))
                                  : d2.Open(kSql + " ORDER BY codigo", 1, 2, 1, c.style);
    if (c.expected > 0)
      EXPECT_EQ(v.toLongLong(), c.expected) << c.name;
    else
      EXPECT_FALSE(v.isValid()) << c.name;
  }
  EXPECT_TRUE(dialogs_.messages().isEmpty()) << s(dialogs_.texts().join('|'));
}

TEST_P(PesquisaGlobalTest, DoubleClickAcceptsTheRow) {
  TF_PesquisaGlobal5 d;
  const QVariant v = open5(d, {[&](QWidget&) {
                             // Row 3 counted from 0 is code 4. The position is worked out inside
                             // the step because the cells are laid out only once the dialog is
                             // open.
                             const QRect cell = d.DBGrid1->visualRect(d.DBGrid1->model()->index(3, 1));
                             QTest::mouseClick(d.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
                             QTest::mouseDClick(d.DBGrid1->viewport(), Qt::LeftButton, {}, cell.center());
                             // Cancels if the double click was not taken as an acceptance; the
                             // test then fails on the value and does not hang.
                             if (d.isVisible()) d.B_Cancela->click();
                           }});
  EXPECT_EQ(v.toLongLong(), 4);
}

TEST_P(PesquisaGlobalTest, RejectedStatementFailsBeforeShowing) {
  TF_PesquisaGlobal5 d;
  // No step is queued here: the statement fails while Open is still preparing, so the exception
  // reaches the caller and there is no dialog to end.
  EXPECT_THROW(d.Open("SELECT nada FROM velta.nao_existe", 1, 2, 3, pi::pgWordSearch, QString()), pi::DbError);
  EXPECT_FALSE(d.isVisible());
  // A search the database rejects reaches the error handling; the next search recovers.
  const QVariant v = open5(d, {[&](QWidget&) {
                             fill(d, "Código", "=", d.RadioIdentico, "abc");
                             QTest::keyClick(d.Word_Search, Qt::Key_Return);
                             // PostgreSQL cannot turn "abc" into a number and rejects the
                             // statement, while SQLite compares values of different types without
                             // an error, so the message is expected only on the first.
                             if (isPostgres()) {
                               EXPECT_EQ(dialogs_.messages().size(), 1);
                               EXPECT_FALSE(d.Query->isActive());
                             }
                             // Works from a closed query on PostgreSQL, so the search has to build
                             // and open the statement again and not depend on the last one. ALFA
                             // LTDA is the only hit and closes the dialog.
                             fill(d, "Nome", "Iniciado", d.RadioMaiuscula, "alfa");
                             QTest::keyClick(d.Word_Search, Qt::Key_Return);
                           }});
  EXPECT_EQ(v.toLongLong(), 1);
}

TEST_P(PesquisaGlobalTest, OlderDialogTogglesOrderAndFillsTheParameter) {
  TF_PesquisaGlobal d;
  d.Query->setSql(R"(SELECT codigo AS "CODIGO", nome AS "NOME" FROM velta.pesquisa_teste WHERE Upper(nome) LIKE :WordSearch)");
  // Chooses the second column, NOME, as the result; the other column is asked for later through
  // GetResults.
  d.ResultField = 2;
  d.WordSearch = true;
  ModalScript::push([&](QWidget&) {
    // Before anything is typed the parameter is two percent signs, a pattern that fits any name,
    // so the dialog opens with all six rows.
    EXPECT_EQ(d.Query->param("WordSearch").value().toString(), "%%");
    EXPECT_EQ(d.Query->recordCount(), 6);
    // The first click sorts upwards, and each further click on the same title turns the order
    // round.
    const QList<QList<qint64>> orders = {{1, 2, 3, 4, 5, 6}, {6, 5, 4, 3, 2, 1}, {1, 2, 3, 4, 5, 6}};
    for (const auto& expected : orders) {
      clickTitle(d.DBGrid1, 0);
      EXPECT_EQ(codes(*d.Query), expected);
    }
    // The search keeps the order and the grid gets the focus.
    d.RadioButton2->setChecked(true);
    // The leading blank is dropped, the text put in upper case and a percent sign added only
    // behind it: BETA% finds names that begin so, codes 2 and 5.
    d.Word_Search->setText(" beta");
    QTest::keyClick(d.Word_Search, Qt::Key_Return);
    EXPECT_EQ(d.Query->param("WordSearch").value().toString(), "BETA%");
    EXPECT_EQ(codes(*d.Query), (QList<qint64>{2, 5}));
    EXPECT_EQ(d.focusWidget(), d.DBGrid1);
    // Esc and F3 belong to the grid only.
    QTest::keyClick(d.Word_Search, Qt::Key_Escape);
    ASSERT_TRUE(d.isVisible());
    // Takes the second of the two rows, BETA NORTE with code 5.
    d.Query->moveTo(1);
    QTest::keyClick(d.DBGrid1, Qt::Key_Return);
  });
  EXPECT_EQ(d.Open().toString(), "BETA NORTE");
  // The query is closed once Open returns, so GetResults has to answer from values kept at the
  // moment of acceptance. Its columns count from 1, and column 3 of a two-column row gives an
  // invalid value.
  EXPECT_EQ(d.GetResults(1).toLongLong(), 5);
  EXPECT_FALSE(d.GetResults(3).isValid());
  EXPECT_FALSE(d.Query->isActive());

  // Cancel: Null, and the last accepted row stays.
  ModalScript::push([&](QWidget&) { QTest::keyClick(d.DBGrid1, Qt::Key_Escape); });
  // The cancelled use opens the same object again, yet does not overwrite the kept row.
  EXPECT_FALSE(d.Open().isValid());
  EXPECT_EQ(d.GetResults(1).toLongLong(), 5);
}

TEST_P(PesquisaGlobalTest, OlderDialogRecoversFromARejectedOrdering) {
  TF_PesquisaGlobal d;
  // "where" inside a column name misleads the rewrite into a statement the database refuses.
  const QString sql = R"(SELECT codigo AS "CODIGO", nome AS nowhere FROM velta.pesquisa_teste)";
  d.Query->setSql(sql);
  ModalScript::push([&](QWidget&) {
    // WordSearch is not switched on in this test, and the panel stays hidden.
    EXPECT_FALSE(d.Panel1->isVisible());
    clickTitle(d.DBGrid1, 0);
    EXPECT_EQ(dialogs_.texts(), QStringList{"Erro no filtro!"});
    EXPECT_EQ(dialogs_.last().kind, pi::Dialogs::Kind::Error);
    // After the failure the caller's statement is back in its first form and open again with six
    // rows, so the dialog can still be used.
    EXPECT_EQ(d.Query->sqlText(), sql);
    EXPECT_EQ(d.Query->recordCount(), 6);
    QTest::keyClick(d.DBGrid1, Qt::Key_Escape);
  });
  EXPECT_FALSE(d.Open().isValid());
}

// createGlobal stores the new dialog in the matching global pointer and the destructor sets that
// pointer back to null. No database is involved, so this stays outside the fixture.
TEST(PesquisaGlobalsTest, DestructorClearsTheGlobalItHolds) {
  auto* d5 = TF_PesquisaGlobal5::createGlobal();
  auto* d2 = TF_PesquisaGlobal2::createGlobal();
  auto* d = TF_PesquisaGlobal::createGlobal();
  EXPECT_EQ(pi::F_PesquisaGlobal5, d5);
  EXPECT_EQ(pi::F_PesquisaGlobal2, d2);
  EXPECT_EQ(pi::F_PesquisaGlobal, d);
  {
    // A second dialog of the same class is destroyed at the end of this block; clearing the
    // pointer without comparing it to the object would lose the global that still exists.
    TF_PesquisaGlobal5 other;  // not the global one
  }
  EXPECT_EQ(pi::F_PesquisaGlobal5, d5);
  // The test deletes the dialogs itself, so the pointers must read null afterwards and not point
  // to freed objects.
  delete d5;
  delete d2;
  delete d;
  EXPECT_EQ(pi::F_PesquisaGlobal5, nullptr);
  EXPECT_EQ(pi::F_PesquisaGlobal2, nullptr);
  EXPECT_EQ(pi::F_PesquisaGlobal, nullptr);
}

PI_DB_TEST_SUITE(PesquisaGlobalTest);
