/*
 * Runs the reception import against the test database and checks what it leaves in the manifest,
 * the consistency rows, the boxes and the batch. Three kinds of failure are told apart: a check
 * that raises before any write leaves the batch pending, an error inside the transaction returns a
 * message and leaves it divergent, and a batch in the wrong status is refused untouched. Numbers
 * are compared in thousandths, so 25.5 is expected as 25500. Many tests loop over cases within one
 * database, so each case uses its own box numbers or deletes its rows before the next.
 */
#include "reception_fixture.h"

#include "base/apperror.h"

namespace pi::test {
namespace {

using import::msg::kSemTipoMovimentacao;

// Adds nothing to the fixture; it gives these tests a suite name of their own, which TEST_P and
// the macro at the end both need.
class ReceptionCoreTest : public ReceptionTest {};

// Document and series of the consistency rows and of the boxes, per layout: the ERP's own
// and the 251 layout carry them on every line, CSV and 218 take the header's; every layout
// but the ERP's own writes the header's into the boxes.
TEST_P(ReceptionCoreTest, DocumentRuleByLayout) {
  // The row values are expected in the consistency row, the box values in the item row after the
  // import.
  struct Case {
    int layout;
    int rowDocument, rowSeries, boxDocument, boxSeries;
  };
  // The boxes start with 777 and 7 while the header says 123 and 1, so each number shows its
  // source. Layout251 is the mixed case: the row keeps 777 from the line although the box itself
  // ends up with 123.
  const Case cases[] = {
      {import::LayoutERP, 777, 7, 777, 7},
      {import::LayoutCSV, 123, 1, 123, 1},
      {import::Layout218, 123, 1, 123, 1},
      {import::Layout251, 777, 7, 123, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    const QString prefix = QStringLiteral("L%1-").arg(c.layout);
    const qint64 batch = batchWithBoxes(1, 2, prefix);
    // The blanks around 123 are deliberate: the stored document must still be the number 123.
    const import::OperationResult r = importar(batch, c.layout, QStringLiteral(" 123 "), QStringLiteral("1"));
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.boxes, 2);
    for (const QString& caixa : {prefix + QLatin1Char('1'), prefix + QLatin1Char('2')}) {
      const QVariantMap row = consistencyOf(caixa);
      EXPECT_EQ(milli(row["numero_documento"]), c.rowDocument * 1000);
      EXPECT_EQ(milli(row["numero_nota_saida"]), c.rowDocument * 1000);
      EXPECT_EQ(milli(row["serie"]), c.rowSeries * 1000);
      // The local variable named row hides the fixture's method, hence this->.
      const QVariantMap box =
          this->row(QStringLiteral("SELECT * FROM velta_ven.importacao_produto_item WHERE numero_caixa = '%1'").arg(caixa));
      EXPECT_EQ(milli(box["numero_documento"]), c.boxDocument * 1000);
      EXPECT_EQ(milli(box["serie"]), c.boxSeries * 1000);
      // The link must lead to the row that carries this box's own number, not just to some row of
      // the batch.
      EXPECT_EQ(box["id_consistencia_item_recepcao"].toLongLong(), row["id_consistencia_item_recepcao"].toLongLong());
    }
  }
  // The table of each file's pairs moved with the boxes, and a later update of a box in the
  // same session moves its pair again.
  EXPECT_EQ(documentPairs(), documentPairs(true));
  // A plain UPDATE outside the import, run after it in the same session, to show that the pairs
  // still follow the boxes.
  exec(QStringLiteral("UPDATE velta_ven.importacao_produto_item SET serie = 9 WHERE numero_caixa = 'L1-1'"));
  EXPECT_EQ(documentPairs(), documentPairs(true));
  // The equality above would also hold if the UPDATE had matched no box; finding the 9 shows that
  // it arrived.
  EXPECT_NE(documentPairs().find(" 9 1"), std::string::npos);
}

// A successful import: one manifest as the ERP expects it, one row per box with the box's
// values, the batch imported with date, user and manifest.
TEST_P(ReceptionCoreTest, ImportWritesManifestRowsAndBatch) {
  // Creates CX1 to CX3 with the default box values, which are the source of the numbers expected
  // below.
  const qint64 batch = batchWithBoxes(1, 3);
  const import::OperationResult r = importar(batch);
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  EXPECT_TRUE(r.message.isEmpty());
  EXPECT_EQ(r.boxes, 3);

  const QVariantMap b = batchRow(batch);
  EXPECT_EQ(b["status"].toString(), QStringLiteral("I"));
  // The manifest number returned to the caller must be the one saved in the batch.
  EXPECT_EQ(b["sequencial_romaneio"].toLongLong(), r.manifest);
  EXPECT_EQ(b["usuario_processamento"].toString(), user());
  EXPECT_TRUE(dateOf(b["data_importacao"]).isValid());

  const QVariantMap m =
      row(QStringLiteral("SELECT * FROM velta_ven.romaneio WHERE sequencial_romaneio = %1").arg(r.manifest));
  ASSERT_FALSE(m.isEmpty());
  EXPECT_EQ(m["codigo_empresa"].toInt(), 1);
  EXPECT_EQ(m["frete"].toString(), QStringLiteral("D"));
  EXPECT_EQ(m["expedido"].toInt(), 1);
  EXPECT_EQ(m["liberado"].toInt(), 1);
  // Only the calendar day is compared, so the two times of day may differ.
  EXPECT_EQ(dateOf(m["data"]).date(), dateOf(b["data_importacao"]).date());
  EXPECT_EQ(rowsOfManifest(r.manifest), 3);
  EXPECT_EQ(linkedBoxes(batch), 3);

  const QVariantMap c = consistencyOf(QStringLiteral("CX1"));
  EXPECT_EQ(c["codigo_empresa_origem"].toInt(), 1);
  EXPECT_EQ(c["codigo_empresa_destino"].toInt(), 1);
  // The batch itself names no movement type. It depends on the company, which is why company 3
  // fails in FailuresRollBackAndLeaveBatchDivergent.
  EXPECT_EQ(c["tipo_movimento"].toInt(), 501);
  EXPECT_EQ(c["especie_movimento"].toString(), QStringLiteral("E"));
  EXPECT_EQ(dateOf(c["data_producao"]), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
  // The box has no print date of its own; the row repeats the production date, at midnight.
  EXPECT_EQ(dateOf(c["data_impressa"]), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
  EXPECT_EQ(dateOf(c["data_validade"]), QDateTime(QDate(2024, 6, 1), QTime(0, 0)));
  EXPECT_EQ(milli(c["peso"]), 25500);
  EXPECT_EQ(milli(c["quantidade"]), 12000);
  EXPECT_EQ(milli(c["tara_total"]), 1500);
  // The internal tare 0.3 lands in tara_embalagem as 300 and the external 1.2 in tara_caixa as
  // 1200, so swapping the two columns would show.
  EXPECT_EQ(milli(c["tara_embalagem"]), 300);
  EXPECT_EQ(milli(c["tara_caixa"]), 1200);
  EXPECT_EQ(c["sequencial_produto"].toInt(), 1);
  EXPECT_EQ(c["codigo_sif"].toString(), QStringLiteral("1234"));
  for (const char* zero : {"estorno", "segunda_via", "reprocessamento", "reimpressao"}) EXPECT_EQ(c[zero].toInt(), 0) << zero;
}

// Rows take their ids in the boxes' order, whatever the files: two files whose boxes were
// stored one after the other, and two whose boxes interleave, with more boxes than are read
// at a time.
TEST_P(ReceptionCoreTest, RowsFollowTheBoxesOrderAcrossFiles) {
  struct Case {
    const char* name;
    int boxes;
    bool interleaved;
    int step;  // between the boxes' ids: gaps make every box a run of its own
  } cases[] = {{"files one after the other", 6, false, 1},
               {"interleaved files, several parts", 10001, true, 1},
               {"ids with gaps, linked through a table", 600, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const qint64 batch = createBatch(1);
    // Far enough from the ids createBatch hands out: batches 1 to 3 get second files 5001 to 5003.
    const qint64 second = batch + 5000;
    exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto_arquivo (id_importacao_produto_arquivo, "
                        "id_importacao_produto, nome_arquivo) VALUES (%1, %2, 'outro.txt')")
             .arg(second)
             .arg(batch));
    // Gives each batch its own id range, above the small ids of addBox: batch 1 uses 100001 to
    // 100006, batch 2 uses 200001 to 210001, batch 3 uses 300002 to 301200.
    const qint64 first = batch * 100000;
    // Interleaved, even boxes go to the first file and odd ones to the second; otherwise boxes 1
    // to 3 of 6 go to the second file and the rest to the first. The space in "% 2" matters:
    // without it QString::arg would take the modulo for a place marker, here or in the statement
    // below that receives this text.
    const QString file = c.interleaved ? QStringLiteral("CASE WHEN N.I % 2 = 0 THEN %1 ELSE %2 END").arg(batch).arg(second)
                                       // The file added last holds the first boxes.
                                       : QStringLiteral("CASE WHEN N.I <= %3 THEN %2 ELSE %1 END").arg(batch).arg(second).arg(c.boxes / 2);
    // One recursive statement creates all the boxes, since 10001 calls of addBox would each be a
    // separate insert. The id is first + I * step, so a step of 2 gives 300002, 300004 and so on,
    // with no two ids adjacent.
    exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, "
                        "id_importacao_produto_arquivo, sequencial_produto, numero_caixa, data_producao, quantidade, "
                        "peso_liquido) "
                        "WITH RECURSIVE N (I) AS (SELECT 1 UNION ALL SELECT I + 1 FROM N WHERE I < %1) "
                        "SELECT %2 + N.I * %5, %3, 1, 'B%4-' || CAST(N.I AS VARCHAR(10)), '2024-03-01', 1, 2.5 FROM N")
             .arg(c.boxes)
             .arg(first)
             .arg(file)
             .arg(batch)
             .arg(c.step));
    const import::OperationResult r = importar(batch);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    EXPECT_EQ(r.boxes, c.boxes);

    QSqlQuery q(conn());
    // The id range selects just this case's boxes. The inner join drops a box without a linked
    // row, so the row count checked below also proves that each box was linked.
    ASSERT_TRUE(q.exec(QStringLiteral("SELECT I.id_importacao_produto_item, I.numero_caixa, C.id_consistencia_item_recepcao, "
                                      "C.numero_caixa, C.peso FROM velta_ven.importacao_produto_item I "
                                      "JOIN velta_ven.consistencia_item_recepcao C "
                                      "  ON C.id_consistencia_item_recepcao = I.id_consistencia_item_recepcao "
                                      "WHERE I.id_importacao_produto_item > %1 AND I.id_importacao_produto_item <= %2 "
                                      "ORDER BY I.id_importacao_produto_item")
                           .arg(first)
                           .arg(first + c.boxes * c.step)));
    int rows = 0;
    // Below any id the import hands out, so the first row cannot count as out of order.
    qint64 previous = -1;
    int outOfOrder = 0, mismatched = 0;
    while (q.next()) {
      ++rows;
      // Ids must strictly grow; an id shared by two boxes counts as out of order too.
      if (q.value(2).toLongLong() <= previous) ++outOfOrder;
      previous = q.value(2).toLongLong();
      // Comparing number and weight catches links that are in order but shifted to another box's
      // row. Counting here keeps a failure to one message instead of thousands.
      if (q.value(1).toString() != q.value(3).toString() || milli(q.value(4)) != 2500) ++mismatched;
    }
    EXPECT_EQ(rows, c.boxes);
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(mismatched, 0);
  }
}

// A box on a pallet gets the nine pallet columns; a loose box (ID_PALLET null or 0) none.
// The dismantle flag follows the session's current company, not the batch's.
TEST_P(ReceptionCoreTest, PalletAndLooseBoxes) {
  struct Case {
    int sessionCompany;
    int desmontar;
  };
  for (const Case c : {Case{1, 1}, Case{2, 0}}) {
    SCOPED_TRACE(c.sessionCompany);
    // The setting outlasts the loop pass, so each case sets its company again.
    exec(QStringLiteral("SELECT velta_set_empresa(%1) FROM dual").arg(c.sessionCompany));
    const QString p = QStringLiteral("S%1-").arg(c.sessionCompany);
    // The batch belongs to company 1 in both cases, so a flag of 0 in the second can only come
    // from the session's company 2.
    const qint64 batch = createBatch(1);
    const TestBox loose = TestBox::named(p + QStringLiteral("SOLTA"));
    addBox(batch, loose);
    TestBox zero = loose;
    zero.numeroCaixa = p + QStringLiteral("ZERO");
    // Zero, unlike the null of the box before it, is a stored value, yet must be treated as no
    // pallet.
    zero.idPallet = 0;
    addBox(batch, zero);
    TestBox pallet = loose;
    pallet.numeroCaixa = p + QStringLiteral("PALLET");
    // Differs from the default 1, so the pallet's product column is seen to take this box's
    // product.
    pallet.sequencialProduto = 2;
    pallet.idPallet = 57;
    pallet.taraPallet = 20;
    pallet.taraRack = 3;
    pallet.taraStrech = QStringLiteral("0.5");
    addBox(batch, pallet);  // corner-guard tare left null: 0 on the row

    const import::OperationResult r = importar(batch);
    ASSERT_TRUE(r.ok) << r.message.toStdString();

    for (const QString& caixa : {p + QStringLiteral("SOLTA"), p + QStringLiteral("ZERO")}) {
      const QVariantMap row = consistencyOf(caixa);
      ASSERT_FALSE(row.isEmpty());
      for (const char* col : {"id_pallet", "sequencial_produto_pallet", "destino_pallet", "desmontar_automatico_pallet",
                              "tipo_pallet", "tara_pallet", "tara_rack_pallet", "tara_strech_pallet",
                              "tara_cantoneira_pallet"})
        EXPECT_TRUE(row[col].isNull()) << qPrintable(caixa) << " " << col;
      // Ordinary columns must be filled alike for loose and pallet boxes; this one is checked on
      // both.
      EXPECT_EQ(row["codigo_sif"].toString(), QStringLiteral("1234"));
    }
    const QVariantMap row = consistencyOf(p + QStringLiteral("PALLET"));
    EXPECT_EQ(milli(row["id_pallet"]), 57000);
    EXPECT_EQ(row["sequencial_produto_pallet"].toInt(), 2);
    EXPECT_EQ(row["destino_pallet"].toString(), QStringLiteral("PRD"));
    EXPECT_EQ(row["tipo_pallet"].toString(), QStringLiteral("N"));
    EXPECT_EQ(row["desmontar_automatico_pallet"].toInt(), c.desmontar);
    EXPECT_EQ(milli(row["tara_pallet"]), 20000);
    EXPECT_EQ(milli(row["tara_rack_pallet"]), 3000);
    EXPECT_EQ(milli(row["tara_strech_pallet"]), 500);
    // A null tare becomes 0 once the box is on a pallet, whereas the loose boxes above keep null
    // in the same column.
    EXPECT_EQ(milli(row["tara_cantoneira_pallet"]), 0);
    EXPECT_EQ(row["codigo_sif"].toString(), QStringLiteral("1234"));
  }
}

// Pallet ids of up to 20 digits reach the row exactly; "on a pallet" is an id above zero,
// also for ids beyond 64 bits.
TEST_P(ReceptionCoreTest, TwentyDigitPalletIdsStayExact) {
  const qint64 batch = createBatch(1);
  // The ids are text because the first exceeds even an unsigned 64-bit integer. The second is just
  // past the signed limit of 9223372036854775807; forced into a signed 64-bit integer it would
  // turn negative and look like a loose box.
  const struct {
    const char* caixa;
    QVariant id;
    const char* stored;  // null: a loose box
  } cases[] = {
      {"P20", QStringLiteral("98765432109876543210"), "98765432109876543210"},
      {"P19", QStringLiteral("9223372036854775809"), "9223372036854775809"},
      {"P1", QStringLiteral("1"), "1"},
      {"P0", QStringLiteral("0"), nullptr},
  };
  for (const auto& c : cases) {
    TestBox b = TestBox::named(QLatin1String(c.caixa));
    b.idPallet = c.id;
    addBox(batch, b);
  }
  const import::OperationResult r = importar(batch);
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caixa);
    const QVariantMap row = consistencyOf(QLatin1String(c.caixa));
    if (!c.stored) {
      EXPECT_TRUE(row["id_pallet"].isNull());
      EXPECT_TRUE(row["tipo_pallet"].isNull());
      continue;
    }
    // Compared as text, because toLongLong and milli cannot hold these values.
    EXPECT_EQ(row["id_pallet"].toString(), QLatin1String(c.stored));
    EXPECT_EQ(row["tipo_pallet"].toString(), QStringLiteral("N"));
  }
}

TEST_P(ReceptionCoreTest, ParametroDesmontarPalletByCompany) {
  // Three different situations must give 0: a stored 0, a company without a parameter row, and a
  // row whose flag is null.
  EXPECT_EQ(import::ParametroDesmontarPallet(db(), 1), 1);
  EXPECT_EQ(import::ParametroDesmontarPallet(db(), 2), 0);
  EXPECT_EQ(import::ParametroDesmontarPallet(db(), 99), 0);  // no parameters
  // Company 1 has just returned 1, so the next check also shows that the value is read afresh on
  // each call.
  exec("UPDATE velta_pcp.parametros SET desmontar_pallet_ler_etq_exp = NULL WHERE codigo_empresa = 1");
  EXPECT_EQ(import::ParametroDesmontarPallet(db(), 1), 0);
}

// The eight slaughter columns pass nulls on; other nulls become 0, the zero date or an
// empty text.
TEST_P(ReceptionCoreTest, NullsKeptOrZeroed) {
  const qint64 batch = createBatch(1);
  TestBox empty = TestBox::named(QStringLiteral("VAZIA"));
  // Clears the fields that have defaults; the remaining ones are null already, so only the box
  // number is left.
  empty.sequencialProduto = empty.dataProducao = empty.dataValidade = empty.quantidade = empty.pesoLiquido =
      empty.taraInterna = empty.taraExterna = empty.taraTotal = empty.serie = empty.numeroDocumento =
          empty.codigoSif = QVariant();
  addBox(batch, empty);
  TestBox full = TestBox::named(QStringLiteral("ABATE"));
  full.banda = 2;
  full.sequenciaAbate = 315;
  full.dataAbate = QDate(2024, 2, 28);
  full.idEspecie = 1;
  full.sexo = QStringLiteral("M");
  full.idIdade = 3;
  full.dia = QStringLiteral("DIA-0042");
  full.idRegistroAbate = 987654;
  full.cnpjFornecedor = QStringLiteral("11222333000181");
  addBox(batch, full);

  const import::OperationResult r = importar(batch);
  ASSERT_TRUE(r.ok) << r.message.toStdString();

  const QVariantMap e = consistencyOf(QStringLiteral("VAZIA"));
  // The supplier's CNPJ is missing from this list on purpose: it is null in the box as well, but
  // is expected as empty text further down.
  for (const char* col : {"banda", "sequencia_abate", "data_abate", "id_especie", "sexo", "id_idade", "dia",
                          "id_registro_abate"})
    EXPECT_TRUE(e[col].isNull()) << col;
  // A missing date is written as this day, and data_impressa follows the production date here too.
  const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
  EXPECT_EQ(dateOf(e["data_producao"]), zero);
  EXPECT_EQ(dateOf(e["data_impressa"]), zero);
  EXPECT_EQ(dateOf(e["data_validade"]), zero);
  // milli returns -1 for null, so an expected 0 proves that a real zero was stored.
  for (const char* col : {"sequencial_produto", "peso", "quantidade", "tara_total", "tara_embalagem", "tara_caixa",
                          "numero_documento", "numero_nota_saida", "serie"})
    EXPECT_EQ(milli(e[col]), 0) << col;
  for (const char* col : {"cnpj_fornecedor", "codigo_sif"}) {
    // Both checks are needed, since toString gives an empty text for a null as well.
    EXPECT_FALSE(e[col].isNull()) << col;
    EXPECT_EQ(e[col].toString(), QString()) << col;
  }

  const QVariantMap f = consistencyOf(QStringLiteral("ABATE"));
  EXPECT_EQ(f["banda"].toString(), QStringLiteral("2"));
  // 315 in thousandths; a number set on the box must arrive unchanged, where the box before kept
  // null.
  EXPECT_EQ(milli(f["sequencia_abate"]), 315000);
  EXPECT_EQ(dateOf(f["data_abate"]).date(), QDate(2024, 2, 28));
  EXPECT_EQ(milli(f["id_especie"]), 1000);
  EXPECT_EQ(f["sexo"].toString(), QStringLiteral("M"));
  EXPECT_EQ(milli(f["id_idade"]), 3000);
  EXPECT_EQ(f["dia"].toString(), QStringLiteral("DIA-0042"));
  EXPECT_EQ(milli(f["id_registro_abate"]), 987654000);
  EXPECT_EQ(f["cnpj_fornecedor"].toString(), QStringLiteral("11222333000181"));
}

// Checks before anything: no boxes, and a blank header document or series for layouts
// other than the ERP's own. They raise; nothing is written and the status stays.
TEST_P(ReceptionCoreTest, ChecksBeforeAnythingRaise) {
  struct Case {
    bool boxes;
    int layout;
    const char* documento;
    const char* serie;
    QString message;
  };
  // Blank text counts as missing, also when it is only spaces. With both values blank the
  // document's message is expected, so the document is checked before the series. The unlisted
  // layout -1 must be held to the header rule like the others.
  const Case cases[] = {
      {false, import::LayoutERP, "", "", import::msg::kSemItens},
      {true, import::LayoutCSV, "  ", "1", import::msg::kDocumentoObrigatorio},
      {true, import::Layout218, "123", " ", import::msg::kSerieObrigatoria},
      {true, import::Layout251, "", "", import::msg::kDocumentoObrigatorio},
      {true, -1, "123", "", import::msg::kSerieObrigatoria},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message.toStdString());
    // A batch from createBatch alone has a file but no boxes, which is what the first case needs.
    const qint64 batch = c.boxes ? batchWithBoxes(1, 1, QStringLiteral("H%1-").arg(c.layout)) : createBatch(1);
    // The header check sees only the request, so it cannot report missing boxes; that case is left
    // to the import itself.
    if (c.boxes) {
      import::ImportRequest header;
      header.layout = c.layout;
      header.documento = QString::fromLatin1(c.documento);
      header.serie = QString::fromLatin1(c.serie);
      // A caller can get the same message from the request alone, before starting an import.
      EXPECT_EQ(import::importHeaderRefusal(header), c.message);
    }
    try {
      (void)importar(batch, c.layout, QString::fromLatin1(c.documento), QString::fromLatin1(c.serie));
      // Reached only if the import returns normally. An exception of another type leaves the test
      // body, and googletest reports it as a failure.
      ADD_FAILURE() << "no error raised";
    } catch (const AppError& e) {
      EXPECT_EQ(e.message(), c.message);
    }
    // Still pending, not divergent: this is what separates these checks from the failures inside
    // the transaction.
    EXPECT_EQ(batchRow(batch)["status"].toString(), QStringLiteral("P"));
    EXPECT_FALSE(db().inTransaction());
  }
  EXPECT_EQ(count("velta_ven.romaneio"), 1);  // the demo's
  // Manifest 900001 is left out because its rows are there before the test imports anything.
  EXPECT_EQ(count("SELECT 1 FROM velta_ven.consistencia_item_recepcao WHERE sequencial_romaneio <> 900001"), 0);

  // The ERP's own layout needs no header.
  EXPECT_TRUE(import::importHeaderRefusal(import::ImportRequest{}).isEmpty());
  // The same kind of box with an empty header goes through under LayoutERP, so the errors above
  // come from the other layouts' rule.
  const qint64 erp = batchWithBoxes(1, 1, QStringLiteral("SEMCAB"));
  EXPECT_TRUE(importar(erp, import::LayoutERP).ok);
}

// Failures inside the transaction: everything rolled back, the batch saved divergent with
// its import columns as before, the message for the "Erro" box returned.
TEST_P(ReceptionCoreTest, FailuresRollBackAndLeaveBatchDivergent) {
  struct Case {
    const char* name;
    int empresa;
    int layout;
    const char* documento;
    QString message;
  };
  // The last two documents are not blank, so they pass the header check and fail only when
  // converted to a number. "1.234" must be rejected rather than read as 1234 or as a fraction.
  const Case cases[] = {
      {"no movement type", 3, import::LayoutERP, "", kSemTipoMovimentacao},
      {"document with a letter", 1, import::LayoutCSV, "12A", import::msg::kNumeroInvalido.arg(QStringLiteral("12A"))},
      {"thousands separator", 1, import::Layout251, "1.234", import::msg::kNumeroInvalido.arg(QStringLiteral("1.234"))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The first eight letters of the case name keep the box numbers apart: "no movem", "document"
    // and "thousand".
    const qint64 batch = batchWithBoxes(c.empresa, 2, QString::fromLatin1(c.name).left(8));
    const import::OperationResult r = importar(batch, c.layout, QString::fromLatin1(c.documento), QStringLiteral("1"));
    EXPECT_FALSE(r.ok);
    // refused is kept for a batch whose status forbids the import; a failed attempt reports only
    // ok as false.
    EXPECT_FALSE(r.refused);
    EXPECT_EQ(r.message, c.message);
    // The divergent status was saved, so the caller's record agrees with the database and needs no
    // reload.
    EXPECT_FALSE(r.reloadBatch);
    const QVariantMap b = batchRow(batch);
    EXPECT_EQ(b["status"].toString(), QStringLiteral("D"));
    EXPECT_TRUE(b["sequencial_romaneio"].isNull());
    EXPECT_TRUE(b["data_importacao"].isNull());
    EXPECT_EQ(linkedBoxes(batch), 0);
    EXPECT_FALSE(db().inTransaction());
  }
  // Checked after all the cases, so a manifest left behind by any of them would raise the count.
  EXPECT_EQ(count("velta_ven.romaneio"), 1);
  EXPECT_EQ(count("SELECT 1 FROM velta_ven.consistencia_item_recepcao WHERE sequencial_romaneio <> 900001"), 0);
}

// A database failure at the last box, or in the batch's own save, keeps nothing: the
// batch's save is part of the same transaction. The divergent batch imports once the
// cause is gone.
TEST_P(ReceptionCoreTest, DatabaseFailureKeepsNothing) {
  struct Case {
    const char* event;
    const char* table;
    const char* condition;
  };
  // The first trigger strikes at the fifth of five boxes. The second blocks only the save with
  // status I, so the later save with status D still gets through.
  const Case cases[] = {
      {"INSERT", "consistencia_item_recepcao", "NEW.numero_caixa = 'ULT5'"},
      {"UPDATE", "importacao_produto", "NEW.status = 'I'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const qint64 batch = batchWithBoxes(1, 5, QStringLiteral("ULT"));
    // Installed after the boxes are in, and kept until dropped below, so it covers the whole
    // import.
    failWhen(QLatin1String(c.event), QStringLiteral("velta_ven"), QLatin1String(c.table), QLatin1String(c.condition));
    // Read again in each case, because the successful retry of the previous case leaves its
    // manifest behind.
    const qint64 manifests = count("velta_ven.romaneio");

    const import::OperationResult r = importar(batch);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.refused);
    // Searched for rather than compared whole, since the driver may put its own words around the
    // trigger's text.
    EXPECT_TRUE(r.message.contains(QStringLiteral("falha simulada"))) << r.message.toStdString();
    EXPECT_FALSE(r.reloadBatch);
    const QVariantMap b = batchRow(batch);
    EXPECT_EQ(b["status"].toString(), QStringLiteral("D"));
    EXPECT_TRUE(b["sequencial_romaneio"].isNull());
    EXPECT_TRUE(b["data_importacao"].isNull());
    EXPECT_TRUE(b["usuario_processamento"].isNull());
    EXPECT_EQ(count("velta_ven.romaneio"), manifests);
    EXPECT_EQ(count("SELECT 1 FROM velta_ven.consistencia_item_recepcao WHERE numero_caixa LIKE 'ULT%'"), 0);
    EXPECT_EQ(linkedBoxes(batch), 0);

    // PostgreSQL drops a trigger through its table, SQLite by its schema-qualified name. It has to
    // go before the retry, and also because SQLite allows the name only once per schema for the
    // next case.
    exec(isPostgres() ? QStringLiteral("DROP TRIGGER falha_teste ON velta_ven.%1").arg(QLatin1String(c.table))
                      : QStringLiteral("DROP TRIGGER velta_ven.falha_teste"));
    // Needs no repair of the batch in between: status D is accepted as it stands.
    const import::OperationResult again = importar(batch);
    ASSERT_TRUE(again.ok) << again.message.toStdString();
    EXPECT_EQ(rowsOfManifest(again.manifest), 5);
    // Exactly one more manifest for two attempts, so the failed one left none.
    EXPECT_EQ(count("velta_ven.romaneio"), manifests + 1);
    // Both cases use the prefix ULT, so these rows must go or the next case's check for zero rows
    // would find them.
    exec(QStringLiteral("DELETE FROM velta_ven.consistencia_item_recepcao WHERE numero_caixa LIKE 'ULT%'"));
    exec(QStringLiteral("DELETE FROM velta_ven.importacao_produto_item WHERE numero_caixa LIKE 'ULT%'"));
  }
}

// Only pending and divergent batches import; an imported or cancelled one is refused and
// left exactly as it is (no second set of rows, no divergent status).
TEST_P(ReceptionCoreTest, ImportedOrCancelledBatchIsRefusedUnchanged) {
  const qint64 imported = batchWithBoxes(1, 2, QStringLiteral("DUAS"));
  const import::OperationResult first = importar(imported);
  ASSERT_TRUE(first.ok);
  const qint64 cancelled = createBatch(1, QStringLiteral("C"));
  addBox(cancelled, TestBox::named(QStringLiteral("CANC")));

  // Covers both ways into the refusal: a status set by a real import and one written directly.
  for (const qint64 batch : {imported, cancelled}) {
    const QVariantMap before = batchRow(batch);
    const import::OperationResult r = importar(batch);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.refused);
    EXPECT_EQ(r.message, import::msg::kStatusImportar);
    // Compares the whole row, so a changed import date, user or manifest would show as well as a
    // changed status.
    EXPECT_EQ(batchRow(batch), before);
  }
  // Still 2 rows and not 4, so the second attempt wrote no further set.
  EXPECT_EQ(rowsOfManifest(first.manifest), 2);
  EXPECT_EQ(count("SELECT 1 FROM velta_ven.consistencia_item_recepcao WHERE numero_caixa = 'CANC'"), 0);
}

// The screen's record keeps what it was told to save when the save fails; a divergent
// save that fails too asks the caller to reload.
TEST_P(ReceptionCoreTest, FailedDivergentSaveAsksForReload) {
  const qint64 batch = batchWithBoxes(1, 1, QStringLiteral("REC"));
  // The condition is true for any row, so both the save as imported and the save as divergent
  // fail.
  failWhen(QStringLiteral("UPDATE"), QStringLiteral("velta_ven"), QStringLiteral("importacao_produto"),
           QStringLiteral("1 = 1"));
  import::StoredBatch record(db(), batch);
  // Called directly instead of through importar, because the record has to outlive the call to be
  // inspected.
  const import::OperationResult r = import::GerarConsistenciaItemRecepcao(db(), record, import::ImportRequest{});
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.reloadBatch);
  // In memory the record is divergent while the table still says pending; reloadBatch tells the
  // caller about this mismatch.
  EXPECT_EQ(record.status(), import::BatchStatus::Divergente);
  // Reading the batch again replaces the unsaved status with the stored one.
  record.reload();
  EXPECT_EQ(record.status(), import::BatchStatus::Pendente);
  EXPECT_EQ(linkedBoxes(batch), 0);
}

// TEST_P tests run only once their suite is instantiated, so a new test belongs to this suite name
// or needs its own line like this.
PI_DB_TEST_SUITE(ReceptionCoreTest);

}  // namespace
}  // namespace pi::test
