// Ctrl+P on the batch list: the listing of its grid in the preview window, on the demo data,
// with the listing service the module installs at start-up.

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "forms/listing_print.h"
#include "forms/numedit.h"
#include "forms/preview.h"
#include "import/windows/f_importacaoproduto.h"
#include "platform/ui/modal.h"
#include "screens_fixture.h"
#include "support/services.h"
#include "support/pdf.h"

namespace pi::test {
namespace {

using import::TF_ImportacaoProduto;

class PrintWindow : public ScreensTest {
 protected:
  // The list_ and detail_ windows of the base fixture are released first, so the tests work with
  // window_ alone.
  void SetUp() override {
    ScreensTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    list_.reset();
    detail_.reset();
    window_.reset(static_cast<TF_ImportacaoProduto*>(createImportacaoProdutoList(windowServices(dialogs_))));
    window_->show();
    // Qt delivers shortcuts only to the active window, so Ctrl+P would have no effect without
    // this.
    QApplication::setActiveWindow(window_.get());
    // Checking all four filters makes the search independent of their initial state.
    for (QCheckBox* b : {window_->ckbPendentes, window_->ckbImportado, window_->ckbDivergente, window_->ckbCancelados})
      b->setChecked(true);
    window_->B_Localiza->click();
  }
  // The modal scripts and the path chooser are static and would outlive the test. The chooser also
  // refers to a local variable of the test body, so it must be gone before another test can call
  // it. The window is destroyed before the base fixture is taken down.
  void TearDown() override {
    ModalScript::clear();
    TF_Preview::setPdfPathChooser(nullptr);
    window_.reset();
    ScreensTest::TearDown();
  }

  std::unique_ptr<TF_ImportacaoProduto> window_;
};

// Ctrl+P on the list window prints the listing although the list hides its print button.
TEST_P(PrintWindow, CtrlPOpensTheListingPreviewThatSavesTheSamePages) {
  ASSERT_GE(window_->MainTable->recordCount(), 1);
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("lista.pdf"));
  TF_Preview::setPdfPathChooser([&](QWidget*, const QString&) { return pdf; });
  bool ran = false;
  // The preview is modal, so the key click that opens it returns only after it closes; its checks
  // must be queued beforehand. An ASSERT in here leaves just this lambda, which is why ran is set
  // after the cast check and tested outside.
  ModalScript::push([&](QWidget& win) {
    auto* w = qobject_cast<TF_Preview*>(&win);
    ASSERT_NE(w, nullptr);
    ran = true;
    EXPECT_TRUE(w->Executed);
    const report::Document& doc = w->document();
    ASSERT_EQ(doc.pageCount(), 1);
    // The list's columns do not fit in portrait: the listing turned, and every visible column
    // prints under its title.
    EXPECT_EQ(doc.page.orientation, report::Orientation::Landscape);
    QStringList texts;
    for (const report::Item& it : doc.pages[0].items)
      if (it.kind == report::Item::Kind::Text) texts << it.text;
    // Texts are collected in page order, so the title has to come first; value(0) gives an empty
    // string if the page has none.
    EXPECT_EQ(texts.value(0), QStringLiteral("Listagem Importação de Produtos"));
    EXPECT_TRUE(texts.contains(QStringLiteral("Data Criação")));
    for (const char* title : {"Usuário Criação", "Data Importação", "Usuário Processamento"})
      EXPECT_TRUE(texts.contains(QString::fromUtf8(title))) << title;
    // Ctrl+S writes to the path from the chooser, then Escape closes the preview and lets the
    // outer key click return.
    QTest::keyClick(w->NumEdit1, Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(w->NumEdit1, Qt::Key_Escape);
  });
  QTest::keyClick(window_->cxGridPrincipal, Qt::Key_P, Qt::ControlModifier);
  ASSERT_TRUE(ran) << dialogs_.texts().join(QLatin1Char('|')).toStdString();

  // The saved file is read back from disk to confirm that it matches the preview's single
  // landscape page.
  const PdfInfo info = pdfInfo(pdf);
  EXPECT_EQ(info.pages, 1);
  EXPECT_TRUE(info.landscape());
  const QString page = pdfPages(pdf).value(0);
  EXPECT_TRUE(inOrder(page, {QStringLiteral("Listagem Importação de Produtos"), QStringLiteral("Código"), QStringLiteral("Documento"),
                             QStringLiteral("Descrição"), QStringLiteral("Data Criação"), QStringLiteral("900001"),
                             QStringLiteral("VELTA - Sistemas Corporativos"), QStringLiteral("Página:")}))
      << page.toStdString();
}

PI_DB_TEST_SUITE(PrintWindow);

// Pictures for scripts/screenshots: the listing's preview and its first PDF page.
class PrintScreenshots : public PrintWindow {
 protected:
  void SetUp() override {
    // Skipping before the base SetUp avoids opening a window at all. TearDown still runs after a
    // skip and has to cope with an empty window_.
    if (outDir_.isEmpty()) GTEST_SKIP() << "PI_SCREENSHOTS_DIR not set";
    PrintWindow::SetUp();
  }
  QString outDir_ = qEnvironmentVariable("PI_SCREENSHOTS_DIR");
};

TEST_P(PrintScreenshots, PreviewAndPdfPage) {
  const QString pdf = QDir(outDir_).filePath(QStringLiteral("listagem.pdf"));
  TF_Preview::setPdfPathChooser([&](QWidget*, const QString&) { return pdf; });
  ModalScript::push([&](QWidget& win) {
    auto& w = static_cast<TF_Preview&>(win);
    w.showNormal();
    w.resize(1280, 860);
    w.AdrockComboBox1->setCurrentIndex(0);
    // Pending events are handled first so that the new size and selection are painted before the
    // grab.
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QDir(outDir_).filePath(QStringLiteral("visualizacao.png"))));
    // The PDF has to be written before the window closes, because pdftoppm reads it afterwards.
    w.Pdf1->trigger();
    w.close();
  });
  window_->Imprime1->trigger();
  QProcess p;
  p.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"), QStringLiteral("-singlefile"),
                                       pdf, QDir(outDir_).filePath(QStringLiteral("listagem_pdf"))});
  // waitForFinished is also false when pdftoppm cannot be started, so a missing tool fails the
  // test.
  ASSERT_TRUE(p.waitForFinished(60000) && p.exitCode() == 0) << p.readAllStandardError().toStdString();
}

// The output names are fixed, so a second backend would overwrite the pictures of the first.
INSTANTIATE_TEST_SUITE_P(Db, PrintScreenshots, ::testing::Values(Backend::SQLite), backendName);

}  // namespace
}  // namespace pi::test
