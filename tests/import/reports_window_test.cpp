// The detail window's report buttons with the real reports in the real preview window: a
// rejected file opens the inconsistency report, Leiaute the layout's documentation, Imprimir
// the items grid as displayed.

#include <QApplication>
#include <QPointer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "forms/preview.h"
#include "import/windows/f_importacaoproduto.h"
#include "import/windows/f_importacaoprodutodetalhe.h"
#include "import/windows/reportwindows.h"
#include "platform/ui/modal.h"
#include "screens_fixture.h"
#include "support/services.h"

namespace pi::test {
namespace {

using import::TF_ImportacaoProduto;
using import::TF_ImportacaoProdutoDetalhe;

// Every text drawn on the document's pages, in order.
QStringList texts(const report::Document& doc) {
  QStringList out;
  for (const report::Page& page : doc.pages)
    for (const report::Item& item : page.items)
      if (item.kind == report::Item::Kind::Text) out << item.text;
  return out;
}

// The preview's laid-out report, generating it if the window has not yet.
const report::Document& shown(TF_Preview& preview) {
  if (!preview.Executed) preview.NumEdit1Enter();
  return preview.document();
}

class ReportsWindowTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    list_.reset();  // the window brings its own controllers
    detail_.reset();
    window_.reset(static_cast<TF_ImportacaoProduto*>(createImportacaoProdutoList(windowServices(dialogs_))));
    detailWindow_ = window_->F_ImportacaoProdutoDetalhe;
    detailWindow_->controller().setLookup([](const import::LookupRequest&) { return QVariant(); });
    window_->show();
  }
  void TearDown() override {
    ModalScript::clear();
    import::setCsvPathChooser({});
    // Deleting one preview may delete another: keep guarded pointers.
    QList<QPointer<QWidget>> previews;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<TF_Preview*>(w)) previews << w;
    for (const QPointer<QWidget>& w : previews) delete w.data();
    window_.reset();
    ScreensTest::TearDown();
  }

  std::unique_ptr<TF_ImportacaoProduto> window_;
  TF_ImportacaoProdutoDetalhe* detailWindow_ = nullptr;
};

TEST_P(ReportsWindowTest, ReportButtonsOpenTheirReportsInThePreview) {
  const QString good = file(QStringLiteral("bom.txt"), {server::erpLine({})});
  server::ErpBox bad;
  bad.produto = QStringLiteral("99999");
  const QString faulty = file(QStringLiteral("ruim.txt"), {server::erpLine({}), server::erpLine(bad), server::erpLine(bad)});
  QTemporaryDir csvDir;
  const QString csvPath = csvDir.filePath(QStringLiteral("inconsistencias.csv"));
  import::setCsvPathChooser([&](QWidget*, const QString&) { return csvPath; });

  int previews = 0;
  ModalScript::push([&](QWidget&) {
    TF_ImportacaoProdutoDetalhe& d = *detailWindow_;
    QTest::keyClicks(d.edtFornecedor, QStringLiteral("100"));
    d.edtFornecedor->commitToField();
    d.edtFornecedorExit();

    // Leiaute with "Tervanox ERP": three pages, the third the CSV documentation.
    d.B_Layout->click();

    // A clean file, then Imprimir: the items grid in a preview that does not block.
    d.edtCaminhoArquivo->setText(good);
    dialogs_.queue(Dialogs::Answer::Yes);
    d.btnAdicionaArquivo->click();
    ASSERT_EQ(d.cxGridItens->model()->rowCount(), 1) << dialogs_.texts().join(QLatin1Char('|')).toStdString();
    d.btnImprimir->click();
    TF_Preview* items = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* p = qobject_cast<TF_Preview*>(w); p && p->isVisible()) items = p;
    ASSERT_TRUE(items) << "Imprimir opens its preview without waiting";
    EXPECT_TRUE(items->isMaximized());
    const QStringList printed = texts(shown(*items));
    for (const char* title : {"Número Caixa", "Código Produto Arquivo", "Descrição", "Peso Líquido", "Arquivo"})
      EXPECT_TRUE(printed.contains(QString::fromUtf8(title))) << title;
    EXPECT_FALSE(printed.contains(QStringLiteral("ID_IMPORTACAO_PRODUTO_ITEM")));
    EXPECT_TRUE(printed.contains(QStringLiteral("bom.txt")));
    const int qtd = d.cxGridItens->columnOf(QStringLiteral("QUANTIDADE"));
    EXPECT_TRUE(printed.contains(d.cxGridItens->footerText(qtd))) << printed.join(QLatin1Char('|')).toStdString();
    items->close();

    // A faulty file: the error box, then the inconsistency report opens by itself.
    d.edtCaminhoArquivo->setText(faulty);
    dialogs_.queue(Dialogs::Answer::Yes);
    d.btnAdicionaArquivo->click();
    EXPECT_EQ(previews, 2);
    EXPECT_TRUE(d.B_Inconsistencia->isEnabled());
    // And again from the button.
    d.B_Inconsistencia->click();
    EXPECT_EQ(previews, 3);
    d.habilitaControles(import::BatchStatus::Pendente);
    d.B_Grava->click();
  });
  // Leiaute.
  ModalScript::push([&](QWidget& w) {
    auto* p = qobject_cast<TF_Preview*>(&w);
    ASSERT_TRUE(p);
    ++previews;
    EXPECT_EQ(shown(*p).pageCount(), 3);
    EXPECT_TRUE(texts(p->document()).contains(QStringLiteral("Lay-Out Importação de Produtos - Padrão CSV")));
    p->B_Sair->click();
  });
  // The report a rejected file opens, then the same from the button.
  const auto inconsistencies = [&](QWidget& w) {
    auto* p = qobject_cast<TF_Preview*>(&w);
    ASSERT_TRUE(p);
    ++previews;
    EXPECT_EQ(p->parentWidget(), detailWindow_);
    const QStringList printed = texts(shown(*p));
    EXPECT_EQ(printed.count(QStringLiteral("ruim.txt")), 1) << "one page: the file's name in its header";
    const auto& rows = detailWindow_->controller().inconsistencias().rows();
    ASSERT_EQ(rows.size(), 2);
    for (const import::Inconsistencia& r : rows) {
      EXPECT_TRUE(printed.contains(r.erro)) << r.erro.toStdString();
      EXPECT_TRUE(printed.contains(QString::number(r.linha)));
    }
    EXPECT_EQ(rows[0].linha, 2);
    EXPECT_EQ(rows[1].linha, 3);
    // Exportar CSV: the list as a spreadsheet reads it.
    auto* csv = p->findChild<QToolButton*>(QStringLiteral("B_ExportarCsv"));
    ASSERT_TRUE(csv);
    csv->click();
    QFile f(csvPath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), import::inconsistencySpreadsheetCsv(detailWindow_->controller().inconsistencias()));
    p->B_Sair->click();
  };
  ModalScript::push(inconsistencies);
  ModalScript::push(inconsistencies);

  window_->B_Novo->click();
  EXPECT_EQ(previews, 3);
  EXPECT_EQ(ModalScript::pending(), 0);
}

TEST_P(ReportsWindowTest, LeiauteDocumentsTheLayoutOfTheBatch) {
  // An imported 251 batch: the combo is locked on the batch's layout.
  batch(700001, 1, 100, QStringLiteral("I"), QStringLiteral("DEMO"), QStringLiteral("2026-12-01"), {{10, 1}});
  exec(QStringLiteral("UPDATE velta_ven.importacao_produto SET layout = '251' WHERE id_importacao_produto = 700001"));
  window_->ckbImportado->setChecked(true);
  window_->B_Localiza->click();
  ASSERT_TRUE(window_->MainTable->locate(QStringLiteral("ID_IMPORTACAO_PRODUTO"), 700001));
  int pages = -1;
  QStringList printed;
  ModalScript::push([&](QWidget&) {
    EXPECT_FALSE(detailWindow_->cmbPadraoLayout->isEnabled());
    detailWindow_->B_Layout->click();
    detailWindow_->B_Sair->click();
  });
  ModalScript::push([&](QWidget& w) {
    auto* p = qobject_cast<TF_Preview*>(&w);
    ASSERT_TRUE(p);
    pages = shown(*p).pageCount();
    printed = texts(p->document());
    p->B_Sair->click();
  });
  window_->B_Altera->click();
  EXPECT_EQ(pages, 1);
  EXPECT_TRUE(printed.contains(QStringLiteral("* tamanho 251 bytes")));
  EXPECT_TRUE(printed.contains(QStringLiteral("Tamanho")));
}

PI_DB_TEST_SUITE(ReportsWindowTest);

}  // namespace
}  // namespace pi::test
