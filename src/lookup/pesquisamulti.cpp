/*
 * Builds the multi-select search statement, sorts the result columns by role and keeps the ticks.
 * Ticks are stored as 1 or 0 in the dataset rows themselves, with no separate selection list, so
 * resultadoMulti reads back what alterna and marca wrote. The SEL index found by colunasMulti
 * links these steps; at -1 both tick edits do nothing.
 */
#include "lookup/pesquisamulti.h"

#include "platform/dataset/dataset.h"
#include "platform/dataset/sqlmarkers.h"
#include "base/apperror.h"

namespace pi::lookup {

namespace {
const QString kAtivo = QStringLiteral("ATIVO");
const QString kSel = QStringLiteral("SEL");
constexpr int kColunasDeDados = 9;

QString textOf(const QVariant& v) {
  // Seventeen significant digits let the text convert back to the same double.
  if (v.typeId() == QMetaType::Double) return QString::number(v.toDouble(), 'g', 17);
  return v.toString();
}
}  // namespace

void LimpaParametros(TParametrosPesquisa& p) { p = TParametrosPesquisa(); }

QString campoAtivo(const TParametrosPesquisa& p) {
  if (!p.nomeCampoAtivo.isEmpty()) return p.nomeCampoAtivo.toUpper();
  return p.Sql.toUpper().contains(kAtivo) ? kAtivo : QString();
}

QStringList textoConsultaMulti(const QString& sql) {
  return {QStringLiteral("SELECT T.*  FROM ("), sql, QStringLiteral(") T "), sqlmarkers::kWhere, sqlmarkers::kOrderBy};
}

QString linhaAtivo(const QString& coluna, bool ativos, bool inativos) {
  // Both boxes on or both off add no condition, so clearing both does not filter every row out.
  if (ativos == inativos) return QString();
  return QStringLiteral(" AND ") + sqlmarkers::quoteIdentifier(coluna) + (ativos ? QStringLiteral(" = 1 ") : QStringLiteral(" = 0 "));
}

// Only the first SEL becomes the check column; a second one counts as data. The cap of nine
// applies to dados alone, so a tenth data column can still be searched through pesquisa.
ColunasMulti colunasMulti(const QStringList& names, const QString& campoAtivo, bool multi) {
  ColunasMulti c;
  for (int k = 0; k < names.size(); ++k) {
    const QString upper = names[k].toUpper();
    if (!campoAtivo.isEmpty() && upper == campoAtivo) {
      c.ativo = k;
    } else if (multi && c.sel < 0 && upper == kSel) {
      c.sel = k;
    } else {
      if (c.dados.size() < kColunasDeDados) c.dados << k;
      c.pesquisa << names[k];
    }
  }
  return c;
}

bool marcado(const DataSet& q, int selField, int row) { return q.valueAt(row, selField).toLongLong() == 1; }

namespace {
void defineMarca(DataSet& q, int selField, bool on) {
  q.edit();
  q.field(selField).setValue(on ? 1 : 0);
  q.post();
}
}  // namespace

void alterna(DataSet& q, int selField, int row) {
  if (selField < 0 || row < 0 || row >= q.recordCount()) return;
  q.moveTo(row);
  defineMarca(q, selField, !marcado(q, selField, row));
}

void marca(DataSet& q, int selField, Marcacao m) {
  if (selField < 0 || !q.isActive() || q.isEmpty()) return;
  const DataSet::Bookmark at = q.bookmark();
  q.disableControls();
  // The destructor turns the controls back on even when an edit throws. On the normal path it runs
  // after gotoBookmark, so they return with the original row current.
  struct Enable {
    DataSet& q;
    ~Enable() { q.enableControls(); }
  } enable{q};
  for (int r = 0; r < q.recordCount(); ++r) {
    q.moveTo(r);
    const bool on = m == Marcacao::Todos ? true : m == Marcacao::Nenhum ? false : !marcado(q, selField, r);
    defineMarca(q, selField, on);
  }
  q.gotoBookmark(at);
}

// With SEL at index 0, resultField 1 reads index 1; without SEL it reads index 0. The range is
// checked before emptiness, so a bad number throws even on an empty result.
QStringList resultadoMulti(DataSet& q, bool multi, int selField, int resultField) {
  // Among the data columns: SEL, when there is one, comes first.
  const int index = multi && selField >= 0 ? resultField : resultField - 1;
  if (index < 0 || index >= q.fieldCount())
    throw AppError(QStringLiteral("Pesquisa: a coluna de resultado %1 não existe na consulta.").arg(resultField));
  QStringList out;
  if (!q.isActive() || q.isEmpty()) return out;
  q.checkBrowseMode();
  if (!multi) return {textOf(q.field(index).value())};
  if (q.recordCount() == 1) return {textOf(q.valueAt(0, index))};
  for (int r = 0; r < q.recordCount(); ++r)
    if (marcado(q, selField, r)) out << textOf(q.valueAt(r, index));
  return out;
}

}  // namespace pi::lookup
