#pragma once

// The preview window "Visualização": pages a laid-out report, zooms it, prints it through the
// system's print dialog and saves it as a PDF file.
//
// Use: TF_Preview::preview(report, owner) creates the window, runs Execute (modal) and
// releases it; or create one, call Execute yourself and delete it. The report is laid out when
// the page-number box first takes the focus in a showing (Executed), which the window gives it
// as it opens.

#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <functional>
#include <memory>

#include "forms/form.h"
#include "platform/report/layout.h"

class QPrinter;

namespace pi {

class TNumEdit;

// The viewer: one page at a time on a grey desk, scroll bars within the page.
class ReportViewer : public QAbstractScrollArea {
  Q_OBJECT
 public:
  enum class ZoomMode { PageWidth, WholePage, Percent };

  explicit ReportViewer(QWidget* parent = nullptr);

  void setDocument(const report::Document* doc);  // not owned; nullptr clears
  // The document gained pages (a layout in steps): the page shown stays.
  void documentGrew();
  const report::Document* document() const { return doc_; }
  int pageCount() const { return doc_ ? doc_->pageCount() : 0; }
  // Current page, 1-based (0 without pages).
  int absolutePageNo() const { return doc_ && doc_->pageCount() ? page_ + 1 : 0; }
  void gotoPage(int pageNo);  // 1-based, clamped
  void firstPage() { gotoPage(1); }
  void priorPage() { gotoPage(absolutePageNo() - 1); }
  void nextPage() { gotoPage(absolutePageNo() + 1); }
  void lastPage() { gotoPage(pageCount()); }

  ZoomMode zoomMode() const { return mode_; }
  int zoomPercent() const { return percent_; }
  void setZoomMode(ZoomMode mode);
  void setZoomPercent(int percent);
  // Screen pixels per layout unit at the current zoom.
  double scale() const;

  // Space around the page, in pixels.
  int deadSpace() const { return deadSpace_; }
  QString status() const { return status_; }
  void setStatus(const QString& text);

 signals:
  void pageChanged(int pageNo);
  void statusChanged(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void updateBars();
  void showPageStatus();
  const report::Document* doc_ = nullptr;
  int page_ = 0;
  ZoomMode mode_ = ZoomMode::PageWidth;
  int percent_ = 100;
  int deadSpace_ = 30;
  QString status_;
};

class TF_Preview : public Form {
  Q_OBJECT
 public:
  explicit TF_Preview(QWidget* owner = nullptr);
  ~TF_Preview() override;

  // --- components
  QFrame* ToolBar1;  // the button bar
  QToolButton* B_Sair;
  QToolButton* B_Imprime;
  QToolButton* B_Pdf;
  QToolButton* B_Primeira;
  QToolButton* B_Anterior;
  QToolButton* B_Proxima;
  QToolButton* B_Ultima;
  TNumEdit* NumEdit1;
  QComboBox* AdrockComboBox1;
  ReportViewer* ppViewer1;
  QLabel* L_Status;
  QMenu* PopupMenu1;
  QAction* Imprime1;
  QAction* Pdf1;
  QAction* Irparapgina1;
  QAction* Zoom1;
  QAction* Sair1;

  // Whether the report was generated in this showing.
  bool Executed = false;

  // Gives the viewer the report and shows the window modally; returns when it closed.
  void Execute(const report::Report& report);
  // The same for a document made by `generate` (reports laid out together, say).
  void Execute(std::function<report::Document()> generate);
  // Shows the window without waiting; it deletes itself when closed.
  void ExecuteModeless(std::function<report::Document()> generate);
  // The same for a long report: laid out in steps while the window keeps painting, under the
  // wait cursor and a progress line, its first page shown as soon as it is laid out.
  void ExecuteModeless(report::Report report);
  // Whether the report is still being laid out.
  bool generating() const;

  // Creates a preview window owned by `owner`, runs Execute and releases it.
  static void preview(const report::Report& report, QWidget* owner = nullptr);
  static void preview(std::function<report::Document()> generate, QWidget* owner = nullptr);

  // The laid-out document (empty before generation; growing while generating()).
  const report::Document& document() const;

  // --- handlers
  void FormShow(QObject* sender) override;
  void NumEdit1Enter();
  void NumEdit1Exit();
  void NumEdit1KeyDown(int key, Qt::KeyboardModifiers shift);
  void AdrockComboBox1Change();
  void B_ImprimeClick();
  void B_PdfClick();
  void ppViewer1PageChange();
  void ppViewer1StatusChange();

  // Saves the document as PDF at `path` (generating it first if needed).
  void saveAsPdf(const QString& path);
  // The suggested file of "save as PDF": Report.pdf in saveFolder().
  static QString defaultPdfPath();
  // Where the module's save dialogs (PDF here, "Exportar CSV" of the inconsistency report)
  // start: the folder of the last file saved through either in this session, else the user's
  // documents folder.
  static QString saveFolder();
  static void rememberSaveFolder(const QString& savedFile);

  // --- the system dialogs, replaceable by tests
  // Asks where to save the PDF, starting at `suggested`; empty when cancelled.
  using PdfPathChooser = std::function<QString(QWidget* parent, const QString& suggested)>;
  static void setPdfPathChooser(PdfPathChooser chooser);
  // Runs the print dialog on `printer` (page range set to the document's pages); true to print.
  using PrintDialogRunner = std::function<bool(QWidget* parent, QPrinter& printer)>;
  static void setPrintDialogRunner(PrintDialogRunner runner);

 private:
  void generate();
  // The layout in steps: the next few rows, then again from the event loop.
  void continueLayout();
  // Lays out what is left at once (print and PDF need every page).
  void finishLayout();
  void gotoTypedPage();
  std::function<report::Document()> generator_;
  report::Document doc_;
  std::unique_ptr<report::LayoutJob> job_;
  bool waitCursor_ = false;
};

}  // namespace pi
