/*
 * Turns the boxes of an import batch into consistency rows under one manifest and links each box
 * to its row. GerarConsistenciaItemRecepcao checks the request, opens the transaction and calls
 * writeReception, which looks up the movement type, finds or creates the manifest, loads the
 * boxes, then inserts and links them one at a time and saves the batch as imported. The Operation
 * struct carries the shared values and prepared statements between these steps and has to be
 * filled in that order, since the statements bind from it. A failure while writing rolls the
 * transaction back and saves the batch as divergent.
 */
#include "import/reception.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "import/reception_values.h"
#include "platform/dataset/decimal.h"
#include "platform/dataset/sql.h"
#include "platform/ui/apperror.h"
#include "session/helpers.h"

namespace pi::import {

using values::numberParam;

QLocale defaultWorkstationLocale() { return QLocale(QLocale::Portuguese, QLocale::Brazil); }

// The inner join confines the result to the batch's files; the left join keeps a box whose product
// is unknown, with null product columns. Ordering by item id fixes the order in which the boxes
// are later written. Columns are fetched by position through ItemColumn, so a change to the SELECT
// list needs the same change there.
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

namespace {
qint64 itemCount(Database& db, qint64 idImportacaoProduto) {
  Sql q(db, QStringLiteral("SELECT COUNT(*) FROM VELTA_VEN.IMPORTACAO_PRODUTO_ITEM IPI\n"
                           "  JOIN VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO IPA\n"
                           "    ON IPA.ID_IMPORTACAO_PRODUTO_ARQUIVO = IPI.ID_IMPORTACAO_PRODUTO_ARQUIVO\n"
                           " WHERE IPA.ID_IMPORTACAO_PRODUTO = :ID_IMPORTACAO_PRODUTO"));
  q.bind(QStringLiteral("ID_IMPORTACAO_PRODUTO"), idImportacaoProduto);
  return q.first() ? q.value(0).toLongLong() : 0;
}
}  // namespace

bool batchHasItems(Database& db, qint64 idImportacaoProduto) { return itemCount(db, idImportacaoProduto) > 0; }

double ParametroDesmontarPallet(Database& db, double codigoEmpresa) {
  Sql q(db, QStringList{QStringLiteral("select p.desmontar_pallet_ler_etq_exp"),
                        QStringLiteral("  from velta_pcp.parametros p"),
                        QStringLiteral(" where p.codigo_empresa = :codigo_empresa")});
  q.bind(QStringLiteral("codigo_empresa"), codigoEmpresa);
  if (!q.first() || q.value(0).isNull()) return 0;
  return q.value(0).toDouble();
}

namespace {

// Columns of itensImportadosSql(), in order.
enum ItemColumn {
  // The names are positions in the SELECT list counted from 0: cNumeroCaixa is 6 and cCodigoSif,
  // the last of 35, is 34. A column inserted in the query but not here shifts the later ones, and
  // values would land in the wrong field, without an error wherever the types allow it.
  cIdItem, cIdArquivo, cIdConsistencia, cCodigoProdutoArquivo, cSequencialProduto, cSequenciaPesagem, cNumeroCaixa,
  cDataProducao, cDataValidade, cQuantidade, cPesoBruto, cPesoLiquido, cTaraInterna, cTaraExterna, cTaraTotal,
  cSerie, cNumeroDocumento, cNomeArquivo, cCodigoProduto, cDescricaoProduto, cBanda, cSequenciaAbate, cDataAbate,
  cIdEspecie, cSexo, cIdIdade, cDia, cIdRegistroAbate, cCnpjFornecedor, cIdPallet, cTaraPallet, cTaraRack,
  cTaraCantoneira, cTaraStrech, cCodigoSif
};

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
  // An empty optional means the column was null. Whether it ends up as zero or stays null is
  // settled in bindBox, so the difference has to survive until then.
  std::optional<Decimal3> sequencialProduto, pesoLiquido, quantidade, taraTotal, taraInterna, taraExterna,
      numeroDocumento, serie, taraPallet, taraRack, taraStrech, taraCantoneira;
  // Up to 20 digits: more than a 64-bit number holds.
  std::optional<QString> idPallet;
  // Passed on as they are, null included.
  std::optional<QString> banda, sexo, dia;
  std::optional<Decimal3> sequenciaAbate, idEspecie, idIdade, idRegistroAbate;
  std::optional<QString> dataAbate;

  // Chooses between the two insert forms, and bindBox asks it again before binding the pallet
  // columns. Both calls must get the same answer for a box, so idPallet is not to be changed after
  // loading. A missing identifier makes the box a loose one.
  bool onPallet() const { return idPallet && values::identifierPositive(*idPallet); }
};

// Null gives an empty optional, but a value that cannot be read as a number throws. The exception
// leaves through writeReception, so one bad box makes the whole attempt roll back.
std::optional<Decimal3> readNumber(const QVariant& v) {
  if (v.isNull()) return std::nullopt;
  const std::optional<Decimal3> n = Decimal3::fromVariant(v);
  if (!n) throw AppError(QStringLiteral("Valor numérico inválido na caixa: \"%1\".").arg(v.toString()));
  return n;
}

QString readDate(const QVariant& v) {
  // Two cases are told apart that isEmpty() alone would merge: a null string stands for no date, a
  // non-null empty one for a value that could not be read. Only the second is an error, hence the
  // isNull() test first.
  const QString d = values::dateTimeText(v);
  if (!d.isNull() && d.isEmpty()) throw AppError(QStringLiteral("Data inválida na caixa: \"%1\".").arg(v.toString()));
  return d;
}

// A null text becomes an empty one; the driver must see a non-null empty string or it
// binds NULL.
QString textOrEmpty(const QVariant& v) {
  const QString t = v.toString();
  return t.isNull() ? QStringLiteral("") : t;
}

std::optional<QString> readText(const QVariant& v) {
  // Unlike in textOrEmpty, null stays distinct from empty text, for columns that are passed on
  // unchanged.
  if (v.isNull()) return std::nullopt;
  return v.toString();
}

std::vector<Box> readBoxes(Database& db, qint64 idImportacaoProduto) {
  // All boxes are in memory before the first of them is written, so the loop that updates the
  // items table is not reading from it at the same time.
  Sql q(db, itensImportadosSql());
  q.bind(QStringLiteral("ID_IMPORTACAO_PRODUTO"), idImportacaoProduto);
  std::vector<Box> boxes;
  boxes.reserve(static_cast<std::size_t>(itemCount(db, idImportacaoProduto)));
  q.exec();
  while (q.next()) {
    Box b;
    b.id = q.value(cIdItem).toLongLong();
    b.numeroCaixa = textOrEmpty(q.value(cNumeroCaixa));
    b.dataProducao = readDate(q.value(cDataProducao));
    b.dataValidade = readDate(q.value(cDataValidade));
    b.sequencialProduto = readNumber(q.value(cSequencialProduto));
    b.pesoLiquido = readNumber(q.value(cPesoLiquido));
    b.quantidade = readNumber(q.value(cQuantidade));
    b.taraTotal = readNumber(q.value(cTaraTotal));
    b.taraInterna = readNumber(q.value(cTaraInterna));
    b.taraExterna = readNumber(q.value(cTaraExterna));
    b.numeroDocumento = readNumber(q.value(cNumeroDocumento));
    b.serie = readNumber(q.value(cSerie));
    // BANDA is a number on the box and a text on the consistency row.
    if (const auto banda = readNumber(q.value(cBanda))) b.banda = banda->toString();
    b.sequenciaAbate = readNumber(q.value(cSequenciaAbate));
    // Only the day is kept: the first ten characters of the server form, as "1899-12-30" is of
    // "1899-12-30 00:00:00". A box without this date leaves dataAbate empty, and it is then bound
    // as NULL, not as the zero date.
    if (const QString abate = readDate(q.value(cDataAbate)); !abate.isNull()) b.dataAbate = abate.left(10);
    b.idEspecie = readNumber(q.value(cIdEspecie));
    b.sexo = readText(q.value(cSexo));
    b.idIdade = readNumber(q.value(cIdIdade));
    b.dia = readText(q.value(cDia));
    b.idRegistroAbate = readNumber(q.value(cIdRegistroAbate));
    b.cnpjFornecedor = textOrEmpty(q.value(cCnpjFornecedor));
    b.idPallet = values::readIdentifier(q.value(cIdPallet));
    b.taraPallet = readNumber(q.value(cTaraPallet));
    b.taraRack = readNumber(q.value(cTaraRack));
    b.taraStrech = readNumber(q.value(cTaraStrech));
    b.taraCantoneira = readNumber(q.value(cTaraCantoneira));
    b.codigoSif = textOrEmpty(q.value(cCodigoSif));
    boxes.push_back(std::move(b));
  }
  return boxes;
}

// Columns of a consistency row; the pallet ones go before codigo_sif for a box on a pallet.
const QStringList& looseColumns() {
  // Each name becomes both a column and a placeholder of the insert, so an addition here needs a
  // bind in prepareInsert or bindBox as well. codigo_sif has to stay last, because insertSql puts
  // the pallet columns in front of the last entry.
  static const QStringList c{
      QStringLiteral("ID_CONSISTENCIA_ITEM_RECEPCAO"), QStringLiteral("CODIGO_EMPRESA_ORIGEM"),
      QStringLiteral("CODIGO_EMPRESA_DESTINO"), QStringLiteral("SEQUENCIAL_ROMANEIO"), QStringLiteral("NUMERO_CAIXA"),
      QStringLiteral("DATA_PRODUCAO"), QStringLiteral("DATA_IMPRESSA"), QStringLiteral("SEQUENCIAL_PRODUTO"),
      QStringLiteral("PESO"), QStringLiteral("TIPO_MOVIMENTO"), QStringLiteral("ESPECIE_MOVIMENTO"),
      QStringLiteral("ESTORNO"), QStringLiteral("SEGUNDA_VIA"), QStringLiteral("REPROCESSAMENTO"),
      QStringLiteral("REIMPRESSAO"), QStringLiteral("QUANTIDADE"), QStringLiteral("TARA_TOTAL"),
      QStringLiteral("TARA_EMBALAGEM"), QStringLiteral("TARA_CAIXA"), QStringLiteral("DATA_VALIDADE"),
      QStringLiteral("NUMERO_DOCUMENTO"), QStringLiteral("NUMERO_NOTA_SAIDA"), QStringLiteral("SERIE"),
      QStringLiteral("banda"), QStringLiteral("sequencia_abate"), QStringLiteral("data_abate"),
      QStringLiteral("id_especie"), QStringLiteral("sexo"), QStringLiteral("id_idade"), QStringLiteral("dia"),
      QStringLiteral("id_registro_abate"), QStringLiteral("cnpj_fornecedor"), QStringLiteral("codigo_sif")};
  return c;
}

const QStringList& palletColumns() {
  static const QStringList c{
      QStringLiteral("id_pallet"), QStringLiteral("sequencial_produto_pallet"), QStringLiteral("destino_pallet"),
      QStringLiteral("desmontar_automatico_pallet"), QStringLiteral("tipo_pallet"), QStringLiteral("tara_pallet"),
      QStringLiteral("tara_rack_pallet"), QStringLiteral("tara_strech_pallet"), QStringLiteral("tara_cantoneira_pallet")};
  return c;
}

QString insertSql(bool pallet) {
  // A copy, so taking the last name off does not alter the shared list. For a pallet the 33 names
  // become 32, then the 9 pallet names and codigo_sif are appended, 42 in all.
  QStringList columns = looseColumns();
  if (pallet) {
    const QString last = columns.takeLast();
    columns << palletColumns() << last;
  }
  QStringList params;
  for (const QString& c : columns) params << QLatin1Char(':') + c;
  return QStringLiteral("INSERT INTO VELTA_VEN.CONSISTENCIA_ITEM_RECEPCAO (%1)\nVALUES (%2)")
      .arg(columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", ")));
}

QVariant textParam(const std::optional<QString>& v) { return v ? QVariant(*v) : QVariant(QMetaType::fromType<QString>()); }

// For columns that take zero where the box has null; bindBox uses numberParam directly where null
// is to be kept.
QVariant numberOrZero(const std::optional<Decimal3>& v) { return numberParam(v ? *v : Decimal3()); }
QVariant dateOrZero(const QString& v) { return v.isNull() ? zeroDate() : v; }

// What every box of one Importar shares.
struct Operation {
  Operation(Database& d, const ImportRequest& r) : db(d), request(r) {}
  Database& db;
  const ImportRequest& request;
  qint64 empresa = 0;
  qint64 romaneio = 0;
  qint64 tipoMovimento = 0;
  QString especieMovimento;
  // Header document and series, converted once (layouts other than the ERP's own).
  std::optional<Decimal3> documentoCabecalho, serieCabecalho;
  // Per-box statements, prepared once. They outlive the rollback of a failed attempt: a
  // server cannot free a statement inside an aborted transaction.
  std::unique_ptr<SequenceReader> sequence;
  // The two insert statements, loose and pallet, stay null until the first box of their kind.
  std::unique_ptr<Sql> loose, pallet, link;
};

// Decides who binds the document columns: bindBox from the box when true, prepareInsert from the
// header when false. Layout251 is true here although prepareLink still writes the header's
// document and series onto its items.
bool documentFromBoxes(int layout) { return layout == LayoutERP || layout == Layout251; }

// The consistency insert of one form (33 or 42 columns): prepared once, with the values
// every box shares bound once.
std::unique_ptr<Sql> prepareInsert(const Operation& op, bool pallet) {
  // Reads the company, movement type, manifest and header from op, so those must be set before the
  // first call. The values bound here stay with the statement from one execution to the next, and
  // bindBox adds only what comes from the box.
  auto ins = std::make_unique<Sql>(op.db, insertSql(pallet));
  ins->bind(QStringLiteral(":CODIGO_EMPRESA_ORIGEM"), op.empresa)
      .bind(QStringLiteral(":CODIGO_EMPRESA_DESTINO"), op.empresa)
      .bind(QStringLiteral(":SEQUENCIAL_ROMANEIO"), op.romaneio)
      .bind(QStringLiteral(":TIPO_MOVIMENTO"), op.tipoMovimento)
      .bind(QStringLiteral(":ESPECIE_MOVIMENTO"), op.especieMovimento)
      .bind(QStringLiteral(":ESTORNO"), 0)
      .bind(QStringLiteral(":SEGUNDA_VIA"), 0)
      .bind(QStringLiteral(":REPROCESSAMENTO"), 0)
      .bind(QStringLiteral(":REIMPRESSAO"), 0);
  // The exact opposite of the test in bindBox, so the three document placeholders are bound in one
  // place or the other for every layout. The document number also fills NUMERO_NOTA_SAIDA.
  if (!documentFromBoxes(op.request.layout)) {
    ins->bind(QStringLiteral(":NUMERO_DOCUMENTO"), numberParam(op.documentoCabecalho))
        .bind(QStringLiteral(":NUMERO_NOTA_SAIDA"), numberParam(op.documentoCabecalho))
        .bind(QStringLiteral(":SERIE"), numberParam(op.serieCabecalho));
  }
  if (pallet) {
    // The dismantle flag follows the session's current company, not the batch's.
    const double desmontar = ParametroDesmontarPallet(op.db, EmpresaAtual(op.db));
    ins->bind(QStringLiteral(":destino_pallet"), QStringLiteral("PRD"))
        .bind(QStringLiteral(":desmontar_automatico_pallet"), static_cast<qint64>(desmontar))
        .bind(QStringLiteral(":tipo_pallet"), QStringLiteral("N"));
  }
  return ins;
}

void bindBox(Sql& ins, const Operation& op, const Box& b, qint64 id) {
  // The statement is reused, so every value that depends on the box is bound each time, nulls
  // included; a skipped one would keep the previous box's value. The production date also serves
  // as DATA_IMPRESSA, and the inner and outer tares go to TARA_EMBALAGEM and TARA_CAIXA.
  ins.bind(QStringLiteral(":ID_CONSISTENCIA_ITEM_RECEPCAO"), id)
      .bind(QStringLiteral(":NUMERO_CAIXA"), b.numeroCaixa)
      .bind(QStringLiteral(":DATA_PRODUCAO"), dateOrZero(b.dataProducao))
      .bind(QStringLiteral(":DATA_IMPRESSA"), dateOrZero(b.dataProducao))
      .bind(QStringLiteral(":SEQUENCIAL_PRODUTO"), numberOrZero(b.sequencialProduto))
      .bind(QStringLiteral(":PESO"), numberOrZero(b.pesoLiquido))
      .bind(QStringLiteral(":QUANTIDADE"), numberOrZero(b.quantidade))
      .bind(QStringLiteral(":TARA_TOTAL"), numberOrZero(b.taraTotal))
      .bind(QStringLiteral(":TARA_EMBALAGEM"), numberOrZero(b.taraInterna))
      .bind(QStringLiteral(":TARA_CAIXA"), numberOrZero(b.taraExterna))
      .bind(QStringLiteral(":DATA_VALIDADE"), dateOrZero(b.dataValidade))
      .bind(QStringLiteral(":banda"), textParam(b.banda))
      .bind(QStringLiteral(":sequencia_abate"), numberParam(b.sequenciaAbate))
      .bind(QStringLiteral(":data_abate"), textParam(b.dataAbate))
      .bind(QStringLiteral(":id_especie"), numberParam(b.idEspecie))
      .bind(QStringLiteral(":sexo"), textParam(b.sexo))
      .bind(QStringLiteral(":id_idade"), numberParam(b.idIdade))
      .bind(QStringLiteral(":dia"), textParam(b.dia))
      .bind(QStringLiteral(":id_registro_abate"), numberParam(b.idRegistroAbate))
      .bind(QStringLiteral(":cnpj_fornecedor"), b.cnpjFornecedor)
      .bind(QStringLiteral(":codigo_sif"), b.codigoSif);
  if (documentFromBoxes(op.request.layout)) {
    ins.bind(QStringLiteral(":NUMERO_DOCUMENTO"), numberOrZero(b.numeroDocumento))
        .bind(QStringLiteral(":NUMERO_NOTA_SAIDA"), numberOrZero(b.numeroDocumento))
        .bind(QStringLiteral(":SERIE"), numberOrZero(b.serie));
  }
  // The loose form has no such placeholders. The pallet takes the box's own product as its
  // product.
  if (b.onPallet()) {
    ins.bind(QStringLiteral(":id_pallet"), *b.idPallet)
        .bind(QStringLiteral(":sequencial_produto_pallet"), numberOrZero(b.sequencialProduto))
        .bind(QStringLiteral(":tara_pallet"), numberOrZero(b.taraPallet))
        .bind(QStringLiteral(":tara_rack_pallet"), numberOrZero(b.taraRack))
        .bind(QStringLiteral(":tara_strech_pallet"), numberOrZero(b.taraStrech))
        .bind(QStringLiteral(":tara_cantoneira_pallet"), numberOrZero(b.taraCantoneira));
  }
}

// The box's link to its row; for layouts other than the ERP's own it also takes the
// header document and series.
std::unique_ptr<Sql> prepareLink(const Operation& op) {
  const bool header = op.request.layout != LayoutERP;
  QStringList sql{QStringLiteral("UPDATE VELTA_VEN.IMPORTACAO_PRODUTO_ITEM"),
                  QStringLiteral("   SET ID_CONSISTENCIA_ITEM_RECEPCAO = :ID_CONSISTENCIA_ITEM_RECEPCAO")};
  if (header) sql << QStringLiteral("     , NUMERO_DOCUMENTO = :NUMERO_DOCUMENTO, SERIE = :SERIE");
  sql << QStringLiteral(" WHERE ID_IMPORTACAO_PRODUTO_ITEM = :ID_IMPORTACAO_PRODUTO_ITEM");
  auto link = std::make_unique<Sql>(op.db, sql);
  if (header) {
    link->bind(QStringLiteral(":NUMERO_DOCUMENTO"), numberParam(op.documentoCabecalho))
        .bind(QStringLiteral(":SERIE"), numberParam(op.serieCabecalho));
  }
  return link;
}

void readMovementType(Operation& op) {
  // The company's parameters name the movement type; the join yields no row when the parameter is
  // null or names a type that is not there, and that stops the import.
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
  // Runs inside the caller's transaction, so a later failure removes the row together with the
  // consistency rows. DATA and DATA_SAIDA are both taken on the server, not from the workstation's
  // clock.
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

// Steps inside the transaction, up to the batch's save that commits it. Returns the
// number of boxes written.
qint64 writeReception(Operation& op, BatchRecord& batch) {
  // Comes first, so a company without a movement type fails before a manifest is created.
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

  const std::vector<Box> boxes = readBoxes(op.db, batch.id());
  Progress* progress = op.request.progress;
  if (progress) {
    progress->setCaption(QStringLiteral("Gerando Consistência Item Recepção..."));
    progress->setMaximum(static_cast<int>(boxes.size()));
    progress->setValue(0);
  }

  op.sequence = std::make_unique<SequenceReader>(op.db, QStringLiteral("VELTA_VEN.SQ_CONSISTENCIA_ITEM_RECEPCAO"));
  op.link = prepareLink(op);
  qint64 done = 0;
  for (const Box& b : boxes) {
    // A reference to the slot in op, so the statement prepared for the first box of a kind is kept
    // for the rest: three loose boxes and two on pallets prepare two inserts and execute five. A
    // batch without pallets does not read the dismantle parameter at all.
    std::unique_ptr<Sql>& ins = b.onPallet() ? op.pallet : op.loose;
    if (!ins) ins = prepareInsert(op, b.onPallet());
    const qint64 id = op.sequence->nextId();
    bindBox(*ins, op, b, id);
    ins->exec();
    op.link->bind(QStringLiteral(":ID_CONSISTENCIA_ITEM_RECEPCAO"), id)
        .bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO_ITEM"), b.id)
        .exec();
    ++done;
    // Reported every 500 boxes and once at the end: 1200 boxes give reports at 500, 1000 and 1200.
    if (progress && (done % 500 == 0 || done == static_cast<qint64>(boxes.size())))
      progress->setValue(static_cast<int>(done));
  }

  // Saved after the loop: until every box has its row and link, the record still carries its old
  // status.
  batch.save({{QStringLiteral("STATUS"), kImportado},
              {QStringLiteral("DATA_IMPORTACAO"), DataHoraServidor(op.db)},
              {QStringLiteral("USUARIO_PROCESSAMENTO"), UsuarioBanco(op.db)},
              {QStringLiteral("SEQUENCIAL_ROMANEIO"), op.romaneio}});
  // The record's save commits the transaction it joined; a record that only joins it
  // still gets it committed here.
  if (op.db.inTransaction()) op.db.commit();
  return done;
}

}  // namespace

QString importHeaderRefusal(const ImportRequest& request) {
  // An empty text means no objection. The document is tested before the series, so with both blank
  // only the document is reported. A text such as "abc" passes here and fails later, when
  // writeReception converts it to a number.
  if (request.layout == LayoutERP) return QString();
  if (request.documento.trimmed().isEmpty()) return msg::kDocumentoObrigatorio;
  if (request.serie.trimmed().isEmpty()) return msg::kSerieObrigatoria;
  return QString();
}

OperationResult GerarConsistenciaItemRecepcao(Database& db, BatchRecord& batch, const ImportRequest& request) {
  // These two checks throw, while a wrong status or a failure during the writing is reported
  // through the result, so a caller has to handle both. Neither throw changes the batch.
  if (!batchHasItems(db, batch.id())) throw AppError(msg::kSemItens);
  if (const QString refusal = importHeaderRefusal(request); !refusal.isEmpty()) throw AppError(refusal);

  // What a failed attempt puts back besides the divergent status: the record may already
  // hold the values of the save that failed.
  const QVariantMap before{{QStringLiteral("DATA_IMPORTACAO"), batch.value(QStringLiteral("DATA_IMPORTACAO"))},
                           {QStringLiteral("USUARIO_PROCESSAMENTO"), batch.value(QStringLiteral("USUARIO_PROCESSAMENTO"))},
                           {QStringLiteral("SEQUENCIAL_ROMANEIO"), batch.romaneio()}};

  OperationResult result;
  result.manifest = batch.romaneio().toLongLong();
  // An imported batch already has its rows and a cancelled one is closed for good: both are
  // refused as they are, never turned divergent.
  if (batch.status() != kPendente && batch.status() != kDivergente) {
    result.refused = true;
    result.message = msg::kStatusImportar;
    return result;
  }

  // Declared outside the try block so that its statements are still alive when the rollback below
  // runs.
  Operation op(db, request);
  op.empresa = batch.empresa().toLongLong();
  try {
    db.startTransaction();
    result.boxes = writeReception(op, batch);
    result.ok = true;
    result.manifest = op.romaneio;
    return result;
  } catch (const std::exception& e) {
    result.message = messageOf(e);
  }

  // Ends the failed transaction first; the save that follows must not be part of it, or the
  // divergent status would be lost with the rest.
  db.rollback();
  // Putting the old manifest number back matters when this attempt created one: its row is gone
  // with the rollback, so a batch that had none must return to null instead of naming a missing
  // manifest.
  QVariantMap divergent = before;
  divergent.insert(QStringLiteral("STATUS"), kDivergente);
  try {
    batch.save(divergent);
  } catch (const std::exception& e) {
    // Both failures are reported, one per line. The record may now differ from the stored row, so
    // reloadBatch tells the caller to read it again.
    db.rollback();
    result.reloadBatch = true;
    result.message += QStringLiteral("\r\n") + messageOf(e);
  }
  result.manifest = batch.romaneio().toLongLong();
  return result;
}

}  // namespace pi::import
