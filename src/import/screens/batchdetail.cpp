#include "import/screens/batchdetail.h"

#include <QFileInfo>
#include <QLocale>
#include <QSqlRecord>

#include "forms/formlogic.h"
#include "import/reception/reception.h"
#include "import/reception/undo.h"
#include "import/store/importstore.h"
#include "platform/dataset/backgroundquery.h"
#include "platform/dataset/database.h"
#include "platform/dataset/query.h"
#include "platform/dataset/sql.h"
#include "base/apperror.h"
#include "platform/ui/dialogs.h"
#include "session/helpers.h"

namespace pi::import {

using namespace col;

namespace {

const QString kEdtEmpresa = QStringLiteral("edtEmpresa");
const QString kEdtFornecedor = QStringLiteral("edtFornecedor");
const QString kEdtCaminho = QStringLiteral("edtCaminhoArquivo");

// The wait cursor for the length of a reading.
struct Busy {
  BatchDetailController* c;
  explicit Busy(BatchDetailController* controller) : c(controller) { emit c->busyChanged(true); }
  ~Busy() { emit c->busyChanged(false); }
};

// Runs `body`, then `after` whether or not `body` failed.
template <class Body, class After>
void thenAlways(Body&& body, After&& after) {
  try {
    body();
  } catch (...) {
    after();
    throw;
  }
  after();
}

}  // namespace

// ---- MainTableBatch ------------------------------------------------------------------------

MainTableBatch::MainTableBatch(Query& mainTable, Grava grava) : table_(mainTable), grava_(std::move(grava)) {}

QVariant MainTableBatch::value(const QString& field) const {
  const Field* f = table_.isActive() ? table_.findField(field) : nullptr;
  return f ? f->value() : QVariant();
}

void MainTableBatch::save(const QVariantMap& changes) {
  if (!table_.isEditing()) table_.edit();
  for (auto it = changes.cbegin(); it != changes.cend(); ++it) table_.field(it.key()).setValue(it.value());
  grava_();
}

void MainTableBatch::refresh(const QVariantMap& stored) {
  if (table_.isActive()) table_.refreshCurrent(stored);
}

// ---- Lookups and rules ---------------------------------------------------------------------

QString sqlPesquisaEmpresa() {
  return QStringLiteral(
      "SELECT E.CODIGO_EMPRESA \"Código\", E.RAZAO_SOCIAL \"Razão Social\"\n"
      "  FROM VELTA_FIS.EMPRESA E\n"
      " WHERE velta_permissao_empresa(E.CODIGO_EMPRESA) = 1\n"
      " ORDER BY E.RAZAO_SOCIAL");
}

QString sqlPesquisaFornecedor() {
  return QStringLiteral(
      "SELECT F.CODIGO_FORNECEDOR \"Código\", F.RAZAO_SOCIAL \"Razão Social\"\n"
      "  FROM VELTA_MAT.FORNECEDOR F\n"
      " ORDER BY F.RAZAO_SOCIAL ASC");
}

DocumentoSerieLook documentoSerieLook(bool editable) {
  if (editable) return {false, false, Background::Window};
  return {true, true, Background::Menu};
}

DetailControls habilitaControles(BatchStatus s, bool hasItems, int layoutIndex) {
  DetailControls c;
  c.documentoSerie = documentoSerieLook(documentoNoCabecalho(layoutIndex));
  c.focusEmpresa = s == BatchStatus::Divergente || s == BatchStatus::Importado || s == BatchStatus::Cancelado;
  StatusControls st;
  if (pendingOrDivergent(s)) {
    // Once a batch has boxes its company, supplier and layout are fixed.
    st.empresaFornecedorReadOnly = hasItems;
    st.lookupButtonsEnabled = !hasItems;
    st.layoutEnabled = !hasItems;
    st.importarHint = QStringLiteral("Importar Produtos.");
  } else if (s == BatchStatus::Importado || s == BatchStatus::Cancelado) {
    st.empresaFornecedorReadOnly = true;
    st.lookupButtonsEnabled = false;
    st.layoutEnabled = false;
    st.caminhoReadOnly = true;
    st.gravaEnabled = false;
    st.fileButtonsEnabled = false;
    if (s == BatchStatus::Importado) {
      st.importarMode = ImportarMode::Desfazer;
      st.importarHint = QStringLiteral("Desfazer Importação.");
      c.documentoSerieButtonFace = true;
    } else {
      st.importarEnabled = false;
    }
  } else {
    return c;
  }
  c.status = st;
  return c;
}

const QList<ItemColumn>& itemColumns() {
  static const QList<ItemColumn> columns = {
      {QString(), QStringLiteral("ID_IMPORTACAO_PRODUTO_ITEM"), false, 0},
      {QString(), QStringLiteral("ID_IMPORTACAO_PRODUTO_ARQUIVO"), false, 0},
      {QString(), QStringLiteral("ID_CONSISTENCIA_ITEM_RECEPCAO"), false, 0},
      {QStringLiteral("Número Caixa"), QStringLiteral("NUMERO_CAIXA"), true, 150},
      {QStringLiteral("Código Produto Arquivo"), QStringLiteral("CODIGO_PRODUTO_ARQUIVO"), true, 150},
      {QStringLiteral("Código Produto"), QStringLiteral("CODIGO_PRODUTO"), true, 100},
      {QStringLiteral("Descrição"), QStringLiteral("DESCRICAO_PRODUTO"), true, 250},
      {QStringLiteral("Seq. Pesagem"), QStringLiteral("SEQUENCIA_PESAGEM"), true, 90},
      {QStringLiteral("Data Produção"), QStringLiteral("DATA_PRODUCAO"), true, 95},
      {QStringLiteral("Data Validade"), QStringLiteral("DATA_VALIDADE"), true, 95},
      {QStringLiteral("Quantidade"), QStringLiteral("QUANTIDADE"), true, 85, true},
      {QStringLiteral("Peso Bruto"), QStringLiteral("PESO_BRUTO"), true, 85, true},
      {QStringLiteral("Peso Líquido"), QStringLiteral("PESO_LIQUIDO"), true, 85, true},
      {QStringLiteral("Tara Interna"), QStringLiteral("TARA_INTERNA"), true, 85},
      {QStringLiteral("Tara Externa"), QStringLiteral("TARA_EXTERNA"), true, 85},
      {QStringLiteral("Tara Total"), QStringLiteral("TARA_TOTAL"), true, 85},
      {QStringLiteral("Documento"), QStringLiteral("NUMERO_DOCUMENTO"), true, 80},
      {QStringLiteral("Série"), QStringLiteral("SERIE"), true, 45},
      {QStringLiteral("Arquivo"), QStringLiteral("NOME_ARQUIVO"), true, 200},
  };
  return columns;
}

namespace {

// Rows the items grid reads at a time, as it is scrolled to them.
constexpr int kItemsPage = 500;

// The batch's files, for `IN (...)`.
const QString kFilesOfBatch = QStringLiteral(
    "SELECT F.ID_IMPORTACAO_PRODUTO_ARQUIVO FROM VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO F\n"
    "                                   WHERE F.ID_IMPORTACAO_PRODUTO = :ID_IMPORTACAO_PRODUTO");

// The items query for a grid: a page of the batch's boxes (after the box :PAGE_AFTER, or
// from the box :PAGE_SKIP boxes from the first), taken from the boxes alone in key order
// before the joins, so a page of a million-box batch joins a page, not the batch. The box a
// page starts from is counted off in the boxes' index by file and key (a batch's files are
// read one at a time, so by file and key is the boxes' key order), from whichever end is
// nearer, never by skipping whole rows nor sorting the batch's keys.
QString itemsPageSql(const Dialect& dialect) {
  const QString from = QStringLiteral("  FROM VELTA_VEN.IMPORTACAO_PRODUTO_ITEM IPI\n");
  QString sql = itensImportadosSql();
  Q_ASSERT(sql.contains(from));
  const QString start = QStringLiteral(
      "(SELECT K.ID_IMPORTACAO_PRODUTO_ITEM FROM VELTA_VEN.IMPORTACAO_PRODUTO_ITEM K WHERE %1\n"
      "                  ORDER BY K.ID_IMPORTACAO_PRODUTO_ARQUIVO %2, K.ID_IMPORTACAO_PRODUTO_ITEM %2\n"
      "                  LIMIT 1 OFFSET CAST(:%3 AS INTEGER))");
  const QString keysOfBatch = dialect.oneOf(QStringLiteral("K.ID_IMPORTACAO_PRODUTO_ARQUIVO"), kFilesOfBatch);
  return sql.replace(
      from, QStringLiteral("  FROM (SELECT I.* FROM VELTA_VEN.IMPORTACAO_PRODUTO_ITEM I\n"
                           "         WHERE I.ID_IMPORTACAO_PRODUTO_ARQUIVO IN (%1)\n"
                           "           AND I.ID_IMPORTACAO_PRODUTO_ITEM >= COALESCE(CAST(:PAGE_AFTER AS BIGINT) + 1,\n"
                           "                CASE WHEN CAST(:PAGE_SKIP AS INTEGER) = 0 THEN -9223372036854775807\n"
                           "                WHEN CAST(:PAGE_SKIP AS INTEGER) <= CAST(:PAGE_FROM_END AS INTEGER)\n"
                           "                THEN %2\n"
                           "                ELSE %3 END)\n"
                           "         ORDER BY I.ID_IMPORTACAO_PRODUTO_ITEM\n"
                           "         LIMIT CAST(:PAGE_ROWS AS INTEGER)) IPI\n")
                .arg(kFilesOfBatch, start.arg(keysOfBatch, QStringLiteral("ASC"), QStringLiteral("PAGE_SKIP")),
                     start.arg(keysOfBatch, QStringLiteral("DESC"), QStringLiteral("PAGE_FROM_END"))));
}

// The boxes the grid shows, counted before the first page.
QString itemsCountSql() {
  return QStringLiteral("SELECT COUNT(*) FROM VELTA_VEN.IMPORTACAO_PRODUTO_ITEM I WHERE I.ID_IMPORTACAO_PRODUTO_ARQUIVO IN (%1)")
      .arg(kFilesOfBatch);
}

// Rows a printout reads at a time as it is laid out.
constexpr int kPrintoutPage = 2000;

// Q_ItensImportados' fields; Q_ItensImportadosAfterOpen: the quantities in thousandths with
// grouping.
void declareItemFields(Query& q) {
  const struct {
    const char* name;
    FieldType type;
  } fields[] = {
      {"ID_IMPORTACAO_PRODUTO_ITEM", FieldType::Integer},    {"ID_IMPORTACAO_PRODUTO_ARQUIVO", FieldType::Integer},
      {"ID_CONSISTENCIA_ITEM_RECEPCAO", FieldType::Integer}, {"CODIGO_PRODUTO_ARQUIVO", FieldType::String},
      {"SEQUENCIAL_PRODUTO", FieldType::Integer},            {"SEQUENCIA_PESAGEM", FieldType::Integer},
      {"NUMERO_CAIXA", FieldType::String},                   {"DATA_PRODUCAO", FieldType::Date},
      {"DATA_VALIDADE", FieldType::Date},                    {"QUANTIDADE", FieldType::Decimal},
      {"PESO_BRUTO", FieldType::Decimal},                    {"PESO_LIQUIDO", FieldType::Decimal},
      {"TARA_INTERNA", FieldType::Decimal},                  {"TARA_EXTERNA", FieldType::Decimal},
      {"TARA_TOTAL", FieldType::Decimal},                    {"SERIE", FieldType::Integer},
      {"NUMERO_DOCUMENTO", FieldType::Integer},              {"NOME_ARQUIVO", FieldType::String},
      {"CODIGO_PRODUTO", FieldType::String},                 {"DESCRICAO_PRODUTO", FieldType::String},
  };
  for (const auto& f : fields) q.addField(QLatin1String(f.name), f.type);
  for (const char* name : {"QUANTIDADE", "PESO_BRUTO", "PESO_LIQUIDO", "TARA_INTERNA", "TARA_EXTERNA", "TARA_TOTAL"})
    q.field(QLatin1String(name)).setDisplayFormat(QStringLiteral("#,##0.000"));
}

}  // namespace

// ---- The controller ------------------------------------------------------------------------

BatchDetailController::BatchDetailController(Database& db, Query& mainTable, QObject* parent)
    : QObject(parent),
      db_(db),
      mainTable_(mainTable),
      batch_(mainTable, [this] { grava(); }),
      itens_(new Query(this, db.databaseName())),
      totalsQuery_(new BackgroundQuery(db, this)) {
  connect(totalsQuery_, &BackgroundQuery::finished, this, [this](const QVariantList& row) { totalsArrived(row); });
  // The second connection could not answer: the footer asks again and the sums are
  // computed on the window's own connection, as for a small batch.
  connect(totalsQuery_, &BackgroundQuery::failed, this, [this] { itens_->setTotalsPending(false); });
  // A save refused because another workstation changed the batch reads it anew: the rules
  // then follow the stored status. (Inside an operation the operation reruns them itself.)
  refreshedBefore_ = std::move(mainTable_.events.afterRefresh);
  mainTable_.events.afterRefresh = [this](DataSet& ds) {
    if (refreshedBefore_) refreshedBefore_(ds);
    if (!db_.inTransaction()) habilitaControles(batch_.status());
  };
  itens_->setSql(itensImportadosSql());
  declareItemFields(*itens_);
}

BatchDetailController::~BatchDetailController() { mainTable_.events.afterRefresh = std::move(refreshedBefore_); }

void BatchDetailController::grava() {
  if (grava_)
    grava_();
  else
    gravaRegistro(mainTable_, [](bool) {});
}

bool BatchDetailController::hasItems() const {
  if (itemsShown_) return itens_->isActive() && !itens_->isEmpty();
  return batchHasItems(db_, batch_.id());
}

void BatchDetailController::setItemsShown(bool shown) {
  itemsShown_ = shown;
  if (shown) return;
  totalsQuery_->cancel();
  itens_->setTotalsPending(false);
  itens_->close();
}

QString BatchDetailController::documento() const { return batch_.value(kDocumento).toString(); }
QString BatchDetailController::serie() const { return batch_.value(kSerie).toString(); }

void BatchDetailController::setLayoutIndex(int index) {
  if (index != layoutIndex_) {
    layoutIndex_ = index;
    emit layoutIndexChanged(index);
  }
  HabilitaDocumentoSerie();
}

void BatchDetailController::setCaminhoArquivo(const QString& path) {
  if (path == caminho_) return;
  caminho_ = path;
  emit caminhoChanged(path);
}

void BatchDetailController::setInconsistenciaEnabled(bool enabled) {
  inconsistenciaEnabled_ = enabled;
  emit inconsistenciaEnabledChanged(enabled);
}

void BatchDetailController::ensureEditing() {
  if (!mainTable_.isEditing()) mainTable_.edit();
}

void BatchDetailController::HabilitaDocumentoSerie() {
  documentoSerie_ = documentoSerieLook(documentoNoCabecalho(layoutIndex_));
  emit documentoSerieChanged(documentoSerie_);
}

void BatchDetailController::habilitaControles(BatchStatus status) {
  const DetailControls c = import::habilitaControles(status, hasItems(), layoutIndex_);
  setCaminhoArquivo(QString());
  documentoSerie_ = c.documentoSerie;
  if (c.status) controls_ = *c.status;
  emit controlsChanged(c);
  if (c.focusEmpresa) emit focusRequested(kEdtEmpresa);
}

void BatchDetailController::refreshItens() {
  if (itemsShown_) reloadItens();
}

void BatchDetailController::reloadItens() {
  // Totals still being computed belong to what was shown before.
  totalsQuery_->cancel();
  // A grid reads the boxes as it is scrolled to them and sums them on the server; without
  // one (a printout, a command) they are read whole.
  const qint64 id = batch_.value(kId).toLongLong();
  itens_->setSql(itemsShown_ ? itemsPageSql(db_.dialect()) : itensImportadosSql());
  itens_->setWindow(itemsShown_ ? kItemsPage : 0, QStringLiteral("ID_IMPORTACAO_PRODUTO_ITEM"), itemsCountSql());
  itens_->param(kId).setAsInteger(id);
  itens_->totals = nullptr;
  totals_.reset();
  if (itemsShown_) {
    auto totals = std::make_shared<std::optional<QVariantMap>>();
    totals_ = totals;
    // Asked while no answer is awaited: a batch held whole, or one whose second connection
    // failed, is summed here.
    itens_->totals = [this, id, totals](const QString& name) {
      if (!*totals) *totals = itemTotals(id);
      return (*totals)->value(name.toUpper());
    };
  }
  itens_->open();
  // A batch larger than a page is summed on a second connection while the window answers;
  // the footer fills in when the sums arrive.
  const bool elsewhere = itemsShown_ && itens_->recordCount() > kItemsPage && totalsQuery_->available();
  if (elsewhere) totalsQuery_->start(itemTotalsSql(), {{kId, id}});
  itens_->setTotalsPending(elsewhere);
}

void BatchDetailController::FormClose() {
  // Nobody waits for the totals of a closed window; the next showing reloads the items.
  totalsQuery_->cancel();
}

QString BatchDetailController::itemTotalsSql() const {
  // One aggregate over the batch's boxes: the count and each quantity's sum, in whole
  // thousandths so that SQLite's floating sum is exact, as the rows' own sum would be.
  QStringList sums{QStringLiteral("COUNT(*)")};
  for (const Field* f : itens_->fields())
    if (f->dataType() == FieldType::Decimal) sums << QStringLiteral("SUM(ROUND(IPI.%1 * 1000))").arg(f->fieldName());
  return QStringLiteral("SELECT %1 FROM VELTA_VEN.IMPORTACAO_PRODUTO_ITEM IPI WHERE IPI.ID_IMPORTACAO_PRODUTO_ARQUIVO IN (%2)")
      .arg(sums.join(QStringLiteral(", ")), kFilesOfBatch);
}

QVariantMap BatchDetailController::itemTotals(const QVariantList& row) const {
  // By the order of itemTotalsSql: the count, then the quantities.
  QStringList names{QString()};
  for (const Field* f : itens_->fields())
    if (f->dataType() == FieldType::Decimal) names << f->fieldName().toUpper();
  QVariantMap out;
  for (int i = 0; i < names.size() && i < row.size(); ++i) {
    const QVariant& v = row[i];
    if (i == 0 || v.isNull()) {
      out.insert(names[i], v);
      continue;
    }
    // SQLite answers a float, PostgreSQL exact text.
    const qint64 milli = v.typeId() == QMetaType::Double ? qRound64(v.toDouble())
                                                         : v.toString().section(QLatin1Char('.'), 0, 0).toLongLong();
    out.insert(names[i], QVariant::fromValue(Decimal3::fromMilli(milli)));
  }
  return out;
}

QVariantMap BatchDetailController::itemTotals(qint64 id) const {
  Sql q(db_, itemTotalsSql());
  q.bind(kId, id);
  QVariantList row;
  if (q.first())
    for (int i = 0; i < q.query().record().count(); ++i) row << q.value(i);
  return itemTotals(row);
}

void BatchDetailController::totalsArrived(const QVariantList& row) {
  if (totals_) *totals_ = itemTotals(row);
  itens_->setTotalsPending(false);
}

void BatchDetailController::FormShow() {
  setInconsistenciaEnabled(false);
  refreshItens();
  inconsistencias_.clear();
  setLayoutIndex(import::layoutIndex(batch_.value(QStringLiteral("LAYOUT"))));
  habilitaControles(batch_.status());
  emit progressCaptionChanged(QString());
  emit outcomeChanged(QString());
}

void BatchDetailController::B_NovoClick() {
  emit outcomeChanged(QString());
  refreshItens();
  setLayoutIndex(LayoutERP);
  habilitaControles(BatchStatus::Pendente);
  ensureEditing();
  mainTable_.field(kDocumento).clear();
  mainTable_.field(kSerie).clear();
}

// ---- Company and supplier ------------------------------------------------------------------

QVariant BatchDetailController::runLookup(const LookupRequest& request) {
  if (!lookup_) throw AppError(QStringLiteral("Pesquisa indisponível."));
  return lookup_(request);
}

void BatchDetailController::lookup(const QString& sql, const QString& codeField,
                                   bool (BatchDetailController::*exit)()) {
  emit focusRequested(codeField == kEmpresa ? kEdtEmpresa : kEdtFornecedor);
  LookupRequest request;
  request.sql = sql;
  const QVariant value = runLookup(request);
  if (value.isNull()) return;
  ensureEditing();
  mainTable_.field(codeField).setAsInteger(value.toLongLong());
  (this->*exit)();
}

bool BatchDetailController::checkName(const QString& codeField, const QString& nameField,
                                      QVariant (*razaoSocial)(Database&, qint64), const QString& notFound,
                                      const QString& focus) {
  const QVariant code = batch_.value(codeField);
  if (code.isNull() || code.toLongLong() == 0) {
    ensureEditing();
    mainTable_.field(codeField).clear();
    mainTable_.field(nameField).clear();
    return true;
  }
  const QVariant name = razaoSocial(db_, code.toLongLong());
  if (name.isNull()) {
    // No name may stay beside a code it does not belong to.
    ensureEditing();
    mainTable_.field(nameField).clear();
    dialogs().error(notFound);
    emit focusRequested(focus);
    return false;
  }
  ensureEditing();
  mainTable_.field(nameField).setValue(name);
  return true;
}

void BatchDetailController::btnEmpresaClick() {
  if (!controls_.lookupButtonsEnabled) return;
  lookup(sqlPesquisaEmpresa(), kEmpresa, &BatchDetailController::edtEmpresaExit);
}

bool BatchDetailController::edtEmpresaExit() {
  return checkName(kEmpresa, QStringLiteral("RAZAO_SOCIAL_EMPRESA"), razaoSocialEmpresa, msg::kEmpresaNaoLocalizada,
                   kEdtEmpresa);
}

void BatchDetailController::btnFornecedorClick() {
  if (!controls_.lookupButtonsEnabled) return;
  lookup(sqlPesquisaFornecedor(), kFornecedor, &BatchDetailController::edtFornecedorExit);
}

bool BatchDetailController::edtFornecedorExit() {
  return checkName(kFornecedor, QStringLiteral("RAZAO_SOCIAL_FORNECEDOR"), razaoSocialFornecedor,
                   msg::kFornecedorNaoLocalizado, kEdtFornecedor);
}

// ---- Files ---------------------------------------------------------------------------------

AddFileOutcome BatchDetailController::btnAdicionaArquivoClick() {
  lastAddition_ = {};
  if (!controls_.fileButtonsEnabled) return lastAddition_;
  AddFileOutcome& out = lastAddition_;
  // Every failure of the click shows in one box, whatever step it came from.
  auto fail = [&](AddFileOutcome::Result result, const QString& reason) {
    out.result = result;
    out.message = msg::kFalhaImportar + reason;
    dialogs().error(out.message);
    setCaminhoArquivo(QString());
  };
  thenAlways(
      [&] {
        try {
          try {
            if (mainTable_.isEditing()) grava();
          } catch (const Abort&) {
            throw;
          } catch (const std::exception& e) {
            fail(AddFileOutcome::SaveFailed, messageOf(e));
            return;
          }
          const QString path = arquivoEscolhido([&] { fail(AddFileOutcome::Refused, msg::kArquivoNaoLocalizado); });
          if (path.isEmpty() || !dialogs().confirm(msg::kConfirmaImportar)) return;
          readFile(path, out);
        } catch (const Abort&) {
          throw;
        } catch (const std::exception& e) {
          fail(AddFileOutcome::Failed, messageOf(e));
        }
      },
      [this] {
        ensureEditing();
        habilitaControles(batch_.status());
      });
  return out;
}

QString BatchDetailController::arquivoEscolhido(const std::function<void()>& naoLocalizado) {
  QString path = caminho_.trimmed();
  if (!path.isEmpty()) {
    if (QFileInfo::exists(path)) return path;
    naoLocalizado();
    return QString();
  }
  path = chooseFile_ ? chooseFile_() : QString();
  if (path.isEmpty()) return path;
  setCaminhoArquivo(path);
  return QFileInfo::exists(path) ? path : QString();
}

AddFileOutcome BatchDetailController::btnVerificaArquivoClick() {
  AddFileOutcome out;
  if (!controls_.fileButtonsEnabled) return out;
  QString path;
  try {
    path = arquivoEscolhido([&] {
      out.result = AddFileOutcome::Refused;
      out.message = msg::kFalhaVerificar + msg::kArquivoNaoLocalizado;
      dialogs().error(out.message);
      setCaminhoArquivo(QString());
    });
    if (path.isEmpty()) return out;
    const Busy busy(this);
    // The record as it stands on the screen, saved or not; the check never saves it.
    AddFile request;
    request.path = path;
    request.layout = layoutIndex_;
    request.options = options_;
    request.options.cabecalho = {documento(), serie()};
    request.options.mode = ReadingMode::Check;
    request.progress = this;
    out.ingest = checkFile(&db_, batch_, inconsistencias_, request);
    out.result = AddFileOutcome::Read;
  } catch (const Abort&) {
    throw;
  } catch (const std::exception& e) {
    out.result = AddFileOutcome::Failed;
    out.message = msg::kFalhaVerificar + messageOf(e);
    dialogs().error(out.message);
    return out;
  }
  const IngestOutcome& ingest = out.ingest;
  const QString nome = QFileInfo(path).fileName();
  switch (ingest.result) {
    case IngestOutcome::Refused: dialogs().error(ingest.message); break;
    case IngestOutcome::Inconsistent:
      // The same report as B_Inconsistencia; the box first, so the outcome shows without one.
      setInconsistenciaEnabled(true);
      dialogs().warning(msg::verificacaoInconsistente(nome, inconsistencias_.size()));
      B_InconsistenciaClick();
      break;
    case IngestOutcome::Failed: dialogs().error(ingest.message, msg::kTituloErro); break;
    case IngestOutcome::Clean: dialogs().information(msg::verificacaoSemInconsistencia(nome, ingest.linhas)); break;
    case IngestOutcome::Stored:
    case IngestOutcome::Duplicate:
    case IngestOutcome::NoReader: break;
  }
  return out;
}

void BatchDetailController::readFile(const QString& path, AddFileOutcome& outcome) {
  const Busy busy(this);
  options_.cabecalho = {documento(), serie()};
  AddFile request;
  request.path = path;
  request.layout = layoutIndex_;
  request.options = options_;
  request.progress = this;
  // A delivery loaded before is read again only when the operator answers Sim.
  for (;;) {
    inconsistencias_.clear();
    outcome = addFile(db_, batch_, inconsistencias_, request);
    if (outcome.result != AddFileOutcome::Read) {
      dialogs().error(outcome.message);
      setCaminhoArquivo(QString());
      refreshItens();
      return;
    }
    // The question names the file being added; the message, the one stored before (the
    // command line prints the message alone).
    if (outcome.ingest.result != IngestOutcome::Duplicate || request.options.allowDuplicate ||
        !dialogs().confirmDefaultNo(QStringLiteral("Arquivo \"%1\":\n").arg(QFileInfo(path).fileName()) +
                                    outcome.ingest.message))
      break;
    request.options.allowDuplicate = true;
  }
  const IngestOutcome& out = outcome.ingest;
  switch (out.result) {
    case IngestOutcome::Refused:
      dialogs().error(out.message);
      setCaminhoArquivo(QString());
      break;
    case IngestOutcome::Duplicate: setCaminhoArquivo(QString()); break;
    case IngestOutcome::Inconsistent:
    case IngestOutcome::Failed:
      if (out.enableInconsistencies) setInconsistenciaEnabled(true);
      dialogs().error(out.message, msg::kTituloErro);
      if (!out.statusSaveError.isEmpty()) dialogs().error(out.statusSaveError, msg::kTituloErro);
      B_InconsistenciaClick();
      break;
    case IngestOutcome::Stored:
    case IngestOutcome::NoReader:
    case IngestOutcome::Clean:
      break;
  }
  refreshItens();
}

RemoveFileOutcome BatchDetailController::btnRemoveArquivoClick() {
  RemoveFileOutcome outcome;
  if (!controls_.fileButtonsEnabled) return outcome;
  thenAlways(
      [&] {
        emit focusRequested(kEdtCaminho);
        LookupRequest request;
        request.sql = sqlPesquisaArquivos(batch_.id());
        const QVariant id = runLookup(request);
        if (id.isNull()) return;
        const QString nome = BuscaValorCampo(db_, QStringLiteral("VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO"),
                                             QStringLiteral("NOME_ARQUIVO"), QStringLiteral("ID_IMPORTACAO_PRODUTO_ARQUIVO"),
                                             QString(), id.toLongLong())
                                 .toString();
        // The question names the file the search picked.
        if (!dialogs().confirm(nome.isEmpty() ? msg::kConfirmaRemover
                                              : QStringLiteral("Deseja remover o arquivo \"%1\"?").arg(nome)))
          return;
        setCaminhoArquivo(nome);
        outcome = removeFile(db_, batch_, id.toLongLong());
        switch (outcome.result) {
          // A file another workstation removed meanwhile is gone all the same.
          case RemoveFileOutcome::Missing: outcome.result = RemoveFileOutcome::Removed; [[fallthrough]];
          case RemoveFileOutcome::Removed: refreshItens(); break;
          case RemoveFileOutcome::Refused: dialogs().warning(outcome.message); break;
          case RemoveFileOutcome::Failed: dialogs().error(outcome.message, msg::kTituloErro); break;
          case RemoveFileOutcome::NotRun: break;
        }
      },
      [this] { habilitaControles(batch_.status()); });
  return outcome;
}

// ---- Progress of a reading -----------------------------------------------------------------

void BatchDetailController::setCaption(const QString& caption) {
  if (!panelShown_) {
    panelShown_ = true;
    emit progressPanelShown();
  }
  emit progressCaptionChanged(caption);
}
void BatchDetailController::setMaximum(int maximum) { emit progressMaximumChanged(maximum); }
void BatchDetailController::setValue(int value) { emit progressValueChanged(value); }

// ---- Importar and its undo -----------------------------------------------------------------

void BatchDetailController::reloadBatch() {
  // The record holds values that were not stored: back to what the database holds now.
  if (mainTable_.isEditing()) mainTable_.cancel();
  mainTable_.cancelUpdates();
  try {
    mainTable_.refreshRecord();
  } catch (const std::exception&) {
    // What was last read stays; the error was already shown.
  }
}

OperationResult BatchDetailController::B_ImportarClick() {
  OperationResult& result = lastImport_;
  result = {};
  if (!controls_.importarEnabled || !hasItems()) {
    result.refused = true;
    // A disabled button refuses without a word.
    if (controls_.importarEnabled) {
      result.message = msg::kSemItens;
      dialogs().error(result.message);
    }
    return result;
  }
  const QLocale locale(options_.locale);
  const bool undo = controls_.importarMode == ImportarMode::Desfazer;
  if (!undo) {
    ImportRequest request;
    request.layout = layoutIndex_;
    request.documento = documento();
    request.serie = serie();
    request.locale = locale;
    result = importBatch(db_, batch_, request);
    // No boxes or a missing header document or series ends the click before anything
    // started; the error dialog shows it.
    if (result.precondition) throw AppError(result.message);
  } else {
    result = undoImport(db_, batch_, locale);
  }
  if (!result.ok) dialogs().error(result.message, msg::kTituloErro);
  emit outcomeChanged(outcomeText(result, undo));
  if (result.reloadBatch) reloadBatch();
  ensureEditing();
  // The boxes now carry their links (and the header's document and series).
  refreshItens();
  habilitaControles(batch_.status());
  return result;
}

QString outcomeText(const OperationResult& result, bool undo) {
  if (!result.ok) return undo ? QStringLiteral("Importação não desfeita.") : QStringLiteral("Importação não realizada.");
  const bool one = result.boxes == 1;
  if (undo)
    return QStringLiteral("Importação desfeita: %1 %2.")
        .arg(result.boxes)
        .arg(one ? QStringLiteral("caixa desvinculada") : QStringLiteral("caixas desvinculadas"));
  return QStringLiteral("Importação concluída: %1 %2 no romaneio %3.")
      .arg(result.boxes)
      .arg(one ? QStringLiteral("caixa importada") : QStringLiteral("caixas importadas"))
      .arg(result.manifest);
}

// ---- Reports -------------------------------------------------------------------------------

namespace {
void runReport(const BatchDetailController::Report& report, BatchDetailController& detail) {
  if (!report) throw AppError(QStringLiteral("Relatório não disponível nesta estação."));
  report(detail);
}
}  // namespace

void BatchDetailController::B_InconsistenciaClick() {
  // Disabled until a reading records an inconsistency: then nothing happens.
  if (inconsistenciaEnabled_) runReport(inconsistencyReport_, *this);
}

void BatchDetailController::B_LayoutClick() { runReport(layoutReport_, *this); }

std::shared_ptr<Query> BatchDetailController::printoutItems() {
  auto q = std::make_shared<Query>(nullptr, db_.databaseName());
  declareItemFields(*q);
  const qint64 id = batch_.value(kId).toLongLong();
  q->setSql(itemsPageSql(db_.dialect()));
  q->setWindow(kPrintoutPage, QStringLiteral("ID_IMPORTACAO_PRODUTO_ITEM"), itemsCountSql());
  q->param(kId).setAsInteger(id);
  auto totals = std::make_shared<std::optional<QVariantMap>>();
  q->totals = [this, id, totals](const QString& name) {
    if (!*totals) *totals = itemTotals(id);
    return (*totals)->value(name.toUpper());
  };
  q->open();
  return q;
}

void BatchDetailController::btnImprimirClick() {
  // The printout's totals are known now, not later: summed here if they have not come yet.
  if (itens_->totalsPending()) {
    totalsQuery_->cancel();
    itens_->setTotalsPending(false);
  }
  runReport(itemsReport_, *this);
}

}  // namespace pi::import
