#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include "lookup/pesquisasql.h"

namespace pi {

class DataSet;
class Query;

// What a caller of the multi-select search fills before every Open.
struct TParametrosPesquisa {
  QString Sql;                     // the caller's SELECT; aliases are the titles
  QVariant ResultField = 1;        // 1-based among the data columns (SEL not counted)
  QVariant DefaultField = 2;       // 1-based, preselected search column
  QVariant DefaultOperator = 3;    // 1-based, preselected operator ("Contendo")
  QString nomeCampoAtivo;          // upper case; empty lets the dialog find ATIVO
  pgStyle Style = pgWordSearch;    // not consulted: the search panel is always shown
  bool utilizaMultiplasSelecao = false;
};

namespace lookup {

// Resets the record to the values above.
void LimpaParametros(TParametrosPesquisa& p);

// The flag column: the caller's name, or ATIVO when the statement mentions it anywhere.
QString campoAtivo(const TParametrosPesquisa& p);
// The statement the dialog opens: the caller's wrapped as a sub-select with the markers.
QStringList textoConsultaMulti(const QString& sql);
// The line that continues the search's condition with the flag boxes.
QString linhaAtivo(const QString& coluna, bool ativos, bool inativos);

// Where the columns of the result are: SEL, the flag, and the data columns in order.
struct ColunasMulti {
  int sel = -1;
  int ativo = -1;
  QList<int> dados;        // field indexes shown, at most nine
  QStringList pesquisa;    // search column names (SEL and the flag left out)
};
ColunasMulti colunasMulti(const QStringList& names, const QString& campoAtivo, bool multi);

// Ticks of the check column, in the query's local cache only.
enum class Marcacao { Todos, Nenhum, Inverte };
void marca(DataSet& q, int selField, Marcacao m);
void alterna(DataSet& q, int selField, int row);
bool marcado(const DataSet& q, int selField, int row);

// The values OK returns: with exactly one row, that row's, ticked or not; else in
// multi-select mode every ticked row's in the query's order (none: an empty list), in
// single mode the current row's. `resultField` is 1-based among the data columns.
QStringList resultadoMulti(DataSet& q, bool multi, int selField, int resultField);

}  // namespace lookup
}  // namespace pi
