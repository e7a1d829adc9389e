/*
 * Wraps a caller's SELECT in a sub-select with marker lines, then searches and sorts by replacing
 * only the lines around those markers. PesquisaConsulta holds a reference to the query and the
 * column types read by abre, which therefore has to run before pesquisa or ordena. A search passes
 * through whereLine, where columnExpression makes the left side and Predicado the right. The
 * title-click functions work differently: they have no markers and cut the statement text at its
 * keywords.
 */
#include "lookup/pesquisasql.h"

#include "platform/dataset/likepattern.h"
#include "platform/dataset/query.h"
#include "platform/dataset/sqlmarkers.h"
#include "base/apperror.h"
#include "platform/ui/dialogs.h"

namespace pi::lookup {

using sqlmarkers::kOrderBy;
using sqlmarkers::kWhere;
using sqlmarkers::quoteIdentifier;

namespace {
// Constant-initialised: the dialogs read them while the module starts up at load.
constexpr QLatin1StringView kContendo("Contendo");
constexpr QLatin1StringView kIniciado("Iniciado");
constexpr QLatin1StringView kFinalizado("Finalizado");

QStringList comparisons() {
  return {QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"), QStringLiteral(">="),
          QStringLiteral("<>")};
}

// Other_Control adds the range 0x7F to 0x9F to the plain ASCII controls. A no-break space is
// neither, so it stays in the value.
bool blankOrControl(QChar c) { return c.unicode() <= 0x20 || c.category() == QChar::Other_Control; }

QString chopLineBreak(QString text) {
  if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
  return text;
}
}  // namespace

QStringList operadores5() {
  return QStringList{QString(kIniciado), QString(kFinalizado), QString(kContendo)} + comparisons();
}
QStringList operadores2() {
  return QStringList{QString(kContendo), QString(kIniciado), QString(kFinalizado)} + comparisons();
}

// A value made only of blanks moves begin up to end and gives an empty string.
QString trimValue(const QString& value) {
  qsizetype begin = 0;
  qsizetype end = value.size();
  while (begin < end && blankOrControl(value[begin])) ++begin;
  while (end > begin && blankOrControl(value[end - 1])) --end;
  return value.mid(begin, end - begin);
}

// For example d'agua becomes 'd''agua', so an apostrophe in the search text cannot end the literal
// early.
QString sqlLiteral(const QString& value) {
  QString inner = value;
  inner.replace(QLatin1Char('\''), QStringLiteral("''"));
  return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

bool isLikeOperator(const QString& operador) {
  return operador == kContendo || operador == kIniciado || operador == kFinalizado;
}

// The value is quoted for every operator, numbers included: ">=" with " 10 " gives >= '10' and a
// blank. The LIKE operators differ only in where the percent sign goes, and the escape clause must
// follow the literal directly.
QString Predicado(const QString& operador, const QString& valor) {
  const QString v = trimValue(valor);
  const QString percent = QStringLiteral("%");
  const QString like = QStringLiteral("LIKE ");
  const QString end = likepattern::kEscape + QLatin1Char(' ');
  const QString t = likepattern::typed(v);
  if (operador == kContendo) return like + sqlLiteral(percent + t + percent) + end;
  if (operador == kIniciado) return like + sqlLiteral(t + percent) + end;
  if (operador == kFinalizado) return like + sqlLiteral(percent + t) + end;
  return operador + QLatin1Char(' ') + sqlLiteral(v) + QLatin1Char(' ');
}

QString columnExpression(const QString& column, Caixa caixa, bool textual, const QString& operador) {
  const QString quoted = quoteIdentifier(column);
  // PostgreSQL has no upper() or LIKE on numbers and dates.
  if (!textual) return isLikeOperator(operador) ? QStringLiteral("CAST(%1 AS VARCHAR(4000))").arg(quoted) : quoted;
  switch (caixa) {
    case Caixa::Maiusculas:
      return QStringLiteral("Upper(%1)").arg(quoted);
    case Caixa::Minusculas:
      return QStringLiteral("Lower(%1)").arg(quoted);
    case Caixa::Identico:
      break;
  }
  return quoted;
}

// Has to mirror the case function columnExpression puts around a text column; if only one side
// were changed, equal words would no longer match.
QString caseValue(const QString& texto, Caixa caixa) {
  switch (caixa) {
    case Caixa::Maiusculas:
      return texto.toUpper();
    case Caixa::Minusculas:
      return texto.toLower();
    case Caixa::Identico:
      break;
  }
  return texto;
}

QString whereLine(const QString& column, bool textual, Caixa caixa, const QString& operador, const QString& texto) {
  return QStringLiteral("WHERE ") + columnExpression(column, caixa, textual, operador) + QLatin1Char(' ') +
         Predicado(operador, caseValue(texto, caixa));
}

QStringList wrapStatement(const QString& sql, const QString& orderField) {
  // PostgreSQL 15 wants an alias on a sub-select.
  QStringList lines{QStringLiteral("SELECT * FROM ("), sql, QStringLiteral(") T"), kWhere, kOrderBy};
  if (!orderField.trimmed().isEmpty()) lines << QStringLiteral("ORDER BY ") + quoteIdentifier(orderField.trimmed());
  return lines;
}

// The last line holding each marker wins, so lines of the caller's SELECT further up are not taken
// for it. With WHERE at 3 and ORDER BY at 4 the first search removes one line and inserts two; the
// next finds them at 3 and 5, removes two and inserts two, so conditions never pile up.
void replaceWhereLine(QStringList& lines, const QString& where) {
  qsizetype w = 0;
  qsizetype o = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (lines[i].contains(kWhere)) w = i;
    if (lines[i].contains(kOrderBy)) o = i;
  }
  // Drops the WHERE marker and the old WHERE line; the ordering part stays.
  if (o > w) lines.remove(w, o - w);
  lines.insert(w, kWhere);
  lines.insert(w + 1, where);
}

void replaceOrderLine(QStringList& lines, const QString& column) {
  // Cutting from the marker on drops the previous ORDER BY too, so repeated sorts leave just one.
  // Without a marker nothing is cut and both lines are appended.
  const int at = sqlmarkers::lastLineWith(lines, kOrderBy);
  if (at >= 0) lines.resize(at);
  lines << kOrderBy << QStringLiteral("ORDER BY ") + quoteIdentifier(column);
}

bool isRowId(const QString& name) { return name.toUpper() == QLatin1String("ROWID"); }

// An out-of-range default falls back to the first column, or to -1 when there are none. With
// ROWID, A, B and default 2, current starts at 1 and drops to 0 once ROWID is gone, still pointing
// at A. If ROWID was both chosen and last, the entry before it is taken.
SearchColumns searchColumns(const QStringList& names, int defaultField, bool dropRowId) {
  SearchColumns r;
  r.names = names;
  r.current = defaultField >= 1 && defaultField <= names.size() ? defaultField - 1 : (names.isEmpty() ? -1 : 0);
  if (!dropRowId) return r;
  qsizetype rowId = -1;
  for (qsizetype i = 0; i < names.size() && rowId < 0; ++i)
    if (isRowId(names[i])) rowId = i;
  if (rowId < 0) return r;
  r.names.removeAt(rowId);
  // Removing an entry keeps the chosen one; removing the chosen one chooses the next.
  if (r.current > rowId || r.current >= r.names.size()) --r.current;
  return r;
}

// The lowered copy only finds the keywords; the pieces are cut from the original text. The offsets
// 6 and 9 skip "where" and "order by" plus one separator each, and the line break added at the
// start is chopped off the last piece again.
QString ordenaPeloTituloSql(const QString& sqlText, const QString& fieldName) {
  const QString s = sqlText + QLatin1Char('\n');
  const QString lower = s.toLower();
  const qsizetype w = lower.indexOf(QLatin1String("where"));
  const qsizetype o = lower.indexOf(QLatin1String("order by"));
  QString head = s;
  QString condition;
  QString oldOrder;
  if (w >= 0) {
    head = s.left(w);
    condition = o >= 0 ? s.mid(w + 6, std::max<qsizetype>(0, o - (w + 6))) : chopLineBreak(s.mid(w + 6));
  }
  if (o >= 0) {
    if (w < 0) head = s.left(o);
    oldOrder = chopLineBreak(s.mid(o + 9));
  }
  QString text = head;
  if (!condition.trimmed().isEmpty()) text += QStringLiteral(" where ") + condition.trimmed();

  const QString q = quoteIdentifier(fieldName);
  const QString asc = QStringLiteral(" ASC /* ORDER ASC */");
  const QString desc = QStringLiteral(" DESC /* ORDER DESC */");
  // The comment after ASC or DESC marks an ordering written here. The first click on a column
  // gives ASC, the second finds that exact text and gives DESC, and the third no longer finds it
  // and returns to ASC.
  const QString direction = s.contains(QStringLiteral(" order by ") + q + asc) ? desc : asc;
  // Clicking the caller's own plain order column takes the ordering away.
  if (oldOrder != q) text += QStringLiteral(" order by ") + q + direction;
  return text;
}

// For " ab " the three modes give %AB%, AB% and %AB.
QString wordSearchPattern(const QString& texto, ModoPesquisa modo) {
  const QString v = likepattern::withoutEscape(trimValue(texto).toUpper());
  const QString percent = QStringLiteral("%");
  switch (modo) {
    case ModoPesquisa::Conteudo:
      return percent + v + percent;
    case ModoPesquisa::IniciadoPor:
      return v + percent;
    case ModoPesquisa::FinalizadoPor:
      break;
  }
  return percent + v;
}

void PesquisaConsulta::abre(const QString& sql, const QString& orderField) {
  query_.close();
  query_.setSql(wrapStatement(sql, orderField));
  // Cleared before the open, so a rejected statement leaves no columns of the previous one behind.
  names_.clear();
  types_.clear();
  query_.open();
  for (const Field* f : query_.fields()) {
    names_ << f->columnName();
    types_.insert(f->columnName(), f->dataType());
  }
}

bool PesquisaConsulta::textual(const QString& column) const {
  const auto it = types_.constFind(column);
  // A column missing from types_ counts as text. The lookup is case-sensitive, so names should
  // come from columnNames.
  return it == types_.constEnd() || *it == FieldType::String || *it == FieldType::Clob;
}

PesquisaConsulta::Resultado PesquisaConsulta::pesquisa(const QString& column, Caixa caixa, const QString& operador,
                                                        const QString& texto) {
  QStringList lines = query_.sql();
  replaceWhereLine(lines, whereLine(column, textual(column), caixa, operador, texto));
  query_.setSql(lines);
  query_.open();
  if (query_.isEmpty()) return Resultado::Nenhum;
  query_.first();
  return query_.recordCount() == 1 ? Resultado::Um : Resultado::Varios;
}

void PesquisaConsulta::ordena(const QString& column) {
  QStringList lines = query_.sql();
  replaceOrderLine(lines, column);
  query_.setSql(lines);
  query_.open();
}

// The row check comes first: an empty result gives null even for a column number that would
// otherwise throw.
QVariant PesquisaConsulta::valor(int resultField) const {
  if (!query_.isActive() || query_.isEmpty() || query_.recNo() < 0) return QVariant();
  if (resultField < 1 || resultField > query_.fieldCount())
    throw AppError(QStringLiteral("Pesquisa: a coluna de resultado %1 não existe na consulta.").arg(resultField));
  return query_.field(resultField - 1).value();
}

void OrdenaPeloTitulo(Query& query, const QString& fieldName) {
  // Kept so the catch below can put the working statement back.
  const QStringList before = query.sql();
  query.setSql(QStringList{ordenaPeloTituloSql(query.sqlText(), fieldName)});
  try {
    query.close();
    query.open();
  } catch (const Abort&) {
    throw;
  } catch (const std::exception&) {
    dialogs().error(QStringLiteral("Erro no filtro!"));
    query.setSql(before);
    query.close();
    query.open();
    // Reached only when the old statement opened again; an error from that second open goes to the
    // caller instead of Abort.
    throw Abort();
  }
}

}  // namespace pi::lookup
