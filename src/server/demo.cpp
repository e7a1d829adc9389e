// Demo data of the ERP database: enough master data, stock and one imported batch to walk
// through every screen of the module and every check of the file readers.

#include <QBuffer>
#include <QCryptographicHash>
#include <QScopeGuard>
#include <QByteArray>
#include <QColor>
#include <QDate>
#include <QImage>
#include <QPainter>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>
#include <utility>
#include <vector>

#include "server/connection.h"
#include "server/schema.h"
#include "server/supplierfiles.h"

namespace pi::server {

namespace {

// ---------------------------------------------------------------------------------------
// Codes and texts of the demo. The sample supplier files are written with the same codes:
// change them here and there together.

struct Company {
  // The key that warehouses, parameters and batches refer to; company 1 is the one that gets a
  // logo and owns the demo batches.
  int codigo;
  const char* razaoSocial;
};
const Company kCompanies[] = {
    {1, "TERVANOX ALIMENTOS S/A"},
    {2, "FRIGOSUL COMERCIO DE CARNES LTDA"},
    {3, "ENTREPOSTO FRIO NORTE LTDA"},
};

struct Supplier {
  int codigo;
  const char* razaoSocial;
  const char* cgc;
};
// Batches take their supplier by position: entry 0 (100) for the imported, pending and divergent
// ones, entry 1 (200) for the cancelled one. Put new suppliers at the end.
const Supplier kSuppliers[] = {
    {100, "FRIGORIFICO BOM GADO LTDA", "11222333000181"},
    {200, "AVICOLA SERRA AZUL S/A", "44555666000172"},
    // Without products: inactive in the tools' supplier search.
    {300, "CHARQUEADA SANTA LUZIA LTDA", "22333444000190"},
    {400, "COOPERATIVA CARNES DO PAMPA", "33444555000101"},
    {500, "ENTREPOSTO RIO CLARO LTDA", "55666777000163"},
};

// One ERP material, its product and the code a supplier uses for it.
struct Product {
  // Three identifiers of one article: the material code, the product's sequence number that box
  // rows store, and below them the code the supplier prints in its files.
  int material;
  int sequencialProduto;
  const char* codigoProduto;
  const char* descricao;
  int fornecedor;
  const char* codigoFornecedor;
};
// DemoBox::produto is an index into this table, so inserting or reordering rows silently gives the
// demo boxes other products. Append instead.
const Product kProducts[] = {
    {1001, 1, "1001", "CONTRA FILE BOVINO RESFRIADO", 100, "10001"},
    {1002, 2, "1002", "PICANHA BOVINA RESFRIADA", 100, "10002"},
    {1003, 3, "1003", "COSTELA BOVINA CONGELADA", 100, "10003"},
    {2001, 4, "2001", "FRANGO INTEIRO CONGELADO", 200, "20001"},
    // The same supplier code as the first product, but another material: a code is
    // resolved per supplier.
    {2002, 5, "2002", "COXA E SOBRECOXA DE FRANGO CONGELADA", 200, "10001"},
};

struct Warehouse {
  int codigo;
  // The company that owns the warehouse. A stock lot has no company column of its own here, so
  // this is what places a box: warehouse 21 puts the fourth demo box at company 2.
  int empresa;
  const char* descricao;
};
const Warehouse kWarehouses[] = {
    {11, 1, "CAMARA FRIA 1 - TERVANOX"},
    {12, 1, "EXPEDICAO - TERVANOX"},
    {21, 2, "CAMARA FRIA - FRIGOSUL"},
};

// Movement types for the reception of imported products; company 3 has none.
struct Parameters {
  int empresa;
  // A QVariant rather than an int, so that a company without a movement type can be stored as
  // NULL.
  QVariant tipoMovimentacao;
  int desmontarPallet;
};
// Used as the key of the movement type, in the parameters of the company and, for this one, in the
// reception rows of the imported batch.
const int kTipoMovimentacaoTervanox = 501;
const int kTipoMovimentacaoFrigosul = 502;

// Supplier integration of supplier 100, with its species and age codes.
const int kFornecedorIntegracao = 1;
// The same digits as the cgc of supplier 100 in kSuppliers; change both together.
const char* const kCnpjIntegracao = "11222333000181";
const std::pair<int, int> kEspecies[] = {{1, 1}, {2, 2}};          // origin id -> ERP species
const std::pair<int, int> kIdades[] = {{1, 1}, {2, 2}, {3, 3}};    // origin id -> ERP age

// The demo batch: imported from supplier 100 into company 1, its manifest used by a
// product reception (so its import cannot be undone). Ids lie far above what the
// sequences hand out.
const int kLote = 900001;
// Equal to the batch and manifest ids, but each is the key of a different table, so they don't
// collide.
const int kArquivo = 900001;
const int kRomaneio = 900001;
// Box and consistency rows: a file of a million boxes takes that many item ids, so these lie
// beyond anything a reading hands out.
const qint64 kItem = 9000000001LL;
const int kRecepcao = 1;
const char* const kNomeArquivo = "TERVANOX_BOMGADO_20240314.TXT";
// Both dates go into the file text as ddMMyyyy and into the tables in ISO form, from this one
// value, so the file and its box rows agree.
const QDate kDataProducao(2024, 3, 1);
const QDate kDataValidade(2024, 6, 1);
const char* const kDataImportacao = "2024-03-14 10:15:00";
const char* const kDataRecepcao = "2024-03-15 08:30:00";
const int kSerie = 1;
// Written both in the file lines and in the reception and box rows, so the two can be matched.
const int kDocumento = 12345;

// Boxes of the demo batch and the stock lots with the same numbers: the first is in stock
// at company 1 (a file with it is refused there), the second shipped and the third
// cancelled (both accepted again), the fourth in stock at company 2 only.
struct DemoBox {
  const char* numeroCaixa;
  int produto;  // index into kProducts
  // Net weight. The gross weight isn't stored but derived by adding kTaraTotal: 25500 + 1500 =
  // 27000 for the first box.
  int pesoLiquido;  // grams
  // Key of the stock lot, which stockAndParameters writes for kBoxes. The pending boxes below
  // leave it and the three fields after it at 0, as no lot is made for them.
  int lote;
  int almoxarifado;
  int expedido;
  int cancelado;
};
const DemoBox kBoxes[] = {
    {"9000000001", 0, 25500, 900001, 11, 0, 0},
    {"9000000002", 1, 18250, 900002, 11, 1, 0},
    {"9000000003", 2, 30000, 900003, 12, 0, 1},
    {"9000000004", 0, 22750, 900004, 21, 0, 0},
};
// Thousandths, as the files carry them.
const int kTaraInterna = 300;
const int kTaraExterna = 1200;
// 300 + 1200 = 1500, stored as "1.5".
const int kTaraTotal = kTaraInterna + kTaraExterna;
const int kQuantidade = 12000;
const char* const kSif = "1234";

// Database messages turned into the texts users read, on both backends' wordings.
const char* const kDuplicado = "ATENÇÃO! Registro já existente. Por favor verifique.";
const char* const kObrigatorio = "ATENÇÃO! Campo obrigatório não informado. Por favor verifique.";
// Pairs a fragment of the engine's error text with the message for the user. Each kind of error
// needs one row per engine, because SQLite and PostgreSQL word it differently.
struct ErrorMessage {
  int id;
  const char* padrao;
  const char* mensagem;
};
const ErrorMessage kErrorMessages[] = {
    {1, "UNIQUE constraint failed", kDuplicado},
    {2, "duplicate key value violates unique constraint", kDuplicado},
    {3, "NOT NULL constraint failed", kObrigatorio},
    {4, "violates not-null constraint", kObrigatorio},
};

// ---------------------------------------------------------------------------------------

using Values = std::vector<std::pair<QString, QVariant>>;

// The literals hold accented letters, so they are decoded as UTF-8 and not as Latin-1.
QString s(const char* text) { return QString::fromUtf8(text); }

// Thousandths as the exact decimal text bound to the database ("25.5", "1.2", "12").
QString kg(int milli) {
  // Integer arithmetic keeps the value exact, with no binary rounding. 25500 gives "25.500", then
  // "25.5"; 1200 gives "1.200", then "1.2". The value must not be negative, since the remainder
  // would carry its own minus sign into the decimals.
  QString t = QStringLiteral("%1.%2").arg(milli / 1000).arg(milli % 1000, 3, 10, QLatin1Char('0'));
  while (t.endsWith(QLatin1Char('0'))) t.chop(1);
  // The loop above stops at the point, so the zeros of whole numbers survive: 30000 goes "30.000",
  // "30.", "30", and 0 ends as "0".
  if (t.endsWith(QLatin1Char('.'))) t.chop(1);
  return t;
}

void fail(const QSqlQuery& q, const QString& what) {
  // Always throws, so callers go on as if the statement had worked. The exception leaves through
  // the installing function, whose guard then rolls back.
  throw ConnectionError(QStringLiteral("Falha ao gravar os dados de demonstração (%1): %2").arg(what, q.lastError().text()));
}

// Inserts the row unless one with the same key (the first `keys` values) exists; an
// existing row is left as it is.
void ensure(QSqlDatabase& db, const QString& table, const Values& values, int keys = 1) {
  // Table and column names go into the SQL text as they are and must come from constants in the
  // code; the values are bound. The key columns must come first in the list, `keys` may not exceed
  // its length, and a key value must not be NULL, as "= NULL" matches no row.
  QStringList where;
  for (int i = 0; i < keys; ++i) where << QStringLiteral("%1 = :%1").arg(values[i].first);
  QSqlQuery find(db);
  find.prepare(QStringLiteral("SELECT COUNT(*) FROM %1 WHERE %2").arg(table, where.join(QStringLiteral(" AND "))));
  for (int i = 0; i < keys; ++i) find.bindValue(QLatin1Char(':') + values[i].first, values[i].second);
  if (!find.exec() || !find.next()) fail(find, table);
  // This makes the installation repeatable: a second run adds what is missing and keeps what users
  // have changed since. It also means that a changed demo value doesn't reach a database that
  // already has the row.
  if (find.value(0).toLongLong() > 0) return;

  QStringList columns, params;
  for (const auto& [column, value] : values) {
    columns << column;
    params << QLatin1Char(':') + column;
  }
  // The lookup covers the key columns alone. If the row breaks another unique rule of the table,
  // the insert fails and the whole installation is rolled back.
  QSqlQuery insert(db);
  insert.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                     .arg(table, columns.join(QStringLiteral(", ")), params.join(QStringLiteral(", "))));
  for (const auto& [column, value] : values) insert.bindValue(QLatin1Char(':') + column, value);
  if (!insert.exec()) fail(insert, table);
}

// A small logo: a navy badge with a white bull's head outline and a red band.
QByteArray logoPng() {
  QImage image(160, 64, QImage::Format_ARGB32);
  image.fill(Qt::white);
  {
    // The painter lives in its own block because it must be finished with the image before the
    // image is saved.
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 32, 96));
    p.drawRoundedRect(QRectF(2, 2, 156, 60), 10, 10);
    // Painted after the badge so that it covers it; the order of the drawing steps is the stacking
    // order.
    p.setBrush(QColor(200, 30, 40));
    p.drawRect(QRectF(2, 44, 156, 8));
    p.setPen(QPen(Qt::white, 4));
    // Without this the ellipse would be filled with the red left over from the band.
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(60, 8, 40, 32));
    p.drawLine(QPointF(60, 16), QPointF(44, 6));
    p.drawLine(QPointF(100, 16), QPointF(116, 6));
  }
  QByteArray bytes;
  // The buffer writes straight into `bytes`, which holds the PNG once the image is saved.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// A box line of the ERP's own layout (332 columns, box data only), as the demo file held it.
QString demoLine(const DemoBox& box, int item, int documento = kDocumento) {
  // The line is built from the same constants as the box rows in demoItem, so the stored file and
  // its rows describe the same boxes. A value changed in one of them must change in the other.
  const QString producao = kDataProducao.toString(QStringLiteral("ddMMyyyy"));
  ErpBox line;
  line.serie = zeroFill(kSerie, 3);
  line.documento = zeroFill(documento, 9);
  line.item = zeroFill(item, 3);
  line.sequenciaPesagem = zeroFill(item, 6);
  // The supplier's code and not the ERP's: a supplier file names products in the supplier's own
  // terms, for example 10001 for product 1001.
  line.produto = s(kProducts[box.produto].codigoFornecedor);
  line.dataProducao = producao;
  line.dataValidade = kDataValidade.toString(QStringLiteral("ddMMyyyy"));
  // The freezing date has no constant of its own; the demo takes the production date for it.
  line.dataCongelamento = producao;
  line.pesoLiquido = zeroFill(box.pesoLiquido, 6);
  line.taraInterna = zeroFill(kTaraInterna, 6);
  line.taraExterna = zeroFill(kTaraExterna, 6);
  // Gross weight in thousandths, like the other weights of the line: 18250 + 1500 = 19750 for the
  // second box.
  line.pesoBruto = zeroFill(box.pesoLiquido + kTaraTotal, 6);
  line.quantidade = zeroFill(kQuantidade, 6);
  line.caixa = s(box.numeroCaixa);
  line.sif = s(kSif);
  line.length = 332;
  return erpLine(line);
}

// One box of a demo file; `consistencia` is the reception row of an imported box (null: none).
void demoItem(QSqlDatabase& db, qint64 id, qint64 arquivo, const QVariant& consistencia, const DemoBox& b, int item,
              int documento) {
  const Product& p = kProducts[b.produto];
  // The id stands first because ensure, called with its default of one key, looks the row up by
  // the first value.
  Values values{{QStringLiteral("id_importacao_produto_item"), id}, {QStringLiteral("id_importacao_produto_arquivo"), arquivo}};
  // For a box not yet imported the column is left out of the insert altogether, rather than bound
  // as NULL.
  if (!consistencia.isNull()) values.emplace_back(QStringLiteral("id_consistencia_item_recepcao"), consistencia);
  values.insert(values.end(),
                {{QStringLiteral("codigo_produto_arquivo"), s(p.codigoFornecedor)},
                 {QStringLiteral("sequencial_produto"), p.sequencialProduto}, {QStringLiteral("sequencia_pesagem"), item},
                 {QStringLiteral("numero_caixa"), s(b.numeroCaixa)}, {QStringLiteral("data_producao"), kDataProducao.toString(Qt::ISODate)},
                 {QStringLiteral("data_validade"), kDataValidade.toString(Qt::ISODate)}, {QStringLiteral("quantidade"), kg(kQuantidade)},
                 {QStringLiteral("peso_bruto"), kg(b.pesoLiquido + kTaraTotal)},
                 {QStringLiteral("peso_liquido"), kg(b.pesoLiquido)}, {QStringLiteral("tara_interna"), kg(kTaraInterna)},
                 {QStringLiteral("tara_externa"), kg(kTaraExterna)}, {QStringLiteral("tara_total"), kg(kTaraTotal)},
                 {QStringLiteral("serie"), kSerie}, {QStringLiteral("numero_documento"), documento},
                 {QStringLiteral("codigo_sif"), s(kSif)}});
  ensure(db, QStringLiteral("velta_ven.importacao_produto_item"), values);
}

void companies(QSqlDatabase& db) {
  for (const Company& c : kCompanies) {
    Values v{{QStringLiteral("codigo_empresa"), c.codigo}, {QStringLiteral("razao_social"), s(c.razaoSocial)}};
    // One company with a logo and two without let both cases be seen.
    if (c.codigo == 1) v.push_back({QStringLiteral("logotipo"), logoPng()});
    ensure(db, QStringLiteral("velta_fis.empresa"), v);
  }
}

void suppliersAndProducts(QSqlDatabase& db) {
  for (const Supplier& f : kSuppliers)
    ensure(db, QStringLiteral("velta_mat.fornecedor"),
           {{QStringLiteral("codigo_fornecedor"), f.codigo},
            {QStringLiteral("razao_social"), s(f.razaoSocial)},
            {QStringLiteral("cgc"), s(f.cgc)}});
  // Material first, then the product and the supplier's code, since both of these carry the
  // material code of the row before them.
  for (const Product& p : kProducts) {
    ensure(db, QStringLiteral("velta_mat.material"),
           {{QStringLiteral("codigo_material"), p.material}, {QStringLiteral("descricao"), s(p.descricao)}});
    ensure(db, QStringLiteral("velta_ven.produto"),
           {{QStringLiteral("sequencial_produto"), p.sequencialProduto},
            {QStringLiteral("codigo_material"), p.material},
            {QStringLiteral("codigo_produto"), s(p.codigoProduto)},
            {QStringLiteral("descricao"), s(p.descricao)}});
    // Keyed on all three columns: the row counts as present only if material, supplier and code
    // all match, so another code for the same pair doesn't keep this one out.
    ensure(db, QStringLiteral("velta_mat.material_fornecedor"),
           {{QStringLiteral("codigo_material"), p.material},
            {QStringLiteral("codigo_fornecedor"), p.fornecedor},
            {QStringLiteral("codigo_material_fornecedor"), s(p.codigoFornecedor)}},
           3);
  }
}

void stockAndParameters(QSqlDatabase& db) {
  for (const Warehouse& w : kWarehouses)
    ensure(db, QStringLiteral("velta_mat.almoxarifado"),
           {{QStringLiteral("codigo_almoxarifado"), w.codigo},
            {QStringLiteral("codigo_empresa"), w.empresa},
            {QStringLiteral("descricao"), s(w.descricao)}});
  // Lots come after the warehouses they name. Their box numbers are those of the imported batch,
  // which is what lets a file with these boxes meet each stock situation.
  for (const DemoBox& b : kBoxes)
    ensure(db, QStringLiteral("velta_pcp.lote_entrada"),
           {{QStringLiteral("id_lote_entrada"), b.lote},
            {QStringLiteral("numero_caixa"), s(b.numeroCaixa)},
            {QStringLiteral("expedido"), b.expedido},
            {QStringLiteral("cancelado"), b.cancelado},
            {QStringLiteral("codigo_almoxarifado"), b.almoxarifado}});

  const std::pair<int, const char*> tipos[] = {{kTipoMovimentacaoTervanox, "RECEPCAO DE IMPORTACAO DE PRODUTOS"},
                                               {kTipoMovimentacaoFrigosul, "RECEPCAO DE PRODUTOS - FRIGOSUL"}};
  for (const auto& [codigo, descricao] : tipos)
    ensure(db, QStringLiteral("velta_mat.tipo_movimentacao"),
           {{QStringLiteral("codigo_tipo_movimentacao"), codigo},
            {QStringLiteral("especie_relacionada"), QStringLiteral("E")},
            {QStringLiteral("descricao"), s(descricao)}});
  // Company 3 gets a typed null, an integer without a value, which is bound as NULL. Its row
  // exists all the same, so a missing movement type can be told apart from missing parameters.
  const Parameters parameters[] = {
      {1, kTipoMovimentacaoTervanox, 1},
      {2, kTipoMovimentacaoFrigosul, 0},
      {3, QVariant(QMetaType::fromType<int>()), 0},
  };
  for (const Parameters& p : parameters)
    ensure(db, QStringLiteral("velta_pcp.parametros"),
           {{QStringLiteral("codigo_empresa"), p.empresa},
            {QStringLiteral("recepcao_importacao_produto"), p.tipoMovimentacao},
            {QStringLiteral("desmontar_pallet_ler_etq_exp"), p.desmontarPallet}});
}

void supplierIntegration(QSqlDatabase& db) {
  ensure(db, QStringLiteral("velta_ven.fornecedor_integracao"),
         {{QStringLiteral("id_fornecedor_integracao"), kFornecedorIntegracao},
          {QStringLiteral("cnpj"), s(kCnpjIntegracao)},
          {QStringLiteral("descricao"), s(kSuppliers[0].razaoSocial)}});
  // The key is the integration together with the origin id, so several integrations can use the
  // same origin ids with different meanings.
  for (const auto& [origem, especie] : kEspecies)
    ensure(db, QStringLiteral("velta_pec.especie_gado_integra"),
           {{QStringLiteral("id_fornecedor_integracao"), kFornecedorIntegracao},
            {QStringLiteral("id_especie_gado_origem"), origem},
            {QStringLiteral("id_especie_gado"), especie}},
           2);
  for (const auto& [origem, idade] : kIdades)
    ensure(db, QStringLiteral("velta_pec.idade_integra"),
           {{QStringLiteral("id_fornecedor_integracao"), kFornecedorIntegracao},
            {QStringLiteral("id_idade_origem"), origem},
            {QStringLiteral("id_idade"), idade}},
           2);
}

// Writes the batch from the outside in: manifest, reception, batch, file, and then for each box
// its reception row and its item row. Each step uses ids written by the steps before it, so keep
// the order.
void importedBatch(QSqlDatabase& db, const QString& demoUser) {
  const int empresa = 1;
  ensure(db, QStringLiteral("velta_ven.romaneio"),
         {{QStringLiteral("sequencial_romaneio"), kRomaneio}, {QStringLiteral("codigo_empresa"), empresa},
          {QStringLiteral("data"), QStringLiteral("2024-03-14")}, {QStringLiteral("data_saida"), QStringLiteral("2024-03-14")},
          {QStringLiteral("frete"), QStringLiteral("D")}, {QStringLiteral("km_final"), 0}, {QStringLiteral("km_inicial"), 0},
          {QStringLiteral("vale"), 0}, {QStringLiteral("expedido"), 1}, {QStringLiteral("sobra"), 0},
          {QStringLiteral("em_expedicao"), 0}, {QStringLiteral("impresso_faturamento"), 0},
          {QStringLiteral("impresso_estoque"), 0}, {QStringLiteral("nao_possui_bo"), 0},
          {QStringLiteral("nao_possui_cheque"), 0}, {QStringLiteral("liberado"), 1}, {QStringLiteral("valor_frete"), 0},
          {QStringLiteral("pagar_descarga"), 0}, {QStringLiteral("pagar_entrega"), 0},
          {QStringLiteral("despesa_adicional_frete"), 0}, {QStringLiteral("expedicao_palm"), 0}});
  // The reception that uses the manifest; it names the manifest by the same number the batch
  // stores below.
  ensure(db, QStringLiteral("velta_ven.recepcao_produto"),
         {{QStringLiteral("id_recepcao_produto"), kRecepcao},
          {QStringLiteral("data_recepcao"), s(kDataRecepcao)},
          {QStringLiteral("numero_romaneio"), kRomaneio}});
  // Unlike the showcase batches, this one carries an import date, a processing user and a
  // manifest, which go with its status I.
  ensure(db, QStringLiteral("velta_ven.importacao_produto"),
         {{QStringLiteral("id_importacao_produto"), kLote},
          {QStringLiteral("data_criacao"), QStringLiteral("2024-03-14 09:40:00")},
          {QStringLiteral("data_importacao"), s(kDataImportacao)},
          {QStringLiteral("usuario_criacao"), demoUser},
          {QStringLiteral("usuario_processamento"), demoUser},
          {QStringLiteral("codigo_empresa"), empresa},
          {QStringLiteral("codigo_fornecedor"), kSuppliers[0].codigo},
          {QStringLiteral("sequencial_romaneio"), kRomaneio},
          {QStringLiteral("status"), QStringLiteral("I")},
          {QStringLiteral("layout"), QStringLiteral("206")},
          {QStringLiteral("origem"), QStringLiteral("P")}});

  QString file;
  int item = 0;
  // The counter is raised before use, so the four lines are numbered 1 to 4; each line, the last
  // included, ends in CR LF.
  for (const DemoBox& b : kBoxes) file += demoLine(b, ++item) + QStringLiteral("\r\n");
  ensure(db, QStringLiteral("velta_ven.importacao_produto_arquivo"),
         {{QStringLiteral("id_importacao_produto_arquivo"), kArquivo},
          {QStringLiteral("id_importacao_produto"), kLote},
          {QStringLiteral("nome_arquivo"), s(kNomeArquivo)},
          {QStringLiteral("arquivo"), file}});

  item = 0;
  for (const DemoBox& b : kBoxes) {
    const Product& p = kProducts[b.produto];
    // The id uses the counter before it is raised, and the box number the counter after: the first
    // box gets id 9000000001 and item 1, the fourth 9000000004 and item 4. The item numbers thus
    // match those in the file text.
    const qint64 id = kItem + item++;
    // This row must precede the box item, which refers to it.
    ensure(db, QStringLiteral("velta_ven.consistencia_item_recepcao"),
           {{QStringLiteral("id_consistencia_item_recepcao"), id}, {QStringLiteral("codigo_empresa_origem"), empresa},
            {QStringLiteral("codigo_empresa_destino"), empresa}, {QStringLiteral("sequencial_romaneio"), kRomaneio},
            {QStringLiteral("numero_caixa"), s(b.numeroCaixa)}, {QStringLiteral("data_producao"), kDataProducao.toString(Qt::ISODate)},
            {QStringLiteral("data_impressa"), kDataProducao.toString(Qt::ISODate)}, {QStringLiteral("sequencial_produto"), p.sequencialProduto},
            {QStringLiteral("peso"), kg(b.pesoLiquido)}, {QStringLiteral("tipo_movimento"), kTipoMovimentacaoTervanox},
            {QStringLiteral("especie_movimento"), QStringLiteral("E")}, {QStringLiteral("estorno"), 0},
            {QStringLiteral("segunda_via"), 0}, {QStringLiteral("reprocessamento"), 0}, {QStringLiteral("reimpressao"), 0},
            {QStringLiteral("quantidade"), kg(kQuantidade)}, {QStringLiteral("tara_total"), kg(kTaraTotal)},
            {QStringLiteral("tara_embalagem"), kg(kTaraInterna)}, {QStringLiteral("tara_caixa"), kg(kTaraExterna)},
            {QStringLiteral("data_validade"), kDataValidade.toString(Qt::ISODate)}, {QStringLiteral("numero_documento"), kDocumento},
            {QStringLiteral("numero_nota_saida"), kDocumento}, {QStringLiteral("serie"), kSerie},
            {QStringLiteral("codigo_sif"), s(kSif)}});
    // The same id serves as the key of the item and as its link to the reception row just written;
    // the two tables number their rows separately.
    demoItem(db, id, kArquivo, id, b, item, kDocumento);
  }
}

void usersAndMessages(QSqlDatabase& db, const QString& demoUser) {
  for (const Company& c : kCompanies)
    ensure(db, QStringLiteral("velta.usuario_empresa"),
           {{QStringLiteral("usuario"), demoUser}, {QStringLiteral("codigo_empresa"), c.codigo}}, 2);
  // No restrictions: the flags read 0.
  QSqlQuery clear(db);
  // ensure leaves an existing row alone, so restrictions already set for this user have to be
  // cleared by an update first. If there is no row the update changes nothing, which is no error,
  // and the ensure below inserts one.
  clear.prepare(QStringLiteral("UPDATE velta.usuario_restricao SET no_insert = 0, no_update = 0, no_delete = 0 "
                               "WHERE usuario = :usuario"));
  clear.bindValue(QStringLiteral(":usuario"), demoUser);
  if (!clear.exec()) fail(clear, QStringLiteral("velta.usuario_restricao"));
  ensure(db, QStringLiteral("velta.usuario_restricao"),
         {{QStringLiteral("usuario"), demoUser}, {QStringLiteral("no_insert"), 0}, {QStringLiteral("no_update"), 0},
          {QStringLiteral("no_delete"), 0}});

  // Keyed on the id and not on the pattern: where an installation already has a message with id 1
  // to 4, that one stays and the demo text isn't added.
  for (const ErrorMessage& m : kErrorMessages)
    ensure(db, QStringLiteral("velta.mensagem_erro"),
           {{QStringLiteral("id_mensagem_erro"), m.id},
            {QStringLiteral("padrao"), s(m.padrao)},
            {QStringLiteral("mensagem"), s(m.mensagem)}});
}

// The pending batch's clean file: boxes not in stock anywhere, two products of supplier 100.
const DemoBox kPendingBoxes[] = {
    {"9100000001", 0, 24800, 0, 0, 0, 0}, {"9100000002", 0, 26150, 0, 0, 0, 0}, {"9100000003", 1, 17900, 0, 0, 0, 0},
    {"9100000004", 1, 18420, 0, 0, 0, 0}, {"9100000005", 2, 29350, 0, 0, 0, 0}, {"9100000006", 2, 31020, 0, 0, 0, 0},
};
const int kPendingArquivo = 900002;
const int kPendingDocumento = 12399;
// Ids run from here to 9100000006, clear of the imported batch's 9000000001 to 9000000004. That
// the box numbers have the same digits has no meaning in the code.
const qint64 kPendingItem = 9100000001LL;
const char* const kPendingNomeArquivo = "BOMGADO_ENTREGA_20261214.TXT";

void showcaseBatch(QSqlDatabase& db, int id, const char* status, int fornecedor, const char* layout, const char* criacao,
                   const QString& demoUser) {
  // The import date, the processing user and the manifest are left out, since none of these
  // batches has been imported.
  ensure(db, QStringLiteral("velta_ven.importacao_produto"),
         {{QStringLiteral("id_importacao_produto"), id},
          {QStringLiteral("data_criacao"), s(criacao)},
          {QStringLiteral("usuario_criacao"), demoUser},
          {QStringLiteral("codigo_empresa"), 1},
          {QStringLiteral("codigo_fornecedor"), fornecedor},
          {QStringLiteral("status"), s(status)},
          {QStringLiteral("layout"), s(layout)},
          {QStringLiteral("origem"), QStringLiteral("P")}});
}

// Needs the batch row kDemoBatchPending, which showcaseBatch writes just before.
void pendingFile(QSqlDatabase& db) {
  QString file;
  int item = 0;
  for (const DemoBox& b : kPendingBoxes) file += demoLine(b, ++item, kPendingDocumento) + QStringLiteral("\r\n");
  // The hash is taken over the Latin-1 bytes of the text, line ends included. Another encoding or
  // line end would give another hash as soon as the content differs by a byte.
  const QByteArray bytes = file.toLatin1();
  ensure(db, QStringLiteral("velta_ven.importacao_produto_arquivo"),
         {{QStringLiteral("id_importacao_produto_arquivo"), kPendingArquivo},
          {QStringLiteral("id_importacao_produto"), kDemoBatchPending},
          {QStringLiteral("nome_arquivo"), s(kPendingNomeArquivo)},
          {QStringLiteral("arquivo"), file},
          {QStringLiteral("sha256_arquivo"), QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex())},
          {QStringLiteral("data_inclusao"), QStringLiteral("2026-12-14 16:05:00")}});
  item = 0;
  for (const DemoBox& b : kPendingBoxes) {
    const qint64 id = kPendingItem + item++;
    // The null variant marks the box as not imported: demoItem then writes no link to a reception
    // row. The counter was raised on the line above, so the items run from 1 to 6 as in the file.
    demoItem(db, id, kPendingArquivo, QVariant(), b, item, kPendingDocumento);
  }
}

}  // namespace

void installDemoData(QSqlDatabase& db, const QString& demoUser) {
  // Starts a transaction of its own, so the caller must not have one open on this connection.
  if (!db.transaction()) throw ConnectionError(QStringLiteral("Falha ao gravar os dados de demonstração: ") + db.lastError().text());
  // Any exception from the steps below leaves through this guard, so either the whole demo is
  // stored or nothing of it.
  auto rollback = qScopeGuard([&] { db.rollback(); });
  // The order follows the references: companies before warehouses and parameters, products and
  // movement types before the batch whose rows name them.
  companies(db);
  suppliersAndProducts(db);
  stockAndParameters(db);
  supplierIntegration(db);
  importedBatch(db, demoUser);
  usersAndMessages(db, demoUser);
  if (!db.commit()) throw ConnectionError(QStringLiteral("Falha ao gravar os dados de demonstração: ") + db.lastError().text());
  // Reached only after a successful commit. A failed commit throws with the guard still armed and
  // is rolled back too.
  rollback.dismiss();
}

// Its rows name company 1, suppliers 100 and 200 and the products 1 to 3, which installDemoData
// writes, so that one is to run first. It has its own transaction: a failure here leaves the basic
// demo data in place.
void installDemoBatches(QSqlDatabase& db, const QString& demoUser) {
  if (!db.transaction()) throw ConnectionError(QStringLiteral("Falha ao gravar os dados de demonstração: ") + db.lastError().text());
  auto rollback = qScopeGuard([&] { db.rollback(); });
  showcaseBatch(db, kDemoBatchPending, "P", kSuppliers[0].codigo, "206", "2026-12-14 16:00:00", demoUser);
  pendingFile(db);
  // The divergent and the cancelled batch consist of the batch row alone; no file or boxes are
  // stored for them.
  showcaseBatch(db, kDemoBatchDivergent, "D", kSuppliers[0].codigo, "206", "2026-12-15 09:20:00", demoUser);
  showcaseBatch(db, kDemoBatchCancelled, "C", kSuppliers[1].codigo, "CSV", "2026-12-10 11:45:00", demoUser);
  if (!db.commit()) throw ConnectionError(QStringLiteral("Falha ao gravar os dados de demonstração: ") + db.lastError().text());
  rollback.dismiss();
}

}  // namespace pi::server
