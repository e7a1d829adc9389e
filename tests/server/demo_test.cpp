/*
 * Checks the demo data against the queries that use it, on PostgreSQL and on SQLite. The fixture
 * installs the demo before each test, and the tests then read it back through joins on suppliers,
 * boxes, movement types and integrations, expecting both the rows that must be found and those
 * that must not. A sorted text snapshot of the tables shows that a repeated install leaves them
 * unchanged. The showcase batches are added on top by the one test that needs them. The last test
 * feeds database errors to the function that turns them into Portuguese messages.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include "server/schema.h"
#include "support/dbtest.h"

namespace pi::test {
namespace {

class DemoDataTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip or fatal failure inside the base SetUp returns only from that function, so it has to
    // be checked here before the demo is installed into a database that may not be open.
    if (IsSkipped() || HasFatalFailure()) return;
    installDemo();
  }

  // Every row of the tables the demo fills, as text, to compare two installs.
  QStringList snapshot() {
    // A table left out of this list can change on a second install without the comparison
    // noticing.
    const char* tables[] = {"velta_fis.empresa", "velta_mat.fornecedor", "velta_mat.material",
                            "velta_mat.material_fornecedor", "velta_ven.produto", "velta_mat.almoxarifado",
                            "velta_pcp.lote_entrada", "velta_mat.tipo_movimentacao", "velta_pcp.parametros",
                            "velta_ven.fornecedor_integracao", "velta_pec.especie_gado_integra",
                            "velta_pec.idade_integra", "velta_ven.romaneio", "velta_ven.recepcao_produto",
                            "velta_ven.importacao_produto", "velta_ven.importacao_produto_arquivo",
                            "velta_ven.importacao_produto_item", "velta_ven.consistencia_item_recepcao",
                            "velta.usuario_empresa", "velta.usuario_restricao", "velta.mensagem_erro"};
    QStringList rows;
    for (const char* t : tables) {
      QSqlQuery q(conn());
      // ASSERT macros need a function returning void, so a failed query is recorded here and the
      // loop goes on with no rows for that table.
      EXPECT_TRUE(q.exec(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(t)))) << q.lastError().text().toStdString();
      while (q.next()) {
        QStringList cols;
        for (int i = 0; i < q.record().count(); ++i) cols << q.value(i).toString();
        // The table name in front keeps equal rows of different tables apart. Values are compared
        // as text, so a NULL and an empty string look alike.
        rows << QLatin1String(t) + QLatin1Char('|') + cols.join(QLatin1Char('|'));
      }
    }
    // The queries have no ORDER BY, so the backend may return rows in another order the second
    // time; sorting leaves only their content to compare.
    rows.sort();
    return rows;
  }
};

TEST_P(DemoDataTest, SecondInstallChangesNothing) {
  const QStringList first = snapshot();
  // Two empty snapshots would be equal as well, so the demo must first prove that it filled the
  // tables.
  EXPECT_GT(first.size(), 40);
  installDemo();
  EXPECT_EQ(snapshot(), first);
}

TEST_P(DemoDataTest, CompaniesAndTheLogo) {
  EXPECT_EQ(scalar("SELECT razao_social FROM velta_fis.empresa WHERE codigo_empresa = 1").toString(),
            QStringLiteral("TERVANOX ALIMENTOS S/A"));
  EXPECT_EQ(scalar("SELECT razao_social FROM velta_fis.empresa WHERE codigo_empresa = 2").toString(),
            QStringLiteral("FRIGOSUL COMERCIO DE CARNES LTDA"));
  EXPECT_EQ(scalar("SELECT razao_social FROM velta_fis.empresa WHERE codigo_empresa = 3").toString(),
            QStringLiteral("ENTREPOSTO FRIO NORTE LTDA"));
  QImage logo;
  // The format is detected from the stored bytes, so this proves that the image survived the trip
  // through the database. Company 2 covers the other case, a logo that is NULL.
  ASSERT_TRUE(logo.loadFromData(scalar("SELECT logotipo FROM velta_fis.empresa WHERE codigo_empresa = 1").toByteArray()));
  EXPECT_GT(logo.width(), 0);
  EXPECT_TRUE(scalar("SELECT logotipo FROM velta_fis.empresa WHERE codigo_empresa = 2").isNull());
}

// The supplier cross-reference as the readers resolve it.
TEST_P(DemoDataTest, SupplierCodesResolvePerSupplier) {
  // An invalid QVariant in `produto` means that the pair must find no product.
  struct Case {
    int fornecedor;
    const char* codigo;
    QVariant produto;
  };
  const Case cases[] = {
      {100, "10001", 1}, {100, "10002", 2}, {100, "10003", 3}, {200, "20001", 4},
      {200, "10001", 5},  // same code, other supplier, other material
      {100, "20001", QVariant()},
  };
  for (const Case& c : cases) {
    QSqlQuery q(conn());
    // A supplier's code leads to a material and the material to a product, and the supplier is
    // part of the key: "10001" gives product 1 for supplier 100 but product 5 for supplier 200.
    // Dropping the supplier condition would return both.
    q.prepare(QStringLiteral(
        "SELECT PR.SEQUENCIAL_PRODUTO FROM VELTA_VEN.PRODUTO PR, VELTA_MAT.MATERIAL M, VELTA_MAT.MATERIAL_FORNECEDOR MF "
        "WHERE PR.CODIGO_MATERIAL = M.CODIGO_MATERIAL AND M.CODIGO_MATERIAL = MF.CODIGO_MATERIAL "
        "AND MF.CODIGO_FORNECEDOR = :F AND MF.CODIGO_MATERIAL_FORNECEDOR = :C"));
    q.bindValue(QStringLiteral(":F"), c.fornecedor);
    q.bindValue(QStringLiteral(":C"), QString::fromLatin1(c.codigo));
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    if (c.produto.isValid()) {
      ASSERT_TRUE(q.next()) << c.fornecedor << " " << c.codigo;
      EXPECT_EQ(q.value(0).toInt(), c.produto.toInt()) << c.fornecedor << " " << c.codigo;
      // A second row would mean that the code is ambiguous for this supplier.
      EXPECT_FALSE(q.next());
    } else {
      EXPECT_FALSE(q.next()) << c.fornecedor << " " << c.codigo;
    }
  }
  EXPECT_EQ(scalar("SELECT cgc FROM velta_mat.fornecedor WHERE codigo_fornecedor = 100").toString(),
            QStringLiteral("11222333000181"));
  EXPECT_EQ(scalar("SELECT cgc FROM velta_mat.fornecedor WHERE codigo_fornecedor = 200").toString(),
            QStringLiteral("44555666000172"));
}

// The duplicate-box check of the readers finds the demo boxes that are in stock at the
// batch's company, and only those.
TEST_P(DemoDataTest, DuplicateBoxCheckFindsBoxesInStock) {
  struct Case {
    const char* caixa;
    int empresa;
    bool found;
  };
  // Box 9000000004 is asked for twice with opposite answers: the company comes from the warehouse
  // holding the box, so it is found for company 2 and not for company 1.
  const Case cases[] = {
      {"9000000001", 1, true},  {"9000000002", 1, false},  // shipped
      {"9000000003", 1, false},                            // cancelled
      {"9000000004", 1, false}, {"9000000004", 2, true},   // in stock at company 2
      {"9000000001", 2, false},
  };
  for (const Case& c : cases) {
    QSqlQuery q(conn());
    // A box counts as a duplicate only if it was read in a batch whose status is not 'C' and its
    // stock entry is neither shipped nor cancelled. The entry's warehouse must also belong to the
    // company asked for.
    q.prepare(QStringLiteral(
        "SELECT IPA.NOME_ARQUIVO FROM VELTA_VEN.IMPORTACAO_PRODUTO_ITEM IPI, VELTA_PCP.LOTE_ENTRADA L, "
        "VELTA_MAT.ALMOXARIFADO A, VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO IPA, VELTA_VEN.IMPORTACAO_PRODUTO IP "
        "WHERE IPI.ID_IMPORTACAO_PRODUTO_ARQUIVO = IPA.ID_IMPORTACAO_PRODUTO_ARQUIVO "
        "AND IP.ID_IMPORTACAO_PRODUTO = IPA.ID_IMPORTACAO_PRODUTO AND L.NUMERO_CAIXA = IPI.NUMERO_CAIXA "
        "AND ((L.EXPEDIDO = 0) and (L.CANCELADO = 0)) AND A.CODIGO_ALMOXARIFADO = L.CODIGO_ALMOXARIFADO "
        "AND IP.STATUS <> 'C' AND IPI.NUMERO_CAIXA = :NUMERO_CAIXA AND A.CODIGO_EMPRESA = :CODIGO_EMPRESA"));
    q.bindValue(QStringLiteral(":NUMERO_CAIXA"), QString::fromLatin1(c.caixa));
    q.bindValue(QStringLiteral(":CODIGO_EMPRESA"), c.empresa);
    ASSERT_TRUE(q.exec()) << q.lastError().text().toStdString();
    EXPECT_EQ(q.next(), c.found) << c.caixa << " empresa " << c.empresa;
  }
}

TEST_P(DemoDataTest, MovementTypeForTwoCompaniesOnly) {
  // The inner join drops a company whose parameters name no existing movement type. COUNT(*) still
  // returns one row then, so company 3 gives 0 and not an empty result.
  const QString sql = QStringLiteral(
      "SELECT COUNT(*) FROM VELTA_PCP.PARAMETROS P, VELTA_MAT.TIPO_MOVIMENTACAO TM "
      "WHERE P.RECEPCAO_IMPORTACAO_PRODUTO = TM.CODIGO_TIPO_MOVIMENTACAO AND P.CODIGO_EMPRESA = %1");
  EXPECT_EQ(scalar(sql.arg(1)).toInt(), 1);
  EXPECT_EQ(scalar(sql.arg(2)).toInt(), 1);
  EXPECT_EQ(scalar(sql.arg(3)).toInt(), 0);
  EXPECT_EQ(scalar("SELECT desmontar_pallet_ler_etq_exp FROM velta_pcp.parametros WHERE codigo_empresa = 1").toInt(), 1);
  EXPECT_EQ(scalar("SELECT desmontar_pallet_ler_etq_exp FROM velta_pcp.parametros WHERE codigo_empresa = 2").toInt(), 0);
}

TEST_P(DemoDataTest, SupplierIntegrationMapsSpeciesAndAges) {
  // The mapping hangs on the supplier's tax number: fi.cnpj must equal f.cgc, so the two have to
  // be stored in the same form, digits only.
  const QString join = QStringLiteral(
      "SELECT COUNT(*) FROM %1 ei, velta_ven.fornecedor_integracao fi, velta_mat.fornecedor f "
      "WHERE ei.id_fornecedor_integracao = fi.id_fornecedor_integracao AND fi.cnpj = f.cgc "
      "AND f.cgc = '11222333000181' AND ei.%2 = %3");
  // The two-argument arg() fills %1 and %2 together and leaves %3, which the later arg(especie) or
  // arg(idade) then replaces as the lowest marker left.
  const QString especies = join.arg(QStringLiteral("velta_pec.especie_gado_integra"), QStringLiteral("id_especie_gado_origem"));
  const QString idades = join.arg(QStringLiteral("velta_pec.idade_integra"), QStringLiteral("id_idade_origem"));
  for (int especie : {1, 2}) EXPECT_EQ(scalar(especies.arg(especie)).toInt(), 1);
  // Species 3 and age 4 are the first codes past the mapped ones and must find nothing.
  EXPECT_EQ(scalar(especies.arg(3)).toInt(), 0);
  for (int idade : {1, 2, 3}) EXPECT_EQ(scalar(idades.arg(idade)).toInt(), 1);
  EXPECT_EQ(scalar(idades.arg(4)).toInt(), 0);
}

// The imported demo batch: linked boxes, manifest in use by a reception.
TEST_P(DemoDataTest, ImportedBatchWithReceptionOnItsManifest) {
  EXPECT_EQ(scalar("SELECT status FROM velta_ven.importacao_produto WHERE id_importacao_produto = 900001").toString(),
            QStringLiteral("I"));
  // The link alone is not enough: the box number must also be the same on both sides, so a box
  // tied to another box's reception line lowers the count below 4.
  EXPECT_EQ(count("SELECT 1 FROM velta_ven.importacao_produto_item i JOIN velta_ven.consistencia_item_recepcao c "
                  "ON c.id_consistencia_item_recepcao = i.id_consistencia_item_recepcao "
                  "WHERE c.sequencial_romaneio = 900001 AND c.numero_caixa = i.numero_caixa"),
            4);
  EXPECT_EQ(count("SELECT 1 FROM velta_ven.recepcao_produto WHERE numero_romaneio = 900001"), 1);
  const QString file =
      scalar("SELECT arquivo FROM velta_ven.importacao_produto_arquivo WHERE id_importacao_produto_arquivo = 900001")
          .toString();
  // Skipping empty parts drops the piece after a closing line break, so a file that ends with CRLF
  // still gives four lines.
  const QStringList lines = file.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
  ASSERT_EQ(lines.size(), 4);
  for (const QString& line : lines) EXPECT_EQ(line.size(), 332);
  // Fields are cut by position, and mid() counts from 0: the box number takes positions 181 to
  // 190. A field moved by one character in the demo file fails here.
  EXPECT_EQ(lines[0].mid(181, 10), QStringLiteral("9000000001"));
  // The supplier's code sits in a field 12 wide and is padded, hence the trim; the field below
  // keeps its leading zero and is compared whole.
  EXPECT_EQ(lines[0].mid(36, 12).trimmed(), QStringLiteral("10001"));
  EXPECT_EQ(lines[0].mid(84, 6), QStringLiteral("025500"));
  // The sequences stay far below the demo's ids.
  EXPECT_LT(scalar(isPostgres() ? "SELECT nextval('velta_ven.sq_romaneio')"
                                : "SELECT last_value + 1 FROM velta_ven.sq_romaneio")
                .toLongLong(),
            900001);
}

// The batches a newcomer's list shows: one of each status, the pending one with a clean file
// whose boxes and pairs are stored as a reading stores them; installing twice changes nothing.
TEST_P(DemoDataTest, ShowcaseBatchesOfEveryStatus) {
  // SetUp has already installed the base demo, which holds batch 900001; this call adds to it. The
  // snapshot is taken after the first call, so only the effect of the second one is compared.
  server::installDemoBatches(conn(), user());
  const QStringList once = snapshot();
  server::installDemoBatches(conn(), user());
  EXPECT_EQ(snapshot(), once);
  QStringList statuses;
  QSqlQuery q(conn());
  ASSERT_TRUE(q.exec(QStringLiteral("SELECT status FROM velta_ven.importacao_produto WHERE id_importacao_produto "
                                    "BETWEEN 900001 AND 900004 ORDER BY id_importacao_produto")));
  while (q.next()) statuses << q.value(0).toString();
  // Ordered by id, batches 900001 to 900004 must read I, P, D, C, which also proves that none is
  // missing or doubled.
  EXPECT_EQ(statuses, (QStringList{QStringLiteral("I"), QStringLiteral("P"), QStringLiteral("D"), QStringLiteral("C")}));
  // The boxes of the pending batch have no reception line yet, unlike those of the imported one.
  // Their number, 6, must agree with the quantity stored for the file, checked next.
  EXPECT_EQ(count(QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto_item i JOIN velta_ven.importacao_produto_arquivo a "
                                 "ON a.id_importacao_produto_arquivo = i.id_importacao_produto_arquivo "
                                 "WHERE a.id_importacao_produto = %1 AND i.id_consistencia_item_recepcao IS NULL")
                      .arg(server::kDemoBatchPending)),
            6);
  EXPECT_EQ(scalar(QStringLiteral("SELECT quantidade FROM velta_ven.importacao_produto_arquivo_doc WHERE "
                                  "id_importacao_produto_arquivo = 900002"))
                .toInt(),
            6);
  // A SHA-256 digest has 32 bytes, which makes 64 characters in hexadecimal.
  EXPECT_EQ(scalar(QStringLiteral("SELECT LENGTH(sha256_arquivo) FROM velta_ven.importacao_produto_arquivo WHERE "
                                  "id_importacao_produto_arquivo = 900002"))
                .toInt(),
            64);
  // The divergent and cancelled batches exist as headers only, without a file row.
  EXPECT_EQ(count(QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto_arquivo WHERE id_importacao_produto IN (%1, %2)")
                      .arg(server::kDemoBatchDivergent)
                      .arg(server::kDemoBatchCancelled)),
            0);
}

TEST_P(DemoDataTest, DemoUserHasEveryCompanyAndNoRestriction) {
  for (int empresa : {1, 2, 3})
    EXPECT_EQ(scalar(QStringLiteral("SELECT velta_permissao_empresa(%1) FROM dual").arg(empresa)).toInt(), 1);
  // In SQL a sum with one NULL is NULL, so each flag is turned into 0 by itself before adding;
  // otherwise one unset flag would hide the other two.
  EXPECT_EQ(scalar("SELECT COALESCE(velta_get_no_insert(), 0) + COALESCE(velta_get_no_update(), 0) + "
                   "COALESCE(velta_get_no_delete(), 0) FROM dual")
                .toInt(),
            0);
}

// Database errors of both backends come back in Portuguese.
TEST_P(DemoDataTest, ErrorMessagesTranslateBothWordings) {
  // Each backend words the same violation in its own way, so the text has to match the server the
  // function runs on.
  const QString duplicate = isPostgres() ? QStringLiteral("duplicate key value violates unique constraint \"empresa_pkey\"")
                                         : QStringLiteral("UNIQUE constraint failed: empresa.codigo_empresa");
  const QString notNull = isPostgres()
                              ? QStringLiteral("null value in column \"x\" of relation \"y\" violates not-null constraint")
                              : QStringLiteral("NOT NULL constraint failed: empresa.codigo_empresa");
  for (const QString& text : {duplicate, notNull}) {
    QSqlQuery q(conn());
    q.prepare(QStringLiteral("SELECT velta_mensagem_erro(:T) FROM dual"));
    // Binding the text avoids quoting trouble, since these messages may contain quotation marks of
    // their own.
    q.bindValue(QStringLiteral(":T"), text);
    ASSERT_TRUE(q.exec() && q.next()) << q.lastError().text().toStdString();
    EXPECT_TRUE(q.value(0).toString().startsWith(QStringLiteral("ATENÇÃO!"))) << q.value(0).toString().toStdString();
  }
  // The real failure of each backend is recognised too.
  QSqlQuery dup(conn());
  // Company 1 is part of the demo, so this insert must break the primary key and leave a genuine
  // error in `dup`.
  ASSERT_FALSE(dup.exec(QStringLiteral("INSERT INTO velta_fis.empresa (codigo_empresa, razao_social) VALUES (1, 'X')")));
  QSqlQuery tr(conn());
  tr.prepare(QStringLiteral("SELECT velta_mensagem_erro(:T) FROM dual"));
  // databaseText() is the database's part of the error, without the driver's own text that text()
  // adds.
  tr.bindValue(QStringLiteral(":T"), dup.lastError().databaseText());
  ASSERT_TRUE(tr.exec() && tr.next());
  EXPECT_EQ(tr.value(0).toString(), QStringLiteral("ATENÇÃO! Registro já existente. Por favor verifique."));
}

// TEST_P cases run only for a suite that is instantiated with parameters, so a new fixture in this
// style needs a line like this one.
PI_DB_TEST_SUITE(DemoDataTest);

}  // namespace
}  // namespace pi::test
