#include "import/reception/reception.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <algorithm>
#include <charconv>
#include <climits>
#include <memory>
#include <optional>
#include <vector>

#include "import/store/batchlock.h"
#include "import/store/importstore.h"
#include "import/store/values.h"
#include "platform/dataset/bulkinsert.h"
#include "platform/dataset/decimal.h"
#include "platform/dataset/nativerows.h"
#include "platform/dataset/sql.h"
#include "platform/dataset/transaction.h"
#include "base/apperror.h"
#include "session/helpers.h"

namespace pi::import {

using values::numberParam;

QLocale defaultWorkstationLocale() { return QLocale(QLocale::Portuguese, QLocale::Brazil); }

QString itensImportadosSql() {
  return QStringLiteral(
      "SELECT IPI.ID_IMPORTACAO_PRODUTO_ITEM, IPI.ID_IMPORTACAO_PRODUTO_ARQUIVO, IPI.ID_CONSISTENCIA_ITEM_RECEPCAO,\n"
      "       IPI.CODIGO_PRODUTO_ARQUIVO, IPI.SEQUENCIAL_PRODUTO, IPI.SEQUENCIA_PESAGEM, IPI.NUMERO_CAIXA,\n"
      "       IPI.DATA_PRODUCAO, IPI.DATA_VALIDADE, IPI.QUANTIDADE, IPI.PESO_BRUTO, IPI.PESO_LIQUIDO,\n"
      "       IPI.TARA_INTERNA, IPI.TARA_EXTERNA, IPI.TARA_TOTAL, IPI.SERIE, IPI.NUMERO_DOCUMENTO,\n"
      "       IPA.NOME_ARQUIVO, PRO.CODIGO_PRODUTO, PRO.DESCRICAO AS DESCRICAO_PRODUTO,\n"
      "       IPI.BANDA, IPI.SEQUENCIA_ABATE, IPI.DATA_ABATE, IPI.ID_ESPECIE, IPI.SEXO, IPI.ID_IDADE, IPI.DIA,\n"
      "       IPI.ID_REGISTRO_ABATE, IPI.CNPJ_FORNECEDOR, IPI.ID_PALLET, IPI.TARA_PALLET, IPI.TARA_RACK,\n"
      "       IPI.TARA_CANTONEIRA, IPI.TARA_STRECH, IPI.CODIGO_SIF\n"
      "  FROM VELTA_VEN.IMPORTACAO_PRODUTO_ITEM IPI\n"
      "  JOIN VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO IPA ON IPA.ID_IMPORTACAO_PRODUTO_ARQUIVO = IPI.ID_IMPORTACAO_PRODUTO_ARQUIVO\n"
      "  LEFT JOIN VELTA_VEN.PRODUTO PRO ON PRO.SEQUENCIAL_PRODUTO = IPI.SEQUENCIAL_PRODUTO\n"
      " WHERE IPA.ID_IMPORTACAO_PRODUTO = :ID_IMPORTACAO_PRODUTO\n"
      " ORDER BY IPI.ID_IMPORTACAO_PRODUTO_ITEM");
}

double ParametroDesmontarPallet(Database& db, double codigoEmpresa) {
  Sql q(db, QStringList{QStringLiteral("select p.desmontar_pallet_ler_etq_exp"),
                        QStringLiteral("  from velta_pcp.parametros p"),
                        QStringLiteral(" where p.codigo_empresa = :codigo_empresa")});
  q.bind(QStringLiteral("codigo_empresa"), codigoEmpresa);
  if (!q.first() || q.value(0).isNull()) return 0;
  return q.value(0).toDouble();
}

namespace {

// The box columns Importar reads, in order.
enum BoxColumn {
  cIdItem, cNumeroCaixa, cDataProducao, cDataValidade, cSequencialProduto, cPesoLiquido, cQuantidade, cTaraTotal,
  cTaraInterna, cTaraExterna, cNumeroDocumento, cSerie, cBanda, cSequenciaAbate, cDataAbate, cIdEspecie, cSexo,
  cIdIdade, cDia, cIdRegistroAbate, cCnpjFornecedor, cIdPallet, cTaraPallet, cTaraRack, cTaraStrech,
  cTaraCantoneira, cCodigoSif
};

QString boxColumns() {
  return QStringLiteral(
      "IPI.ID_IMPORTACAO_PRODUTO_ITEM, IPI.NUMERO_CAIXA, IPI.DATA_PRODUCAO, IPI.DATA_VALIDADE, IPI.SEQUENCIAL_PRODUTO,\n"
      "       IPI.PESO_LIQUIDO, IPI.QUANTIDADE, IPI.TARA_TOTAL, IPI.TARA_INTERNA, IPI.TARA_EXTERNA,\n"
      "       IPI.NUMERO_DOCUMENTO, IPI.SERIE, IPI.BANDA, IPI.SEQUENCIA_ABATE, IPI.DATA_ABATE, IPI.ID_ESPECIE, IPI.SEXO,\n"
      "       IPI.ID_IDADE, IPI.DIA, IPI.ID_REGISTRO_ABATE, IPI.CNPJ_FORNECEDOR, IPI.ID_PALLET, IPI.TARA_PALLET,\n"
      "       IPI.TARA_RACK, IPI.TARA_STRECH, IPI.TARA_CANTONEIRA, IPI.CODIGO_SIF");
}

// A null date of a column that is not passed on as null becomes the zero date.
const QString& zeroDate() {
  static const QString zero = QStringLiteral("1899-12-30 00:00:00");
  return zero;
}

// One box as the consistency row needs it, read once from the items query.
struct Box {
  qint64 id = 0;
  QString numeroCaixa, cnpjFornecedor, codigoSif;
  // Server text form; null when the box has none.
  QString dataProducao, dataValidade;
  std::optional<Decimal3> sequencialProduto, pesoLiquido, quantidade, taraTotal, taraInterna, taraExterna,
      numeroDocumento, serie, taraPallet, taraRack, taraStrech, taraCantoneira;
  // Up to 20 digits: more than a 64-bit number holds.
  std::optional<QString> idPallet;
  // Passed on as they are, null included.
  std::optional<QString> banda, sexo, dia;
  std::optional<Decimal3> sequenciaAbate, idEspecie, idIdade, idRegistroAbate;
  std::optional<QString> dataAbate;

  bool onPallet() const { return idPallet && values::identifierPositive(*idPallet); }
};

std::optional<Decimal3> readNumber(const NativeRows& r, int c) {
  bool ok = true;
  const std::optional<Decimal3> n = r.number(c, &ok);
  if (!ok) throw AppError(QStringLiteral("Valor numérico inválido na caixa: \"%1\".").arg(r.string(c)));
  return n;
}

QString readDate(const NativeRows& r, int c) {
  if (r.isNull(c)) return QString();
  const QString d = values::dateTimeText(r.text(c));
  if (d.isEmpty()) throw AppError(QStringLiteral("Data inválida na caixa: \"%1\".").arg(r.string(c)));
  return d;
}

// A null text becomes an empty one; the driver must see a non-null empty string or it
// binds NULL.
QString textOrEmpty(const NativeRows& r, int c) {
  return r.isNull(c) ? QStringLiteral("") : r.string(c);
}

std::optional<QString> readText(const NativeRows& r, int c) {
  if (r.isNull(c)) return std::nullopt;
  return r.string(c);
}

// Boxes read per part: the rows of one part are in memory at a time, and on PostgreSQL a part
// is one fetch of the batch's cursor.
constexpr int kCaixasPorParte = 10000;

// The batch's boxes in item order, a part at a time, through the statements of the store.
class BoxReader {
 public:
  BoxReader(ImportStore& store, Database& db, qint64 idImportacaoProduto)
      : db_(db), statements_(store.boxQueries(idImportacaoProduto, boxColumns())) {}

  // The next part's boxes; false when no box is left. Between calls the connection is free.
  bool next(std::vector<Box>& boxes);

 private:
  Database& db_;
  std::vector<BoxQuery> statements_;
  size_t current_ = 0;
  std::unique_ptr<NativeRows> rows_;
};

bool BoxReader::next(std::vector<Box>& boxes) {
  boxes.clear();
  for (;;) {
    if (!rows_) {
      if (current_ == statements_.size()) return false;
      const BoxQuery& q = statements_[current_++];
      rows_ = std::make_unique<NativeRows>(db_, q.sql, std::vector<std::int64_t>{q.key}, kCaixasPorParte);
    }
    if (!rows_->nextPart()) {
      rows_.reset();
      continue;
    }
    const NativeRows& r = *rows_;
    while (rows_->next()) {
      Box& b = boxes.emplace_back();
      const std::string_view id = r.text(cIdItem);
      std::from_chars(id.data(), id.data() + id.size(), b.id);
      b.numeroCaixa = textOrEmpty(r, cNumeroCaixa);
      b.dataProducao = readDate(r, cDataProducao);
      b.dataValidade = readDate(r, cDataValidade);
      b.sequencialProduto = readNumber(r, cSequencialProduto);
      b.pesoLiquido = readNumber(r, cPesoLiquido);
      b.quantidade = readNumber(r, cQuantidade);
      b.taraTotal = readNumber(r, cTaraTotal);
      b.taraInterna = readNumber(r, cTaraInterna);
      b.taraExterna = readNumber(r, cTaraExterna);
      b.numeroDocumento = readNumber(r, cNumeroDocumento);
      b.serie = readNumber(r, cSerie);
      // BANDA is a number on the box and a text on the consistency row.
      if (const auto banda = readNumber(r, cBanda)) b.banda = banda->toString();
      b.sequenciaAbate = readNumber(r, cSequenciaAbate);
      if (const QString abate = readDate(r, cDataAbate); !abate.isNull()) b.dataAbate = abate.left(10);
      b.idEspecie = readNumber(r, cIdEspecie);
      b.sexo = readText(r, cSexo);
      b.idIdade = readNumber(r, cIdIdade);
      b.dia = readText(r, cDia);
      b.idRegistroAbate = readNumber(r, cIdRegistroAbate);
      b.cnpjFornecedor = textOrEmpty(r, cCnpjFornecedor);
      if (!r.isNull(cIdPallet)) b.idPallet = values::readIdentifier(QVariant(r.string(cIdPallet)));
      b.taraPallet = readNumber(r, cTaraPallet);
      b.taraRack = readNumber(r, cTaraRack);
      b.taraStrech = readNumber(r, cTaraStrech);
      b.taraCantoneira = readNumber(r, cTaraCantoneira);
      b.codigoSif = textOrEmpty(r, cCodigoSif);
    }
    if (!boxes.empty()) return true;
  }
}

// Columns of a consistency row, in the order of its bulk insert. A loose box leaves the
// pallet columns null, as its insert would have left them out.
enum ConsistencyColumn {
  kId, kEmpresaOrigem, kEmpresaDestino, kRomaneio, kNumeroCaixa, kDataProducao, kDataImpressa, kSequencialProduto,
  kPeso, kTipoMovimento, kEspecieMovimento, kEstorno, kSegundaVia, kReprocessamento, kReimpressao, kQuantidade,
  kTaraTotal, kTaraEmbalagem, kTaraCaixa, kDataValidade, kNumeroDocumento, kNumeroNotaSaida, kSerie, kBanda,
  kSequenciaAbate, kDataAbate, kIdEspecie, kSexo, kIdIdade, kDia, kIdRegistroAbate, kCnpjFornecedor, kCodigoSif,
  kIdPallet, kSequencialProdutoPallet, kDestinoPallet, kDesmontarAutomaticoPallet, kTipoPallet, kTaraPallet,
  kTaraRackPallet, kTaraStrechPallet, kTaraCantoneiraPallet, kConsistencyColumns
};

const QStringList& consistencyColumns() {
  static const QStringList c{
      QStringLiteral("ID_CONSISTENCIA_ITEM_RECEPCAO"), QStringLiteral("CODIGO_EMPRESA_ORIGEM"),
      QStringLiteral("CODIGO_EMPRESA_DESTINO"), QStringLiteral("SEQUENCIAL_ROMANEIO"), QStringLiteral("NUMERO_CAIXA"),
      QStringLiteral("DATA_PRODUCAO"), QStringLiteral("DATA_IMPRESSA"), QStringLiteral("SEQUENCIAL_PRODUTO"),
      QStringLiteral("PESO"), QStringLiteral("TIPO_MOVIMENTO"), QStringLiteral("ESPECIE_MOVIMENTO"),
      QStringLiteral("ESTORNO"), QStringLiteral("SEGUNDA_VIA"), QStringLiteral("REPROCESSAMENTO"),
      QStringLiteral("REIMPRESSAO"), QStringLiteral("QUANTIDADE"), QStringLiteral("TARA_TOTAL"),
      QStringLiteral("TARA_EMBALAGEM"), QStringLiteral("TARA_CAIXA"), QStringLiteral("DATA_VALIDADE"),
      QStringLiteral("NUMERO_DOCUMENTO"), QStringLiteral("NUMERO_NOTA_SAIDA"), QStringLiteral("SERIE"),
      QStringLiteral("BANDA"), QStringLiteral("SEQUENCIA_ABATE"), QStringLiteral("DATA_ABATE"),
      QStringLiteral("ID_ESPECIE"), QStringLiteral("SEXO"), QStringLiteral("ID_IDADE"), QStringLiteral("DIA"),
      QStringLiteral("ID_REGISTRO_ABATE"), QStringLiteral("CNPJ_FORNECEDOR"), QStringLiteral("CODIGO_SIF"),
      QStringLiteral("ID_PALLET"), QStringLiteral("SEQUENCIAL_PRODUTO_PALLET"), QStringLiteral("DESTINO_PALLET"),
      QStringLiteral("DESMONTAR_AUTOMATICO_PALLET"), QStringLiteral("TIPO_PALLET"), QStringLiteral("TARA_PALLET"),
      QStringLiteral("TARA_RACK_PALLET"), QStringLiteral("TARA_STRECH_PALLET"),
      QStringLiteral("TARA_CANTONEIRA_PALLET")};
  return c;
}

QVariant textParam(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(QMetaType::fromType<QString>()); }

QVariant numberOrZero(const std::optional<Decimal3>& v) { return numberParam(v ? *v : Decimal3()); }
QVariant dateOrZero(const QString& v) { return v.isNull() ? zeroDate() : v; }

// What every box of one Importar shares.
struct Operation {
  Operation(Database& d, const ImportRequest& r) : db(d), request(r) {}
  Database& db;
  const ImportRequest& request;
  // Opened once the transaction is.
  std::unique_ptr<ImportStore> store;
  qint64 empresa = 0;
  qint64 romaneio = 0;
  qint64 tipoMovimento = 0;
  QString especieMovimento;
  // Header document and series, converted once (layouts other than the ERP's own).
  std::optional<Decimal3> documentoCabecalho, serieCabecalho;
  // The dismantle flag, read at the first box on a pallet.
  std::optional<qint64> desmontar;
};

bool documentFromBoxes(int layout) { return layout == LayoutERP || layout == Layout251; }

// The consistency row of one box.
void fillRow(const Operation& op, const Box& b, qint64 id, QVariant* v) {
  v[kId] = id;
  v[kEmpresaOrigem] = op.empresa;
  v[kEmpresaDestino] = op.empresa;
  v[kRomaneio] = op.romaneio;
  v[kNumeroCaixa] = b.numeroCaixa;
  v[kDataProducao] = dateOrZero(b.dataProducao);
  v[kDataImpressa] = dateOrZero(b.dataProducao);
  v[kSequencialProduto] = numberOrZero(b.sequencialProduto);
  v[kPeso] = numberOrZero(b.pesoLiquido);
  v[kTipoMovimento] = op.tipoMovimento;
  v[kEspecieMovimento] = op.especieMovimento;
  v[kEstorno] = v[kSegundaVia] = v[kReprocessamento] = v[kReimpressao] = 0;
  v[kQuantidade] = numberOrZero(b.quantidade);
  v[kTaraTotal] = numberOrZero(b.taraTotal);
  v[kTaraEmbalagem] = numberOrZero(b.taraInterna);
  v[kTaraCaixa] = numberOrZero(b.taraExterna);
  v[kDataValidade] = dateOrZero(b.dataValidade);
  if (documentFromBoxes(op.request.layout)) {
    v[kNumeroDocumento] = v[kNumeroNotaSaida] = numberOrZero(b.numeroDocumento);
    v[kSerie] = numberOrZero(b.serie);
  } else {
    v[kNumeroDocumento] = v[kNumeroNotaSaida] = numberParam(op.documentoCabecalho);
    v[kSerie] = numberParam(op.serieCabecalho);
  }
  v[kBanda] = textParam(b.banda);
  v[kSequenciaAbate] = numberParam(b.sequenciaAbate);
  v[kDataAbate] = textParam(b.dataAbate);
  v[kIdEspecie] = numberParam(b.idEspecie);
  v[kSexo] = textParam(b.sexo);
  v[kIdIdade] = numberParam(b.idIdade);
  v[kDia] = textParam(b.dia);
  v[kIdRegistroAbate] = numberParam(b.idRegistroAbate);
  v[kCnpjFornecedor] = b.cnpjFornecedor;
  v[kCodigoSif] = b.codigoSif;
  if (b.onPallet()) {
    v[kIdPallet] = *b.idPallet;
    v[kSequencialProdutoPallet] = numberOrZero(b.sequencialProduto);
    v[kDestinoPallet] = QStringLiteral("PRD");
    v[kDesmontarAutomaticoPallet] = *op.desmontar;
    v[kTipoPallet] = QStringLiteral("N");
    v[kTaraPallet] = numberOrZero(b.taraPallet);
    v[kTaraRackPallet] = numberOrZero(b.taraRack);
    v[kTaraStrechPallet] = numberOrZero(b.taraStrech);
    v[kTaraCantoneiraPallet] = numberOrZero(b.taraCantoneira);
  } else {
    for (int c = kIdPallet; c <= kTaraCantoneiraPallet; ++c) v[c] = QVariant();
  }
}

// Each box's link to its row, set at the end; for layouts other than the ERP's own the boxes
// also take the header document and series. The links come as runs: boxes of consecutive ids
// whose rows took consecutive ids (a file read and imported in one go is one run).
class Links {
 public:
  void add(qint64 item, qint64 consistencia) {
    if (!runs_.empty() && item == runs_.back().last + 1 && consistencia - item == runs_.back().delta)
      runs_.back().last = item;
    else
      runs_.push_back({item, item, consistencia - item});
  }

  void apply(const Operation& op, qint64 lote) {
    std::optional<HeaderDocument> header;
    if (op.request.layout != LayoutERP)
      header = HeaderDocument{numberParam(op.documentoCabecalho), numberParam(op.serieCabecalho)};
    op.store->link(lote, runs_, header);
  }

 private:
  std::vector<LinkRun> runs_;
};

void readMovementType(Operation& op) {
  Sql q(op.db, QStringList{QStringLiteral("SELECT TM.CODIGO_TIPO_MOVIMENTACAO, TM.ESPECIE_RELACIONADA"),
                           QStringLiteral("  FROM VELTA_PCP.PARAMETROS P, VELTA_MAT.TIPO_MOVIMENTACAO TM"),
                           QStringLiteral(" WHERE P.RECEPCAO_IMPORTACAO_PRODUTO = TM.CODIGO_TIPO_MOVIMENTACAO"),
                           QStringLiteral("   AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA")});
  q.bind(QStringLiteral("CODIGO_EMPRESA"), op.empresa);
  if (!q.first()) throw AppError(msg::kSemTipoMovimentacao);
  op.tipoMovimento = q.value(0).toLongLong();
  op.especieMovimento = q.value(1).toString();
}

qint64 insertManifest(Database& db, qint64 empresa) {
  const auto romaneio = static_cast<qint64>(ProximoSequencial(db, QStringLiteral("VELTA_VEN.SQ_ROMANEIO")));
  Sql ins(db, QStringList{
                  QStringLiteral("INSERT INTO VELTA_VEN.ROMANEIO (SEQUENCIAL_ROMANEIO, CODIGO_EMPRESA, DATA, DATA_SAIDA,"),
                  QStringLiteral("  FRETE, KM_FINAL, KM_INICIAL, VALE, EXPEDIDO, SOBRA, EM_EXPEDICAO, IMPRESSO_FATURAMENTO,"),
                  QStringLiteral("  IMPRESSO_ESTOQUE, NAO_POSSUI_BO, NAO_POSSUI_CHEQUE, LIBERADO, VALOR_FRETE, PAGAR_DESCARGA,"),
                  QStringLiteral("  PAGAR_ENTREGA, DESPESA_ADICIONAL_FRETE, EXPEDICAO_PALM)"),
                  QStringLiteral("VALUES (:SEQUENCIAL_ROMANEIO, :CODIGO_EMPRESA, velta_sysdate_trunc(), velta_sysdate_trunc(),"),
                  QStringLiteral("  'D', 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0)")});
  ins.bind(QStringLiteral("SEQUENCIAL_ROMANEIO"), romaneio).bind(QStringLiteral("CODIGO_EMPRESA"), empresa).exec();
  return romaneio;
}

// Steps inside the transaction, up to the batch's save. Returns the number of boxes
// written.
qint64 writeReception(Operation& op, BatchRecord& batch) {
  readMovementType(op);

  if (op.request.layout != LayoutERP) {
    // Converted inside the transaction: a header that is not a number fails like any
    // other step and leaves the batch divergent.
    op.documentoCabecalho = values::parseUserNumber(op.request.documento, op.request.locale);
    op.serieCabecalho = values::parseUserNumber(op.request.serie, op.request.locale);
  }

  // A batch whose import was undone keeps its manifest; it is reused.
  const QVariant manifest = batch.romaneio();
  op.romaneio = manifest.isNull() ? insertManifest(op.db, op.empresa) : manifest.toLongLong();

  const qint64 total = op.store->itemCount(batch.id());
  Progress* progress = op.request.progress;
  if (progress) {
    progress->setCaption(QStringLiteral("Gerando Consistência Item Recepção..."));
    progress->setMaximum(static_cast<int>(std::min<qint64>(total, INT_MAX)));
    progress->setValue(0);
  }

  SequenceBlock sequence(op.db, QStringLiteral("VELTA_VEN.SQ_CONSISTENCIA_ITEM_RECEPCAO"), total);
  Links links;
  BoxReader reader(*op.store, op.db, batch.id());
  std::vector<Box> boxes;
  std::vector<QVariant> row(kConsistencyColumns);
  qint64 done = 0;
  while (reader.next(boxes)) {
    // The dismantle flag follows the session's current company, not the batch's; read
    // before the rows of this part go out.
    if (!op.desmontar && std::any_of(boxes.cbegin(), boxes.cend(), [](const Box& b) { return b.onPallet(); }))
      op.desmontar = static_cast<qint64>(ParametroDesmontarPallet(op.db, EmpresaAtual(op.db)));
    BulkInsert rows(op.db, QStringLiteral("VELTA_VEN.CONSISTENCIA_ITEM_RECEPCAO"), consistencyColumns());
    for (const Box& b : boxes) {
      const qint64 id = sequence.nextId();
      fillRow(op, b, id, row.data());
      rows.add(row.data());
      links.add(b.id, id);
      ++done;
      if (progress && (done % 500 == 0 || done == total)) progress->setValue(static_cast<int>(done));
    }
    rows.finish();
  }
  links.apply(op, batch.id());

  batch.save({{QStringLiteral("STATUS"), kImportado},
              {QStringLiteral("DATA_IMPORTACAO"), DataHoraServidor(op.db)},
              {QStringLiteral("USUARIO_PROCESSAMENTO"), UsuarioBanco(op.db)},
              {QStringLiteral("SEQUENCIAL_ROMANEIO"), op.romaneio}});
  return done;
}

}  // namespace

QString importHeaderRefusal(const ImportRequest& request) {
  if (request.layout == LayoutERP) return QString();
  if (request.documento.trimmed().isEmpty()) return msg::kDocumentoObrigatorio;
  if (request.serie.trimmed().isEmpty()) return msg::kSerieObrigatoria;
  return QString();
}

OperationResult gerarConsistencia(Database& db, BatchRecord& batch, const ImportRequest& request) {
  OperationResult result;
  result.manifest = batch.romaneio().toLongLong();
  auto refuse = [&](const QString& message, bool precondition = false) {
    result.refused = true;
    result.precondition = precondition;
    result.message = message;
    result.manifest = batch.romaneio().toLongLong();
    return result;
  };
  // An imported batch already has its rows and a cancelled one is closed for good: both are
  // refused as they are, never turned divergent. The rules apply to the batch as stored
  // under its lock, in the order a screen would meet them.
  Operation op(db, request);
  {
    std::optional<Transaction> transaction;
    // The batch as stored now, locked: a second Importar, a cancellation or a file change
    // of another workstation waits for this one or sees its result. A batch that could not
    // be locked in time is left as it is.
    try {
      transaction.emplace(db);
      if (!lockBatch(db, batch)) return refuse(msg::kLoteExcluido);
    } catch (const DbError& e) {
      if (e.busy()) return refuse(e.message());
      // Nothing was written and the batch could not be read: it is left as it is.
      result.message = e.message();
      return result;
    }
    op.store = ImportStore::open(db);
    if (!op.store->hasItems(batch.id())) return refuse(msg::kSemItens, true);
    if (const QString refusal = importHeaderRefusal(request); !refusal.isEmpty()) return refuse(refusal, true);
    if (!pendingOrDivergent(batch.status())) return refuse(msg::kStatusImportar);
    op.empresa = batch.empresa().toLongLong();
    try {
      result.boxes = writeReception(op, batch);
      transaction->commit();
      result.ok = true;
      result.manifest = op.romaneio;
      return result;
    } catch (const std::exception& e) {
      result.message = messageOf(e);
    }
  }

  // Everything of the attempt is rolled back; the batch becomes divergent with its import
  // columns as stored.
  try {
    markDivergent(db, batch);
  } catch (const std::exception& e) {
    result.reloadBatch = true;
    result.message += QStringLiteral("\r\n") + messageOf(e);
  }
  result.manifest = batch.romaneio().toLongLong();
  return result;
}

OperationResult GerarConsistenciaItemRecepcao(Database& db, BatchRecord& batch, const ImportRequest& request) {
  OperationResult result = gerarConsistencia(db, batch, request);
  if (result.precondition) throw AppError(result.message);
  return result;
}

}  // namespace pi::import
