#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/dataset/field.h"

namespace pi {

class Query;

// Layout of a search dialog's opening: the rows only, or the rows with the search panel.
enum pgStyle { pgSingle = 0, pgWordSearch = 1 };

namespace lookup {

// Letter case of a search: Maiúsculas, Minúsculas, Idêntico.
enum class Caixa { Maiusculas, Minusculas, Identico };

// Operator lists of the two dialogs, in their combo order.
QStringList operadores5();
QStringList operadores2();

// The value trimmed of leading and trailing blanks and control characters.
QString trimValue(const QString& value);
// An SQL string literal with every apostrophe doubled.
QString sqlLiteral(const QString& value);
bool isLikeOperator(const QString& operador);
// The comparison part of a search's WHERE line, followed by one blank.
QString Predicado(const QString& operador, const QString& valor);

// The column side of the comparison. Text columns take the case function of the choice.
// Columns of other types are compared as they are, and as text under LIKE, so a number
// or a date can be searched on both backends.
QString columnExpression(const QString& column, Caixa caixa, bool textual, const QString& operador);
// The search text in the letter case of the choice.
QString caseValue(const QString& texto, Caixa caixa);
QString whereLine(const QString& column, bool textual, Caixa caixa, const QString& operador, const QString& texto);

// The caller's statement wrapped as a sub-select with the two marker lines and, when an
// order column is given, its ORDER BY line.
QStringList wrapStatement(const QString& sql, const QString& orderField = QString());
// Puts `where` as the one WHERE line after the WHERE marker, keeping the ordering part.
void replaceWhereLine(QStringList& lines, const QString& where);
// Replaces everything from the last ORDER BY marker on with the marker and an ascending
// ORDER BY on `column`.
void replaceOrderLine(QStringList& lines, const QString& column);

bool isRowId(const QString& name);
// Entries of the search column list and the one preselected: `defaultField` (1-based)
// counts on the full list, before ROWID is dropped.
struct SearchColumns {
  QStringList names;
  int current = -1;
};
SearchColumns searchColumns(const QStringList& names, int defaultField, bool dropRowId);

// The older dialog's title-click rewrite of a statement (see OrdenaPeloTitulo).
QString ordenaPeloTituloSql(const QString& sqlText, const QString& fieldName);

// The older dialog's LIKE pattern: trimmed, upper case, percent signs by mode.
enum class ModoPesquisa { Conteudo, IniciadoPor, FinalizadoPor };
QString wordSearchPattern(const QString& texto, ModoPesquisa modo);

// The query of a search dialog and the statement edits of its uses.
class PesquisaConsulta {
 public:
  enum class Resultado { Nenhum, Um, Varios };

  explicit PesquisaConsulta(Query& query) : query_(query) {}
  Query& query() const { return query_; }

  // Wraps and opens the caller's statement; a rejected statement throws.
  void abre(const QString& sql, const QString& orderField = QString());
  // Column names of the result as the backend reported them, in result order.
  QStringList columnNames() const { return names_; }
  bool textual(const QString& column) const;

  // Rewrites the WHERE line and reopens; the query ends on its first row.
  Resultado pesquisa(const QString& column, Caixa caixa, const QString& operador, const QString& texto);
  // Rewrites the ORDER BY line and reopens.
  void ordena(const QString& column);
  // Field `resultField` (1-based, counting every column) of the current row; null when
  // there is no current row.
  QVariant valor(int resultField) const;

 private:
  Query& query_;
  QStringList names_;
  QHash<QString, FieldType> types_;
};

// Title click of the older dialog on a query it does not own: rewrites the statement with
// ordenaPeloTituloSql and reopens. When the database rejects the new statement it shows
// "Erro no filtro!", puts the statement of before back, reopens it and ends silently.
void OrdenaPeloTitulo(Query& query, const QString& fieldName);

}  // namespace lookup
}  // namespace pi
