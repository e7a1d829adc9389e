/*
 * Turns criteria rows into SQL conditions and puts them into a browse statement whose filter and
 * ordering parts begin at marker lines. FiltroConsulta::aplica drives the work: separaFiltro cuts
 * off the old filter and the ordering, linhasFiltro writes the new conditions, testaConsulta tries
 * the result on a separate query, and only then is the browse query rewritten. Typed values go
 * through valorEscrito or the literal checks, which throw when a value does not fit. Filter
 * parameters share one name prefix, which keeps them apart from the statement's own parameters.
 */
#include "lookup/filtrosql.h"

#include <QDate>
#include <QRegularExpression>

#include "lookup/pesquisasql.h"
#include "platform/dataset/query.h"
#include "platform/dataset/sqlmarkers.h"
#include "base/apperror.h"
#include "platform/ui/dialogs.h"

namespace pi::lookup {

using sqlmarkers::kOrderBy;
using sqlmarkers::kWhere;

namespace {

const QString kContendo = QStringLiteral("CONTENDO");
const QString kDentro = QStringLiteral("DENTRO");
const QString kEntre = QStringLiteral("ENTRE");
const QString kFinalizado = QStringLiteral("FINALIZADO");
const QString kIniciado = QStringLiteral("INICIADO");
const QString kNulo = QStringLiteral("NULO");

// SQL comparison of each operator word.
QString comparacao(const QString& operador) {
  // Needs an entry for each word of operadoresFiltro; an empty or unknown word is refused.
  // CONTENDO, INICIADO and FINALIZADO share LIKE and differ only in where linhaCriterio puts the
  // percent sign.
  static const QList<std::pair<QString, QString>> table = {
      {kContendo, QStringLiteral("LIKE")},         {kDentro, QStringLiteral("IN")},
      {QStringLiteral("DIFERENTE"), QStringLiteral("<>")}, {kEntre, QStringLiteral("BETWEEN")},
      {kFinalizado, QStringLiteral("LIKE")},       {QStringLiteral("IGUAL"), QStringLiteral("=")},
      {kIniciado, QStringLiteral("LIKE")},         {QStringLiteral("MAIOR"), QStringLiteral(">")},
      {QStringLiteral("MAIOR IGUAL"), QStringLiteral(">=")}, {QStringLiteral("MENOR"), QStringLiteral("<")},
      {QStringLiteral("MENOR IGUAL"), QStringLiteral("<=")}, {kNulo, QStringLiteral("IS NULL")},
  };
  for (const auto& [word, sql] : table)
    if (word == operador) return sql;
  throw CriterioInvalido();
}

// Length of the literal starting at `at`, 0 when there is none.
qsizetype literalAt(const QString& s, qsizetype at) {
  // The match is anchored at the offset but not at the end: "12abc" gives 2, and an unclosed
  // apostrophe gives 0. Callers must check what follows the literal themselves. A doubled
  // apostrophe stays inside the string, so 'a''b' is one literal of six characters.
  static const QRegularExpression number(QStringLiteral(R"(\G[+-]?\d+(\.\d+)?)"));
  static const QRegularExpression string(QStringLiteral(R"(\G'(?:[^']|'')*')"));
  for (const QRegularExpression* re : {&number, &string}) {
    const QRegularExpressionMatch m = re->match(s, at, QRegularExpression::NormalMatch,
                                                QRegularExpression::AnchorAtOffsetMatchOption);
    if (m.hasMatch()) return m.capturedLength();
  }
  return 0;
}

qsizetype skipBlanks(const QString& s, qsizetype at) {
  while (at < s.size() && s[at].isSpace()) ++at;
  return at;
}

// Day/month/year in the session's short date format.
QDate dataDoTexto(const QString& text) {
  // A text that fits neither format, or names a day that does not exist such as 31/02/2024, ends
  // in the invalid date returned below.
  for (const char* format : {"d/M/yyyy", "dd/MM/yyyy"}) {
    const QDate d = QDate::fromString(text, QString::fromLatin1(format));
    if (d.isValid()) return d;
  }
  return {};
}

// Reserved for the filter: proprios drops each parameter that starts with it, so a browse
// statement must not use it for a parameter of its own.
const QString kParametroFiltro = QStringLiteral("PI_FILTRO_");

// A text value as a parameter of its own when the caller binds them, else as a literal.
QString textoEscrito(const QString& text, QStringList* valores) {
  if (!valores) return sqlLiteral(text);
  // Appending first makes the list size the number of the parameter: the first text becomes
  // :PI_FILTRO_1. restauraParametros counts the same way when it binds.
  valores->append(text);
  return QLatin1Char(':') + kParametroFiltro + QString::number(valores->size());
}

// The text inside an apostrophe literal.
QString semAspas(const QString& literal) { return literal.mid(1, literal.size() - 2).replace(QStringLiteral("''"), QStringLiteral("'")); }

QString valorEscrito(const QString& text, ClasseCampo classe, QStringList* valores) {
  switch (classe) {
    case ClasseCampo::Texto:
      return textoEscrito(text, valores);
    case ClasseCampo::Data: {
      const QDate d = dataDoTexto(text);
      if (!d.isValid()) throw DataInvalida();
      // Written from the parsed date, not from the typed text: 5/3/2024 becomes 05/03/2024.
      return QStringLiteral("TO_DATE('%1', 'DD-MM-YYYY')").arg(d.toString(QStringLiteral("dd/MM/yyyy")));
    }
    case ClasseCampo::Outro:
      break;
  }
  // This text enters the statement as typed, so it has to be one literal from start to end: -12.5
  // passes, while "1,5", "1 OR 1" and an empty value are refused.
  if (!isSqlLiteral(text)) throw CriterioInvalido();
  return text;
}

}  // namespace

QStringList operadoresFiltro() {
  return {kContendo, kDentro, QStringLiteral("DIFERENTE"), kEntre, kFinalizado, QStringLiteral("IGUAL"), kIniciado,
          QStringLiteral("MAIOR"), QStringLiteral("MAIOR IGUAL"), QStringLiteral("MENOR"), QStringLiteral("MENOR IGUAL"), kNulo};
}

QStringList conectoresFiltro() { return {QStringLiteral("E"), QStringLiteral("OU")}; }

QList<Criterio> criterios(DataSet& rows) {
  QList<Criterio> out;
  if (!rows.isActive()) return out;
  // An edit may still be open, for example the one DBComboBox2Change starts, and has to be settled
  // before the rows are read by index.
  rows.checkBrowseMode();
  for (int r = 0; r < rows.recordCount(); ++r) {
    auto text = [&](int column) { return rows.valueAt(r, column).toString(); };
    out << Criterio{text(0), text(1), text(2), text(3), text(4)};
  }
  return out;
}

bool isSqlLiteral(const QString& text) { return !text.isEmpty() && literalAt(text, 0) == text.size(); }

// Alternates literal and comma, with blanks allowed around both. "1, 'a'" passes; an empty text,
// "1,," and a trailing comma fail because a literal must follow at that point.
bool isSqlLiteralList(const QString& text) {
  qsizetype at = skipBlanks(text, 0);
  for (;;) {
    const qsizetype n = literalAt(text, at);
    if (n == 0) return false;
    at = skipBlanks(text, at + n);
    if (at == text.size()) return true;
    if (text[at] != QLatin1Char(',')) return false;
    at = skipBlanks(text, at + 1);
  }
}

// Writes connector, quoted column, comparison and value. With valores, a row OU, a text field,
// CONTENDO and abc becomes OR, the column, LIKE :PI_FILTRO_1, and %abc% is appended to valores.
// The first row gets no connector, and its connector word is not even checked.
QString linhaCriterio(const Criterio& c, bool primeiro, const CampoLookup& campo, QStringList* valores) {
  QString conector;
  if (!primeiro) {
    const QString word = c.conector.trimmed();
    if (word == QLatin1String("E"))
      conector = QStringLiteral("AND");
    else if (word == QLatin1String("OU"))
      conector = QStringLiteral("OR");
    else
      throw CriterioInvalido();
  }
  const QString operador = c.operador.trimmed();
  const CampoFiltro f = campo(c.campo.trimmed());
  if (!f.found) throw CriterioInvalido();
  QString line = conector + QStringLiteral("  ") + sqlmarkers::quoteIdentifier(f.coluna) + QLatin1Char(' ') +
                 comparacao(operador) + QLatin1Char(' ');
  const QString v1 = c.valor1.trimmed();
  // IS NULL takes no operand, so the values are not looked at.
  if (operador == kNulo) return line;
  if (operador == kDentro) {
    if (!isSqlLiteralList(v1)) throw CriterioInvalido();
    if (!valores) return line + QLatin1Char('(') + v1 + QLatin1Char(')');
    // Numbers as they are, each text bound.
    QStringList itens;
    // The list was checked above, so each pass finds a literal. The body ends on the comma or at
    // the end of the text, and the step skips that comma. In "1, 'a'" the literals start at 0 and
    // 3; after the second, at is 6, the step makes it 7 and the loop ends.
    for (qsizetype at = skipBlanks(v1, 0); at < v1.size(); at = skipBlanks(v1, at + 1)) {
      const QString literal = v1.mid(at, literalAt(v1, at));
      // The bound value must be the bare text, so the outer apostrophes go and doubled ones become
      // single: 'd''agua' is bound as d'agua.
      itens << (literal.startsWith(QLatin1Char('\'')) ? textoEscrito(semAspas(literal), valores) : literal);
      at = skipBlanks(v1, at + literal.size());
    }
    return line + QLatin1Char('(') + itens.join(QStringLiteral(", ")) + QLatin1Char(')');
  }
  const QString percent = QStringLiteral("%");
  QString v = v1;
  // The percent signs are added before the value is written, so they end up in the bound text. For
  // the other classes they make the value invalid: on a date field %10% is no date, and on a
  // number field it is no literal.
  if (operador == kContendo) v = percent + v1 + percent;
  if (operador == kIniciado) v = v1 + percent;
  if (operador == kFinalizado) v = percent + v1;
  line += valorEscrito(v, f.classe, valores);
  // Written after value 1, so the parameter numbers follow the order in the statement.
  if (operador == kEntre) line += QStringLiteral(" AND ") + valorEscrito(c.valor2.trimmed(), f.classe, valores);
  return line;
}

PartesFiltro separaFiltro(const QStringList& lines) {
  PartesFiltro p;
  p.semFiltro = lines;
  // A marker on the very first line counts as none.
  const int w = std::max(0, sqlmarkers::lastLineWith(lines, kWhere));
  // The max turns a negative result into 0, so "no marker" and "marker on the first line" take the
  // same path.
  const int o = std::max(0, sqlmarkers::lastLineWith(lines, kOrderBy));
  if (o > 0) {
    p.ordem = lines.mid(o);
    p.semFiltro.resize(o);
  }
  if (w > 0 && w < p.semFiltro.size()) p.semFiltro.resize(w);
  return p;
}

QStringList linhasFiltro(const QList<Criterio>& rows, const CampoLookup& campo, QStringList* valores) {
  QStringList out;
  for (qsizetype i = 0; i < rows.size(); ++i) {
    // The marker goes in front so that the next separaFiltro finds this filter and removes it
    // whole. The conditions follow without parentheses, so SQL's precedence applies: A, OU B, E C
    // means A OR (B AND C).
    if (i == 0) out << kWhere << QStringLiteral("WHERE ");
    out << linhaCriterio(rows[i], i == 0, campo, valores);
  }
  return out;
}

// Passes no valores, so text values are written as literals; aplica instead binds them and keeps
// the ordering apart until its test has passed.
QStringList montaFiltro(const QStringList& lines, const QList<Criterio>& rows, const CampoLookup& campo) {
  const PartesFiltro p = separaFiltro(lines);
  return p.semFiltro + linhasFiltro(rows, campo) + p.ordem;
}

QStringList FiltroConsulta::campos() const { return mainTable_.fieldNames(); }

// Looks up by field name but returns the column name for the condition, as the two may differ. An
// unknown name comes back with found false, which linhaCriterio refuses.
CampoFiltro FiltroConsulta::campo(const QString& nome) const {
  CampoFiltro c;
  const Field* f = mainTable_.findField(nome);
  if (!f) return c;
  c.found = true;
  c.coluna = f->columnName();
  switch (f->dataType()) {
    case FieldType::String:
    case FieldType::Clob:
      c.classe = ClasseCampo::Texto;
      break;
    case FieldType::Date:
    case FieldType::DateTime:
      c.classe = ClasseCampo::Data;
      break;
    default:
      c.classe = ClasseCampo::Outro;
  }
  return c;
}

namespace {
struct Parametros {
  QStringList names;
  QList<Param> values;
};
// The statement's own parameters, without the filter's values.
QStringList proprios(const QStringList& names) {
  QStringList out;
  for (const QString& n : names)
    if (!n.startsWith(kParametroFiltro, Qt::CaseInsensitive)) out << n;
  return out;
}
// Copies the parameters by value, so they remain available after the query's statement is
// replaced.
Parametros guardaParametros(Query& q) {
  Parametros p;
  p.names = proprios(q.paramNames());
  for (const QString& n : p.names) p.values << q.param(n);
  return p;
}
// By position: the statement's n-th parameter takes the n-th value kept; then the filter's
// values by their names.
void restauraParametros(Query& q, const Parametros& p, const QStringList& valores) {
  const QStringList names = proprios(q.paramNames());
  // Both lists leave out the filter's parameters, so an old or new filter does not shift the
  // positions. The test statement lacks the ordering part and may have fewer parameters than were
  // kept; the loop then stops at the shorter list.
  for (qsizetype i = 0; i < names.size() && i < p.values.size(); ++i) {
    Param& target = q.param(names[i]);
    target.setNull(p.values[i].dataType());
    target.setValue(p.values[i].value());
  }
  for (qsizetype i = 0; i < valores.size(); ++i) q.param(kParametroFiltro + QString::number(i + 1)).setAsString(valores[i]);
}
}  // namespace

bool FiltroConsulta::testaConsulta(const QStringList& lines, const QStringList& valores) const {
  // A separate query on the same database, so a failing test does not touch the browse query or
  // its open rows.
  Query teste(nullptr, mainTable_.databaseName());
  teste.setObjectName(QStringLiteral("QryTeste"));
  // The condition holds for no row whatever the criteria's ORs: the statement is only
  // checked, never run for its rows.
  teste.setSql(QStringList{QStringLiteral("SELECT * FROM (")} + lines +
               QStringList{QStringLiteral(") FILTRO_TESTE"), QStringLiteral("WHERE 1 = 0")});
  restauraParametros(teste, guardaParametros(mainTable_), valores);
  try {
    teste.open();
    teste.close();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool FiltroConsulta::aplica(const QList<Criterio>& rows) {
  const Parametros parametros = guardaParametros(mainTable_);
  // Starts from the statement in use without its current filter, so a new filter replaces the old
  // one instead of adding to it. With no rows the filter is simply removed.
  const PartesFiltro partes = separaFiltro(mainTable_.sql());
  QStringList filtrada = partes.semFiltro;
  // Every text the operator typed reaches the statement bound, never in its text.
  QStringList valores;
  bool valido = true;
  try {
    filtrada += linhasFiltro(rows, [this](const QString& nome) { return campo(nome); }, &valores);
  } catch (const DataInvalida&) {
    dialogs().error(kDataInvalida);
    // Leaves before the browse query is touched, and the caller sees an exception instead of
    // false.
    throw Abort();
  } catch (const CriterioInvalido&) {
    valido = false;
  }
  // When a criterion was refused, filtrada holds no filter and would pass the test, so valido is
  // checked first.
  if (!valido || !testaConsulta(filtrada, valores)) {
    dialogs().error(kErroCriterio);
    return false;
  }
  // Reached only with an accepted statement. The ordering, left out of the test, is put back here,
  // and the parameters are bound after the new text is set and before the query opens.
  mainTable_.close();
  mainTable_.setSql(filtrada + partes.ordem);
  restauraParametros(mainTable_, parametros, valores);
  mainTable_.open();
  return true;
}

}  // namespace pi::lookup
