// The preview window driven like a user: generation on the first focus of the page box,
// paging keys and buttons, zoom, the pop-up menu's shortcuts, printing and saving as PDF.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QPrinter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include "forms/numedit.h"
#include "forms/preview.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"
#include "support/pdf.h"

namespace pi {
namespace {

using report::Report;

// `pages` pages of one numbered line each.
Report pagesReport(int pages) {
  Report r;
  r.detail.height = 40;
  r.detail.newPageAfter = true;
  r.detail.add(report::field(QStringLiteral("n"), QRectF(0, 0, 300, 30), QStringLiteral("N")));
  auto data = std::make_shared<report::TableSource>(QStringList{QStringLiteral("N")});
  for (int i = 1; i <= pages; ++i) data->append({QStringLiteral("Folha %1").arg(i)});
  r.data = data;
  return r;
}

class Preview : public ::testing::Test {
 protected:
  void TearDown() override {
    ModalScript::clear();
    TF_Preview::setPdfPathChooser(nullptr);
    TF_Preview::setPrintDialogRunner(nullptr);
  }
  static void key(TF_Preview& w, int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, static_cast<Qt::Key>(k), m);
  }
  ScriptedDialogs dialogs_;
  DialogsScope scope_{dialogs_};
};

TEST_F(Preview, GeneratesOnFirstFocusAndPagesWithButtonsKeysAndTheBox) {
  bool ran = false;
  ModalScript::push([&](QWidget& win) {
    auto& w = static_cast<TF_Preview&>(win);
    ran = true;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Visualização"));
    EXPECT_TRUE(w.windowState() & Qt::WindowMaximized);
    // The page box has the focus, so the report was generated.
    EXPECT_TRUE(w.NumEdit1->hasFocus());
    EXPECT_TRUE(w.Executed);
    EXPECT_EQ(w.ppViewer1->pageCount(), 5);
    EXPECT_EQ(w.NumEdit1->Value(), 1);
    EXPECT_EQ(w.L_Status->text(), QStringLiteral("Página 1 de 5"));
    EXPECT_EQ(w.AdrockComboBox1->currentText(), QStringLiteral("Largura da Página"));

    w.B_Proxima->click();
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 2);
    EXPECT_EQ(w.NumEdit1->text(), QStringLiteral("2"));
    key(w, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 5);
    EXPECT_EQ(w.L_Status->text(), QStringLiteral("Página 5 de 5"));
    key(w, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 1);
    // A page number typed and Enter.
    w.NumEdit1->selectAll();
    QTest::keyClicks(w.NumEdit1, QStringLiteral("4"));
    key(w, Qt::Key_Return);
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 4);
    // The box has no sign: "-2" is 2; a page past the end shows the last.
    w.NumEdit1->selectAll();
    QTest::keyClicks(w.NumEdit1, QStringLiteral("-2"));
    EXPECT_EQ(w.NumEdit1->text(), QStringLiteral("2"));
    key(w, Qt::Key_Return);
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 2);
    w.NumEdit1->selectAll();
    QTest::keyClicks(w.NumEdit1, QStringLiteral("99"));
    key(w, Qt::Key_Return);
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 5);
    EXPECT_EQ(w.NumEdit1->text(), QStringLiteral("5"));
    // The paging buttons are enabled where they lead somewhere.
    EXPECT_TRUE(w.B_Primeira->isEnabled() && w.B_Anterior->isEnabled());
    EXPECT_FALSE(w.B_Proxima->isEnabled() || w.B_Ultima->isEnabled());
    w.B_Primeira->click();
    EXPECT_FALSE(w.B_Primeira->isEnabled() || w.B_Anterior->isEnabled());
    EXPECT_TRUE(w.B_Proxima->isEnabled() && w.B_Ultima->isEnabled());
    w.B_Ultima->click();
    w.B_Anterior->click();
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 4);
    w.B_Primeira->click();
    w.B_Ultima->click();
    w.B_Anterior->click();
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 4);

    // At 150 % the page is taller than the window: Page Down scrolls, and at the bottom
    // goes to the top of the next page; Page Up at the top goes to the bottom of the prior.
    w.AdrockComboBox1->setCurrentIndex(8);
    EXPECT_TRUE(w.NumEdit1->hasFocus());  // the zoom hands the focus back
    QScrollBar* v = w.ppViewer1->verticalScrollBar();
    w.B_Primeira->click();
    ASSERT_GT(v->maximum(), 0);
    key(w, Qt::Key_PageDown);
    EXPECT_EQ(v->value(), 10 * v->singleStep());
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 1);
    key(w, Qt::Key_End);  // V to its end, same page
    EXPECT_EQ(v->value(), v->maximum());
    key(w, Qt::Key_PageDown);
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 2);
    EXPECT_EQ(v->value(), 0);
    key(w, Qt::Key_PageUp);
    EXPECT_EQ(w.ppViewer1->absolutePageNo(), 1);
    EXPECT_EQ(v->value(), v->maximum());
    key(w, Qt::Key_Up);
    EXPECT_EQ(v->value(), v->maximum() - v->singleStep());
    key(w, Qt::Key_Home);
    EXPECT_EQ(v->value(), 0);

    // Whole page: no vertical scrolling left.
    w.AdrockComboBox1->setCurrentIndex(1);
    EXPECT_EQ(w.ppViewer1->zoomMode(), ReportViewer::ZoomMode::WholePage);
    EXPECT_EQ(v->maximum(), 0);
    w.AdrockComboBox1->setCurrentIndex(5);
    EXPECT_EQ(w.ppViewer1->zoomPercent(), 50);

    // Ctrl+Z goes to the zoom list, Ctrl+G back to the page box, Esc closes.
    key(w, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(w.AdrockComboBox1->hasFocus());
    key(w, Qt::Key_G, Qt::ControlModifier);
    EXPECT_TRUE(w.NumEdit1->hasFocus());
    key(w, Qt::Key_Escape);
    EXPECT_FALSE(w.isVisible());
  });
  TF_Preview::preview(pagesReport(5));
  EXPECT_TRUE(ran);
  EXPECT_EQ(ModalScript::pending(), 0);
}

TEST_F(Preview, PrintsThroughThePrintDialogAndSavesAsPdf) {
  QTemporaryDir dir;
  const QString printed = dir.filePath(QStringLiteral("printed.pdf"));
  const QString saved = dir.filePath(QStringLiteral("saved.pdf"));
  int dialogsRun = 0;
  TF_Preview::setPrintDialogRunner([&](QWidget*, QPrinter& printer) {
    ++dialogsRun;
    EXPECT_EQ(printer.fromPage(), 1);
    EXPECT_EQ(printer.toPage(), 3);
    // The user picks pages 2 to 3 on a PDF printer.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(printed);
    printer.setPrintRange(QPrinter::PageRange);
    printer.setFromTo(2, 3);
    return true;
  });
  QString suggested;
  const QString before = TF_Preview::defaultPdfPath();
  TF_Preview::setPdfPathChooser([&](QWidget*, const QString& s) {
    suggested = s;
    return saved;
  });
  ModalScript::push([&](QWidget& win) {
    auto& w = static_cast<TF_Preview&>(win);
    key(w, Qt::Key_P, Qt::ControlModifier);  // Imprime1
    key(w, Qt::Key_S, Qt::ControlModifier);  // Pdf1
    EXPECT_TRUE(w.L_Status->text().startsWith(QStringLiteral("Relatório gravado em"))) << w.L_Status->text().toStdString();
    // A cancelled dialog prints nothing.
    TF_Preview::setPrintDialogRunner([&](QWidget*, QPrinter&) { return false; });
    w.B_Imprime->click();
    w.B_Sair->click();
  });
  TF_Preview::preview(pagesReport(3));
  EXPECT_EQ(dialogsRun, 1);
  EXPECT_TRUE(suggested.endsWith(QStringLiteral("/Report.pdf"))) << suggested.toStdString();
  EXPECT_EQ(suggested, before);
  // The next save dialog, of this window or another, starts where this one saved.
  EXPECT_EQ(TF_Preview::saveFolder(), QFileInfo(saved).absolutePath());

  const QStringList printedPages = test::pdfPages(printed);
  ASSERT_EQ(printedPages.size(), 2);
  EXPECT_TRUE(printedPages[0].contains(QStringLiteral("Folha 2")));
  EXPECT_TRUE(printedPages[1].contains(QStringLiteral("Folha 3")));
  const QStringList savedPages = test::pdfPages(saved);
  ASSERT_EQ(savedPages.size(), 3);
  EXPECT_TRUE(savedPages[0].contains(QStringLiteral("Folha 1")));
  EXPECT_TRUE(dialogs_.messages().isEmpty());
}

// A long report shown without waiting: its first page at once under the wait cursor and a
// progress line, the rest laid out from the event loop; "Salvar PDF" meanwhile has every page.
TEST_F(Preview, ALongReportShowsItsFirstPageWhileTheRestIsLaidOut) {
  const int pages = 1500;
  QTemporaryDir dir;
  for (const bool saveEarly : {false, true}) {
    SCOPED_TRACE(saveEarly);
    auto* w = new TF_Preview;
    QPointer<TF_Preview> alive(w);
    w->ExecuteModeless(pagesReport(pages));
    if (!w->Executed) w->NumEdit1Enter();
    ASSERT_TRUE(w->generating());
    EXPECT_GE(w->document().pageCount(), 1);
    EXPECT_LT(w->document().pageCount(), pages);
    ASSERT_TRUE(QApplication::overrideCursor());
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    EXPECT_TRUE(w->L_Status->text().contains(QStringLiteral("gerando o relatório"))) << w->L_Status->text().toStdString();
    if (saveEarly) {
      const QString pdf = dir.filePath(QStringLiteral("longo.pdf"));
      w->saveAsPdf(pdf);
      EXPECT_FALSE(w->generating());
      EXPECT_EQ(test::pdfInfo(pdf).pages, pages);
    }
    QElapsedTimer clock;
    clock.start();
    while (w->generating() && clock.elapsed() < 60000) QApplication::processEvents();
    EXPECT_FALSE(w->generating());
    EXPECT_EQ(w->document().pageCount(), pages);
    if (saveEarly)
      EXPECT_TRUE(w->L_Status->text().startsWith(QStringLiteral("Relatório gravado em"))) << w->L_Status->text().toStdString();
    else
      EXPECT_EQ(w->L_Status->text(), QStringLiteral("Página 1 de %1").arg(pages));
    EXPECT_FALSE(QApplication::overrideCursor());
    w->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(alive) << "the window frees itself when closed";
  }
}

TEST_F(Preview, AnEmptyReportSaysSoAndAFailedSaveIsAnError) {
  ModalScript::push([&](QWidget& win) {
    auto& w = static_cast<TF_Preview&>(win);
    EXPECT_EQ(w.L_Status->text(), QStringLiteral("O relatório não tem páginas."));
    w.B_Imprime->click();
    TF_Preview::setPdfPathChooser([](QWidget*, const QString&) { return QStringLiteral("/nonexistent-folder/r.pdf"); });
    w.B_Pdf->click();
    w.B_Sair->click();
  });
  Report r = pagesReport(0);
  r.printIfEmpty = false;
  TF_Preview::preview(r);
  ASSERT_EQ(dialogs_.messages().size(), 2);
  EXPECT_EQ(dialogs_.messages()[0].text, QStringLiteral("O relatório não tem páginas para imprimir."));
  EXPECT_TRUE(dialogs_.messages()[1].text.contains(QStringLiteral("/nonexistent-folder/r.pdf")));
}

}  // namespace
}  // namespace pi
