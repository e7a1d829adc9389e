#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace pi {

class DataSet;
class Query;

namespace lookup {

// The operator words of the filter dialog, sorted as its list shows them.
QStringList operadoresFiltro();
// The connector words: "E" (AND) and "OU" (OR).
QStringList conectoresFiltro();

// One row of the criteria: connector, field, operator, value 1, value 2.
struct Criterio {
  QString conector;
  QString campo;
  QString operador;
  QString valor1;
  QString valor2;
};
// The rows of a criteria data set (conector, campo, operador, valor1, valor2 by position).
QList<Criterio> criterios(DataSet& rows);

// How a value is written for a field of the browse query.
enum class ClasseCampo { Texto, Data, Outro };

// A number (optional sign, digits, optional point and digits) or a string in apostrophes
// with every inner apostrophe doubled.
bool isSqlLiteral(const QString& text);
// A comma-separated list of such literals (at least one).
bool isSqlLiteralList(const QString& text);

// A value that may not reach the statement: the filter is invalid.
class CriterioInvalido : public std::runtime_error {
 public:
  CriterioInvalido() : std::runtime_error("criterio invalido") {}
};
// A value of a date field that is no date in dd/mm/yyyy.
class DataInvalida : public std::runtime_error {
 public:
  DataInvalida() : std::runtime_error("data invalida") {}
};

// The field as the statement names it and the class its values are written in; `found`
// is false for a name that is no field of the browse query.
struct CampoFiltro {
  bool found = false;
  QString coluna;  // the name the backend reported, quoted in the condition
  ClasseCampo classe = ClasseCampo::Outro;
};
using CampoLookup = std::function<CampoFiltro(const QString& campo)>;

// The condition line of one criterion; throws CriterioInvalido or DataInvalida. With
// `valores`, each text value is a parameter :PI_FILTRO_n instead of a literal, its text
// appended to `valores` (n counts from 1 across the criteria).
QString linhaCriterio(const Criterio& c, bool primeiro, const CampoLookup& campo, QStringList* valores = nullptr);

// A browse statement split at its markers: `semFiltro` without filter and ordering,
// `ordem` the ordering part with its marker (empty when the statement has none).
struct PartesFiltro {
  QStringList semFiltro;
  QStringList ordem;
};
PartesFiltro separaFiltro(const QStringList& lines);
// The WHERE marker, the WHERE line and one line per criterion; none without criteria.
QStringList linhasFiltro(const QList<Criterio>& rows, const CampoLookup& campo, QStringList* valores = nullptr);
// The statement with the criteria as its filter (no WHERE at all without criteria),
// ordering last; throws CriterioInvalido or DataInvalida.
QStringList montaFiltro(const QStringList& lines, const QList<Criterio>& rows, const CampoLookup& campo);

// The filter of a browse query. aplica() builds the new statement from the criteria, tests
// it with a condition that holds for no row, and only then rewrites and reopens the query
// with its parameters kept by position and the criteria's texts bound. A refused value or statement shows
// "Erro no Critério de Seleção!" and leaves the query as it was (false); an invalid date
// shows its message and aborts silently.
class FiltroConsulta {
 public:
  explicit FiltroConsulta(Query& mainTable) : mainTable_(mainTable) {}
  bool aplica(const QList<Criterio>& rows);
  // Field names of the browse query, for the field list.
  QStringList campos() const;
  CampoFiltro campo(const QString& nome) const;

 private:
  bool testaConsulta(const QStringList& lines, const QStringList& valores) const;
  Query& mainTable_;
};

inline const QString kErroCriterio = QStringLiteral("Erro no Critério de Seleção!");
inline const QString kDataInvalida = QStringLiteral("Data Inválida!\n\rFormato válido : DD/MM/AAAA");

}  // namespace lookup
}  // namespace pi
