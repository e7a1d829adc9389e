// A batch another workstation changed after this screen read it: every operation applies
// its rule to the row as stored, a save never overwrites the other workstation's change,
// and the record is read anew.
#include "forms/formlogic.h"
#include "import/store/batchlock.h"
#include "import/ingest/ingest.h"
#include "import/reception/reception.h"
#include "import/reception/undo.h"
#include "platform/dataset/dberror.h"
#include "screens_fixture.h"
#include "server/connection.h"
#include "session/helpers.h"

namespace pi::test {

namespace {

class StaleBatch : public ScreensTest {
 protected:
  // Batch 70 (P, boxes of one file) read by the list, then changed in the database.
  void readThenChange(const QString& assignments) {
    batch(70, 1, 100, QStringLiteral("P"), QStringLiteral("ANA"), QStringLiteral("2024-03-01 10:00:00"), {{1, 1}});
    searchAll();
    select(70);
    exec(QStringLiteral("UPDATE velta_ven.importacao_produto SET %1 WHERE id_importacao_produto = 70").arg(assignments));
  }
  QString recordStatus() { return list_->mainTable().field(QStringLiteral("STATUS")).asString(); }
};

TEST_P(StaleBatch, SaveRefusesAChangedRowAndReadsItAnew) {
  readThenChange(QStringLiteral("codigo_fornecedor = 101"));
  Query& t = list_->mainTable();
  t.edit();
  // The save takes the layout from the detail's choice.
  detail_->setLayoutIndex(import::LayoutCSV);
  try {
    detail_->grava();
    FAIL() << "the save overwrote another workstation's change";
  } catch (const DbError& e) {
    EXPECT_TRUE(e.recordChanged());
    EXPECT_EQ(e.message(), import::msg::kLoteAlterado);
  }
  EXPECT_EQ(stored(70, QStringLiteral("codigo_fornecedor")), QStringLiteral("101"));
  EXPECT_EQ(stored(70, QStringLiteral("layout")), QStringLiteral("206"));
  // Read anew: the next save writes on top of what is stored now.
  EXPECT_EQ(t.field(QStringLiteral("CODIGO_FORNECEDOR")).asInteger(), 101);
  EXPECT_FALSE(db().inTransaction());
  detail_->grava();
  EXPECT_EQ(stored(70, QStringLiteral("codigo_fornecedor")), QStringLiteral("101"));
}

TEST_P(StaleBatch, OperationsApplyTheirRuleToTheStoredStatus) {
  const struct {
    const char* stored;
    const char* operation;
  } cases[] = {{"I", "remove"}, {"C", "import"}, {"I", "cancel"}, {"I", "delete"}, {"P", "undo"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    exec(QStringLiteral("DELETE FROM velta_ven.importacao_produto_item WHERE id_importacao_produto_arquivo = 70"));
    exec(QStringLiteral("DELETE FROM velta_ven.importacao_produto_arquivo WHERE id_importacao_produto_arquivo = 70"));
    exec(QStringLiteral("DELETE FROM velta_ven.importacao_produto WHERE id_importacao_produto = 70"));
    const qint64 rows = count(QStringLiteral("velta_ven.consistencia_item_recepcao"));
    // The undo needs a record that reads "I"; the others one that reads "P".
    const QString op = QLatin1String(c.operation);
    readThenChange(QStringLiteral("status = '%1'").arg(QLatin1String(c.stored)));
    if (op == QLatin1String("undo")) {
      list_->mainTable().refreshCurrent({{QStringLiteral("STATUS"), QStringLiteral("I")}});
    }
    dialogs_.clear();
    if (op == QLatin1String("remove")) {
      const import::RemovalOutcome out = import::RemoveArquivo(db(), detail_->batch(), 70);
      EXPECT_EQ(out.result, import::RemovalOutcome::Refused);
      EXPECT_EQ(out.message, import::msg::kRemocaoStatus);
      EXPECT_EQ(count(QStringLiteral("velta_ven.importacao_produto_item WHERE id_importacao_produto_arquivo = 70")), 1);
    } else if (op == QLatin1String("import")) {
      const import::OperationResult r = import::GerarConsistenciaItemRecepcao(db(), detail_->batch(), {});
      EXPECT_TRUE(r.refused);
      EXPECT_EQ(r.message, import::msg::kStatusImportar);
      EXPECT_EQ(count(QStringLiteral("velta_ven.consistencia_item_recepcao")), rows);
    } else if (op == QLatin1String("cancel")) {
      dialogs_.queue(Dialogs::Answer::Yes);
      EXPECT_EQ(list_->B_FiltroClick(), import::CancelOutcome::Refused);
      EXPECT_EQ(dialogs_.last().text, import::msg::kCancelamentoStatus);
    } else if (op == QLatin1String("delete")) {
      EXPECT_THROW(excluiRegistro(list_->mainTable(), nullptr), Abort);
      EXPECT_EQ(dialogs_.last().text, import::msg::kExclusaoStatus);
      EXPECT_EQ(count(QStringLiteral("velta_ven.importacao_produto WHERE id_importacao_produto = 70")), 1);
    } else {
      const import::OperationResult r = import::DesfazerImportacao(db(), detail_->batch());
      EXPECT_TRUE(r.refused);
      EXPECT_EQ(r.message, import::msg::kDesfazerSomenteImportado);
    }
    // Nothing changed, and the record now shows the stored status.
    EXPECT_EQ(stored(70, QStringLiteral("status")), QLatin1String(c.stored));
    EXPECT_EQ(recordStatus(), QLatin1String(c.stored));
    EXPECT_FALSE(db().inTransaction());
  }
}

TEST_P(StaleBatch, AFailedReadingLeavesABatchImportedMeanwhileAsItIs) {
  readThenChange(QStringLiteral("status = 'I'"));
  import::InconsistencyList lista;
  import::FileIngestion ingestion(db(), detail_->batch(), lista);
  const import::IngestOutcome out =
      ingestion.lerArquivo(file(QStringLiteral("a.csv"), {server::lineCsv({})}), *import::readerCSV());
  EXPECT_EQ(out.result, import::IngestOutcome::Refused);
  EXPECT_EQ(out.message, import::msg::kFalhaImportar + import::msg::kInclusaoStatus);
  EXPECT_EQ(stored(70, QStringLiteral("status")), QStringLiteral("I"));
  EXPECT_EQ(count(QStringLiteral("velta_ven.importacao_produto_arquivo WHERE id_importacao_produto = 70")), 1);

  // A batch that was pending when the reading failed, but imported before its "D" save: stays "I".
  import::markDivergent(db(), detail_->batch());
  EXPECT_EQ(stored(70, QStringLiteral("status")), QStringLiteral("I"));
  exec(QStringLiteral("UPDATE velta_ven.importacao_produto SET status = 'P' WHERE id_importacao_produto = 70"));
  import::markDivergent(db(), detail_->batch());
  EXPECT_EQ(stored(70, QStringLiteral("status")), QStringLiteral("D"));
}

// A sequence that exists but cannot be read (another workstation writes) keeps the wait's
// message; only a missing one is reported missing.
TEST_P(StaleBatch, SequenceHelperNamesOnlyAMissingSequence) {
  EXPECT_THROW(
      {
        try {
          ProximoSequencial(db(), QStringLiteral("VELTA_VEN.SQ_NAO_HA"));
        } catch (const AppError& e) {
          EXPECT_EQ(e.message(), QStringLiteral("Sequence VELTA_VEN.SQ_NAO_HA não existe!"));
          throw;
        }
      },
      AppError);
  if (isPostgres()) return;  // nextval takes no lock a test could hold
  server::ConnectionOptions o;
  o.location = location();
  o.user = user();
  o.connectionName = QStringLiteral("segunda-estacao");
  o.busyTimeoutSeconds = 0;
  QSqlDatabase second = server::openErpDatabase(o);
  {
    Database other(QStringLiteral("Segunda"));
    other.adopt(second);
    exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
      ProximoSequencial(other, QStringLiteral("VELTA_VEN.SQ_ROMANEIO"));
      ADD_FAILURE() << "the sequence was read under another writer's lock";
    } catch (const AppError& e) {
      EXPECT_EQ(e.message(), kBancoOcupado);
    }
    exec(QStringLiteral("ROLLBACK"));
  }
  second = QSqlDatabase();
  server::closeErpDatabase(o.connectionName);
}

}  // namespace

PI_DB_TEST_SUITE(StaleBatch);

}  // namespace pi::test
