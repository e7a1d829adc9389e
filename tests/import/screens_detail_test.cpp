// The batch detail: status rules, lookups, adding and removing files, Importar and its undo.

#include <QFileInfo>

#include "import/reception/reception.h"
#include "import/reports/reports.h"
#include "base/apperror.h"
#include "screens_fixture.h"
#include "support/pdf.h"

namespace pi::test {
namespace {

using import::DetailControls;
using import::StatusControls;

TEST(DetailRules, HabilitaControlesByStatusAndItems) {
  // The values are matched by position, so they have to follow the order in which StatusControls
  // takes them. This is the state of a pending or divergent batch without items.
  const StatusControls open{false, true, true, false, true, true, import::ImportarMode::Importar,
                            QStringLiteral("Importar Produtos."), true};
  // Once a batch has items, exactly three things differ from the open state: company and supplier
  // become read-only, their search buttons are disabled and so is the layout choice.
  StatusControls locked = open;
  locked.empresaFornecedorReadOnly = true;
  locked.lookupButtonsEnabled = false;
  locked.layoutEnabled = false;
  const StatusControls imported{true, false, false, true, false, true, import::ImportarMode::Desfazer,
                                QStringLiteral("Desfazer Importação."), false};
  // The caption has no final period here, unlike the open state's "Importar Produtos."; the
  // comparison is exact, so the difference matters.
  const StatusControls cancelled{true, false, false, true, false, false, import::ImportarMode::Importar,
                                 QStringLiteral("Importar Produtos"), false};
  const struct {
    const char* status;
    bool items;
    bool focus;
    std::optional<StatusControls> controls;
    bool buttonFace;
  } cases[] = {
      {"P", false, false, open, false},     {"P", true, false, locked, false},
      {"D", false, true, open, false},      {"D", true, true, locked, false},
      {"I", false, true, imported, true},   {"I", true, true, imported, true},
      {"C", false, true, cancelled, false}, {"C", true, true, cancelled, false},
      {"", false, false, std::nullopt, false}, {"X", true, false, std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.status) + (c.items ? " with items" : " without items"));
    // The status goes through batchStatus as a letter, so the table covers the translation of the
    // letter as well as the rule behind it.
    const DetailControls d = import::habilitaControles(import::batchStatus(QString::fromLatin1(c.status)), c.items, import::LayoutERP);
    EXPECT_TRUE(d.clearCaminho);
    EXPECT_EQ(d.focusEmpresa, c.focus);
    EXPECT_EQ(d.status, c.controls);
    EXPECT_EQ(d.documentoSerieButtonFace, c.buttonFace);
  }
  // Documento and Série follow the layout: read-only in red for the ERP's own layout only.
  const import::DocumentoSerieLook readOnly{true, true, import::Background::Menu};
  const import::DocumentoSerieLook writable{false, false, import::Background::Window};
  // The range includes -1, a value without a layout of its own, which has to leave both fields
  // writable.
  for (int layout : {-1, 0, 1, 2, 3})
    EXPECT_EQ(import::habilitaControles(import::BatchStatus::Pendente, false, layout).documentoSerie,
              layout == import::LayoutERP ? readOnly : writable)
        << layout;
}

// The fixture drives the detail controller without its window: signals that would move the focus
// or change the caption are recorded in lists the tests can compare.
class DetailTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    // A skip or a fatal failure in the base SetUp only leaves that function, so it has to be
    // checked here before detail_ and list_ are used.
    if (IsSkipped() || HasFatalFailure()) return;
    QObject::connect(detail_.get(), &import::BatchDetailController::focusRequested,
                     [this](const QString& c) { focus_ << c; });
    QObject::connect(detail_.get(), &import::BatchDetailController::progressCaptionChanged,
                     [this](const QString& c) { captions_ << c; });
    // The list is shown first because the detail works on the list's current record, which
    // record() reads.
    list_->FormShow();
  }

  // List and detail share this query, so a value set through it is what the detail's handlers see.
  Query& record() { return list_->mainTable(); }
  QVariant field(const char* name) { return record().field(QLatin1String(name)).value(); }
  // The key is read anew at each call, so it follows the current record when a test starts another
  // batch.
  qint64 id() { return record().field(QStringLiteral("ID_IMPORTACAO_PRODUTO")).asInteger(); }

  QStringList focus_;
  QStringList captions_;
};

// The grid counts every box of a large batch and reads the pages looked at, and its footer
// totals count and sum every box on the server.
TEST_P(DetailTest, ItemsAreReadAPageAtATimeWithServerTotals) {
  batch(40, 1, 100, QStringLiteral("P"), QStringLiteral("ANA"), QStringLiteral("2024-03-05 10:20:30"), {{1, 1}});
  // The recursive query counts from 1 to 1202 and gives 1202 boxes with keys from 90001. With the
  // one made by batch() the batch holds 1203, several pages' worth, without reading a file.
  exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, "
                      "id_importacao_produto_arquivo, numero_caixa, quantidade, peso_liquido) WITH RECURSIVE s(i) AS "
                      "(SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 1202) "
                      "SELECT 90000 + i, 40, 'C' || CAST(i AS VARCHAR(10)), 1, 0.125 FROM s"));
  list_->filter() = {0, true, true, true, true, QStringLiteral("Código"), import::SearchOperator::Igual, QStringLiteral("40")};
  list_->B_LocalizaClick();
  detail_->FormShow();
  Query& items = detail_->itens();
  EXPECT_TRUE(items.isWindowed());
  EXPECT_EQ(items.recordCount(), 1203);
  ASSERT_TRUE(items.totals);
  EXPECT_EQ(items.totals(QString()).toLongLong(), 1203);
  // 1202 boxes of 0.125 weigh 150.250, or 150250 thousandths. The box made by batch() is counted
  // above but adds nothing to either sum.
  EXPECT_EQ(items.totals(QStringLiteral("PESO_LIQUIDO")).value<Decimal3>(), Decimal3::fromMilli(150250));
  EXPECT_EQ(items.totals(QStringLiteral("QUANTIDADE")).value<Decimal3>(), Decimal3::fromUnits(1202));
  QStringList boxes;
  // Walking the cursor from first to last makes the windowed query fetch its pages one after
  // another; the count and both ends then show that none was lost at a page boundary.
  for (items.first(); !items.eof(); items.next()) boxes << items.field(QStringLiteral("NUMERO_CAIXA")).asString();
  ASSERT_EQ(boxes.size(), 1203);
  EXPECT_EQ(boxes.first(), QStringLiteral("CX4001"));
  EXPECT_EQ(boxes.last(), QStringLiteral("C1202"));
  // A second file read later, and another batch's boxes on either side: a far page, found
  // from either end of the batch's boxes, holds the batch's boxes in key order.
  batch(39, 1, 100, QStringLiteral("P"), QStringLiteral("ANA"), QStringLiteral("2024-03-05 10:20:30"));
  exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto_arquivo (id_importacao_produto_arquivo, "
                      "id_importacao_produto, nome_arquivo) VALUES (39, 39, 'outro.txt'), (41, 40, 'segundo.txt')"));
  // The 1500 boxes of file 41 get keys from 100001, and batch 39 gets keys from 80001 and from
  // 200001. Boxes of another batch thus lie below and above, and a page found by key range alone
  // would pick them up.
  exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, "
                      "id_importacao_produto_arquivo, numero_caixa, quantidade, peso_liquido) WITH RECURSIVE s(i) AS "
                      "(SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 1500) "
                      "SELECT 100000 + i, 41, 'D' || CAST(i AS VARCHAR(10)), 1, 0.125 FROM s UNION ALL "
                      "SELECT 80000 + i, 39, 'X' || CAST(i AS VARCHAR(10)), 1, 0.125 FROM s UNION ALL "
                      "SELECT 200000 + i, 39, 'Y' || CAST(i AS VARCHAR(10)), 1, 0.125 FROM s"));
  detail_->reloadItens();
  // The 1203 boxes of the first file and the 1500 of the second make 2703; the 3000 boxes of batch
  // 39 must not be counted.
  ASSERT_EQ(items.recordCount(), 2703);
  const int box = items.field(QStringLiteral("NUMERO_CAIXA")).index();
  // Row 0 is the box from batch(), rows 1 to 1202 are C1 to C1202, and from row 1203 on the number
  // is the row minus 1202: row 1500 is D298. The rows are visited out of order so that reading has
  // to jump between distant pages.
  for (const auto& [row, expected] : std::initializer_list<std::pair<int, const char*>>{
           {2702, "D1500"}, {2203, "D1001"}, {1203, "D1"}, {1202, "C1202"}, {1500, "D298"}, {700, "C700"}, {0, "CX4001"}}) {
    SCOPED_TRACE(row);
    EXPECT_EQ(items.valueAt(row, box).toString(), QLatin1String(expected));
  }
  items.last();
  EXPECT_EQ(items.field(QStringLiteral("NUMERO_CAIXA")).asString(), QStringLiteral("D1500"));
  // Without a grid the boxes are read whole, and nothing is totalled on the side.
  detail_->setItemsShown(false);
  // The reload applies the switch to the same query object, so the reference in items stays usable
  // and now shows the unwindowed state.
  detail_->reloadItens();
  EXPECT_FALSE(items.isWindowed());
  EXPECT_EQ(items.recordCount(), 2703);
  EXPECT_FALSE(items.totals);
}

TEST_P(DetailTest, CompanyAndSupplierLookups) {
  newBatch();
  // Each lookup takes its result from answers_; with none left, the search counts as cancelled.
  answers_ = {2};
  detail_->btnEmpresaClick();
  ASSERT_EQ(lookups_.size(), 1);
  EXPECT_EQ(lookups_[0].sql, import::sqlPesquisaEmpresa());
  // Comparing the three numbers as one tuple checks the result field, the default field and the
  // default operator of the search together.
  EXPECT_EQ(std::tuple(lookups_[0].resultField, lookups_[0].defaultField, lookups_[0].defaultOperator), std::tuple(1, 2, 3));
  EXPECT_TRUE(lookups_[0].wordSearch);
  EXPECT_TRUE(lookups_[0].orderField.isEmpty());
  EXPECT_EQ(field("CODIGO_EMPRESA").toLongLong(), 2);
  // The answer supplies just the code; the company's name beside it is looked up by the handler.
  EXPECT_EQ(field("RAZAO_SOCIAL_EMPRESA").toString(), QStringLiteral("FRIGOSUL COMERCIO DE CARNES LTDA"));

  detail_->btnFornecedorClick();  // cancelled: nothing changes
  EXPECT_EQ(lookups_.last().sql, import::sqlPesquisaFornecedor());
  // The code is still the supplier that newBatch set, so a cancelled search neither clears nor
  // replaces it.
  EXPECT_EQ(field("CODIGO_FORNECEDOR").toLongLong(), 100);
  answers_ = {200};
  detail_->btnFornecedorClick();
  EXPECT_EQ(field("RAZAO_SOCIAL_FORNECEDOR").toString(), QStringLiteral("AVICOLA SERRA AZUL S/A"));
  EXPECT_TRUE(dialogs_.messages().isEmpty());

  // Unknown, forbidden and empty codes as typed in the edits.
  exec(QStringLiteral("DELETE FROM velta.usuario_empresa WHERE upper(usuario) = upper('%1') AND codigo_empresa = 3")
           .arg(user()));
  const struct {
    const char* field;
    qint64 code;
    bool found;
    QString message;
  } cases[] = {
      {"CODIGO_EMPRESA", 99, false, import::msg::kEmpresaNaoLocalizada},
      {"CODIGO_EMPRESA", 3, false, import::msg::kEmpresaNaoLocalizada},
      {"CODIGO_FORNECEDOR", 999, false, import::msg::kFornecedorNaoLocalizado},
      {"CODIGO_EMPRESA", 0, true, {}},
      {"CODIGO_FORNECEDOR", 0, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.code));
    dialogs_.clear();
    focus_.clear();
    const bool empresa = QLatin1String(c.field) == QLatin1String("CODIGO_EMPRESA");
    record().field(QLatin1String(c.field)).setAsInteger(c.code);
    // The exit handler is called directly after the field is set, as when the user leaves the
    // edit. Its result says whether the value may stand, and is true for an empty one.
    EXPECT_EQ(empresa ? detail_->edtEmpresaExit() : detail_->edtFornecedorExit(), c.found);
    if (c.found) {
      EXPECT_TRUE(dialogs_.messages().isEmpty());
      EXPECT_TRUE(field(c.field).isNull());
      EXPECT_TRUE(field(empresa ? "RAZAO_SOCIAL_EMPRESA" : "RAZAO_SOCIAL_FORNECEDOR").isNull());
    } else {
      EXPECT_EQ(dialogs_.texts(), QStringList{c.message});
      EXPECT_EQ(dialogs_.last().kind, Dialogs::Kind::Error);
      // After an error the focus goes back to the edit that was left, and the rejected code stays
      // in the field.
      EXPECT_EQ(focus_, QStringList{QLatin1String(empresa ? "edtEmpresa" : "edtFornecedor")});
      EXPECT_EQ(field(c.field).toLongLong(), c.code);
      // No name stays beside a code it does not belong to.
      EXPECT_TRUE(field(empresa ? "RAZAO_SOCIAL_EMPRESA" : "RAZAO_SOCIAL_FORNECEDOR").isNull());
    }
  }

  // The searches open only while their buttons are enabled.
  detail_->habilitaControles(import::BatchStatus::Importado);
  // The handlers are called directly, past any disabled button, so they have to check the state
  // themselves. No new entry in lookups_ shows that they did.
  const qsizetype before = lookups_.size();
  detail_->btnEmpresaClick();
  detail_->btnFornecedorClick();
  EXPECT_EQ(lookups_.size(), before);
}

TEST_P(DetailTest, StoresACleanFileOfEachLayout) {
  const struct {
    int layout;
    QString line;
    const char* batchLayout;
    const char* fileLayout;
  } cases[] = {
      {import::LayoutERP, server::erpLine({}), "206", ""},
      {import::LayoutCSV, server::lineCsv({}), "CSV", "CSV"},
      {import::Layout218, server::line218({}), "218", "218"},
      {import::Layout251, server::line251({}), "251", "251"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.batchLayout);
    newBatch(100, c.layout);
    // Document and series are put on the batch before the file is read, because the 218 case below
    // expects the document number on its item.
    record().field(QStringLiteral("NUMERO_DOCUMENTO")).setAsString(QStringLiteral("55"));
    record().field(QStringLiteral("SERIE")).setAsString(QStringLiteral("3"));
    dialogs_.clear();
    captions_.clear();
    addFile(file(QStringLiteral("%1.txt").arg(QLatin1String(c.batchLayout)), {c.line}));
    // Comparing the whole list shows that the question was the one box displayed, with no error
    // after it.
    EXPECT_EQ(dialogs_.texts(), QStringList{import::msg::kConfirmaImportar});
    EXPECT_EQ(captions_.last(), import::msg::kCaptionConcluida);
    const import::AddFileOutcome& added = detail_->lastAddition();
    EXPECT_EQ(added.result, import::AddFileOutcome::Read);
    EXPECT_EQ(added.ingest.result, import::IngestOutcome::Stored);
    // The batch holds a single file, so the query gives one row, and the outcome must name that
    // file's key.
    EXPECT_EQ(added.ingest.idArquivo,
              scalar(QStringLiteral("SELECT id_importacao_produto_arquivo FROM velta_ven.importacao_produto_arquivo "
                                    "WHERE id_importacao_produto = %1")
                         .arg(id()))
                  .toLongLong());
    EXPECT_TRUE(detail_->hasItems());
    EXPECT_EQ(detail_->itens().recordCount(), 1);
    EXPECT_EQ(stored(id(), QStringLiteral("status")), QStringLiteral("P"));
    EXPECT_EQ(stored(id(), QStringLiteral("layout")), QLatin1String(c.batchLayout));
    EXPECT_EQ(scalar(QStringLiteral("SELECT layout FROM velta_ven.importacao_produto_arquivo WHERE "
                                    "id_importacao_produto = %1")
                         .arg(id()))
                  .toString(),
              QLatin1String(c.fileLayout));
    if (c.layout == import::Layout218) {
      // Items of a 218 file carry the document number of the batch, the 55 set above.
      EXPECT_EQ(detail_->itens().field(QStringLiteral("NUMERO_DOCUMENTO")).asInteger(), 55);
    }
    // Company, supplier and layout are now fixed; the record stays in edit state.
    EXPECT_TRUE(detail_->controls().empresaFornecedorReadOnly);
    EXPECT_FALSE(detail_->controls().layoutEnabled);
    EXPECT_TRUE(record().isEditing());
    EXPECT_TRUE(detail_->caminhoArquivo().isEmpty());
    // The record is still being edited after a successful addition, so the edit is dropped before
    // the next round starts a new batch.
    record().cancel();
  }
}

TEST_P(DetailTest, FaultyFileLeavesTheBatchDivergent) {
  // The report the rejected file opens, written as the command line writes it.
  const QString pdf = dir_.filePath(QStringLiteral("inconsistencias.pdf"));
  // Pages are added up and not assigned, so a report opened twice would give 2 and fail the check
  // for one.
  int pages = 0;
  detail_->setInconsistencyReport(
      [&](import::BatchDetailController& d) { pages += import::writeInconsistencyPdf(d.inconsistencias(), pdf); });
  newBatch();
  server::ErpBox bad;
  bad.produto = QStringLiteral("99999");
  addFile(file(QStringLiteral("ruim.txt"), {server::erpLine({}), server::erpLine(bad)}));

  EXPECT_EQ(detail_->lastAddition().result, import::AddFileOutcome::Read);
  EXPECT_EQ(detail_->lastAddition().ingest.result, import::IngestOutcome::Inconsistent);
  EXPECT_EQ(stored(id(), QStringLiteral("status")), QStringLiteral("D"));
  // Both counts agree only if no file row belongs to this batch, so the good first line left
  // nothing behind either.
  EXPECT_EQ(count(QStringLiteral("velta_ven.importacao_produto_arquivo")),
            count(QStringLiteral("SELECT * FROM velta_ven.importacao_produto_arquivo WHERE id_importacao_produto <> %1")
                      .arg(id())));
  ASSERT_FALSE(detail_->inconsistencias().isEmpty());
  // Line numbers in the report start at 1, so the second line of the file is 2.
  EXPECT_EQ(detail_->inconsistencias().rows().first().linha, 2);
  EXPECT_TRUE(detail_->inconsistenciaEnabled());
  EXPECT_EQ(pages, 1) << "the report opened once, on one page";
  const QString printed = test::pdfPages(pdf, /*drawingOrder=*/true).join(QLatin1Char(' ')).simplified();
  EXPECT_TRUE(printed.contains(QStringLiteral("Arquivo: ruim.txt"))) << printed.toStdString();
  // The message may wrap in its column, so the page text and the message are both simplified
  // before they are compared.
  EXPECT_TRUE(printed.contains(detail_->inconsistencias().rows().first().erro.simplified())) << printed.toStdString();
  EXPECT_EQ(dialogs_.last().text, import::msg::kExistemInconsistencias);
  EXPECT_EQ(dialogs_.last().title, QStringLiteral("Erro"));
  EXPECT_FALSE(detail_->hasItems());
  // Divergent status alone does not lock company and supplier; that depends on the batch having
  // items, and the rejected file left none.
  EXPECT_FALSE(detail_->controls().empresaFornecedorReadOnly);

  // A clean file afterwards is stored; the list is empty and the batch stays divergent.
  addFile(file(QStringLiteral("bom.txt"), {server::erpLine({})}));
  EXPECT_TRUE(detail_->hasItems());
  EXPECT_TRUE(detail_->inconsistencias().isEmpty());
  // Adding a good file clears the list of inconsistencies but does not turn the status from D back
  // to P.
  EXPECT_EQ(stored(id(), QStringLiteral("status")), QStringLiteral("D"));
}

// "Verificar": the reading of "+" as a check, with the record as it stands on the screen.
TEST_P(DetailTest, VerificarChecksTheFileAndLeavesTheBatchUntouched) {
  int reports = 0;
  detail_->setInconsistencyReport([&](import::BatchDetailController& d) {
    ++reports;
    // The list must already be filled when the report is called, since the report reads it from
    // the controller.
    EXPECT_FALSE(d.inconsistencias().isEmpty());
  });
  newBatch();  // never saved: Verificar must not save it either
  // The counts are taken after newBatch, whose record is still unsaved, so a check that saved the
  // batch would raise the first one.
  const qint64 batches = count(QStringLiteral("velta_ven.importacao_produto"));
  const qint64 files = count(QStringLiteral("velta_ven.importacao_produto_arquivo"));
  server::ErpBox bad;
  bad.produto = QStringLiteral("99999");
  const QString ruim = file(QStringLiteral("ruim.txt"), {server::erpLine({}), server::erpLine(bad)});
  detail_->setCaminhoArquivo(ruim);
  // The outcome uses the same types as a real addition: Read says the file was gone through, and
  // the ingest result says what was found in it.
  const import::AddFileOutcome faulty = detail_->btnVerificaArquivoClick();
  EXPECT_EQ(faulty.result, import::AddFileOutcome::Read);
  EXPECT_EQ(faulty.ingest.result, import::IngestOutcome::Inconsistent);
  EXPECT_EQ(reports, 1);
  EXPECT_TRUE(detail_->inconsistenciaEnabled());
  ASSERT_EQ(detail_->inconsistencias().size(), 1);
  EXPECT_EQ(detail_->inconsistencias().rows().first().linha, 2);
  // The closing message carries the file's name and the number of inconsistencies, here 1.
  EXPECT_EQ(dialogs_.last().text, import::msg::verificacaoInconsistente(QStringLiteral("ruim.txt"), 1));
  EXPECT_EQ(dialogs_.pendingAnswers(), 0);  // no question asked
  EXPECT_EQ(record().state(), Query::State::Insert) << "the record is neither saved nor cancelled";
  EXPECT_EQ(count(QStringLiteral("velta_ven.importacao_produto")), batches);
  EXPECT_EQ(detail_->caminhoArquivo(), ruim) << "the path stays for a \"+\" after the check";

  // A clean file: a box says so; a saved batch keeps its status and stores nothing.
  detail_->grava();
  const QString status = stored(id(), QStringLiteral("status"));
  // Two good lines are used so that the number in the message, 2, can be told from the 1 of the
  // faulty check.
  detail_->setCaminhoArquivo(file(QStringLiteral("bom.txt"), {server::erpLine({}), server::erpLine({})}));
  const import::AddFileOutcome clean = detail_->btnVerificaArquivoClick();
  // A check ends in Clean where an addition would end in Stored, so the result alone tells whether
  // rows were written.
  EXPECT_EQ(clean.ingest.result, import::IngestOutcome::Clean);
  EXPECT_EQ(dialogs_.last().text, import::msg::verificacaoSemInconsistencia(QStringLiteral("bom.txt"), 2));
  EXPECT_EQ(dialogs_.last().kind, Dialogs::Kind::Information);
  // The count is still 1 from the faulty file: a clean check opens no report.
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(stored(id(), QStringLiteral("status")), status);
  EXPECT_EQ(count(QStringLiteral("velta_ven.importacao_produto_arquivo")), files);
  EXPECT_FALSE(detail_->hasItems());

  // A typed path that does not exist.
  detail_->setCaminhoArquivo(dir_.filePath(QStringLiteral("nada.txt")));
  EXPECT_EQ(detail_->btnVerificaArquivoClick().result, import::AddFileOutcome::Refused);
  // The reason is the same as for a failed addition, but the text before it is kFalhaVerificar in
  // place of kFalhaImportar.
  EXPECT_EQ(dialogs_.last().text, import::msg::kFalhaVerificar + import::msg::kArquivoNaoLocalizado);
}

TEST_P(DetailTest, AddRefusalsAndRemoval) {
  newBatch();
  const QString good = file(QStringLiteral("bom.txt"), {server::erpLine({})});
  // This baseline is compared again after the refusals, after the failed save and after the
  // removal.
  const qint64 files = count(QStringLiteral("velta_ven.importacao_produto_arquivo"));

  // A typed path that does not exist; a No; a cancelled file dialog; no supplier.
  addFile(dir_.filePath(QStringLiteral("nao_existe.txt")));
  EXPECT_EQ(dialogs_.last().text, import::msg::kFalhaImportar + import::msg::kArquivoNaoLocalizado);
  EXPECT_EQ(detail_->lastAddition().result, import::AddFileOutcome::Refused);
  EXPECT_EQ(detail_->lastAddition().message, dialogs_.last().text);
  EXPECT_TRUE(detail_->caminhoArquivo().isEmpty());
  addFile(good, Dialogs::Answer::No);
  // Answering No is reported as NotRun, not Refused: the user stopped the addition and no rule
  // rejected it.
  EXPECT_EQ(detail_->lastAddition().result, import::AddFileOutcome::NotRun);
  detail_->setFileChooser([] { return QString(); });
  dialogs_.clear();
  // With no path typed, the button asks the file chooser, and an empty answer means cancelled. It
  // ends before the confirmation, so no box appears.
  EXPECT_EQ(detail_->btnAdicionaArquivoClick().result, import::AddFileOutcome::NotRun);
  EXPECT_TRUE(dialogs_.messages().isEmpty());
  record().field(QStringLiteral("CODIGO_FORNECEDOR")).clear();
  addFile(good);
  EXPECT_EQ(dialogs_.last().text, import::msg::kFalhaImportar + import::msg::kInformeFornecedor);
  // There are two levels of refusal. A missing file is refused before reading, in the outer
  // result; a missing supplier is found by the reading, so the outer result is Read and the ingest
  // result is Refused.
  EXPECT_EQ(detail_->lastAddition().result, import::AddFileOutcome::Read);
  EXPECT_EQ(detail_->lastAddition().ingest.result, import::IngestOutcome::Refused);
  EXPECT_EQ(count(QStringLiteral("velta_ven.importacao_produto_arquivo")), files);
  // A refused file leaves the batch pending; it is inconsistencies in the data that make it
  // divergent.
  EXPECT_EQ(stored(id(), QStringLiteral("status")), QStringLiteral("P"));

  // The batch's save before the reading fails: the same box as a refusal, told apart.
  detail_->setGrava([] { throw AppError(QStringLiteral("gravação recusada")); });
  detail_->setCaminhoArquivo(good);
  EXPECT_EQ(detail_->btnAdicionaArquivoClick().result, import::AddFileOutcome::SaveFailed);
  EXPECT_EQ(dialogs_.last().text, import::msg::kFalhaImportar + QStringLiteral("gravação recusada"));
  EXPECT_EQ(dialogs_.last().kind, Dialogs::Kind::Error);
  EXPECT_EQ(count(QStringLiteral("velta_ven.importacao_produto_arquivo")), files);
  // The failing save must be taken out again, because the addition below needs the batch to be
  // saved.
  detail_->setGrava({});

  // Stored through the file dialog, then removed through the search of the batch's files.
  record().field(QStringLiteral("CODIGO_FORNECEDOR")).setAsInteger(100);
  detail_->setFileChooser([&] { return good; });
  (void)detail_->btnAdicionaArquivoClick();
  ASSERT_TRUE(detail_->hasItems());
  // The file's key is kept now, while the item is there, since it answers the removal search
  // further down.
  const QVariant arquivo = detail_->itens().field(QStringLiteral("ID_IMPORTACAO_PRODUTO_ARQUIVO")).value();

  EXPECT_EQ(detail_->btnRemoveArquivoClick().result, import::RemoveFileOutcome::NotRun);  // search cancelled
  EXPECT_TRUE(detail_->hasItems());
  EXPECT_EQ(lookups_.last().sql, import::sqlPesquisaArquivos(id()));
  EXPECT_EQ(focus_.last(), QStringLiteral("edtCaminhoArquivo"));
  answers_ = {arquivo};
  dialogs_.queue(Dialogs::Answer::No);
  (void)detail_->btnRemoveArquivoClick();
  EXPECT_TRUE(detail_->hasItems());
  answers_ = {QVariant(900001)};  // the demo batch's file
  // The chosen key is checked against the batch even though the search offers only this batch's
  // files, so a key from elsewhere is refused and nothing is deleted.
  EXPECT_EQ(detail_->btnRemoveArquivoClick().result, import::RemoveFileOutcome::Refused);
  EXPECT_EQ(dialogs_.last().text, import::msg::kArquivoDeOutroLote);
  answers_ = {arquivo};
  EXPECT_EQ(detail_->btnRemoveArquivoClick().result, import::RemoveFileOutcome::Removed);
  // The last box is still the question, so a successful removal adds no message of its own.
  EXPECT_EQ(dialogs_.last().text, QStringLiteral("Deseja remover o arquivo \"%1\"?").arg(QFileInfo(good).fileName()));
  EXPECT_FALSE(detail_->hasItems());
  EXPECT_EQ(count(QStringLiteral("velta_ven.importacao_produto_arquivo")), files);
  EXPECT_TRUE(detail_->caminhoArquivo().isEmpty());
  // With its last file gone the batch has no items, and company and supplier can be edited again.
  EXPECT_FALSE(detail_->controls().empresaFornecedorReadOnly);
}

TEST_P(DetailTest, ImportarThenUndoSwitchesTheButton) {
  newBatch();
  // An empty batch is refused through the returned result and a box, not through an exception.
  const import::OperationResult empty = detail_->B_ImportarClick();
  EXPECT_TRUE(empty.refused);
  EXPECT_EQ(dialogs_.last().text, import::msg::kSemItens);

  addFile(file(QStringLiteral("bom.txt"), {server::erpLine({})}));
  dialogs_.clear();
  const import::OperationResult imported = detail_->B_ImportarClick();
  EXPECT_TRUE(imported.ok);
  EXPECT_FALSE(imported.refused);
  EXPECT_TRUE(dialogs_.messages().isEmpty()) << dialogs_.texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(stored(id(), QStringLiteral("status")), QStringLiteral("I"));
  // The manifest number is kept because the blocking reception below refers to it, and because it
  // has to survive the undo.
  const QString romaneio = stored(id(), QStringLiteral("sequencial_romaneio"));
  EXPECT_FALSE(romaneio.isEmpty());
  // The same button now undoes the import, so the next B_ImportarClick takes the opposite path.
  EXPECT_EQ(detail_->controls().importarMode, import::ImportarMode::Desfazer);
  EXPECT_FALSE(detail_->controls().gravaEnabled);
  EXPECT_FALSE(detail_->controls().fileButtonsEnabled);
  // Importing links the item to a reception record; the undo at the end has to set this field back
  // to null.
  EXPECT_FALSE(detail_->itens().field(QStringLiteral("ID_CONSISTENCIA_ITEM_RECEPCAO")).isNull());
  EXPECT_TRUE(record().isEditing());

  // A product reception on the manifest refuses the undo in the "Erro" box.
  exec(QStringLiteral("INSERT INTO velta_ven.recepcao_produto (id_recepcao_produto, data_recepcao, numero_romaneio) "
                      "VALUES (4321, '2024-03-15 08:30:00', %1)")
           .arg(romaneio));
  // The reception inserted above uses this batch's manifest, so the undo is refused. Status and
  // button mode stay as they were, and the user can try again later.
  const import::OperationResult inUse = detail_->B_ImportarClick();
  EXPECT_TRUE(inUse.refused);
  EXPECT_EQ(dialogs_.last().title, import::msg::kTituloErro);
  EXPECT_EQ(dialogs_.last().text, inUse.message);
  EXPECT_EQ(stored(id(), QStringLiteral("status")), QStringLiteral("I"));
  EXPECT_EQ(detail_->controls().importarMode, import::ImportarMode::Desfazer);
  // Removing the reception lifts the obstacle, and the same click then succeeds.
  exec(QStringLiteral("DELETE FROM velta_ven.recepcao_produto WHERE id_recepcao_produto = 4321"));

  dialogs_.clear();
  EXPECT_TRUE(detail_->B_ImportarClick().ok);
  EXPECT_TRUE(dialogs_.messages().isEmpty()) << dialogs_.texts().join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(stored(id(), QStringLiteral("status")), QStringLiteral("P"));
  // The undo takes the status back to P but keeps the manifest number on the batch.
  EXPECT_EQ(stored(id(), QStringLiteral("sequencial_romaneio")), romaneio);
  EXPECT_EQ(detail_->controls().importarMode, import::ImportarMode::Importar);
  EXPECT_TRUE(detail_->controls().fileButtonsEnabled);
  // The items are still there after the undo, so company and supplier stay locked although files
  // can be added and removed again.
  EXPECT_TRUE(detail_->controls().empresaFornecedorReadOnly);
  EXPECT_TRUE(detail_->itens().field(QStringLiteral("ID_CONSISTENCIA_ITEM_RECEPCAO")).isNull());
}

TEST_P(DetailTest, ImportarRefusesAMissingHeaderDocument) {
  // The batch is created without a document number, and none is filled in before importing.
  newBatch(100, import::LayoutCSV);
  addFile(file(QStringLiteral("bom.csv"), {server::lineCsv({})}));
  ASSERT_TRUE(detail_->hasItems());
  // This refusal leaves the click as an AppError, unlike the empty batch, which returns normally.
  // Code that calls B_ImportarClick has to handle both.
  try {
    (void)detail_->B_ImportarClick();
    FAIL() << "no refusal";
  } catch (const AppError& e) {
    EXPECT_EQ(e.message(), import::msg::kDocumentoObrigatorio);
  }
  // The result is stored before the exception leaves the click, so a caller that catches it can
  // still read the reason from lastImport().
  EXPECT_TRUE(detail_->lastImport().refused);
  EXPECT_EQ(detail_->lastImport().message, import::msg::kDocumentoObrigatorio);
  EXPECT_EQ(stored(id(), QStringLiteral("status")), QStringLiteral("P"));
}

// Tests written with TEST_P run only once their suite is instantiated with parameters, so a new
// fixture of this kind needs its own line.
PI_DB_TEST_SUITE(DetailTest);

}  // namespace
}  // namespace pi::test
