/*
 * Pins the exact SQL text produced by the search helpers, using strings and lists alone, with no
 * database. Predicado turns an operator and a typed value into an operator with its literal, and
 * whereLine yields that same form behind a column expression. replaceWhereLine and
 * replaceOrderLine then edit, in place, the line list that wrapStatement returns.
 * ordenaPeloTituloSql works on a whole statement as one string instead, and each result can be its
 * next input.
 */
#include <gtest/gtest.h>

#include "lookup/pesquisasql.h"
#include "platform/dataset/sqlmarkers.h"

using namespace pi::lookup;
using pi::sqlmarkers::kOrderBy;
using pi::sqlmarkers::kWhere;

namespace {

// UTF-8 text that can be streamed into a failure message and that GoogleTest prints readably.
std::string s(const QString& q) { return q.toStdString(); }

// The blank after WHERE matters: the kWhere marker line stays in the list but must not count as a
// condition.
int whereLines(const QStringList& lines) {
  int n = 0;
  for (const QString& l : lines) n += l.startsWith(QLatin1String("WHERE ")) ? 1 : 0;
  return n;
}

}  // namespace

TEST(PredicadoTest, OperatorsAndLiterals) {
  struct Case {
    QString op, value, expected;
  };
  // The trailing blank is part of each result. Only the LIKE forms carry an ESCAPE clause. For the
  // value '' under Iniciado, both apostrophes double to four, so five stand before the % once the
  // opening one is added.
  const QList<Case> cases = {
      {"Contendo", "abc", "LIKE '%abc%' ESCAPE '\\' "},
      {"Iniciado", "abc", "LIKE 'abc%' ESCAPE '\\' "},
      {"Finalizado", "abc", "LIKE '%abc' ESCAPE '\\' "},
      {"=", "abc", "= 'abc' "},
      {"<>", "12", "<> '12' "},
      {">=", "31/01/2024", ">= '31/01/2024' "},
      // Apostrophes doubled, so the value cannot end the literal.
      {"Contendo", "D'AGUA", "LIKE '%D''AGUA%' ESCAPE '\\' "},
      {"=", "x' OR '1'='1", "= 'x'' OR ''1''=''1' "},
      {"Iniciado", "''", "LIKE '''''%' ESCAPE '\\' "},
      // Blanks and control characters at the ends go; inside they stay.
      {"=", "  \t GAMA BETA\r\n\x01", "= 'GAMA BETA' "},
      {"Contendo", "", "LIKE '%%' ESCAPE '\\' "},
      {"Contendo", " \t ", "LIKE '%%' ESCAPE '\\' "},
      // A typed backslash is a plain character on both servers, also at the end.
      {"Finalizado", "abc\\", "LIKE '%abc\\\\' ESCAPE '\\' "},
  };
  for (const Case& c : cases) EXPECT_EQ(s(Predicado(c.op, c.value)), s(c.expected)) << s(c.op) << " " << s(c.value);
}

TEST(PredicadoTest, WhereLineByCaseChoiceAndColumnType) {
  struct Case {
    QString column;
    bool textual;
    Caixa caixa;
    QString op, text, expected;
  };
  // The case choice applies to both sides: with Maiusculas the column is wrapped in Upper and
  // "ção" becomes "ÇÃO"; changing one side alone would stop matches. Quotes inside a column name
  // are doubled, so Nome "x" becomes "Nome ""x""".
  const QList<Case> cases = {
      {"Razão Social", true, Caixa::Maiusculas, "Contendo", "ção", R"(WHERE Upper("Razão Social") LIKE '%ÇÃO%' ESCAPE '\' )"},
      {"Razão Social", true, Caixa::Minusculas, "Iniciado", "ABC", R"(WHERE Lower("Razão Social") LIKE 'abc%' ESCAPE '\' )"},
      {"Razão Social", true, Caixa::Identico, "=", "AbC", R"(WHERE "Razão Social" = 'AbC' )"},
      {R"(Nome "x")", true, Caixa::Identico, "<", "b", R"(WHERE "Nome ""x""" < 'b' )"},
      // Numbers and dates: no case function; compared as text under LIKE only.
      {"Código", false, Caixa::Maiusculas, "Contendo", "5", R"(WHERE CAST("Código" AS VARCHAR(4000)) LIKE '%5%' ESCAPE '\' )"},
      {"Código", false, Caixa::Minusculas, ">=", "5", R"(WHERE "Código" >= '5' )"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(s(whereLine(c.column, c.textual, c.caixa, c.op, c.text)), s(c.expected)) << s(c.column) << s(c.op);
}

TEST(PesquisaSqlTest, WrappedStatementAndLineEdits) {
  QStringList lines = wrapStatement("SELECT 1 AS \"A\" FROM dual");
  // Elements 0 to 2 are the wrapper around the statement, 3 is the WHERE marker and 4 the ORDER BY
  // marker, hence the mid(3) in the checks below.
  EXPECT_EQ(lines, (QStringList{"SELECT * FROM (", "SELECT 1 AS \"A\" FROM dual", ") T", kWhere, kOrderBy}));
  // The optional order column is trimmed before it is quoted.
  EXPECT_EQ(wrapStatement("x", R"( Nome "y" )").last(), R"(ORDER BY "Nome ""y""")");

  // Two searches leave one WHERE line, right after the WHERE marker.
  replaceWhereLine(lines, "WHERE \"A\" = '1' ");
  replaceWhereLine(lines, "WHERE \"A\" = '2' ");
  EXPECT_EQ(whereLines(lines), 1);
  EXPECT_EQ(lines.mid(3), (QStringList{kWhere, "WHERE \"A\" = '2' ", kOrderBy}));

  // Ordering after a search keeps the filter; a search after ordering keeps the order.
  replaceOrderLine(lines, "A");
  EXPECT_EQ(lines.mid(3), (QStringList{kWhere, "WHERE \"A\" = '2' ", kOrderBy, "ORDER BY \"A\""}));
  replaceOrderLine(lines, "B");
  replaceWhereLine(lines, "WHERE \"A\" = '3' ");
  EXPECT_EQ(lines.mid(3), (QStringList{kWhere, "WHERE \"A\" = '3' ", kOrderBy, "ORDER BY \"B\""}));

  // The caller's own statement may carry marker lines; the dialog's are the last ones.
  QStringList marked = wrapStatement(QStringList{"SELECT a FROM t", kWhere, "WHERE a > 0", kOrderBy}.join('\n'));
  replaceWhereLine(marked, "WHERE \"a\" = '1' ");
  // The caller's four lines stay one element with line breaks inside, so the wrapper still takes
  // three elements and the inner markers are never matched as lines of the list.
  EXPECT_EQ(marked.mid(3), (QStringList{kWhere, "WHERE \"a\" = '1' ", kOrderBy}));
}

TEST(PesquisaSqlTest, SearchColumnsDropRowIdAfterChoosing) {
  struct Case {
    QStringList names;
    // Counted from 1, unlike current.
    int defaultField;
    bool drop;
    QStringList expected;
    // Index from 0 into expected, or -1 when no column is left.
    int current;
  };
  // With ROWID, Código, Nome and default 3, Nome is chosen first; dropping ROWID then moves it
  // from index 2 to 1. A default past the end, such as 9 of 2, falls back to index 0. The row id
  // name is matched in any letter case.
  const QList<Case> cases = {
      {{"Código", "Nome"}, 2, true, {"Código", "Nome"}, 1},
      {{"ROWID", "Código", "Nome"}, 3, true, {"Código", "Nome"}, 1},  // counted on the full list
      {{"Código", "RowId", "Nome"}, 1, true, {"Código", "Nome"}, 0},
      {{"Código", "rowid"}, 2, true, {"Código"}, 0},  // the chosen entry went: the last one left
      {{"ROWID", "Código", "Nome"}, 1, true, {"Código", "Nome"}, 0},
      {{"ROWID", "Código", "Nome"}, 3, false, {"ROWID", "Código", "Nome"}, 2},
      {{"Código", "Nome"}, 9, true, {"Código", "Nome"}, 0},
      {{}, 2, true, {}, -1},
  };
  for (const Case& c : cases) {
    const SearchColumns r = searchColumns(c.names, c.defaultField, c.drop);
    EXPECT_EQ(r.names, c.expected) << s(c.names.join(','));
    EXPECT_EQ(r.current, c.current) << s(c.names.join(',')) << " " << c.defaultField;
  }
}

TEST(PesquisaSqlTest, OrdenaPeloTituloTogglesAndKeepsTheCondition) {
  const QString base = "SELECT codigo, nome FROM t WHERE Upper(nome) LIKE :WordSearch";
  // The function receives just the statement and the title, so the current direction has to be
  // read from the text: ASC with its trailing comment turns into DESC, and DESC back into ASC. The
  // :WordSearch placeholder must survive each rewrite.
  const QString first = ordenaPeloTituloSql(base, "CODIGO");
  EXPECT_EQ(s(first), s(R"(SELECT codigo, nome FROM t  where Upper(nome) LIKE :WordSearch order by "CODIGO" ASC /* ORDER ASC */)"));
  const QString second = ordenaPeloTituloSql(first, "CODIGO");
  EXPECT_TRUE(second.endsWith(R"(:WordSearch order by "CODIGO" DESC /* ORDER DESC */)")) << s(second);
  const QString third = ordenaPeloTituloSql(second, "CODIGO");
  EXPECT_TRUE(third.endsWith(R"(:WordSearch order by "CODIGO" ASC /* ORDER ASC */)")) << s(third);
  // Another title starts ascending.
  EXPECT_TRUE(ordenaPeloTituloSql(first, "NOME").endsWith(R"(order by "NOME" ASC /* ORDER ASC */)"));

  struct Case {
    QString sql, field, expected;
  };
  // An existing order clause is replaced, not extended. The third and fourth cases differ in
  // quoting: ORDER BY "A" matches the clicked title and is removed, while the unquoted a gives way
  // to an ascending order on "A".
  const QList<Case> cases = {
      {"SELECT a FROM t", "A", "SELECT a FROM t\n order by \"A\" ASC /* ORDER ASC */"},
      {"SELECT a FROM t\nORDER BY b", "A", "SELECT a FROM t\n order by \"A\" ASC /* ORDER ASC */"},
      // Clicking the caller's own plain order column takes the ordering away.
      {"SELECT a FROM t ORDER BY \"A\"", "A", "SELECT a FROM t "},
      {"SELECT a FROM t WHERE a > 1\nORDER BY a", "A", "SELECT a FROM t  where a > 1 order by \"A\" ASC /* ORDER ASC */"},
  };
  for (const Case& c : cases) EXPECT_EQ(s(ordenaPeloTituloSql(c.sql, c.field)), s(c.expected)) << s(c.sql);
}

TEST(PesquisaSqlTest, WordSearchPatternByMode) {
  // The text is trimmed and put in upper case before the % signs are added, and the mode decides
  // which ends get one. Unlike Predicado, this adds no quotes and no ESCAPE clause. Empty text
  // gives %%, which matches every non-null value.
  EXPECT_EQ(wordSearchPattern(" beta\t", ModoPesquisa::Conteudo), "%BETA%");
  EXPECT_EQ(wordSearchPattern("beta", ModoPesquisa::IniciadoPor), "BETA%");
  EXPECT_EQ(wordSearchPattern("beta", ModoPesquisa::FinalizadoPor), "%BETA");
  EXPECT_EQ(wordSearchPattern("", ModoPesquisa::Conteudo), "%%");
}
