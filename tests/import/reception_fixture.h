/*
 * Sets up import batches directly in the test database, runs the reception import or its undo on
 * them, and reads the stored rows back for checking. A test usually goes from createBatch to
 * addBox for each box, then importar or desfazer, then the row readers and counters. Each run
 * builds its batch record from the id alone, so the database is what carries state from one step
 * to the next. The helpers report a bad statement as a non-fatal test failure, so the test goes on
 * after it.
 */
#pragma once

#include <gtest/gtest.h>

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariantMap>
#include <memory>

#include "import/reception/reception.h"
#include "import/reception/reception_batch.h"
#include "import/store/values.h"
#include "import/reception/undo.h"
#include "platform/dataset/decimal.h"
#include "support/dbtest.h"

namespace pi::test {

// A box of a test batch; null members stay null in the item row.
struct TestBox {
  // The row readers find a box by this number alone, so it must be unique among the boxes a test
  // imports.
  QString numeroCaixa;
  QVariant sequencialProduto = 1;
  QVariant dataProducao = QDate(2024, 3, 1);
  QVariant dataValidade = QDate(2024, 6, 1);
  // Quantity, weights and tares are decimal text, so 25.5 or 0.3 is not rounded through a binary
  // double on its way in.
  QVariant quantidade = QStringLiteral("12");
  QVariant pesoLiquido = QStringLiteral("25.5");
  QVariant taraInterna = QStringLiteral("0.3");
  QVariant taraExterna = QStringLiteral("1.2");
  // Equals 0.3 + 1.2 by hand; nothing here adds the tares up, so a test that changes one sets the
  // total itself.
  QVariant taraTotal = QStringLiteral("1.5");
  QVariant serie = 7;
  QVariant numeroDocumento = 777;
  QVariant codigoSif = QStringLiteral("1234");
  // Default-built variants are null and are bound as SQL NULL, so a test sets just the columns it
  // cares about.
  QVariant banda, sequenciaAbate, dataAbate, idEspecie, sexo, idIdade, dia, idRegistroAbate, cnpjFornecedor;
  QVariant idPallet, taraPallet, taraRack, taraStrech, taraCantoneira;

  static TestBox named(const QString& caixa) {
    TestBox b;
    b.numeroCaixa = caixa;
    return b;
  }
};

// Demo data (companies 1 to 3, movement types for 1 and 2, dismantle flag 1 for company 1
// and 0 for 2) plus batches built box by box.
class ReceptionTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip or fatal failure in the base SetUp only returns from that function, so it is checked
    // again here before the demo data goes in.
    if (IsSkipped() || HasFatalFailure()) return;
    installDemo();
  }

  // A batch with one file; returns its id.
  qint64 createBatch(int empresa, const QString& status = QStringLiteral("P"), const QString& layout = QStringLiteral("206")) {
    const qint64 id = ++lastBatch_;
    QSqlQuery q(conn());
    q.prepare(QStringLiteral("INSERT INTO velta_ven.importacao_produto (id_importacao_produto, codigo_empresa, "
                             "codigo_fornecedor, status, layout, usuario_criacao) VALUES (:id, :e, 100, :s, :l, 'TESTE')"));
    q.bindValue(QStringLiteral(":id"), id);
    q.bindValue(QStringLiteral(":e"), empresa);
    q.bindValue(QStringLiteral(":s"), status);
    q.bindValue(QStringLiteral(":l"), layout);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    // The file gets the same id as its batch, with one bind filling both uses of :id. addBox and
    // linkedBoxes rely on this when they pass a batch id as the file id.
    QSqlQuery f(conn());
    f.prepare(QStringLiteral("INSERT INTO velta_ven.importacao_produto_arquivo (id_importacao_produto_arquivo, "
                             "id_importacao_produto, nome_arquivo) VALUES (:id, :id, 'teste.txt')"));
    f.bindValue(QStringLiteral(":id"), id);
    EXPECT_TRUE(f.exec()) << f.lastError().text().toStdString();
    return id;
  }

  qint64 addBox(qint64 batch, const TestBox& b) {
    // Ids grow in call order across all batches of the test, so the order of addBox calls is the
    // order of the box ids.
    const qint64 id = ++lastItem_;
    QSqlQuery q(conn());
    q.prepare(QStringLiteral(
        "INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, id_importacao_produto_arquivo, "
        "codigo_produto_arquivo, sequencial_produto, numero_caixa, data_producao, data_validade, quantidade, "
        "peso_liquido, tara_interna, tara_externa, tara_total, serie, numero_documento, codigo_sif, banda, "
        "sequencia_abate, data_abate, id_especie, sexo, id_idade, dia, id_registro_abate, cnpj_fornecedor, id_pallet, "
        "tara_pallet, tara_rack, tara_strech, tara_cantoneira) VALUES (:id, :arq, '10001', :sp, :cx, :dp, :dv, :qt, "
        ":pl, :ti, :te, :tt, :se, :nd, :sif, :ba, :sa, :da, :ie, :sx, :ii, :di, :ir, :cnpj, :pal, :tp, :tr, :ts, :tc)"));
    // Just the three dates go through this conversion; the other values are bound as they stand,
    // text included.
    const auto param = [](const QVariant& v) { return import::values::param(v); };
    q.bindValue(QStringLiteral(":id"), id);
    q.bindValue(QStringLiteral(":arq"), batch);
    q.bindValue(QStringLiteral(":sp"), b.sequencialProduto);
    q.bindValue(QStringLiteral(":cx"), b.numeroCaixa);
    q.bindValue(QStringLiteral(":dp"), param(b.dataProducao));
    q.bindValue(QStringLiteral(":dv"), param(b.dataValidade));
    q.bindValue(QStringLiteral(":qt"), b.quantidade);
    q.bindValue(QStringLiteral(":pl"), b.pesoLiquido);
    q.bindValue(QStringLiteral(":ti"), b.taraInterna);
    q.bindValue(QStringLiteral(":te"), b.taraExterna);
    q.bindValue(QStringLiteral(":tt"), b.taraTotal);
    q.bindValue(QStringLiteral(":se"), b.serie);
    q.bindValue(QStringLiteral(":nd"), b.numeroDocumento);
    q.bindValue(QStringLiteral(":sif"), b.codigoSif);
    q.bindValue(QStringLiteral(":ba"), b.banda);
    q.bindValue(QStringLiteral(":sa"), b.sequenciaAbate);
    q.bindValue(QStringLiteral(":da"), param(b.dataAbate));
    q.bindValue(QStringLiteral(":ie"), b.idEspecie);
    q.bindValue(QStringLiteral(":sx"), b.sexo);
    q.bindValue(QStringLiteral(":ii"), b.idIdade);
    q.bindValue(QStringLiteral(":di"), b.dia);
    q.bindValue(QStringLiteral(":ir"), b.idRegistroAbate);
    q.bindValue(QStringLiteral(":cnpj"), b.cnpjFornecedor);
    q.bindValue(QStringLiteral(":pal"), b.idPallet);
    q.bindValue(QStringLiteral(":tp"), b.taraPallet);
    q.bindValue(QStringLiteral(":tr"), b.taraRack);
    q.bindValue(QStringLiteral(":ts"), b.taraStrech);
    q.bindValue(QStringLiteral(":tc"), b.taraCantoneira);
    EXPECT_TRUE(q.exec()) << q.lastError().text().toStdString();
    return id;
  }

  // A batch of `n` plain boxes named <prefix>1 .. <prefix>n.
  qint64 batchWithBoxes(int empresa, int n, const QString& prefix = QStringLiteral("CX")) {
    const qint64 batch = createBatch(empresa);
    // Using one prefix for two batches repeats the box numbers, and consistencyOf could then
    // return the row of either.
    for (int i = 1; i <= n; ++i) addBox(batch, TestBox::named(prefix + QString::number(i)));
    return batch;
  }

  import::OperationResult importar(qint64 batch, int layout = import::LayoutERP, const QString& documento = QString(),
                                   const QString& serie = QString()) {
    import::StoredBatch record(db(), batch);
    import::ImportRequest request;
    // The empty default document and series suit only LayoutERP; the tests expect the other
    // layouts to raise on a blank header.
    request.layout = layout;
    request.documento = documento;
    request.serie = serie;
    // Errors raised by the import are not caught here; they reach the test.
    return import::GerarConsistenciaItemRecepcao(db(), record, request);
  }

  import::OperationResult desfazer(qint64 batch) {
    import::StoredBatch record(db(), batch);
    return import::DesfazerImportacao(db(), record);
  }

  // First row of a query, keyed by lower-case column name; empty when none.
  QVariantMap row(const QString& sql) {
    // A failing query also gives an empty map, but marks the test as failed first, unlike a query
    // that finds no row.
    QSqlQuery q(conn());
    if (!q.exec(sql)) {
      ADD_FAILURE() << q.lastError().text().toStdString() << " :: " << sql.toStdString();
      return {};
    }
    QVariantMap m;
    if (!q.next()) return m;
    // Lower-casing the keys lets a test use one spelling whatever case the backend reports.
    for (int i = 0; i < q.record().count(); ++i) m.insert(q.record().fieldName(i).toLower(), q.value(i));
    return m;
  }

  QVariantMap batchRow(qint64 batch) {
    return row(QStringLiteral("SELECT * FROM velta_ven.importacao_produto WHERE id_importacao_produto = %1").arg(batch));
  }
  QVariantMap consistencyOf(const QString& caixa) {
    // The number goes into the SQL text unescaped, so it must not contain a single quote.
    return row(QStringLiteral("SELECT * FROM velta_ven.consistencia_item_recepcao WHERE numero_caixa = '%1'").arg(caixa));
  }
  qint64 rowsOfManifest(const QVariant& romaneio) {
    // A null manifest converts to 0, which keeps the statement valid.
    return count(QStringLiteral("SELECT 1 FROM velta_ven.consistencia_item_recepcao WHERE sequencial_romaneio = %1")
                     .arg(romaneio.toLongLong()));
  }
  qint64 linkedBoxes(qint64 batch) {
    // Filters on the file id, so boxes in a second file added to the batch are not counted.
    return count(QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto_item WHERE id_importacao_produto_arquivo = %1 "
                                "AND id_consistencia_item_recepcao IS NOT NULL")
                     .arg(batch));
  }

  // Exact thousandths of a number read back from either backend (-1 for null).
  static qint64 milli(const QVariant& v) {
    // 25.5 gives 25500 and 777 gives 777000, so values compare as integers whatever type the
    // driver returns.
    const auto d = Decimal3::fromVariant(v);
    return d ? d->milli() : -1;
  }
  static QDateTime dateOf(const QVariant& v) { return import::values::readDateTime(v); }

  // Makes the database refuse a change of `table` (a statement on NEW) when `condition` holds.
  void failWhen(const QString& event, const QString& schema, const QString& table, const QString& condition) {
    // Both branches use the trigger name falha_teste and the text 'falha simulada', so a test can
    // look for one message on either backend.
    if (isPostgres()) {
      // The schema holds one such function, so a second call replaces its condition for an earlier
      // trigger that still exists. RETURN NEW lets the other rows through; a null from a BEFORE
      // trigger would silently drop them.
      exec(QStringLiteral("CREATE OR REPLACE FUNCTION %1.falha_teste() RETURNS trigger LANGUAGE plpgsql AS $f$ BEGIN "
                          "IF %2 THEN RAISE EXCEPTION 'falha simulada'; END IF; RETURN NEW; END $f$")
               .arg(schema, condition));
      exec(QStringLiteral("CREATE TRIGGER falha_teste BEFORE %1 ON %2.%3 FOR EACH ROW EXECUTE FUNCTION %2.falha_teste()")
               .arg(event, schema, table));
    } else {
      // SQLite takes the schema on the trigger's name, not on the table. ABORT undoes the failing
      // statement but leaves the transaction open, so rolling back is up to the code being tested.
      exec(QStringLiteral("CREATE TRIGGER %1.falha_teste BEFORE %2 ON %3 WHEN %4 BEGIN SELECT RAISE(ABORT, 'falha simulada'); END")
               .arg(schema, event, table, condition));
    }
  }

 private:
  // googletest builds a new fixture for each test, so both counters start again and the first id
  // is 1.
  qint64 lastBatch_ = 0;
  qint64 lastItem_ = 0;
};

}  // namespace pi::test
