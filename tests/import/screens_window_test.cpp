// The list and detail windows bound to their controllers: a new batch through Novo, a file
// added from the detail window, the status rules on the controls.

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QThread>
#include <QTest>

#include "import/windows/f_importacaoproduto.h"
#include "import/windows/f_importacaoprodutodetalhe.h"
#include "platform/grid/dbgrid.h"
#include "platform/ui/modal.h"
#include "screens_fixture.h"
#include "support/services.h"

namespace pi::test {
namespace {

using import::TF_ImportacaoProduto;
using import::TF_ImportacaoProdutoDetalhe;

// Whether a footer label of the grid shows `text`.
bool footerShows(DbGrid& grid, const QString& text) {
  for (QLabel* l : grid.findChildren<QLabel*>())
    if (l->isVisibleTo(&grid) && l->text() == text) return true;
  return false;
}

// Connections of the items' totals still open.
int backgroundConnections() {
  int n = 0;
  for (const QString& name : QSqlDatabase::connectionNames()) n += name.startsWith(QLatin1String("pi-background-"));
  return n;
}

class WindowTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    list_.reset();  // the window brings its own controllers
    detail_.reset();
    window_.reset(static_cast<TF_ImportacaoProduto*>(createImportacaoProdutoList(windowServices(dialogs_))));
    detailWindow_ = window_->F_ImportacaoProdutoDetalhe;
    detailWindow_->controller().setLookup([this](const import::LookupRequest& r) {
      lookups_.push_back(r);
      return QVariant();
    });
    window_->show();
  }
  void TearDown() override {
    ModalScript::clear();
    window_.reset();
    ScreensTest::TearDown();
  }

  std::unique_ptr<TF_ImportacaoProduto> window_;
  TF_ImportacaoProdutoDetalhe* detailWindow_ = nullptr;
};

TEST_P(WindowTest, ListShowsEmptyWithItsFilters) {
  TF_ImportacaoProduto& w = *window_;
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Importação de Produtos"));
  EXPECT_EQ(w.MainTable->recordCount(), 0);
  EXPECT_EQ(w.cmbCampo->count(), import::listCaptions().size());
  EXPECT_EQ(w.cmbCampo->currentText(), QStringLiteral("Documento"));
  EXPECT_EQ(w.cmbOperador->currentText(), QStringLiteral("Contendo"));
  EXPECT_EQ(w.cmbEmpresa->keyValue().toLongLong(), 1);
  EXPECT_EQ(w.cmbEmpresa->itemText(0), QStringLiteral("( 00) < Todas >"));
  EXPECT_TRUE(w.ckbPendentes->isChecked() && w.ckbDivergente->isChecked());
  EXPECT_FALSE(w.ckbImportado->isChecked() || w.ckbCancelados->isChecked());
  EXPECT_EQ(w.B_Filtro->text(), QStringLiteral("&Cancelar"));
  EXPECT_FALSE(w.B_Print->isShown());

  // The demo's imported batch, in blue, once "Importado" is ticked.
  w.ckbImportado->setChecked(true);
  w.B_Localiza->click();
  ASSERT_EQ(w.MainTable->recordCount(), 1);
  w.cxGridPrincipal->clearSelection();
  EXPECT_EQ(w.cxGridPrincipal->cellStyle(0, 0).text, QColor(0, 0, 255));

  // Ctrl+F (menu item Filtro1) asks to cancel; an imported batch is refused.
  w.Filtro1->trigger();
  EXPECT_EQ(dialogs_.texts(), QStringList({import::msg::kConfirmaCancelar, import::msg::kCancelamentoStatus}));
}

// The list and its detail window need the filter, the listing and the search dialog: built
// without one of them, the list fails at once.
TEST_P(WindowTest, ListNeedsEveryServiceItUses) {
  const std::function<void(ModuleServices&)> drops[] = {[](ModuleServices& s) { s.lookup = nullptr; },
                                                        [](ModuleServices& s) { s.listing = nullptr; },
                                                        [](ModuleServices& s) { s.filterDialog = nullptr; }};
  for (const auto& drop : drops) {
    ModuleServices s = windowServices(dialogs_);
    drop(s);
    EXPECT_THROW(delete createImportacaoProdutoList(s), MissingService);
  }
}

TEST_P(WindowTest, NewBatchGetsAFileFromTheDetailWindow) {
  const QString path = file(QStringLiteral("bom.txt"), {server::erpLine({})});
  bool ran = false;
  ModalScript::push([&](QWidget&) {
    TF_ImportacaoProdutoDetalhe& d = *detailWindow_;
    ran = true;
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Detalhe Importação de Produtos"));
    EXPECT_EQ(d.edtEmpresa->text(), QStringLiteral("1"));
    EXPECT_EQ(d.txtEmpresa->text(), QStringLiteral("TERVANOX ALIMENTOS S/A"));
    EXPECT_EQ(d.cmbPadraoLayout->currentIndex(), 0);
    EXPECT_TRUE(d.edtDocumento->isReadOnly());
    EXPECT_EQ(d.edtDocumento->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_TRUE(d.B_Importar->isEnabled());
    EXPECT_FALSE(d.B_Inconsistencia->isEnabled());
    EXPECT_FALSE(d.edtEmpresa->isReadOnly());

    d.cmbPadraoLayout->setCurrentIndex(import::LayoutCSV);  // Documento and Série writable at once
    EXPECT_FALSE(d.edtDocumento->isReadOnly());
    d.cmbPadraoLayout->setCurrentIndex(import::LayoutERP);
    EXPECT_TRUE(d.edtSerie->isReadOnly());

    QTest::keyClick(d.edtEmpresa, Qt::Key_F3);  // the company search
    ASSERT_EQ(lookups_.size(), 1);
    EXPECT_EQ(lookups_[0].sql, import::sqlPesquisaEmpresa());

    QTest::keyClicks(d.edtFornecedor, QStringLiteral("100"));
    d.edtFornecedor->commitToField();
    d.edtFornecedorExit();
    EXPECT_EQ(d.txtFornecedor->text(), QStringLiteral("FRIGORIFICO BOM GADO LTDA"));
    d.edtCaminhoArquivo->setText(path);
    // "Verificar" beside "+": the file checked, nothing stored, the path kept for "+".
    ASSERT_TRUE(d.btnVerificaArquivo->isEnabled());
    d.btnVerificaArquivo->click();
    EXPECT_EQ(dialogs_.last().text, import::msg::verificacaoSemInconsistencia(QStringLiteral("bom.txt"), 1));
    EXPECT_EQ(d.cxGridItens->model()->rowCount(), 0);
    EXPECT_EQ(d.edtCaminhoArquivo->text(), path);
    EXPECT_EQ(d.lblStatusImportacao->text(), import::msg::kCaptionVerificada);
    dialogs_.queue(Dialogs::Answer::Yes);
    d.btnAdicionaArquivo->click();
    EXPECT_EQ(d.cxGridItens->model()->rowCount(), 1) << dialogs_.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(d.cxGridItens->footerText(d.cxGridItens->columnOf(QStringLiteral("QUANTIDADE"))), QStringLiteral("1,000"));
    EXPECT_TRUE(d.pnlProcessoImportacao->isVisibleTo(&d));
    EXPECT_EQ(d.lblStatusImportacao->text(), import::msg::kCaptionConcluida);
    EXPECT_TRUE(d.edtEmpresa->isReadOnly());
    EXPECT_FALSE(d.cmbPadraoLayout->isEnabled());
    EXPECT_TRUE(d.edtCaminhoArquivo->text().isEmpty());

    // An imported batch offers the undo only.
    d.habilitaControles(import::BatchStatus::Importado);
    EXPECT_EQ(d.B_Importar->text(), import::kCaptionDesfazer);
    EXPECT_FALSE(d.B_Grava->isEnabled() || d.Grava1->isEnabled());
    EXPECT_FALSE(d.btnAdicionaArquivo->isEnabled() || d.btnRemoveArquivo->isEnabled() ||
                 d.btnVerificaArquivo->isEnabled());
    EXPECT_TRUE(d.edtCaminhoArquivo->isReadOnly());
    d.habilitaControles(import::BatchStatus::Pendente);
    d.B_Grava->click();
  });
  window_->B_Novo->click();
  EXPECT_TRUE(ran);
  EXPECT_EQ(ModalScript::pending(), 0);
  EXPECT_EQ(count(QStringLiteral("SELECT * FROM velta_ven.importacao_produto WHERE codigo_fornecedor = 100 AND "
                                 "status = 'P'")),
            1);
}

// A batch larger than the rows the grid holds: its footer says the totals are being computed
// while a second connection sums the boxes, then shows them exactly; an answer that arrives
// for items since reloaded is never shown; the window closes at once while they are pending.
TEST_P(WindowTest, LargeBatchTotalsArriveWithoutHoldingTheWindow) {
  batch(41, 1, 100, QStringLiteral("P"), QStringLiteral("ANA"), QStringLiteral("2024-03-05 10:20:30"), {{1, 1}});
  const auto boxes = [this](int file, int first, int n, const char* peso) {
    exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, "
                        "id_importacao_produto_arquivo, numero_caixa, quantidade, peso_liquido) WITH RECURSIVE s(i) AS "
                        "(SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < %1) "
                        "SELECT %2 + i, %3, 'C' || CAST(%2 + i AS VARCHAR(10)), 1, %4 FROM s")
             .arg(n)
             .arg(first)
             .arg(file)
             .arg(QLatin1String(peso)));
  };
  boxes(41, 90000, 1202, "0.125");
  exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto_arquivo (id_importacao_produto_arquivo, "
                      "id_importacao_produto, nome_arquivo) VALUES (4101, 41, 'extra.txt')"));
  boxes(4101, 95000, 600, "2");
  window_->B_Localiza->click();
  ASSERT_TRUE(window_->MainTable->locate(QStringLiteral("ID_IMPORTACAO_PRODUTO"), 41));
  detailWindow_->controller().setLookup([](const import::LookupRequest&) { return QVariant(4101); });

  ModalScript::push([&](QWidget&) {
    TF_ImportacaoProdutoDetalhe& d = *detailWindow_;
    DbGrid& grid = *d.cxGridItens;
    DataSet& items = *grid.dataSet();
    const int liquido = grid.columnOf(QStringLiteral("PESO_LIQUIDO"));
    const int quantidade = grid.columnOf(QStringLiteral("QUANTIDADE"));
    QStringList totals;  // every total the footer was given from now on
    QObject::connect(&items, &DataSet::totalsChanged, &grid, [&] {
      if (!items.totalsPending()) totals << grid.footerText(liquido);
    });
    EXPECT_EQ(items.recordCount(), 1803);  // every box counted, a page read
    ASSERT_TRUE(items.totalsPending());
    EXPECT_EQ(grid.footerText(liquido), kFooterCalculando);
    // The sums of both files are ready by now but not yet taken (no event has run) when "-"
    // removes the second file and the items load anew.
    QThread::msleep(500);
    dialogs_.queue(Dialogs::Answer::Yes);
    d.btnRemoveArquivo->click();
    ASSERT_EQ(items.recordCount(), 1203);
    EXPECT_TRUE(items.totalsPending());
    QTRY_VERIFY_WITH_TIMEOUT(!items.totalsPending(), 10000);
    EXPECT_EQ(totals, QStringList{QStringLiteral("150,250")});
    EXPECT_EQ(grid.footerText(quantidade), QStringLiteral("1.202,000"));
    // What the footer shows.
    QTRY_VERIFY_WITH_TIMEOUT(footerShows(grid, QStringLiteral("150,250")), 5000);
    EXPECT_TRUE(footerShows(grid, QStringLiteral("1.202,000")));
    EXPECT_FALSE(footerShows(grid, kFooterCalculando));
    d.B_Sair->click();
  });
  window_->B_Altera->click();
  ASSERT_EQ(ModalScript::pending(), 0);

  // Closed while the totals are pending: at once, and nothing is left running.
  ModalScript::push([&](QWidget&) {
    EXPECT_TRUE(detailWindow_->cxGridItens->dataSet()->totalsPending());
    detailWindow_->B_Sair->click();
  });
  window_->B_Altera->click();
  EXPECT_FALSE(detailWindow_->isVisible());
  QTRY_COMPARE_WITH_TIMEOUT(backgroundConnections(), 0, 5000);
  window_.reset();
}

PI_DB_TEST_SUITE(WindowTest);

// Pictures of the windows on the demo data for scripts/screenshots: runs only when
// PI_SCREENSHOTS_DIR names the folder to write them into.
class Screenshots : public WindowTest {
 protected:
  void SetUp() override {
    if (outDir_.isEmpty()) GTEST_SKIP() << "PI_SCREENSHOTS_DIR not set";
    WindowTest::SetUp();
  }

  void grab(QWidget& w, const QString& name) {
    w.resize(1880, 900);
    QApplication::processEvents();
    const QString path = QDir(outDir_).filePath(name);
    EXPECT_TRUE(w.grab().save(path)) << path.toStdString();
  }

  // A batch of supplier 100 with one file, read through the window's own detail controller.
  void stockedBatch(int layout, const QString& name, const QString& line) {
    import::BatchDetailController& d = detailWindow_->controller();
    window_->MainTable->insert();
    window_->MainTable->field(QStringLiteral("CODIGO_FORNECEDOR")).setAsInteger(100);
    d.edtFornecedorExit();
    d.FormShow();
    d.setLayoutIndex(layout);
    d.setCaminhoArquivo(file(name, {line}));
    dialogs_.queue(Dialogs::Answer::Yes);
    (void)d.btnAdicionaArquivoClick();
    window_->MainTable->cancel();
  }

  QString outDir_ = qEnvironmentVariable("PI_SCREENSHOTS_DIR");
};

TEST_P(Screenshots, ListAndDetail) {
  TF_ImportacaoProduto& w = *window_;
  stockedBatch(import::LayoutERP, QStringLiteral("BOMGADO_0001.TXT"), server::erpLine({}));
  server::BoxCsv bad;
  bad.produto = QStringLiteral("99999");
  // The rejected file opens the inconsistency report in the preview.
  ModalScript::push([&](QWidget& preview) {
    grab(preview, QStringLiteral("inconsistencias_visualizacao.png"));
    preview.close();
  });
  stockedBatch(import::LayoutCSV, QStringLiteral("BOMGADO_0002.CSV"), server::lineCsv(bad));
  for (QCheckBox* b : {w.ckbPendentes, w.ckbImportado, w.ckbDivergente, w.ckbCancelados}) b->setChecked(true);
  w.B_Localiza->click();
  w.MainTable->first();
  grab(w, QStringLiteral("lista.png"));

  // The demo's imported batch: its boxes and the undo.
  ASSERT_TRUE(w.MainTable->locate(QStringLiteral("ID_IMPORTACAO_PRODUTO"), 900001));
  ModalScript::push([&](QWidget& d) {
    grab(d, QStringLiteral("detalhe_importado.png"));
    detailWindow_->B_Sair->click();
  });
  w.B_Altera->click();

  // A new batch after a CSV file was read: progress panel and the header document.
  ModalScript::push([&](QWidget& d) {
    TF_ImportacaoProdutoDetalhe& f = *detailWindow_;
    QTest::keyClicks(f.edtFornecedor, QStringLiteral("100"));
    f.edtFornecedor->commitToField();
    f.edtFornecedorExit();
    f.cmbPadraoLayout->setCurrentIndex(import::LayoutCSV);
    QTest::keyClicks(f.edtDocumento, QStringLiteral("123"));
    QTest::keyClicks(f.edtSerie, QStringLiteral("1"));
    f.edtCaminhoArquivo->setText(file(QStringLiteral("BOMGADO_0003.CSV"), {server::lineCsv({})}));
    dialogs_.queue(Dialogs::Answer::Yes);
    f.btnAdicionaArquivo->click();
    grab(d, QStringLiteral("detalhe_novo.png"));
    dialogs_.queue(Dialogs::Answer::No);
    f.B_Sair->click();
  });
  w.B_Novo->click();
}

// The detail window of a batch of a million boxes: the footer while its totals are being
// computed, then with them.
TEST_P(Screenshots, LargeBatchFooter) {
  batch(42, 1, 100, QStringLiteral("P"), QStringLiteral("ANA"), QStringLiteral("2024-03-05 10:20:30"), {{1, 1}});
  exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, "
                      "id_importacao_produto_arquivo, codigo_produto_arquivo, sequencial_produto, numero_caixa, "
                      "data_producao, quantidade, peso_bruto, peso_liquido) WITH RECURSIVE s(i) AS "
                      "(SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 999999) "
                      "SELECT 10000000 + i, 42, '10001', 1, CAST(10000000 + i AS VARCHAR(20)), '2026-03-01', 1, 22.5, "
                      "21.358 FROM s"));
  window_->B_Localiza->click();
  ASSERT_TRUE(window_->MainTable->locate(QStringLiteral("ID_IMPORTACAO_PRODUTO"), 42));
  ModalScript::push([&](QWidget& d) {
    DbGrid& grid = *detailWindow_->cxGridItens;
    QTest::qWait(300);
    EXPECT_TRUE(grid.dataSet()->totalsPending());
    grab(d, QStringLiteral("detalhe_totais_calculando.png"));
    QTRY_VERIFY_WITH_TIMEOUT(!grid.dataSet()->totalsPending(), 30000);
    QTest::qWait(50);
    grab(d, QStringLiteral("detalhe_totais.png"));
    detailWindow_->B_Sair->click();
  });
  window_->B_Altera->click();
}

// Pictures come from the embedded demo database only.
INSTANTIATE_TEST_SUITE_P(Db, Screenshots, ::testing::Values(Backend::SQLite), backendName);

}  // namespace
}  // namespace pi::test
