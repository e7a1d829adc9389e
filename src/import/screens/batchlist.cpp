/*
 * Builds, searches and maintains the list of import batches. One base statement joins the batches
 * to their companies, suppliers and documents; each search takes a copy of it, appends its
 * condition and the ORDER BY, binds the filter and opens the result. The constructor also gives
 * the same data set its insert, update and delete statements and hooks its insert, post and delete
 * events, so the rules apply whoever edits the record. Those hooks share the controller's state:
 * the filter supplies a new batch's company, the optional detail controller supplies its layout,
 * and a flag marks a cancellation in progress.
 */
#include "import/screens/batchlist.h"

#include <QLocale>

#include <QRegularExpression>
#include <QScopeGuard>

#include "import/store/batch.h"
#include "import/screens/batchdetail.h"
#include "import/store/batchlock.h"
#include "import/reception/reception.h"
#include "import/reception/undo.h"
#include "platform/dataset/database.h"
#include "platform/dataset/likepattern.h"
#include "platform/dataset/query.h"
#include "platform/dataset/sql.h"
#include "platform/dataset/sqlmarkers.h"
#include "platform/dataset/transaction.h"
#include "base/apperror.h"
#include "platform/ui/dialogs.h"
#include "session/helpers.h"

namespace pi::import {

using namespace col;

namespace {

// Parameter name shared by the condition buildSearchStatement writes and the binding in
// prepareSearch; the two must agree.
const QString kConteudo = QStringLiteral("CONTEUDO");

// The column's upper-case text as the search compares it.
QString searchExpression(const ListColumn& column) {
  // TMP is the alias mainTableSql gives its outer derived table, so a searchable column has to be
  // one that table returns.
  const QString col = QStringLiteral("TMP.") + column.field;
  // Numbers are compared as text because the search content is bound as a string. That is also
  // what lets Contendo match part of a code: 12 finds 3125.
  switch (column.kind) {
    case ColumnKind::Number: return QStringLiteral("CAST(%1 AS VARCHAR(40))").arg(col);
    case ColumnKind::Date: return QStringLiteral("velta_data_texto(%1)").arg(col);
    case ColumnKind::Text: break;
  }
  // The search value is upper-cased in buildSearchStatement, so both sides ignore case.
  return QStringLiteral("UPPER(%1)").arg(col);
}

// Chains an event of the data set: the list's handler first, then one set before.
void chain(DataSet::Event& event, std::function<void()> handler) {
  // The earlier handler is moved out before the event is replaced, then kept inside the new one.
  // If the new handler throws, as the delete rule does to refuse, the earlier one is not run.
  DataSet::Event before = std::move(event);
  event = [handler = std::move(handler), before = std::move(before)](DataSet& ds) {
    handler();
    if (before) before(ds);
  };
}

}  // namespace

// The table drives three things: the captions offered for searching, the column and comparison a
// search uses, and the display labels the constructor gives the fields.
const QList<ListColumn>& listColumns() {
  using K = ColumnKind;
  static const QList<ListColumn> columns = {
      {QStringLiteral("Código"), kId, K::Number, true, 60},
      {QStringLiteral("Documento"), QStringLiteral("NUMERO_DOCUMENTO"), K::Number, true, 80},
      {QStringLiteral("Série"), QStringLiteral("SERIE"), K::Number, true, 45},
      {QStringLiteral("Empresa"), QStringLiteral("CODIGO_EMPRESA"), K::Number, true, 60},
      {QStringLiteral("Descrição"), QStringLiteral("RAZAO_SOCIAL_EMPRESA"), K::Text, true, 220},
      {QStringLiteral("Fornecedor"), QStringLiteral("CODIGO_FORNECEDOR"), K::Number, true, 70},
      {QStringLiteral("Descrição"), QStringLiteral("RAZAO_SOCIAL_FORNECEDOR"), K::Text, true, 220},
      {QStringLiteral("Data Criação"), QStringLiteral("DATA_CRIACAO"), K::Date, true, 140},
      {QStringLiteral("Usuário Criação"), QStringLiteral("USUARIO_CRIACAO"), K::Text, true, 110},
      {QStringLiteral("Data Importação"), QStringLiteral("DATA_IMPORTACAO"), K::Date, true, 140},
      {QStringLiteral("Usuário Processamento"), QStringLiteral("USUARIO_PROCESSAMENTO"), K::Text, true, 160},
      {QString(), kStatus, K::Text, false, 20},
  };
  return columns;
}

QStringList listCaptions() {
  QStringList captions;
  for (const ListColumn& c : listColumns()) captions << c.caption;
  return captions;
}

// Same order as the comparisons table in buildSearchStatement, which is indexed by the
// SearchOperator value. A new operator needs its entry at the same position in both.
QStringList operatorNames() {
  return {QStringLiteral("Contendo"), QStringLiteral("Iniciado"), QStringLiteral("Finalizado"),
          QStringLiteral("="),        QStringLiteral("<"),        QStringLiteral("<="),
          QStringLiteral(">"),        QStringLiteral(">="),       QStringLiteral("<>")};
}

// Works on a copy of the base lines, so searches do not pile up conditions. With Código, "=" and
// 42 it adds CAST(TMP.ID_IMPORTACAO_PRODUTO AS VARCHAR(40)) = :CONTEUDO plus the key condition,
// and returns 42 as both content and lote. Blank content or an unknown caption adds no condition
// and leaves the content unset, which tells prepareSearch not to bind it.
SearchStatement buildSearchStatement(const QStringList& sqlAntiga, const ListFilter& filter) {
  SearchStatement s;
  s.sql = sqlAntiga.join(QLatin1Char('\n')).trimmed().split(QLatin1Char('\n'));
  const QString value = filter.conteudo.trimmed().toUpper();
  const ListColumn* column = nullptr;
  // The first column with the caption wins, so Descrição, which is listed twice, means the
  // company's name.
  for (const ListColumn& c : listColumns()) {
    if (c.caption == filter.campo) {
      column = &c;
      break;
    }
  }
  if (!value.isEmpty() && column) {
    const QString expr = searchExpression(*column);
    const QString param = QLatin1Char(':') + kConteudo;
    using Op = SearchOperator;
    // Indexed by the operator's value: the first three are the pattern searches, which differ only
    // in where the % goes further down.
    static const char* const comparisons[] = {"LIKE", "LIKE", "LIKE", "=", "<", "<=", ">", ">=", "<>"};
    const bool like = filter.operador == Op::Contendo || filter.operador == Op::Iniciado || filter.operador == Op::Finalizado;
    s.sql << sqlmarkers::kWhere
          << QStringLiteral(" WHERE %1 %2 %3")
                     .arg(expr, QLatin1String(comparisons[static_cast<int>(filter.operador)]), param) +
                 (like ? likepattern::kEscape : QString());
    // The code equal to a number as written: that batch alone, found by its key (the text
    // comparison stays, so the rows are the same).
    static const QRegularExpression canonical(QStringLiteral("^[1-9][0-9]{0,17}$"));
    // At most 18 digits, so toLongLong cannot overflow (the 64-bit limit has 19). A leading zero
    // is excluded because 042 never equals the text 42; such a search keeps the text comparison
    // alone.
    if (column->field == kId && filter.operador == Op::Igual && canonical.match(value).hasMatch()) {
      s.lote = value.toLongLong();
      s.sql << QStringLiteral("   AND TMP.ID_IMPORTACAO_PRODUTO = CAST(:ID_LOTE AS BIGINT)");
    }
    // Only the LIKE operators use this form; the plain comparisons take the value as it is.
    const QString typed = likepattern::typed(value);
    switch (filter.operador) {
      case Op::Contendo: s.conteudo = QLatin1Char('%') + typed + QLatin1Char('%'); break;
      case Op::Iniciado: s.conteudo = typed + QLatin1Char('%'); break;
      case Op::Finalizado: s.conteudo = QLatin1Char('%') + typed; break;
      default: s.conteudo = value; break;
    }
  }
  // Added with or without a condition, and last, since the WHERE has to come before it.
  s.sql << sqlmarkers::kOrderBy << QStringLiteral(" ORDER BY TMP.ID_IMPORTACAO_PRODUTO");
  return s;
}

// Selection overrides the status. Otherwise a known status sets just the first colour, and None
// and Other leave both at their defaults.
StatusColours statusColours(BatchStatus status, bool selected) {
  if (selected) return {Qt::white, QColor(10, 36, 106)};
  switch (status) {
    case BatchStatus::Pendente: return {Qt::black, {}};
    case BatchStatus::Cancelado: return {QColor(255, 0, 0), {}};
    case BatchStatus::Importado: return {QColor(0, 0, 255), {}};
    case BatchStatus::Divergente: return {QColor(128, 0, 128), {}};
    case BatchStatus::None:
    case BatchStatus::Other: break;
  }
  return {};
}

// Gives one row per batch and distinct document and series pair: files holding 100/1, 100/1 and
// 200/1 make two rows, and a batch without documents still makes one, with both columns null. The
// whole is wrapped as TMP so a search can filter on joined columns by their final names. The batch
// conditions appear twice, once to limit the documents gathered and once to limit the batches
// listed, so both uses must stay the same.
QStringList BatchListController::mainTableSql() {
  // The batches the filter keeps, for the alias `b`: the list's own conditions and, for a
  // search on one batch's code, that batch alone.
  const auto chosen = [](const QString& b) {
    // Company 0 means all: the CASE then compares the column with itself. A null ORIGEM counts as
    // P and is listed. With all four status flags at 0 no batch qualifies.
    return QStringList{
        QStringLiteral("         WHERE %1.CODIGO_EMPRESA = CASE WHEN :CODIGO_EMPRESA = 0 THEN %1.CODIGO_EMPRESA").arg(b),
        QStringLiteral("                                        ELSE :CODIGO_EMPRESA END"),
        QStringLiteral("           AND COALESCE(%1.ORIGEM, 'P') <> 'R'").arg(b),
        QStringLiteral("           AND ((:PENDENTES = 1 AND %1.STATUS = 'P')").arg(b),
        QStringLiteral("             OR (:IMPORTADOS = 1 AND %1.STATUS = 'I')").arg(b),
        QStringLiteral("             OR (:DIVERGENTES = 1 AND %1.STATUS = 'D')").arg(b),
        QStringLiteral("             OR (:CANCELADOS = 1 AND %1.STATUS = 'C'))").arg(b),
    };
  };
  // Each listed file's distinct document and series, from the table that keeps them: a row
  // per pair of each listed file, so the list costs what its batches' pairs cost, not what the
  // database holds.
  QStringList sql{QStringLiteral("SELECT TMP.*")};
  sql << QStringLiteral("  FROM (WITH DOC (ID_IMPORTACAO_PRODUTO, ID_IMPORTACAO_PRODUTO_ARQUIVO, NUMERO_DOCUMENTO, SERIE) AS (")
      << QStringLiteral("        SELECT IPA.ID_IMPORTACAO_PRODUTO, IPA.ID_IMPORTACAO_PRODUTO_ARQUIVO, N.NUMERO_DOCUMENTO, N.SERIE")
      << QStringLiteral("          FROM VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO IPA")
      << QStringLiteral("          JOIN VELTA_VEN.IMPORTACAO_PRODUTO B ON B.ID_IMPORTACAO_PRODUTO = IPA.ID_IMPORTACAO_PRODUTO")
      << QStringLiteral("          JOIN VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO_DOC N")
      << QStringLiteral("            ON N.ID_IMPORTACAO_PRODUTO_ARQUIVO = IPA.ID_IMPORTACAO_PRODUTO_ARQUIVO");
  sql << chosen(QStringLiteral("B"));
  // Null or 0 leaves the documents unrestricted. This narrows DOC only; the matching condition on
  // the listed batches is the one buildSearchStatement appends.
  sql << QStringLiteral("           AND (COALESCE(CAST(:ID_LOTE AS BIGINT), 0) = 0 OR B.ID_IMPORTACAO_PRODUTO = CAST(:ID_LOTE AS BIGINT))");
  sql << QStringLiteral("        )")
      << QStringLiteral("        SELECT IP.ID_IMPORTACAO_PRODUTO, IP.DATA_CRIACAO, IP.DATA_IMPORTACAO, IP.USUARIO_CRIACAO,")
      << QStringLiteral("               IP.USUARIO_PROCESSAMENTO, IP.CODIGO_EMPRESA, IP.CODIGO_FORNECEDOR, IP.SEQUENCIAL_ROMANEIO,")
      << QStringLiteral("               IT.NUMERO_DOCUMENTO, IT.SERIE, IP.STATUS, E.RAZAO_SOCIAL AS RAZAO_SOCIAL_EMPRESA,")
      << QStringLiteral("               F.RAZAO_SOCIAL AS RAZAO_SOCIAL_FORNECEDOR, IP.LAYOUT")
      << QStringLiteral("          FROM VELTA_VEN.IMPORTACAO_PRODUTO IP")
      << QStringLiteral("          JOIN VELTA_FIS.EMPRESA E ON E.CODIGO_EMPRESA = IP.CODIGO_EMPRESA")
      << QStringLiteral("          LEFT JOIN VELTA_MAT.FORNECEDOR F ON F.CODIGO_FORNECEDOR = IP.CODIGO_FORNECEDOR")
      << QStringLiteral("          LEFT JOIN (SELECT DISTINCT ID_IMPORTACAO_PRODUTO, NUMERO_DOCUMENTO, SERIE FROM DOC) IT")
      << QStringLiteral("            ON IT.ID_IMPORTACAO_PRODUTO = IP.ID_IMPORTACAO_PRODUTO");
  sql << chosen(QStringLiteral("IP"));
  // The permission asked once per company, not once per batch.
  sql << QStringLiteral("           AND IP.CODIGO_EMPRESA IN (SELECT P.CODIGO_EMPRESA FROM VELTA_FIS.EMPRESA P")
      << QStringLiteral("                                      WHERE velta_permissao_empresa(P.CODIGO_EMPRESA) = 1)) TMP");
  return sql;
}

// The companies the user may see, plus a row with code 0 that sorts first and stands for all of
// them, the same 0 mainTableSql tests. Company 7 reads "( 07) " before its name and company 12 "(
// 12) ".
QStringList BatchListController::empresasSql() {
  // The code as two digits after a blank (the place of the sign), as the ERP writes it.
  return {
      QStringLiteral("SELECT /*PRG# 0000*/ Q.CODIGO_EMPRESA, Q.RAZAO_SOCIAL"),
      QStringLiteral("  FROM (SELECT E.CODIGO_EMPRESA,"),
      QStringLiteral("               '(' || CASE WHEN E.CODIGO_EMPRESA BETWEEN 0 AND 9 THEN ' 0' ELSE ' ' END"),
      QStringLiteral("                   || CAST(E.CODIGO_EMPRESA AS VARCHAR(20)) || ') ' || E.RAZAO_SOCIAL AS RAZAO_SOCIAL"),
      QStringLiteral("          FROM VELTA_FIS.EMPRESA E"),
      QStringLiteral("         WHERE velta_permissao_empresa(E.CODIGO_EMPRESA) = 1"),
      QStringLiteral("        UNION"),
      QStringLiteral("        SELECT 0, '( 00) < Todas >' FROM dual) Q"),
      QStringLiteral(" ORDER BY CASE WHEN Q.CODIGO_EMPRESA = 0 THEN 0 ELSE 1 END, Q.RAZAO_SOCIAL"),
  };
}

// A query or update object that is passed in is used as it is; one left null is created here as a
// child of the controller. The event handlers capture this controller, so a query from outside
// must not fire them once the controller is gone.
BatchListController::BatchListController(Database& db, Query* mainTable, UpdateSql* updateSql, QObject* parent)
    : QObject(parent),
      db_(db),
      mainTable_(mainTable ? mainTable : new Query(this, db.databaseName())),
      updateSql_(updateSql ? updateSql : new UpdateSql(this)),
      empresas_(new Query(this, db.databaseName())) {
  Query& t = *mainTable_;
  t.close();
  t.setSql(mainTableSql());
  // The statement without any search condition, from which each search starts.
  sqlAntiga_ = t.sql();

  // Persistent fields: dates stay dates and codes numbers on both backends. Document and
  // series are text so the header edits hold whatever is typed; Importar converts them.
  const struct {
    const char* name;
    FieldType type;
    int size;
  } fields[] = {
      {"ID_IMPORTACAO_PRODUTO", FieldType::Integer, 0},   {"DATA_CRIACAO", FieldType::DateTime, 0},
      {"DATA_IMPORTACAO", FieldType::DateTime, 0},        {"USUARIO_CRIACAO", FieldType::String, 60},
      {"USUARIO_PROCESSAMENTO", FieldType::String, 60},   {"CODIGO_EMPRESA", FieldType::Integer, 0},
      {"CODIGO_FORNECEDOR", FieldType::Integer, 0},       {"SEQUENCIAL_ROMANEIO", FieldType::Integer, 0},
      {"NUMERO_DOCUMENTO", FieldType::String, 20},        {"SERIE", FieldType::String, 20},
      {"STATUS", FieldType::String, 1},                   {"RAZAO_SOCIAL_EMPRESA", FieldType::String, 120},
      {"RAZAO_SOCIAL_FORNECEDOR", FieldType::String, 120}, {"LAYOUT", FieldType::String, 10},
  };
  // A field the query already has is kept with its type and size and only gets the label; the
  // missing ones are created.
  for (const auto& f : fields) {
    const QString name = QLatin1String(f.name);
    Field& field = t.findField(name) ? t.field(name) : t.addField(name, f.type, f.size);
    for (const ListColumn& c : listColumns())
      if (c.field == name && !c.caption.isEmpty()) field.setDisplayLabel(c.caption);
  }

  // The INSERT and UPDATE are generated from batchStoredColumns(), so a column is written only if
  // it is in that list. Its name serves as both column and parameter: for SERIE the pair would
  // read SERIE = :SERIE.
  QStringList params;
  for (const QString& c : batchStoredColumns()) params << QLatin1Char(':') + c;
  QStringList sets;
  for (const QString& c : batchStoredColumns()) sets << QStringLiteral("%1 = :%1").arg(c);
  updateSql_->insertSql = {QStringLiteral("INSERT INTO VELTA_VEN.IMPORTACAO_PRODUTO"),
                           QStringLiteral("  (%1)").arg(batchStoredColumns().join(QStringLiteral(", "))),
                           QStringLiteral("VALUES (%1)").arg(params.join(QStringLiteral(", ")))};
  // The key is matched by its OLD_ value, the one the record had before the edit.
  updateSql_->modifySql = {QStringLiteral("UPDATE VELTA_VEN.IMPORTACAO_PRODUTO"),
                           QStringLiteral("   SET %1").arg(sets.join(QStringLiteral(", "))),
                           QStringLiteral(" WHERE ID_IMPORTACAO_PRODUTO = :OLD_ID_IMPORTACAO_PRODUTO")};
  updateSql_->deleteSql = {QStringLiteral("DELETE FROM VELTA_VEN.IMPORTACAO_PRODUTO"),
                           QStringLiteral(" WHERE ID_IMPORTACAO_PRODUTO = :OLD_ID_IMPORTACAO_PRODUTO")};
  // Another workstation may have changed the batch since the list read it: the save is
  // then refused and the record read anew, never overwritten.
  updateSql_->fetchRowSql = batchFetchSql();
  updateSql_->changedMessage = msg::kLoteAlterado;
  // With cached updates a post alone does not reach the database; applyUpdates has to follow, as
  // in B_FiltroClick.
  t.setCachedUpdates(true);
  t.setUpdateObject(updateSql_);

  // chain keeps handlers that were already set on a query passed in. The result of
  // MainTableAfterInsert is dropped here, which is why it is also kept in newBatchCompanyFound_.
  chain(t.events.afterInsert, [this] { MainTableAfterInsert(); });
  chain(t.events.beforePost, [this] { MainTableBeforePost(); });
  chain(t.events.beforeDelete, [this] { MainTableBeforeDelete(); });

  empresas_->setSql(empresasSql());
  empresas_->addField(QStringLiteral("CODIGO_EMPRESA"), FieldType::Integer);
  empresas_->addField(QStringLiteral("RAZAO_SOCIAL"), FieldType::String, 160);
}

BatchListController::~BatchListController() = default;

// Puts back the statement without a search and empties its parameters, so nothing of the last
// filter remains. The query is left closed.
void BatchListController::resetStatement() {
  Query& t = *mainTable_;
  t.close();
  t.setSql(mainTableSql());
  for (const QString& name : t.paramNames()) t.param(name).clear();
}

// Takes the query's present statement as the base of later searches, so it must run while that
// statement carries no search condition; otherwise the next search would append a second WHERE and
// ORDER BY. The companies are reopened to read them afresh, and the filter starts on the current
// company.
void BatchListController::FormShow() {
  sqlAntiga_ = mainTable_->sql();
  empresas_->close();
  empresas_->open();
  filter_.empresa = EmpresaAtual(db_);
}

void BatchListController::B_LocalizaClick() {
  prepareSearch();
  mainTable_->open();
}

// Everything of a search except opening it. The length is checked before the query is touched, so
// a refused search leaves the current list open.
void BatchListController::prepareSearch() {
  if (const qsizetype size = filter_.conteudo.trimmed().size(); size > msg::kMaxPesquisa)
    throw AppError(msg::pesquisaMuitoLonga(size));
  Query& t = *mainTable_;
  const SearchStatement s = buildSearchStatement(sqlAntiga_, filter_);
  t.close();
  t.clearSql();
  t.setSql(s.sql);
  // The parameter exists only when a condition was added. Those below belong to the base statement
  // and are bound on every search.
  if (s.conteudo.isValid()) t.param(kConteudo).setAsString(s.conteudo.toString());
  t.param(QStringLiteral("ID_LOTE")).setAsInteger(s.lote);
  t.param(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(filter_.empresa);
  t.param(QStringLiteral("PENDENTES")).setAsInteger(filter_.pendentes ? 1 : 0);
  t.param(QStringLiteral("IMPORTADOS")).setAsInteger(filter_.importados ? 1 : 0);
  t.param(QStringLiteral("DIVERGENTES")).setAsInteger(filter_.divergentes ? 1 : 0);
  t.param(QStringLiteral("CANCELADOS")).setAsInteger(filter_.cancelados ? 1 : 0);
}

// Cancels the current batch. cancelBatch decides and saves through the record adapter; a refusal
// or an exception puts the data set back as it was, and success runs the search again. A list that
// is closed or empty gets the same warning as a wrong status.
CancelOutcome BatchListController::B_FiltroClick() {
  if (!dialogs().confirm(msg::kConfirmaCancelar)) return CancelOutcome::NotConfirmed;
  Query& t = *mainTable_;
  const bool hasRecord = t.isActive() && !t.isEmpty();
  auto refuse = [](const QString& message) {
    dialogs().warning(message);
    return CancelOutcome::Refused;
  };
  if (!hasRecord) return refuse(msg::kCancelamentoStatus);
  // Must be set before cancelBatch saves, because that save posts the record and
  // MainTableBeforePost would otherwise overwrite its layout.
  cancelling_ = true;
  // Covers refusals and exceptions alike: leaves edit mode first, then drops the cached change, so
  // a failed cancellation is not applied by a later save.
  auto restore = qScopeGuard([&] {
    cancelling_ = false;
    if (t.isEditing()) t.cancel();
    t.cancelUpdates();
  });
  // The record's save is the cancellation's: posted and applied inside its transaction.
  MainTableBatch record(t, [&] {
    t.post();
    t.applyUpdates();
  });
  const BatchChange change = cancelBatch(db_, record);
  if (!change.done()) {
    // The batch no longer exists in the database, so its row leaves the list too.
    if (change.result == BatchChange::Gone) t.dropCurrent();
    return refuse(change.message);
  }
  // From here the change is stored and must not be rolled back in the data set. With the guard
  // dismissed, the flag has to be reset by hand.
  restore.dismiss();
  cancelling_ = false;
  t.commitUpdates();
  // Reads the list again under the same filter; with Cancelados off, the batch just cancelled
  // disappears from it.
  B_LocalizaClick();
  return CancelOutcome::Done;
}

// Fills in a new batch. The company comes from the filter, or is the current one when the filter
// is on all (0), since a batch needs a real company. Returns whether the detail's company check
// passed, and true when there is no detail.
bool BatchListController::MainTableAfterInsert() {
  newBatchCompanyFound_ = true;
  Query& t = *mainTable_;
  t.field(kId).setAsInteger(static_cast<qint64>(ProximoSequencial(db_, QStringLiteral("VELTA_VEN.SQ_IMPORTACAO_PRODUTO"))));
  t.field(QStringLiteral("CODIGO_EMPRESA")).setAsInteger(filter_.empresa != 0 ? filter_.empresa : EmpresaAtual(db_));
  t.field(QStringLiteral("DATA_CRIACAO")).setAsDateTime(DataHoraServidor(db_));
  t.field(QStringLiteral("USUARIO_CRIACAO")).setValue(UsuarioBanco(db_));
  t.field(kStatus).setValue(kPendente);
  // Comes after the fields are set, because the detail's company check works on this same record.
  if (detail_) {
    detail_->habilitaControles(BatchStatus::Pendente);
    newBatchCompanyFound_ = detail_->edtEmpresaExit();
  }
  return newBatchCompanyFound_;
}

void BatchListController::MainTableBeforePost() {
  // Cancelling from the list keeps the stored layout: the detail's combo then shows
  // whichever batch was opened last, not this one.
  if (cancelling_ || !detail_) return;
  // A combo position without a layout code leaves the record's layout unchanged.
  const QString code = layoutCode(detail_->layoutIndex());
  if (!code.isEmpty()) mainTable_->field(kLayout).setValue(code);
}

// Refuses by warning and throwing Abort, which stops the deletion. Outside a transaction it judges
// the record as the list shows it, giving an early answer; inside one it asks deletionRefusal,
// since the batch may have changed in between.
void BatchListController::MainTableBeforeDelete() {
  // Inside the deletion's transaction the rule applies to the batch as stored now.
  if (db_.inTransaction()) {
    // No Grava is given because this check has nothing to save.
    MainTableBatch record(*mainTable_, {});
    const BatchChange change = deletionRefusal(db_, record);
    // Here done() means there is no objection, not that anything was deleted.
    if (change.done()) return;
    dialogs().warning(change.message);
    if (change.result == BatchChange::Gone) mainTable_->dropCurrent();
    throw Abort();
  }
  if (!pendingOrDivergent(batchStatus(mainTable_->field(kStatus).value()))) {
    dialogs().warning(msg::kExclusaoStatus);
    throw Abort();
  }
  // Reached only by pending or divergent batches. An empty text means the reception does not stand
  // in the way.
  if (const QString refusal =
          receptionRefusal(db_, mainTable_->field(kRomaneio).value(), defaultWorkstationLocale(), true);
      !refusal.isEmpty()) {
    dialogs().warning(refusal);
    throw Abort();
  }
}

}  // namespace pi::import
