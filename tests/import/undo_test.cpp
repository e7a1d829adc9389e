#include "reception_fixture.h"

namespace pi::test {
namespace {

class UndoTest : public ReceptionTest {
 protected:
  // An imported batch of `n` boxes; returns its id.
  qint64 imported(int n, const QString& prefix) {
    const qint64 batch = batchWithBoxes(1, n, prefix);
    const import::OperationResult r = importar(batch);
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    return batch;
  }
  qint64 manifestOf(qint64 batch) { return batchRow(batch)["sequencial_romaneio"].toLongLong(); }
};

// While a product reception works on the manifest nothing changes, and the message names
// the manifest, the reception and its date in the workstation's short date form.
TEST_P(UndoTest, RefusedWhileReceptionUsesManifest) {
  const qint64 batch = imported(3, QStringLiteral("REC"));
  const qint64 manifest = manifestOf(batch);
  exec(QStringLiteral("INSERT INTO velta_ven.recepcao_produto (id_recepcao_produto, data_recepcao, numero_romaneio) "
                      "VALUES (4321, '2024-03-15 08:30:00', %1)")
           .arg(manifest));
  const QVariantMap before = batchRow(batch);

  const import::OperationResult r = desfazer(batch);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.refused);
  EXPECT_FALSE(r.reloadBatch);
  EXPECT_EQ(r.message, QStringLiteral("Não será possivel desfazer a importação, pois o romaneio \"%1\" já está sendo "
                                      "utilizado na recepção de produtos \"4321\" - Data \"15/03/2024\".\r\n"
                                      " Processo Cancelado!")
                           .arg(manifest));
  EXPECT_EQ(batchRow(batch), before);
  EXPECT_EQ(rowsOfManifest(manifest), 3);
  EXPECT_EQ(linkedBoxes(batch), 3);
  EXPECT_FALSE(db().inTransaction());
}

// The demo's imported batch has a reception on its manifest.
TEST_P(UndoTest, DemoBatchCannotBeUndone) {
  const import::OperationResult r = desfazer(900001);
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.refused);
  EXPECT_EQ(r.message, QStringLiteral("Não será possivel desfazer a importação, pois o romaneio \"900001\" já está sendo "
                                      "utilizado na recepção de produtos \"1\" - Data \"15/03/2024\".\r\n"
                                      " Processo Cancelado!"));
}

// Undo, then import again: the manifest stays and is reused, the rows come back with new
// ids, and nothing of the first rows survives.
TEST_P(UndoTest, UndoThenImportAgainReusesManifest) {
  const qint64 batch = imported(4, QStringLiteral("VOLTA"));
  const qint64 manifest = manifestOf(batch);
  const qint64 manifests = count("velta_ven.romaneio");
  const qint64 firstMaxId =
      scalar(QStringLiteral("SELECT MAX(id_consistencia_item_recepcao) FROM velta_ven.consistencia_item_recepcao "
                            "WHERE sequencial_romaneio = %1")
                 .arg(manifest))
          .toLongLong();
  // The header's document written into the boxes by a CSV import stays after the undo.
  exec(QStringLiteral("UPDATE velta_ven.importacao_produto_item SET numero_documento = 555 WHERE numero_caixa = 'VOLTA1'"));

  const import::OperationResult undo = desfazer(batch);
  ASSERT_TRUE(undo.ok) << undo.message.toStdString();
  EXPECT_EQ(undo.boxes, 4);
  EXPECT_EQ(undo.manifest, manifest);
  QVariantMap b = batchRow(batch);
  EXPECT_EQ(b["status"].toString(), QStringLiteral("P"));
  EXPECT_TRUE(b["data_importacao"].isNull());
  EXPECT_TRUE(b["usuario_processamento"].isNull());
  EXPECT_EQ(b["sequencial_romaneio"].toLongLong(), manifest);
  EXPECT_EQ(rowsOfManifest(manifest), 0);
  EXPECT_EQ(linkedBoxes(batch), 0);
  EXPECT_EQ(count("velta_ven.romaneio"), manifests);
  EXPECT_EQ(milli(scalar("SELECT numero_documento FROM velta_ven.importacao_produto_item WHERE numero_caixa = 'VOLTA1'")),
            555000);
  EXPECT_EQ(rowsOfManifest(900001), 4);  // the demo's rows are another manifest's

  const import::OperationResult again = importar(batch);
  ASSERT_TRUE(again.ok) << again.message.toStdString();
  EXPECT_EQ(again.manifest, manifest);
  EXPECT_EQ(count("velta_ven.romaneio"), manifests);
  EXPECT_EQ(rowsOfManifest(manifest), 4);
  EXPECT_EQ(linkedBoxes(batch), 4);
  EXPECT_GT(scalar(QStringLiteral("SELECT MIN(id_consistencia_item_recepcao) FROM velta_ven.consistencia_item_recepcao "
                                  "WHERE sequencial_romaneio = %1")
                       .arg(manifest))
                .toLongLong(),
            firstMaxId);
  EXPECT_EQ(batchRow(batch)["status"].toString(), QStringLiteral("I"));
}

// A failure while clearing or saving rolls everything back; the message carries the
// database's; when the save was the step that failed the caller must reload the record.
TEST_P(UndoTest, FailureChangesNothing) {
  struct Case {
    const char* event;
    const char* table;
    const char* condition;
    bool reload;
  };
  const Case cases[] = {
      {"DELETE", "consistencia_item_recepcao", "OLD.numero_caixa = 'FALHA3'", false},
      {"UPDATE", "importacao_produto", "NEW.status = 'P'", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const qint64 batch = imported(3, QStringLiteral("FALHA"));
    const qint64 manifest = manifestOf(batch);
    const QVariantMap before = batchRow(batch);
    failWhen(QLatin1String(c.event), QStringLiteral("velta_ven"), QLatin1String(c.table), QLatin1String(c.condition));

    import::StoredBatch record(db(), batch);
    const import::OperationResult r = import::DesfazerImportacao(db(), record);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.refused) << "a database failure is no refusal";
    EXPECT_TRUE(r.message.startsWith(import::msg::kFalhaDesfazer)) << r.message.toStdString();
    EXPECT_TRUE(r.message.contains(QStringLiteral("falha simulada"))) << r.message.toStdString();
    EXPECT_EQ(r.reloadBatch, c.reload);
    EXPECT_EQ(batchRow(batch), before);
    EXPECT_EQ(rowsOfManifest(manifest), 3);
    EXPECT_EQ(linkedBoxes(batch), 3);
    EXPECT_FALSE(db().inTransaction());
    if (c.reload) {
      EXPECT_EQ(record.status(), import::BatchStatus::Pendente);
      record.reload();
      EXPECT_EQ(record.status(), import::BatchStatus::Importado);
    }

    exec(isPostgres() ? QStringLiteral("DROP TRIGGER falha_teste ON velta_ven.%1").arg(QLatin1String(c.table))
                      : QStringLiteral("DROP TRIGGER velta_ven.falha_teste"));
    ASSERT_TRUE(desfazer(batch).ok);
    exec(QStringLiteral("DELETE FROM velta_ven.importacao_produto_item WHERE numero_caixa LIKE 'FALHA%'"));
  }
}

// The undo belongs to imported batches only.
TEST_P(UndoTest, OnlyImportedBatchesAreUndone) {
  for (const char* status : {"P", "D", "C"}) {
    const qint64 batch = createBatch(1, QLatin1String(status));
    addBox(batch, TestBox::named(QStringLiteral("ST") + QLatin1String(status)));
    const QVariantMap before = batchRow(batch);
    const import::OperationResult r = desfazer(batch);
    EXPECT_FALSE(r.ok) << status;
    EXPECT_TRUE(r.refused) << status;
    EXPECT_EQ(r.message, import::msg::kDesfazerSomenteImportado);
    EXPECT_EQ(batchRow(batch), before);
  }
}

PI_DB_TEST_SUITE(UndoTest);

}  // namespace
}  // namespace pi::test
