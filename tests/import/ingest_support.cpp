/*
 * Seeds the test database and gives the reading tests their helpers: writing an input file,
 * running the ingestion on batch kLote, and checking what it left behind. SetUp inserts the seed
 * once the base fixture is ready, and a read then reports into the fixture's lista and progress,
 * which a test examines afterwards. Stored items and list rows are both turned into text, so one
 * set of expected literals serves PostgreSQL and SQLite. A failure set up through failOn has to be
 * in place before the read that should meet it.
 */
#include "import/ingest_support.h"

#include <QDate>
#include <QSqlQuery>
#include <QSqlRecord>


namespace pi::test {

namespace {

// Referenced rows come first: batch 50, then its file 900050, then that file's items. Batch 1 gets
// no file here, so storedFiles() and storedItems() start at zero for it.
const char* const kSeed[] = {
    "INSERT INTO velta_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'EMPRESA UM'), (2, 'EMPRESA DOIS')",
    "INSERT INTO velta_mat.fornecedor (codigo_fornecedor, razao_social, cgc) VALUES "
    "(100, 'FRIGORIFICO BOM GADO LTDA', '11222333000181'), (200, 'AVICOLA SERRA AZUL S/A', '44555666000172')",
    "INSERT INTO velta_mat.material (codigo_material, descricao) VALUES (1001, 'M1'), (1002, 'M2'), (1003, 'M3'), (2001, 'M4')",
    "INSERT INTO velta_ven.produto (sequencial_produto, codigo_material, codigo_produto, descricao) VALUES "
    "(1, 1001, '1001', 'CONTRA FILE'), (2, 1002, '1002', 'PICANHA'), (3, 1003, '1003', 'COSTELA'), (4, 2001, '2001', 'FRANGO')",
    "INSERT INTO velta_mat.material_fornecedor (codigo_material, codigo_fornecedor, codigo_material_fornecedor) VALUES "
    "(1001, 100, '10001'), (1002, 100, '10002'), (1003, 100, '10003'), (2001, 200, '20001')",
    "INSERT INTO velta_mat.almoxarifado (codigo_almoxarifado, codigo_empresa, descricao) VALUES (11, 1, 'CAMARA 1'), (21, 2, 'CAMARA 2')",
    // The batch under test, an earlier one with boxes, and a cancelled one.
    "INSERT INTO velta_ven.importacao_produto (id_importacao_produto, codigo_empresa, codigo_fornecedor, status, layout) VALUES "
    "(1, 1, 100, 'P', '206'), (50, 1, 100, 'I', '206'), (51, 1, 100, 'C', '206')",
    "INSERT INTO velta_ven.importacao_produto_arquivo (id_importacao_produto_arquivo, id_importacao_produto, nome_arquivo) VALUES "
    "(900050, 50, 'ANTERIOR.TXT'), (900051, 51, 'CANCELADO.TXT')",
    "INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, id_importacao_produto_arquivo, numero_caixa) VALUES "
    "(900001, 900050, '8000000001'), (900002, 900050, '8000000002'), (900003, 900050, '8000000003'), "
    "(900004, 900050, '8000000004'), (900005, 900051, '8000000005')",
    // 1 in stock at company 1; 2 shipped; 3 cancelled; 4 in stock at company 2; 5 in stock,
    // but its batch is cancelled.
    "INSERT INTO velta_pcp.lote_entrada (id_lote_entrada, numero_caixa, expedido, cancelado, codigo_almoxarifado) VALUES "
    "(1, '8000000001', 0, 0, 11), (2, '8000000002', 1, 0, 11), (3, '8000000003', 0, 1, 11), "
    "(4, '8000000004', 0, 0, 21), (5, '8000000005', 0, 0, 11)",
    "INSERT INTO velta_ven.fornecedor_integracao (id_fornecedor_integracao, cnpj, descricao) VALUES (1, '11222333000181', 'BOM GADO')",
    "INSERT INTO velta_pec.especie_gado_integra (id_fornecedor_integracao, id_especie_gado_origem, id_especie_gado) VALUES (1, 1, 1)",
    "INSERT INTO velta_pec.idade_integra (id_fornecedor_integracao, id_idade_origem, id_idade) VALUES (1, 2, 2)",
};

// The column's declared type picks the conversion, because drivers may hand back the same value in
// different variant types. Null is tested first, so a null number becomes "null" and never reaches
// Decimal3.
QString normalise(const QVariant& v, server::ColType type) {
  if (v.isNull()) return QStringLiteral("null");
  switch (type) {
    case server::ColType::Number:
    case server::ColType::Qty:
    case server::ColType::Key: return Decimal3::fromVariant(v)->toString();
    case server::ColType::Date:
      // A date that arrives as text keeps its first ten characters: "2024-02-01 00:00:00" gives
      // "2024-02-01", the same as the QDate branch.
      return v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString().left(10);
    default: return v.toString();
  }
}

}  // namespace

const server::TableDef& itemTable() {
  for (const server::TableDef& t : server::erpTables())
    if (QLatin1String(t.name) == QLatin1String("importacao_produto_item")) return t;
  // Throwing here makes a renamed table stop the test with a message instead of leaving items()
  // without columns to compare.
  throw std::logic_error("no item table");
}

void IngestTest::SetUp() {
  DbTest::SetUp();
  // A skip or fatal failure in the base SetUp only returns from that function, so it must be
  // checked here or the seed would run without a usable database.
  if (IsSkipped() || HasFatalFailure()) return;
  for (const char* sql : kSeed) exec(QString::fromUtf8(sql));
}

QString IngestTest::writeBytes(const QByteArray& bytes, const QString& name) {
  // Only unnamed files advance the counter: ARQ1.TXT, ARQ2.TXT and so on. lastName keeps the name
  // for a later expectRows call.
  lastName = name.isEmpty() ? QStringLiteral("ARQ%1.TXT").arg(++files) : name;
  const QString path = dir.filePath(lastName);
  EXPECT_TRUE(server::writeFile(path, bytes));
  return path;
}

QString IngestTest::writeLines(const QStringList& lines, const QString& name) {
  return writeBytes(server::fileBytes(lines), name);
}

import::IngestOutcome IngestTest::read(int leiaute, const QString& path, const import::IngestOptions& options) {
  import::StoredBatch batch(db(), kLote);
  import::FileIngestion ingestion(db(), batch, lista, options, &progress);
  // batch and ingestion end with this call, while lista and progress are members and can still be
  // inspected after it.
  return ingestion.ImportaArquivo(path, leiaute);
}

void IngestTest::expectRows(const std::vector<Row>& rows, const QString& arquivo) {
  auto text = [](int linha, const QString& a, const QString& p, const QString& c, const QString& e) {
    return QStringLiteral("%1|%2|%3|%4|%5").arg(linha).arg(a, p, c, e);
  };
  QStringList expected, actual;
  for (const Row& r : rows) expected << text(r.linha, arquivo, r.posicao, r.conteudo, r.erro);
  for (const import::Inconsistencia& i : lista.rows()) {
    // The compared text leaves this id out, so it is checked apart.
    EXPECT_EQ(i.idArquivo, 0);
    actual << text(i.linha, i.arquivo, i.posicao, i.conteudo, i.erro);
  }
  // Comparing the joined lists shows a missing, extra or reordered row in one message.
  EXPECT_EQ(actual.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

QString IngestTest::status() {
  return scalar(QStringLiteral("SELECT status FROM velta_ven.importacao_produto WHERE id_importacao_produto = 1")).toString();
}

qint64 IngestTest::storedItems() {
  // An item knows only its file, so the batch is reached through the file row. The boxes seeded
  // under batches 50 and 51 are not counted.
  return count(QStringLiteral(
      "SELECT i.id_importacao_produto_item FROM velta_ven.importacao_produto_item i, velta_ven.importacao_produto_arquivo a "
      "WHERE i.id_importacao_produto_arquivo = a.id_importacao_produto_arquivo AND a.id_importacao_produto = 1"));
}

std::vector<QMap<QString, QString>> IngestTest::items(qint64 idArquivo) {
  QSqlQuery q(conn());
  q.prepare(QStringLiteral("SELECT * FROM velta_ven.importacao_produto_item WHERE id_importacao_produto_arquivo = :id "
                           "ORDER BY id_importacao_produto_item"));
  q.bindValue(QStringLiteral(":id"), idArquivo);
  EXPECT_TRUE(q.exec());
  std::vector<QMap<QString, QString>> out;
  while (q.next()) {
    QMap<QString, QString> row;
    for (const server::ColumnDef& c : itemTable().columns) {
      const QString name = QString::fromLatin1(c.name).toUpper();
      // These two ids depend on generated numbers, so tests could not state them as fixed values.
      if (name == QLatin1String("ID_IMPORTACAO_PRODUTO_ITEM") || name == QLatin1String("ID_IMPORTACAO_PRODUTO_ARQUIVO"))
        continue;
      row.insert(name, normalise(q.value(QString::fromLatin1(c.name)), c.type));
    }
    out.push_back(row);
  }
  return out;
}

// The trigger is named after the table alone, so a second call for the same table in one database
// would clash. caixa and message enter the SQL as they stand and must not contain a single quote.
void IngestTest::failOn(const QString& operation, const QString& table, const QString& caixa, const QString& message) {
  const QString name = QStringLiteral("trg_falha_") + table;
  if (isPostgres()) {
    // NEW has no row on DELETE, so a box number belongs with an INSERT on the item table.
    const QString cond = caixa.isEmpty() ? QStringLiteral("TRUE") : QStringLiteral("NEW.numero_caixa = '%1'").arg(caixa);
    // In a BEFORE row trigger a null result silently cancels the operation. DELETE therefore
    // returns OLD, since NEW is null there. RAISE reads a percent sign in the message as a
    // placeholder.
    exec(QStringLiteral("CREATE FUNCTION velta_ven.%1() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF %2 THEN "
                        "RAISE EXCEPTION '%3'; END IF; IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END $$")
             .arg(name, cond, message));
    exec(QStringLiteral("CREATE TRIGGER %1 BEFORE %3 ON velta_ven.%2 FOR EACH ROW EXECUTE FUNCTION velta_ven.%1()")
             .arg(name, table, operation));
  } else {
    const QString when = caixa.isEmpty() ? QString() : QStringLiteral("WHEN NEW.numero_caixa = '%1' ").arg(caixa);
    // ABORT undoes the failing statement but leaves the SQLite transaction open, whereas
    // PostgreSQL refuses further statements until a rollback.
    exec(QStringLiteral("CREATE TRIGGER velta_ven.%1 BEFORE %5 ON %2 %3BEGIN SELECT RAISE(ABORT, '%4'); END")
             .arg(name, table, when, message, operation));
  }
}

}  // namespace pi::test
