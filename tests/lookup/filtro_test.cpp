/*
 * Checks how a list of typed criteria becomes the WHERE part of a browse statement, from plain
 * text building up to the dialog a user fills in. The first tests call the literal checks and
 * montaFiltro without a database. The fixture then builds a five-row table and applies criteria
 * through FiltroConsulta, comparing the codes returned, the statement left behind and the messages
 * shown. The dialog tests queue a step in ModalScript before the call that opens the dialog,
 * because that call does not return until the dialog is closed.
 */
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <memory>

#include "forms/entrygrid5.h"
#include "lookup/filtroglobal2.h"
#include "lookup/filtrosql.h"
#include "platform/dataset/memtable.h"
#include "platform/dataset/sqlmarkers.h"
#include "base/apperror.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "server/connection.h"
#include "support/dbtest.h"
#include "support/services.h"

// Readable failures.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using pi::ModalScript;
using pi::TF_EntryGrid5;
using pi::TF_FiltroGlobal2;
using pi::lookup::Criterio;

namespace {

std::string s(const QString& q) { return q.toStdString(); }

// The inner SELECT carries its own WHERE and the parameter, and the wrapper around it lets a
// filter name the aliases CODIGO, NOME and DATA. Filter lines belong between the two markers, so
// the position of each entry matters to the tests that slice this list.
const QStringList kBrowse = {
    QStringLiteral("SELECT * FROM ("),
    QStringLiteral("SELECT codigo AS CODIGO, nome AS NOME, data AS DATA FROM velta.filtro_teste WHERE codigo >= :MINIMO"),
    QStringLiteral(") T"),
    pi::sqlmarkers::kWhere,
    pi::sqlmarkers::kOrderBy,
    QStringLiteral("ORDER BY 1 DESC"),
};

// The browse statement once a filter was taken away: the ordering kept, no WHERE marker.
const QStringList kSemFiltro = [] {
  QStringList l = kBrowse;
  l.removeAll(pi::sqlmarkers::kWhere);
  return l;
}();

// Reads the first column of each row in result order, so comparing the list checks the ordering as
// well as the rows kept.
QList<qint64> codes(pi::DataSet& q) {
  QList<qint64> out;
  for (int r = 0; r < q.recordCount(); ++r) out << q.valueAt(r, 0).toLongLong();
  return out;
}

// Counts lines, not occurrences: a line holding the text twice still adds one.
int linesWith(const QStringList& lines, const QString& text) {
  int n = 0;
  for (const QString& l : lines) n += l.contains(text) ? 1 : 0;
  return n;
}

// The values fill Criterio by position: connector, field, operator, first value, second value.
// Leaving out v1 or v2 gives a null QString, as the NULO cases do.
Criterio c(const char* conector, const char* campo, const char* operador, const QString& v1 = {}, const QString& v2 = {}) {
  return {QString::fromUtf8(conector), QString::fromUtf8(campo), QString::fromUtf8(operador), v1, v2};
}

// The literal check on its own: what may be written as typed.
TEST(FiltroSql, LiteralCheck) {
  using pi::lookup::isSqlLiteral;
  using pi::lookup::isSqlLiteralList;
  // A sign and a decimal part are accepted, and an apostrophe inside quotes has to be doubled. The
  // two quotes alone are a valid empty text.
  for (const char* ok : {"1", "-2", "+3.25", "'A'", "'D''AGUA'", "''"}) EXPECT_TRUE(isSqlLiteral(QString::fromUtf8(ok))) << ok;
  // The whole text must be one literal, so a valid start such as the 1 in "1 OR 1=1" is not
  // enough. A decimal point needs digits on both sides, which rules out "1." and ".5".
  for (const char* bad : {"", "1.", ".5", "1e3", "abc", "1 OR 1=1", "'A' OR 'B'", "'D'AGUA'", "1; DROP TABLE x", "1--", "0x10",
                          "'A'||'B'", "1)"})
    EXPECT_FALSE(isSqlLiteral(QString::fromUtf8(bad))) << bad;
  // Blanks around items are allowed and a comma inside quotes belongs to the item: " 1 , 'A,B' ,3
  // " has three items, not four.
  for (const char* ok : {"1,2,3", " 1 , 'A,B' ,3 ", "'X'"}) EXPECT_TRUE(isSqlLiteralList(QString::fromUtf8(ok))) << ok;
  // An empty item at the start, middle or end spoils the list, and so does a parenthesis outside
  // quotes, since the list is written inside the parentheses of IN.
  for (const char* bad : {"", "1,", ",1", "1,,2", "1) OR (1=1", "1,2) UNION SELECT 1,2,3 FROM dual --", "(1,2)"})
    EXPECT_FALSE(isSqlLiteralList(QString::fromUtf8(bad))) << bad;
}

// The lines of A, then B with OU, then C with E: joined without parentheses, so AND binds
// first; each value written by the class of its field.
TEST(FiltroSql, LinesOfTheCriteria) {
  // Stands in for the column lookup so that no query is needed. It returns the column name in
  // lower case, which shows in the expected lines that the name comes from the lookup and not from
  // the criterion as typed.
  const pi::lookup::CampoLookup campo = [](const QString& nome) {
    pi::lookup::CampoFiltro f;
    f.found = nome == "CODIGO" || nome == "NOME" || nome == "DATA";
    f.coluna = nome.toLower();
    f.classe = nome == "NOME" ? pi::lookup::ClasseCampo::Texto
               : nome == "DATA" ? pi::lookup::ClasseCampo::Data
                                : pi::lookup::ClasseCampo::Outro;
    return f;
  };
  // The five criteria cover a number, a text with blanks and an apostrophe, a date range, a list
  // and a null test, so each way of writing a value appears once in one statement.
  const QStringList lines = pi::lookup::montaFiltro(
      kBrowse,
      {c("", "CODIGO", "IGUAL", "1"), c("OU", "NOME", "CONTENDO", " D'AGUA "), c("E", "DATA", "ENTRE", "1/2/2024", "31/12/2024"),
       c("E", "CODIGO", "DENTRO", "1, 2,'3'"), c("OU", "DATA", "NULO", "ignored")},
      campo);
  EXPECT_EQ(lines.mid(0, 3), kBrowse.mid(0, 3));
  // " D'AGUA " loses its outer blanks, gets its apostrophe doubled and is wrapped in percent
  // signs. 1/2/2024 is padded to 01/02/2024, the list is kept as typed, and NULO drops the value
  // "ignored".
  EXPECT_EQ(lines.mid(3), (QStringList{pi::sqlmarkers::kWhere, "WHERE ", "  \"codigo\" = 1", "OR  \"nome\" LIKE '%D''AGUA%'",
                                       "AND  \"data\" BETWEEN TO_DATE('01/02/2024', 'DD-MM-YYYY') AND TO_DATE('31/12/2024', 'DD-MM-YYYY')",
                                       "AND  \"codigo\" IN (1, 2,'3')", "OR  \"data\" IS NULL ", pi::sqlmarkers::kOrderBy,
                                       "ORDER BY 1 DESC"}));
  // No criteria: no WHERE at all (the marker goes with it), the ordering stays.
  EXPECT_EQ(pi::lookup::montaFiltro(lines, {}, campo), kSemFiltro);
  // The date has the right shape but February has no day 31, so the check must go by the calendar.
  // It raises its own exception type, apart from the one for a bad criterion.
  EXPECT_THROW(pi::lookup::montaFiltro(kBrowse, {c("", "DATA", "IGUAL", "31/02/2024")}, campo), pi::lookup::DataInvalida);
  // The lookup does not find this name, so the criterion is refused before its quote can reach the
  // statement.
  EXPECT_THROW(pi::lookup::montaFiltro(kBrowse, {c("", "NOME\" = 'x' OR \"NOME", "IGUAL", "x")}, campo),
               pi::lookup::CriterioInvalido);
}

}  // namespace

// Gives each test a fresh table of five rows and an open, unfiltered browse query over it, with
// message boxes recorded in dialogs_ instead of shown.
class FiltroTest : public pi::test::DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip or fatal failure inside the base SetUp only leaves that function, so it has to be
    // tested here before the database is used.
    if (IsSkipped() || HasFatalFailure()) return;
    exec("CREATE TABLE velta.filtro_teste (codigo INTEGER NOT NULL, nome VARCHAR(60), data DATE)");
    // The rows are chosen for the cases below: 1 and 3 share a date, 4 has none, 3 holds an
    // apostrophe, and BETA and "beta sul" differ in letter case.
    exec("INSERT INTO velta.filtro_teste (codigo, nome, data) VALUES (1, 'ALFA', '2024-12-31'), (2, 'BETA', '2024-01-15'), "
         "(3, 'D''AGUA', '2024-12-31'), (4, 'GAMA', NULL), (5, 'beta sul', '2023-05-01')");
    scope_ = std::make_unique<pi::DialogsScope>(dialogs_);
    browse_.setSql(kBrowse);
    browse_.addField(QStringLiteral("CODIGO"), pi::FieldType::Integer);
    browse_.addField(QStringLiteral("DATA"), pi::FieldType::Date);
    // A minimum of 1 lets all five rows through; it must be set before the query is opened.
    browse_.param(QStringLiteral("MINIMO")).setAsInteger(1);
    browse_.open();
  }
  // Leftover dialog steps are dropped so that they cannot run in the next test. The dialogs scope
  // ends before the base class cleans up, and reset() does no harm if SetUp returned early and
  // left it null.
  void TearDown() override {
    ModalScript::clear();
    scope_.reset();
    DbTest::TearDown();
  }

  // Declared ahead of scope_ and services_, which are both built on it, so it is constructed
  // before them and destroyed after them.
  pi::ScriptedDialogs dialogs_;
  std::unique_ptr<pi::DialogsScope> scope_;
  // The module's own services (the real filter dialog) with the test's dialogs.
  pi::ModuleServices services_ = pi::test::windowServices(dialogs_);
  pi::Query browse_;
};

// Each filter on the browse query -> the codes it keeps (newest first, as ordered), or
// refused with "Erro no Critério de Seleção!" before the database sees it (the list and
// its statement unchanged). Injection attempts in every value box and in the field name.
TEST_P(FiltroTest, CriteriaTable) {
  const QList<qint64> all{5, 4, 3, 2, 1};
  // No row has the code -1, so this marker cannot be mistaken for a real result, while an empty
  // list still means that the filter ran and matched nothing.
  const QList<qint64> refused{-1};
  struct Case {
    const char* name;
    QList<Criterio> rows;
    QList<qint64> found;  // `refused` for "Erro no Critério de Seleção!"
  };
  // In "A OU B E C" code 1 passes through the first criterion and code 2 through the other two,
  // giving {2, 1}; grouping from left to right would lose code 1. The text operators respect
  // letter case, so INICIADO "be" finds "beta sul" but not BETA.
  const QList<Case> cases = {
      {"IGUAL text", {c("", "NOME", "IGUAL", "ALFA")}, {1}},
      {"apostrophe", {c("", "NOME", "IGUAL", "D'AGUA")}, {3}},
      {"CONTENDO case-sensitive", {c("", "NOME", "CONTENDO", "ETA")}, {2}},
      {"INICIADO", {c("", "NOME", "INICIADO", "be")}, {5}},
      {"FINALIZADO", {c("", "NOME", "FINALIZADO", "sul")}, {5}},
      {"DIFERENTE number", {c("", "CODIGO", "DIFERENTE", "3")}, {5, 4, 2, 1}},
      {"MAIOR IGUAL signed decimal", {c("", "CODIGO", "MAIOR IGUAL", "-1.5")}, all},
      {"MENOR", {c("", "CODIGO", "MENOR", "3")}, {2, 1}},
      {"A OU B E C is A OR (B AND C)",
       {c("", "CODIGO", "IGUAL", "1"), c("OU", "NOME", "IGUAL", "BETA"), c("E", "CODIGO", "MAIOR", "1")},
       {2, 1}},
      {"A E B OU C", {c("", "CODIGO", "MAIOR", "3"), c("E", "NOME", "IGUAL", "GAMA"), c("OU", "CODIGO", "IGUAL", "1")}, {4, 1}},
      {"DENTRO numbers", {c("", "CODIGO", "DENTRO", "1, 3,5")}, {5, 3, 1}},
      {"DENTRO strings", {c("", "NOME", "DENTRO", "'ALFA','GAMA','D''AGUA'")}, {4, 3, 1}},
      {"NULO", {c("", "DATA", "NULO")}, {4}},
      {"date equal is that day", {c("", "DATA", "IGUAL", "31/12/2024")}, {3, 1}},
      {"date without leading zeros", {c("", "DATA", "MENOR", "1/1/2024")}, {5}},
      {"ENTRE dates", {c("", "DATA", "ENTRE", "01/01/2024", "30/06/2024")}, {2}},
      {"ENTRE numbers", {c("", "CODIGO", "ENTRE", "2", "4")}, {4, 3, 2}},
      {"quoted string on a number", {c("", "CODIGO", "IGUAL", "'3'")}, {3}},
      {"text that looks like SQL stays text", {c("", "NOME", "IGUAL", "' OR '1'='1")}, {}},
      {"text closing the statement stays text", {c("", "NOME", "IGUAL", "x'); DELETE FROM velta.filtro_teste; --")}, {}},
      {"backslash before a quote stays text", {c("", "NOME", "IGUAL", "\\' OR 1=1 --")}, {}},
      {"backslash then a statement stays text", {c("", "NOME", "CONTENDO", "x\\'); DELETE FROM velta.filtro_teste; --")}, {}},
      {"DENTRO texts with a backslash", {c("", "NOME", "DENTRO", "'\\', 'ALFA'")}, {1}},
      {"word on a number", {c("", "CODIGO", "IGUAL", "abc")}, refused},
      {"CONTENDO on a number", {c("", "CODIGO", "CONTENDO", "5")}, refused},
      {"OR in a number", {c("", "CODIGO", "IGUAL", "1 OR 1=1")}, refused},
      {"statement after a number", {c("", "CODIGO", "IGUAL", "1; DELETE FROM velta.filtro_teste")}, refused},
      {"comment after a number", {c("", "CODIGO", "MAIOR", "0 --")}, refused},
      {"subquery as a number", {c("", "CODIGO", "IGUAL", "(SELECT 1 FROM dual)")}, refused},
      {"second value of ENTRE", {c("", "CODIGO", "ENTRE", "1", "2 OR 1=1")}, refused},
      {"DENTRO breaking out", {c("", "CODIGO", "DENTRO", "1) OR (1=1")}, refused},
      {"DENTRO with a union", {c("", "CODIGO", "DENTRO", "1) UNION SELECT 1, 'x', NULL FROM dual --")}, refused},
      {"DENTRO unquoted words", {c("", "NOME", "DENTRO", "ALFA,GAMA")}, refused},
      {"field name with a quote", {c("", "NOME\" = 'x' OR \"NOME", "IGUAL", "x")}, refused},
      {"field that is no column", {c("", "SENHA", "IGUAL", "1")}, refused},
      {"unknown operator", {c("", "CODIGO", "LIKE", "1")}, refused},
      {"unknown connector", {c("", "CODIGO", "IGUAL", "1"), c("OR 1=1 OR", "CODIGO", "IGUAL", "2")}, refused},
  };
  for (const Case& k : cases) {
    // Each case starts from the unfiltered list.
    browse_.close();
    // Restores the statement that the previous case may have rewritten. MINIMO is not set again,
    // so the loop relies on its value from SetUp outliving setSql.
    browse_.setSql(kBrowse);
    browse_.open();
    // Emptied for each case, so that the messages checked below can only come from this one.
    dialogs_.clear();
    pi::lookup::FiltroConsulta filtro(browse_);
    const bool ok = filtro.aplica(k.rows);
    if (k.found == refused) {
      // A refusal is reported by the return value and exactly one message, not by an exception,
      // and the query stays open on its old rows.
      EXPECT_FALSE(ok) << k.name;
      EXPECT_EQ(dialogs_.texts(), QStringList{pi::lookup::kErroCriterio}) << k.name;
      EXPECT_EQ(browse_.sql(), kBrowse) << k.name;
      EXPECT_TRUE(browse_.isActive()) << k.name;
      EXPECT_EQ(codes(browse_), all) << k.name;
    } else {
      // The recorded messages are added to the failure text, which shows why a filter that should
      // have passed was refused.
      EXPECT_TRUE(ok) << k.name << " " << s(dialogs_.texts().join('|'));
      EXPECT_TRUE(dialogs_.messages().isEmpty()) << k.name;
      EXPECT_EQ(codes(browse_), k.found) << k.name << " " << s(browse_.sqlText());
      // ORDER BY has to stay the last line, after whatever criteria were put in before it.
      EXPECT_EQ(browse_.sql().last(), "ORDER BY 1 DESC") << k.name;
    }
  }
  // Several cases carry a DELETE in a value; five rows left in the table prove that none of them
  // ran.
  EXPECT_EQ(count("velta.filtro_teste"), 5);
}

// A database whose literals take backslash escapes: the connection the programs open reads
// them as standard strings, and the typed texts are bound, so a backslash changes nothing.
TEST_P(FiltroTest, BackslashesWhenTheDatabaseSetsEscapes) {
  if (!isPostgres()) GTEST_SKIP() << "SQLite literals take no escapes";
  const QString database = scalar("SELECT current_database()").toString();
  // PostgreSQL applies a setting made with ALTER DATABASE only to sessions started afterwards, so
  // the test has to open a new connection to see its effect.
  exec(QStringLiteral("ALTER DATABASE %1 SET standard_conforming_strings = off").arg(database));
  pi::server::ConnectionOptions o;
  o.location = location();
  o.user = user();
  // A name of its own keeps this connection apart from the fixture's, which is needed again at the
  // end.
  o.connectionName = QStringLiteral("filtro-escapes");
  // The query is closed before the connection under it is exchanged, and opened again once the new
  // one is in place.
  browse_.close();
  db().close();
  db().adopt(pi::server::openErpDatabase(o));
  browse_.open();
  // In C++ source "\\'" is one backslash and an apostrophe. If the server took escapes, doubling
  // the apostrophe would give \'' , where the first quote is escaped and the second ends the text,
  // so OR 1=1 would become live and return rows instead of none.
  for (const char* value : {"\\' OR 1=1 --", "x\\'); DELETE FROM velta.filtro_teste; --"}) {
    pi::lookup::FiltroConsulta filtro(browse_);
    EXPECT_TRUE(filtro.aplica({c("", "NOME", "IGUAL", value)})) << value;
    EXPECT_EQ(browse_.recordCount(), 0) << value;
    EXPECT_TRUE(dialogs_.messages().isEmpty()) << value;
  }
  EXPECT_EQ(count("velta.filtro_teste"), 5);
  // The same order again: query, then database, then the named connection. Last, the fixture's own
  // connection is put back so that the code that follows, TearDown included, works on it.
  browse_.close();
  db().close();
  pi::server::closeErpDatabase(o.connectionName);
  db().adopt(conn());
}

// Unlike a refused criterion, a bad date does not return false: it shows its own message and then
// raises pi::Abort, so the caller's remaining steps are skipped.
TEST_P(FiltroTest, InvalidDateAbortsAndLeavesTheList) {
  pi::lookup::FiltroConsulta filtro(browse_);
  // The inputs are a day that does not exist, year-first order, a missing year, a word, and a good
  // date behind a percent sign.
  for (const char* bad : {"31/02/2024", "2024-12-31", "31/12", "hoje", "%31/12/2024"}) {
    dialogs_.clear();
    EXPECT_THROW(filtro.aplica({c("", "DATA", "IGUAL", QString::fromUtf8(bad))}), pi::Abort) << bad;
    EXPECT_EQ(dialogs_.texts(), QStringList{"Data Inválida!\n\rFormato válido : DD/MM/AAAA"}) << bad;
    EXPECT_EQ(dialogs_.last().kind, pi::Dialogs::Kind::Error);
    // The statement is untouched after each failure, which is why one filter object can serve the
    // whole loop.
    EXPECT_EQ(browse_.sql(), kBrowse);
    EXPECT_EQ(browse_.recordCount(), 5);
  }
}

// Two filters in a row: one WHERE marker, one WHERE, the ordering last; then OK with no
// criteria takes the filter away and keeps the ordering. The parameter keeps its value.
TEST_P(FiltroTest, SuccessiveFiltersAndRemovalKeepOrderAndParameters) {
  browse_.close();
  // Raising the minimum to 2 takes code 1 out of the base list, so the later results show whether
  // the parameter survives each rewrite of the statement.
  browse_.param(QStringLiteral("MINIMO")).setAsInteger(2);
  browse_.open();
  pi::lookup::FiltroConsulta filtro(browse_);
  ASSERT_TRUE(filtro.aplica({c("", "CODIGO", "MENOR", "5")}));
  EXPECT_EQ(codes(browse_), (QList<qint64>{4, 3, 2}));
  // "B" matches BETA but not "beta sul", because the case differs. The same filter object is used
  // again, so these criteria must replace MENOR 5 and not add to it.
  ASSERT_TRUE(filtro.aplica({c("", "NOME", "INICIADO", "B"), c("OU", "CODIGO", "IGUAL", "1")}));
  EXPECT_EQ(codes(browse_), (QList<qint64>{2}));  // 1 is below the parameter
  const QStringList sql = browse_.sql();
  EXPECT_EQ(linesWith(sql, pi::sqlmarkers::kWhere), 1);
  // Counts entries equal to "WHERE " exactly; the WHERE inside the inner SELECT is part of a
  // longer line and is not counted.
  EXPECT_EQ(sql.count(QStringLiteral("WHERE ")), 1);
  EXPECT_EQ(sql.mid(sql.size() - 2), (QStringList{pi::sqlmarkers::kOrderBy, "ORDER BY 1 DESC"}));
  EXPECT_EQ(browse_.param(QStringLiteral("MINIMO")).value().toLongLong(), 2);

  // An empty list of criteria is a valid request and returns true, with the WHERE marker removed
  // along with the lines.
  ASSERT_TRUE(filtro.aplica({}));
  EXPECT_EQ(browse_.sql(), kSemFiltro);
  EXPECT_EQ(codes(browse_), (QList<qint64>{5, 4, 3, 2}));
}

// Runs TO_DATE on the server itself, since the filter writes its dates with that function. An
// invalid QDate in the table marks a text the server has to refuse.
TEST_P(FiltroTest, ToDateOnTheServer) {
  struct Case {
    const char* value;
    const char* mask;
    QDate expected;  // invalid: refused by the server
  };
  // The second row pairs dashes in the text with slashes in the mask: the separators need not
  // agree, while the order of day, month and year does count.
  const QList<Case> cases = {
      {"31/12/2024", "DD-MM-YYYY", QDate(2024, 12, 31)},
      {"31-12-2024", "DD/MM/YYYY", QDate(2024, 12, 31)},
      {"2024-03-05", "YYYY-MM-DD", QDate(2024, 3, 5)},
      {"05/03/2024 10:20:30", "DD/MM/YYYY HH24:MI:SS", QDate(2024, 3, 5)},
      {"31/02/2024", "DD-MM-YYYY", QDate()},
  };
  for (const Case& k : cases) {
    QSqlQuery q(conn());
    q.prepare(QStringLiteral("SELECT TO_DATE(:V, :M) FROM dual"));
    q.bindValue(QStringLiteral(":V"), QString::fromUtf8(k.value));
    q.bindValue(QStringLiteral(":M"), QString::fromUtf8(k.mask));
    // A refusal may show as a failed exec or as no row to fetch; both count as not having run.
    const bool ran = q.exec() && q.next();
    if (!k.expected.isValid()) {
      EXPECT_FALSE(ran) << k.value;
      continue;
    }
    ASSERT_TRUE(ran) << k.value << " " << s(q.lastError().text());
    // Servers may return a plain date or one with a time, so only the first ten characters,
    // yyyy-MM-dd, are compared.
    EXPECT_EQ(QDate::fromString(q.value(0).toString().left(10), Qt::ISODate), k.expected) << k.value;
  }
}

// The real dialog through the browse form's "&Filtro": a criterion typed in the grid's
// controls, OK filters the list; the next use shows the kept criterion; Esc keeps both;
// deleting every row and OK takes the filter away.
TEST_P(FiltroTest, DialogThroughTheBrowseForm) {
  std::unique_ptr<TF_EntryGrid5> form(pi::Form::create<TF_EntryGrid5>(services_));
  form->MainTable->setSql(kBrowse);
  form->MainTable->addField(QStringLiteral("CODIGO"), pi::FieldType::Integer);
  form->MainTable->addField(QStringLiteral("DATA"), pi::FieldType::Date);
  form->MainTable->param(QStringLiteral("MINIMO")).setAsInteger(1);
  form->show();
  ASSERT_TRUE(form->MainTable->isActive());

  // ASSERT macros cannot be used in a lambda that returns a value, so this one only records the
  // failure and each caller asserts on the pointer before using it.
  auto dialogOf = [](QWidget& w) {
    auto* d = qobject_cast<TF_FiltroGlobal2*>(&w);
    EXPECT_NE(d, nullptr);
    return d;
  };
  // Opens the cell's editor in the current criterion row and finds it through indexWidget, because
  // the combo box exists only while the cell is being edited.
  auto pick = [](TF_FiltroGlobal2& d, int column, const QString& item) {
    const QModelIndex at = d.DBCtrlGrid1->model()->index(d.Q_Criterio->recNo(), column);
    d.DBCtrlGrid1->setCurrentIndex(at);
    d.DBCtrlGrid1->edit(at);
    auto* combo = qobject_cast<QComboBox*>(d.DBCtrlGrid1->indexWidget(at));
    ASSERT_NE(combo, nullptr) << column;
    combo->setCurrentIndex(combo->findText(item));
    // Setting the index from code does not emit activated() as a user's choice would, so the
    // signal is sent by hand; Tab then leaves the editor.
    emit combo->activated(combo->currentIndex());
    QTest::keyClick(combo, Qt::Key_Tab);
  };
  auto type = [](TF_FiltroGlobal2& d, int column, const QString& text) {
    const QModelIndex at = d.DBCtrlGrid1->model()->index(d.Q_Criterio->recNo(), column);
    d.DBCtrlGrid1->setCurrentIndex(at);
    d.DBCtrlGrid1->edit(at);
    auto* edit = qobject_cast<QLineEdit*>(d.DBCtrlGrid1->indexWidget(at));
    ASSERT_NE(edit, nullptr) << column;
    // Selecting everything first makes the typed keys replace the old value instead of adding to
    // it.
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();  // the grid writes the text once the key is handled
  };

  // First use: insert a row (defaults E / first field / IGUAL), choose NOME CONTENDO "A".
  ModalScript::push([&](QWidget& w) {
    TF_FiltroGlobal2* d = dialogOf(w);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->windowTitle(), "Filtro");
    EXPECT_EQ(d->Q_Criterio->recordCount(), 0);
    EXPECT_EQ(d->camposDisponiveis(), (QStringList{"CODIGO", "NOME", "DATA"}));
    d->DBNavigator1Insert->click();
    ASSERT_EQ(d->Q_Criterio->recordCount(), 1);
    EXPECT_EQ(d->Q_Criterio->field(0).asString().trimmed(), "E");
    EXPECT_EQ(d->Q_Criterio->field(1).asString().trimmed(), "CODIGO");
    EXPECT_EQ(d->Q_Criterio->field(2).asString().trimmed(), "IGUAL");
    pick(*d, 1, "NOME");
    // ENTRE is chosen only to see the second value open for editing; going back to CONTENDO must
    // lock it again.
    pick(*d, 2, "ENTRE");
    EXPECT_TRUE(d->valor2Editavel());
    pick(*d, 2, "CONTENDO");
    EXPECT_FALSE(d->valor2Editavel());
    type(*d, 3, "A");
    d->B_OK->click();
  });
  form->B_Filtro->click();
  EXPECT_EQ(ModalScript::pending(), 0);
  // A capital A occurs in ALFA, BETA, D'AGUA and GAMA but not in "beta sul", so only code 5 drops
  // out.
  EXPECT_EQ(codes(*form->MainTable), (QList<qint64>{4, 3, 2, 1}));
  EXPECT_EQ(form->Q_Criterio_Filtro2->recordCount(), 1);
  EXPECT_EQ(form->F_FiltroGlobal2, nullptr);  // released after use

  // Second use: the criterion is there again; a second row with NULO, then Esc.
  ModalScript::push([&](QWidget& w) {
    TF_FiltroGlobal2* d = dialogOf(w);
    ASSERT_TRUE(d);
    ASSERT_EQ(d->Q_Criterio->recordCount(), 1);
    EXPECT_EQ(d->Q_Criterio->field(3).asString().trimmed(), "A");
    QTest::keyClick(d->DBCtrlGrid1, Qt::Key_Insert);
    EXPECT_EQ(d->Q_Criterio->recordCount(), 2);
    // Esc discards the row just inserted: the dialog had two criteria, yet the form is expected to
    // keep one.
    QTest::keyClick(d->DBCtrlGrid1, Qt::Key_Escape);
  });
  form->B_Filtro->click();
  EXPECT_EQ(codes(*form->MainTable), (QList<qint64>{4, 3, 2, 1}));
  EXPECT_EQ(form->Q_Criterio_Filtro2->recordCount(), 1);

  // A value the field cannot take: the message, the list and the criteria as they were.
  ModalScript::push([&](QWidget& w) {
    TF_FiltroGlobal2* d = dialogOf(w);
    ASSERT_TRUE(d);
    d->Q_Criterio->first();
    // The kept row now reads CODIGO CONTENDO "1 OR 1=1". Both the operator and the value are wrong
    // for a number, so the filter must be refused.
    pick(*d, 1, "CODIGO");
    type(*d, 3, "1 OR 1=1");
    QTest::keyClick(d->DBCtrlGrid1, Qt::Key_Return);
  });
  form->B_Filtro->click();
  // The messages are not cleared anywhere in this test, so finding just one also proves that the
  // first two uses were silent.
  EXPECT_EQ(dialogs_.texts(), QStringList{pi::lookup::kErroCriterio});
  EXPECT_EQ(codes(*form->MainTable), (QList<qint64>{4, 3, 2, 1}));
  ASSERT_EQ(form->Q_Criterio_Filtro2->recordCount(), 1);
  form->Q_Criterio_Filtro2->first();
  // The form still holds NOME, so edits made in the dialog do not reach the kept criteria when the
  // filter is refused.
  EXPECT_EQ(form->Q_Criterio_Filtro2->field(1).asString().trimmed(), "NOME");

  // Every row deleted and OK: the whole list again, ordering kept.
  ModalScript::push([&](QWidget& w) {
    TF_FiltroGlobal2* d = dialogOf(w);
    ASSERT_TRUE(d);
    // Ctrl+Delete removes the current row, and there is only one left from the earlier uses.
    QTest::keyClick(d->DBCtrlGrid1, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(d->Q_Criterio->recordCount(), 0);
    d->B_OK->click();
  });
  form->B_Filtro->click();
  EXPECT_EQ(codes(*form->MainTable), (QList<qint64>{5, 4, 3, 2, 1}));
  EXPECT_EQ(form->MainTable->sql(), kSemFiltro);
  EXPECT_EQ(form->Q_Criterio_Filtro2->recordCount(), 0);
  EXPECT_EQ(ModalScript::pending(), 0);
}

PI_DB_TEST_SUITE(FiltroTest);

// A picture of the filter dialog with three criteria (PI_SCREENSHOTS_DIR, skipped without).
TEST_P(FiltroTest, Screenshot) {
  const QString outDir = qEnvironmentVariable("PI_SCREENSHOTS_DIR");
  if (outDir.isEmpty()) GTEST_SKIP() << "PI_SCREENSHOTS_DIR not set";
  pi::MemTable criteria;
  // The form declares the fields, so this table has the same layout as the criteria it keeps
  // itself; that has to happen before open().
  TF_EntryGrid5::declareCriteriaFields(criteria);
  criteria.open();
  criteria.appendRecord({"E", "NOME", "CONTENDO", "A", ""});
  criteria.appendRecord({"OU", "DATA", "ENTRE", "01/01/2024", "31/12/2024"});
  criteria.appendRecord({"E", "CODIGO", "DENTRO", "1,2,3", ""});
  std::unique_ptr<TF_EntryGrid5> form(pi::Form::create<TF_EntryGrid5>(services_));
  form->MainTable->setSql(kBrowse);
  form->MainTable->param(QStringLiteral("MINIMO")).setAsInteger(1);
  ModalScript::push([&](QWidget& w) {
    // Lets the pending paint events run first, so that the picture shows the finished dialog.
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(outDir + "/filtro.png"));
    QTest::keyClick(&w, Qt::Key_Escape);
  });
  // Calls the dialog directly, without the form's button. The step ends it with Esc, which comes
  // back as false.
  EXPECT_FALSE(TF_FiltroGlobal2::executa(*form, criteria, browse_));
}
