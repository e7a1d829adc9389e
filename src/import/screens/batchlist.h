#pragma once

// The batch list without its widgets: the list statement and its search, the batch
// table's update statements, the company choices, the record rules of a new, saved and
// deleted batch, the cancellation and the status colours. The list window
// (windows/f_importacaoproduto.h) binds its controls to it; the command line drives it directly.

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "import/operations/operations.h"
#include "import/store/batch.h"
#include "import/screens/messages.h"

namespace pi {
class Database;
class Query;
class UpdateSql;
}  // namespace pi

namespace pi::import {

class BatchDetailController;

// How the search compares a column: its text as stored, a number written as text, or a
// date in the server's text form dd/mm/yyyy [hh24:mi:ss].
enum class ColumnKind { Text, Number, Date };

// The list window's caption (its listing is titled after it).
inline const QString kListCaption = QStringLiteral("Importação de Produtos");

// One column of the list grid, in grid order; the search offers every caption.
struct ListColumn {
  QString caption;
  QString field;
  ColumnKind kind = ColumnKind::Text;
  bool visible = true;
  int width = 80;
};
const QList<ListColumn>& listColumns();
// Captions in column order, the hidden one included (the items of cmbCampo).
QStringList listCaptions();
// Position of "Documento" among the captions, selected when the window shows.
inline constexpr int kCampoInicial = 1;

// Operators of the search, in the order of cmbOperador.
enum class SearchOperator { Contendo, Iniciado, Finalizado, Igual, Menor, MenorIgual, Maior, MaiorIgual, Diferente };
QStringList operatorNames();

// What the filter panel holds.
struct ListFilter {
  qint64 empresa = 0;  // key of cmbEmpresa; 0 is "< Todas >", every permitted company
  bool pendentes = true;
  bool importados = false;
  bool divergentes = true;
  bool cancelados = false;
  QString campo;  // caption chosen in cmbCampo; the first column with it is searched
  SearchOperator operador = SearchOperator::Contendo;
  QString conteudo;  // as typed in edtConteudo
};

// A search statement built from the saved one: the lines, and the value bound to
// :CONTEUDO when the search has a condition (trimmed, upper case, wildcards added).
struct SearchStatement {
  QStringList sql;
  QVariant conteudo;  // invalid when there is no condition
  qint64 lote = 0;    // bound to :ID_LOTE: the one batch a search on its code can find, 0 for any
};
// Pure: the saved statement trimmed, the condition on the chosen column when edtConteudo
// holds text, and the ordering on the batch key. An unknown caption searches nothing.
SearchStatement buildSearchStatement(const QStringList& sqlAntiga, const ListFilter& filter);

// Text and background of a list cell: selected rows white on rgb(10,36,106); otherwise
// "P" black, "C" red, "I" blue, "D" purple; invalid colours keep the grid's default.
struct StatusColours {
  QColor text;
  QColor background;
};
StatusColours statusColours(BatchStatus status, bool selected);

// What Cancelar came to. A failure while storing the cancellation raises.
enum class CancelOutcome {
  Done,          // the batch is "C", its manifest deleted, the list searched again
  NotConfirmed,  // the question was answered No
  Refused,       // the batch is neither "P" nor "D" (or none is selected): warned, nothing changed
};

// The list's queries and record rules. MainTable and UPD_MainTable are the list window's
// (the base browse form creates them) or, without a window, the controller's own.
class BatchListController : public QObject {
  Q_OBJECT
 public:
  // Configures `mainTable` and `updateSql` (statement, update statements, persistent
  // fields, record events; events already set are kept and run after the list's own).
  BatchListController(Database& db, Query* mainTable = nullptr, UpdateSql* updateSql = nullptr,
                      QObject* parent = nullptr);
  ~BatchListController() override;

  Database& database() const { return db_; }
  Query& mainTable() const { return *mainTable_; }
  UpdateSql& updateSql() const { return *updateSql_; }
  // Q_Empresa: CODIGO_EMPRESA and RAZAO_SOCIAL, "( 00) < Todas >" first.
  Query& empresas() const { return *empresas_; }

  // The detail controller editing this list's record: new batches get its status rules and
  // company name, and every save takes its layout choice.
  void setDetail(BatchDetailController* detail) { detail_ = detail; }
  BatchDetailController* detail() const { return detail_; }

  // The filter panel's values; the window copies its controls here before a search.
  ListFilter& filter() { return filter_; }
  const ListFilter& filter() const { return filter_; }

  // Statement texts. The list reads the table of each file's pairs.
  static QStringList mainTableSql();
  static QStringList empresasSql();

  // sqlAntiga: the statement as the window received it, saved at show.
  const QStringList& sqlAntiga() const { return sqlAntiga_; }

  // --- window steps
  // Before each show: the list statement as designed, its parameters empty, so the list
  // opens empty and a later show does not start from a previous search.
  void resetStatement();
  // FormShow steps 4 and 5: saves the statement, reopens Q_Empresa and selects the
  // current company (filter().empresa := EmpresaAtual).
  void FormShow();
  // The search with filter(): statement rebuilt from sqlAntiga, parameters set, list open.
  void B_LocalizaClick();
  // The search's statement and values set on MainTable, which stays closed: a command reads
  // the rows as it prints them.
  void prepareSearch();
  // Cancels the current batch: confirmation, status refusal, "C" with the manifest number
  // cleared and its manifest deleted (one transaction), then the search again.
  CancelOutcome B_FiltroClick();

  // --- record events of MainTable (installed by the constructor)
  // A new batch: id from the sequence, company from the filter (the current company for
  // "< Todas >"), creation date and user, status "P"; then the detail's rules for "P" and
  // its company check. False when that check did not find the company (unknown or not
  // permitted; its error box was shown); newBatchCompanyFound() keeps the answer of the
  // latest new batch, since the record event itself returns nothing to whoever inserted.
  bool MainTableAfterInsert();
  bool newBatchCompanyFound() const { return newBatchCompanyFound_; }
  // LAYOUT from the detail's layout choice (the cancellation keeps the stored one).
  void MainTableBeforePost();
  // Refuses (warning, then a silent abort) a batch that is neither "P" nor "D".
  void MainTableBeforeDelete();

 private:
  Database& db_;
  // Each file's document and series pairs are kept in a table of their own.
  Query* mainTable_;
  UpdateSql* updateSql_;
  Query* empresas_;
  BatchDetailController* detail_ = nullptr;
  ListFilter filter_;
  QStringList sqlAntiga_;
  bool cancelling_ = false;
  bool newBatchCompanyFound_ = true;
};

}  // namespace pi::import
