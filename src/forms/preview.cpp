/*
 * Shows a laid-out report one page at a time and sends it to a printer or a PDF file. An Execute
 * variant stores either a generator function or a layout job, then shows the window; FormShow
 * focuses the page-number box, and that focus runs generate(). A job lays out its first page there
 * and the rest in timer steps, while a generator delivers its document whole. The viewer only
 * points at the document, which the window owns, and reports page and status changes back by
 * signals. Printing and saving first call generate() and finishLayout(), so they work on the
 * complete document.
 */
#include "forms/preview.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <limits>
#include <QVBoxLayout>

#include "forms/numedit.h"
#include "platform/report/render.h"
#include "base/apperror.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guarded.h"
#include "platform/ui/toolicons.h"

namespace pi {

namespace {
// Rows a step of a layout in steps takes: short enough to keep the window painting.
constexpr int kRowsPerStep = 400;
// Laid-out pages a preview in steps keeps whole.
constexpr int kPagesHeld = 40;
}  // namespace

// ---------------------------------------------------------------- viewer

ReportViewer::ReportViewer(QWidget* parent) : QAbstractScrollArea(parent) {
  setObjectName(QStringLiteral("ppViewer1"));
  // The viewer takes no focus, so the keys stay with the page-number box, whose key handler moves
  // these scroll bars.
  setFocusPolicy(Qt::NoFocus);
  // paintEvent fills the whole viewport itself.
  viewport()->setAutoFillBackground(false);
  verticalScrollBar()->setSingleStep(20);
  horizontalScrollBar()->setSingleStep(20);
}

// Keeps only the pointer, so the document must outlive the viewer's use of it or be cleared with
// nullptr. pageChanged is emitted even when the number stays the same, and carries 0 for a null or
// empty document.
void ReportViewer::setDocument(const report::Document* doc) {
  doc_ = doc;
  page_ = 0;
  updateBars();
  viewport()->update();
  showPageStatus();
  emit pageChanged(absolutePageNo());
}

// Emits no pageChanged, since the current page stays; the window refreshes its paging buttons
// itself after this call.
void ReportViewer::documentGrew() {
  updateBars();
  viewport()->update();
  showPageStatus();
}

// Page 12 of a 5-page document goes to 5, and page 0 goes to 1. The empty case has to leave first,
// because std::clamp needs an upper bound not below 1. Asking for the current page changes
// nothing, not even the scroll position, and emits no signal.
void ReportViewer::gotoPage(int pageNo) {
  if (!doc_ || doc_->pageCount() == 0) return;
  const int target = std::clamp(pageNo, 1, doc_->pageCount()) - 1;
  if (target == page_) return;
  // Another page is shown from its top.
  verticalScrollBar()->setValue(0);
  page_ = target;
  viewport()->update();
  showPageStatus();
  emit pageChanged(absolutePageNo());
}

// The scale depends on the mode, so the bar ranges are recomputed before the repaint; Qt pulls a
// scroll position beyond the new range back into it.
void ReportViewer::setZoomMode(ZoomMode mode) {
  mode_ = mode;
  updateBars();
  viewport()->update();
}

void ReportViewer::setZoomPercent(int percent) {
  percent_ = std::clamp(percent, 1, 1000);
  setZoomMode(ZoomMode::Percent);
}

// In the fitted modes the margins come off the viewport first: 1060 pixels less 2 x 30 leave 1000,
// which over a paper 2000 units wide gives 0.5. The floor of 0.05 keeps the scale positive when
// the viewport is smaller than its margins.
double ReportViewer::scale() const {
  const QSizeF paper = doc_ ? doc_->page.paperUnits() : report::PageSetup{}.paperUnits();
  const double byWidth = std::max(0.05, (viewport()->width() - 2.0 * deadSpace_) / paper.width());
  switch (mode_) {
    case ZoomMode::PageWidth:
      return byWidth;
    case ZoomMode::WholePage:
      return std::min(byWidth, std::max(0.05, (viewport()->height() - 2.0 * deadSpace_) / paper.height()));
    case ZoomMode::Percent:
      // At 96 dpi, 100 percent maps kUnitsPerInch units to 96 pixels, and 50 percent maps them to
      // 48.
      return percent_ / 100.0 * logicalDpiX() / report::kUnitsPerInch;
  }
  return byWidth;
}

// The signal goes out only when the text really changes, so steps that leave the line as it was
// cost no label update.
void ReportViewer::setStatus(const QString& text) {
  if (text == status_) return;
  status_ = text;
  emit statusChanged(text);
}

// Without a document the last text stays. The complete flag, not the page count, decides between
// the progress line and the final one.
void ReportViewer::showPageStatus() {
  if (!doc_) return;
  if (!doc_->complete)
    setStatus(QStringLiteral("Página %1 de %2... (gerando o relatório)").arg(absolutePageNo()).arg(doc_->pageCount()));
  else
    setStatus(doc_->pageCount() ? QStringLiteral("Página %1 de %2").arg(absolutePageNo()).arg(doc_->pageCount())
                                : QStringLiteral("O relatório não tem páginas."));
}

// The range is what does not fit: a page 800 pixels high plus 60 of margins in a viewport of 600
// gives 0 to 260. When everything fits the range is 0 and nothing scrolls.
void ReportViewer::updateBars() {
  const QSizeF page = (doc_ ? doc_->page.paperUnits() : report::PageSetup{}.paperUnits()) * scale();
  const int w = qCeil(page.width()) + 2 * deadSpace_;
  const int h = qCeil(page.height()) + 2 * deadSpace_;
  horizontalScrollBar()->setRange(0, std::max(0, w - viewport()->width()));
  horizontalScrollBar()->setPageStep(viewport()->width());
  verticalScrollBar()->setRange(0, std::max(0, h - viewport()->height()));
  verticalScrollBar()->setPageStep(viewport()->height());
}

// The fitted zoom modes take their scale from the viewport, so a new size changes the page size as
// well as the bar ranges.
void ReportViewer::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  updateBars();
}

// Paints back to front: desk, shadow, sheet, then the page content. Without pages only the desk is
// drawn.
void ReportViewer::paintEvent(QPaintEvent*) {
  QPainter p(viewport());
  p.fillRect(viewport()->rect(), palette().color(QPalette::Dark));
  if (!doc_ || doc_->pageCount() == 0) return;
  const double s = scale();
  const QSizeF paper = doc_->page.paperUnits() * s;
  // A page narrower than the window sits in the middle.
  const double x = std::max<double>(deadSpace_, (viewport()->width() - paper.width()) / 2) - horizontalScrollBar()->value();
  const double y = deadSpace_ - verticalScrollBar()->value();
  const QRectF sheet(x, y, paper.width(), paper.height());
  // Drawn 3 pixels down and right before the sheet covers it, so only a strip at the right and
  // bottom edges stays visible.
  p.fillRect(sheet.translated(3, 3), palette().color(QPalette::Shadow));
  p.fillRect(sheet, palette().color(QPalette::Base));
  // The move comes before the scaling because x and y are pixels; after both, renderPage draws in
  // layout units from the sheet's corner.
  p.translate(x, y);
  p.scale(s, s);
  report::renderPage(p, *doc_, page_);
}

// ---------------------------------------------------------------- window

namespace {

// Holds the chooser in use, starting with the Qt save dialog. It returns a reference so that
// setPdfPathChooser can replace the function in place.
TF_Preview::PdfPathChooser& pdfChooser() {
  static TF_Preview::PdfPathChooser chooser = [](QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Salvar como PDF"), suggested,
                                        QStringLiteral("Arquivo PDF (*.pdf)"));
  };
  return chooser;
}

// Holds the runner in use, replaceable like the PDF chooser.
TF_Preview::PrintDialogRunner& printRunner() {
  static TF_Preview::PrintDialogRunner runner = [](QWidget* parent, QPrinter& printer) {
    QPrintDialog dialog(&printer, parent);
    // The limits come from the range already set on the printer, so the caller must call setFromTo
    // before running this.
    dialog.setMinMax(printer.fromPage(), printer.toPage());
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, true);
    return dialog.exec() == QDialog::Accepted;
  };
  return runner;
}

QToolButton* toolButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                        QStyle::StandardPixmap icon, bool withText) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(caption);
  b->setToolTip(hint);
  // The installed theme's picture where it has one (the style's media arrows draw pale grey,
  // as if disabled).
  QIcon picture = toolIcon(QString::fromLatin1(name));
  b->setIcon(picture.isNull() ? parent->style()->standardIcon(icon) : picture);
  b->setToolButtonStyle(withText ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
  b->setAutoRaise(true);
  // A click leaves the focus where it is, so the page-number box goes on receiving the scroll
  // keys.
  b->setFocusPolicy(Qt::NoFocus);
  b->setMinimumSize(withText ? 60 : 36, 50);
  return b;
}

}  // namespace

// The static copy is taken on the first call, before the assignment below it, so it holds the
// built-in chooser. Passing an empty function puts that one back.
void TF_Preview::setPdfPathChooser(PdfPathChooser chooser) {
  static const PdfPathChooser original = pdfChooser();
  pdfChooser() = chooser ? std::move(chooser) : original;
}

// Saves and restores the built-in runner the same way; the copy must be made before the first
// replacement.
void TF_Preview::setPrintDialogRunner(PrintDialogRunner runner) {
  static const PrintDialogRunner original = printRunner();
  printRunner() = runner ? std::move(runner) : original;
}

namespace {
// Lives as long as the process and is shared by all preview windows; empty until a file has been
// saved.
QString& lastSaveFolder() {
  static QString folder;
  return folder;
}
}  // namespace

// The remembered folder is checked on each call, since it may have been deleted or its drive
// removed; then the documents folder serves, and the home folder if the system names none.
QString TF_Preview::saveFolder() {
  if (!lastSaveFolder().isEmpty() && QFileInfo(lastSaveFolder()).isDir()) return lastSaveFolder();
  QString dir = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (dir.isEmpty()) dir = QDir::homePath();
  return dir;
}

// Keeps the folder part only: "/out/a.pdf" leaves "/out". An empty path, as from a cancelled
// dialog, leaves the memory alone.
void TF_Preview::rememberSaveFolder(const QString& savedFile) {
  if (!savedFile.isEmpty()) lastSaveFolder() = QFileInfo(savedFile).absolutePath();
}

QString TF_Preview::defaultPdfPath() { return QDir(saveFolder()).filePath(QStringLiteral("Report.pdf")); }

// Builds the controls first and connects them last, so the initial values set here do not run the
// handlers. No report is laid out yet.
TF_Preview::TF_Preview(QWidget* owner) : Form(owner) {
  setObjectName(QStringLiteral("F_Preview"));
  setWindowTitle(QStringLiteral("Visualização"));
  // A widget with a parent is drawn inside it unless it carries the window flag.
  if (owner) setWindowFlag(Qt::Window);
  resize(1000, 760);

  auto* bar = new QFrame(this);
  bar->setObjectName(QStringLiteral("ToolBar1"));
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(4, 2, 4, 2);
  ToolBar1 = bar;
  B_Sair = toolButton(bar, "B_Sair", QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"), QStyle::SP_DialogCloseButton, true);
  B_Imprime = toolButton(bar, "B_Imprime", QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"),
                         QStyle::SP_FileDialogDetailedView, true);
  B_Pdf = toolButton(bar, "B_Pdf", QStringLiteral("&PDF"), QStringLiteral("Salvar o relatório em um arquivo PDF"),
                     QStyle::SP_DialogSaveButton, true);
  row->addWidget(B_Sair);
  row->addWidget(B_Imprime);
  row->addWidget(B_Pdf);
  auto* divider = new QFrame(bar);
  divider->setFrameShape(QFrame::VLine);
  divider->setFrameShadow(QFrame::Sunken);
  row->addWidget(divider);

  auto* paging = new QGroupBox(QStringLiteral("Paginação"), bar);
  paging->setObjectName(QStringLiteral("GroupPaginacao"));
  auto* pl = new QHBoxLayout(paging);
  pl->setContentsMargins(4, 0, 4, 2);
  B_Primeira = toolButton(paging, "B_Primeira", QStringLiteral("Primeira"), QStringLiteral("Primeira página"),
                          QStyle::SP_MediaSkipBackward, false);
  B_Anterior = toolButton(paging, "B_Anterior", QStringLiteral("Anterior"), QStringLiteral("Página anterior"),
                          QStyle::SP_MediaSeekBackward, false);
  B_Proxima = toolButton(paging, "B_Proxima", QStringLiteral("Próxima"), QStringLiteral("Próxima página"),
                         QStyle::SP_MediaSeekForward, false);
  B_Ultima = toolButton(paging, "B_Ultima", QStringLiteral("Última"), QStringLiteral("Última página"),
                        QStyle::SP_MediaSkipForward, false);
  // Overrides the minimum height of 50 that toolButton sets, as these four carry no caption.
  for (QToolButton* b : {B_Primeira, B_Anterior, B_Proxima, B_Ultima}) b->setMinimumHeight(30);
  NumEdit1 = new TNumEdit(paging);
  NumEdit1->setObjectName(QStringLiteral("NumEdit1"));
  NumEdit1->setDecimals(0);
  NumEdit1->setSigned(false);
  NumEdit1->setShowSeparator(true);
  NumEdit1->setValue(1);
  NumEdit1->setToolTip(QStringLiteral("Ir para a página ..."));
  NumEdit1->setFixedWidth(70);
  pl->addWidget(B_Primeira);
  pl->addWidget(B_Anterior);
  pl->addWidget(NumEdit1);
  pl->addWidget(B_Proxima);
  pl->addWidget(B_Ultima);
  row->addWidget(paging);

  auto* zoom = new QGroupBox(QStringLiteral("Zoom"), bar);
  zoom->setObjectName(QStringLiteral("GroupZoom"));
  auto* zl = new QHBoxLayout(zoom);
  zl->setContentsMargins(4, 0, 4, 2);
  AdrockComboBox1 = new QComboBox(zoom);
  AdrockComboBox1->setObjectName(QStringLiteral("AdrockComboBox1"));
  AdrockComboBox1->setToolTip(QStringLiteral("Zoom"));
  // AdrockComboBox1Change works by position, so the order here must match its index tests and its
  // percents table.
  AdrockComboBox1->addItems({QStringLiteral("Largura da Página"), QStringLiteral("Página Inteira"),
                             QStringLiteral("Tamanho Normal"), QStringLiteral("10%"), QStringLiteral("25%"),
                             QStringLiteral("50%"), QStringLiteral("75%"), QStringLiteral("100%"),
                             QStringLiteral("150%")});
  zl->addWidget(AdrockComboBox1);
  row->addWidget(zoom);
  row->addStretch(1);

  ppViewer1 = new ReportViewer(this);
  L_Status = new QLabel(this);
  L_Status->setObjectName(QStringLiteral("L_Status"));
  QFont bold = L_Status->font();
  bold.setBold(true);
  L_Status->setFont(bold);
  L_Status->setContentsMargins(6, 2, 6, 2);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(bar);
  layout->addWidget(ppViewer1, 1);
  layout->addWidget(L_Status);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  Imprime1 = addMenuItem(PopupMenu1, this, QStringLiteral("Imprime1"), QStringLiteral("Imprime"), QKeySequence(Qt::CTRL | Qt::Key_P));
  Pdf1 = addMenuItem(PopupMenu1, this, QStringLiteral("Pdf1"), QStringLiteral("Salvar como PDF ..."),
                     QKeySequence(Qt::CTRL | Qt::Key_S));
  PopupMenu1->addSeparator();
  Irparapgina1 = addMenuItem(PopupMenu1, this, QStringLiteral("Irparapgina1"), QStringLiteral("Ir para página ..."),
                             QKeySequence(Qt::CTRL | Qt::Key_G));
  Zoom1 = addMenuItem(PopupMenu1, this, QStringLiteral("Zoom1"), QStringLiteral("Zoom"), QKeySequence(Qt::CTRL | Qt::Key_Z));
  PopupMenu1->addSeparator();
  Sair1 = addMenuItem(PopupMenu1, this, QStringLiteral("Sair1"), QStringLiteral("Sair"), QKeySequence(Qt::Key_Escape));
  setPopupMenu(PopupMenu1);

  connect(B_Sair, &QToolButton::clicked, this, guarded([this] { close(); }));
  connect(B_Imprime, &QToolButton::clicked, this, guarded([this] { B_ImprimeClick(); }));
  connect(B_Pdf, &QToolButton::clicked, this, guarded([this] { B_PdfClick(); }));
  connect(B_Primeira, &QToolButton::clicked, this, guarded([this] { ppViewer1->firstPage(); }));
  connect(B_Anterior, &QToolButton::clicked, this, guarded([this] { ppViewer1->priorPage(); }));
  connect(B_Proxima, &QToolButton::clicked, this, guarded([this] { ppViewer1->nextPage(); }));
  connect(B_Ultima, &QToolButton::clicked, this, guarded([this] { ppViewer1->lastPage(); }));
  connect(Imprime1, &QAction::triggered, this, guarded([this] { B_ImprimeClick(); }));
  connect(Pdf1, &QAction::triggered, this, guarded([this] { B_PdfClick(); }));
  connect(Irparapgina1, &QAction::triggered, this, guarded([this] { NumEdit1->setFocus(Qt::ShortcutFocusReason); }));
  connect(Zoom1, &QAction::triggered, this, guarded([this] { AdrockComboBox1->setFocus(Qt::ShortcutFocusReason); }));
  connect(Sair1, &QAction::triggered, this, guarded([this] { close(); }));
  // Connected after the list is filled; adding the first items selects index 0, which would
  // otherwise run the handler.
  connect(AdrockComboBox1, &QComboBox::currentIndexChanged, this, guarded([this] { AdrockComboBox1Change(); }));
  connect(ppViewer1, &ReportViewer::pageChanged, this, guarded([this] { ppViewer1PageChange(); }));
  connect(ppViewer1, &ReportViewer::statusChanged, this, guarded([this] { ppViewer1StatusChange(); }));
  // This hook is what starts the report: the first focus after the window shows calls generate().
  NumEdit1->OnEnter = [this] { runGuarded([this] { NumEdit1Enter(); }); };
  NumEdit1->OnExit = [this] { runGuarded([this] { NumEdit1Exit(); }); };
  NumEdit1->OnKeyDown = [this](int key, Qt::KeyboardModifiers shift, bool& handled) {
    runGuarded([&] { NumEdit1KeyDown(key, shift); });
    // The list names the same keys that NumEdit1KeyDown switches on; a key added there must be
    // added here too. They count as handled even when there is nothing left to scroll.
    handled = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_PageDown || key == Qt::Key_PageUp ||
              key == Qt::Key_Home || key == Qt::Key_End || key == Qt::Key_Up || key == Qt::Key_Down ||
              key == Qt::Key_Left || key == Qt::Key_Right;
  };
  setTabOrder(NumEdit1, AdrockComboBox1);
}

// The document members are destroyed before the base class deletes the child widgets, so the
// viewer must let go of its pointer first.
TF_Preview::~TF_Preview() {
  ppViewer1->setDocument(nullptr);
  // The window can close in the middle of a layout in steps, and the override cursor belongs to
  // the whole application.
  if (waitCursor_) QApplication::restoreOverrideCursor();
}

// A window with a job shows the job's document; doc_ serves only the generator route.
const report::Document& TF_Preview::document() const { return job_ ? job_->document() : doc_; }

bool TF_Preview::generating() const { return job_ && !job_->done(); }

void TF_Preview::FormShow(QObject* sender) {
  Q_UNUSED(sender);
  // Lets a generator run afresh in each showing. A finished job is not laid out again, only handed
  // to the viewer once more.
  Executed = false;
  {
    // The handler also moves the focus, so it is kept quiet here. The zoom mode is set directly
    // below, which is needed anyway because an index already at 0 sends no signal.
    const QSignalBlocker block(AdrockComboBox1);
    AdrockComboBox1->setCurrentIndex(0);
  }
  ppViewer1->setZoomMode(ReportViewer::ZoomMode::PageWidth);
  // The page-number box takes the focus first; its first focus generates the report.
  NumEdit1->setFocus(Qt::OtherFocusReason);
}

// Can be called freely: Executed lets only the first call in a showing do the work. With a job it
// may return while pages are still missing, so callers that need them all must call finishLayout()
// next.
void TF_Preview::generate() {
  if (job_ && !Executed) {
    // Set before the work starts, so a call arriving during it returns at once.
    Executed = true;
    ppViewer1->setStatus(QStringLiteral("Gerando o relatório..."));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Records that the cursor is still to be restored, since this function returns long before the
    // layout ends; finishLayout() or the destructor does it.
    waitCursor_ = true;
    // The first page at once; the rest from the event loop, the window painting meanwhile.
    while (!job_->done() && job_->completePages() < 1) job_->step(kRowsPerStep);
    ppViewer1->setDocument(&job_->document());
    ppViewer1PageChange();
    if (job_->done())
      finishLayout();
    else
      QTimer::singleShot(0, this, [this] { runGuarded([this] { continueLayout(); }); });
    return;
  }
  if (Executed || !generator_) return;
  Executed = true;
  ppViewer1->setStatus(QStringLiteral("Gerando o relatório..."));
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Restores the cursor on every way out, also when the generator throws. Executed stays set then,
  // so the generator is not retried before the next showing.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  doc_ = generator_();
  ppViewer1->setDocument(&doc_);
  ppViewer1PageChange();
}

void TF_Preview::continueLayout() {
  // A timer may still be pending when printing or saving has already finished the layout; it then
  // ends here.
  if (!generating()) return;
  job_->step(kRowsPerStep);
  if (job_->done()) return finishLayout();
  // More pages can enable the next and last buttons, so the viewer's bars and the paging buttons
  // are both refreshed after each step.
  ppViewer1->documentGrew();
  ppViewer1PageChange();
  // A zero timer lets waiting paint and input events run between steps. With this window as its
  // context, it does not fire after the window is destroyed.
  QTimer::singleShot(0, this, [this] { runGuarded([this] { continueLayout(); }); });
}

// Does nothing on the generator route, whose document arrives whole. Otherwise it steps until
// step() returns true, blocking the event loop meanwhile.
void TF_Preview::finishLayout() {
  if (!job_) return;
  while (!job_->step(std::numeric_limits<int>::max())) {
  }
  ppViewer1->documentGrew();
  ppViewer1PageChange();
  // The flag makes the restore happen once however often this is called; an extra one would remove
  // a cursor set by other code.
  if (waitCursor_) {
    waitCursor_ = false;
    QApplication::restoreOverrideCursor();
  }
}

void TF_Preview::ExecuteModeless(report::Report report) {
  job_ = std::make_unique<report::LayoutJob>(std::move(report));
  // A report of a million rows holds a few pages; the others are laid out again when shown.
  job_->setPagesHeld(kPagesHeld);
  // The window deletes itself on closing, so it must have been created with new and have no other
  // owner.
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowState(windowState() | Qt::WindowMaximized);
  show();
}

void TF_Preview::Execute(const report::Report& report) {
  // The lambda holds its own copy of the report, because generator_ outlives this call and may run
  // again in a later showing.
  Execute([report] { return report::layout(report); });
}

void TF_Preview::Execute(std::function<report::Document()> generate) {
  generator_ = std::move(generate);
  setWindowState(windowState() | Qt::WindowMaximized);
  showModal();
}

void TF_Preview::ExecuteModeless(std::function<report::Document()> generate) {
  generator_ = std::move(generate);
  setAttribute(Qt::WA_DeleteOnClose);
  setWindowState(windowState() | Qt::WindowMaximized);
  show();
}

// Execute returns only after the window closes, so the unique_ptr can release it here, also when
// an exception passes through.
void TF_Preview::preview(const report::Report& report, QWidget* owner) {
  const std::unique_ptr<TF_Preview> window(new TF_Preview(owner));
  window->Execute(report);
}

void TF_Preview::preview(std::function<report::Document()> generate, QWidget* owner) {
  const std::unique_ptr<TF_Preview> window(new TF_Preview(owner));
  window->Execute(std::move(generate));
}

void TF_Preview::NumEdit1Enter() { generate(); }

void TF_Preview::NumEdit1Exit() { gotoTypedPage(); }

// Typing 99 in a 12-page report goes to 12 and the box then shows 12. The number is written back
// here because gotoPage emits no signal when the page stays the same.
void TF_Preview::gotoTypedPage() {
  ppViewer1->gotoPage(static_cast<int>(NumEdit1->Value()));
  // A page beyond the ends shows the end it went to.
  NumEdit1->setValue(ppViewer1->absolutePageNo());
}

void TF_Preview::NumEdit1KeyDown(int key, Qt::KeyboardModifiers shift) {
  QScrollBar* v = ppViewer1->verticalScrollBar();
  QScrollBar* h = ppViewer1->horizontalScrollBar();
  // Other modifiers are masked out, so Ctrl+Home on the numeric keypad, which carries a keypad
  // flag, still counts as Ctrl alone.
  const bool ctrlAlone = (shift & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) == Qt::ControlModifier;
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      gotoTypedPage();
      break;
    case Qt::Key_PageDown:
      // Scrolls ten single steps, 200 pixels, within the page; only at the bottom does the key
      // turn to the next page, from its top.
      if (v->value() < v->maximum()) {
        v->setValue(v->value() + 10 * v->singleStep());
      } else if (ppViewer1->absolutePageNo() < ppViewer1->pageCount()) {
        ppViewer1->nextPage();
        v->setValue(0);
      }
      break;
    case Qt::Key_PageUp:
      if (v->value() > v->minimum()) {
        v->setValue(v->value() - 10 * v->singleStep());
      } else if (ppViewer1->absolutePageNo() > 1) {
        ppViewer1->priorPage();
        // gotoPage has just scrolled to the top, so the move to the bottom must follow it. Reading
        // backwards then continues where the previous page ends.
        v->setValue(v->maximum());
      }
      break;
    case Qt::Key_Home:
      if (ctrlAlone)
        ppViewer1->firstPage();
      else
        v->setValue(v->minimum());
      break;
    case Qt::Key_End:
      if (ctrlAlone)
        ppViewer1->lastPage();
      else
        v->setValue(v->maximum());
      break;
    // The arrows scroll by one step of 20 pixels and stop at the page's edge; they do not turn
    // pages.
    case Qt::Key_Up: v->setValue(v->value() - v->singleStep()); break;
    case Qt::Key_Down: v->setValue(v->value() + v->singleStep()); break;
    case Qt::Key_Left: h->setValue(h->value() - h->singleStep()); break;
    case Qt::Key_Right: h->setValue(h->value() + h->singleStep()); break;
    default: break;
  }
}

void TF_Preview::AdrockComboBox1Change() {
  const int i = AdrockComboBox1->currentIndex();
  // Positions 3 to 8 of the list, less 3: index 5 gives percents[2], which is 50.
  static const int percents[] = {10, 25, 50, 75, 100, 150};
  if (i == 0)
    ppViewer1->setZoomMode(ReportViewer::ZoomMode::PageWidth);
  else if (i == 1)
    ppViewer1->setZoomMode(ReportViewer::ZoomMode::WholePage);
  else if (i == 2)
    ppViewer1->setZoomPercent(100);
  else if (i >= 3 && i < 9)
    ppViewer1->setZoomPercent(percents[i - 3]);
  // Gives the keys back to the page-number box, so scrolling works right after a zoom choice.
  NumEdit1->setFocus(Qt::OtherFocusReason);
}

// Also called directly after the document grows: on page 1 of 1 all four buttons are off, and a
// second page turns on next and last. Without pages both numbers are 0 and all stay off.
void TF_Preview::ppViewer1PageChange() {
  NumEdit1->setValue(ppViewer1->absolutePageNo());
  // Each paging button is enabled where it has somewhere to go.
  const int page = ppViewer1->absolutePageNo();
  B_Primeira->setEnabled(page > 1);
  B_Anterior->setEnabled(page > 1);
  B_Proxima->setEnabled(page < ppViewer1->pageCount());
  B_Ultima->setEnabled(page < ppViewer1->pageCount());
}

void TF_Preview::ppViewer1StatusChange() { L_Status->setText(ppViewer1->status()); }

// The layout must be finished before the page count is read, as it sets both the range offered and
// the last page printed.
void TF_Preview::B_ImprimeClick() {
  generate();
  finishLayout();
  const report::Document& doc = document();
  if (doc.pageCount() == 0) return dialogs().warning(QStringLiteral("O relatório não tem páginas para imprimir."));
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(doc.title);
  // Puts the origin at the paper's corner instead of the printable area's.
  printer.setFullPage(true);
  printer.setFromTo(1, doc.pageCount());
  if (!printRunner()(this, printer)) return;
  // Indexes count from 0 here while the printer counts from 1, so pages 3 to 5 become 2 to 4. A
  // range without a first page prints everything, and an end before the start prints the start
  // page alone.
  int from = 0, to = doc.pageCount() - 1;
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    from = printer.fromPage() - 1;
    to = std::max(from, printer.toPage() - 1);
  } else if (printer.printRange() == QPrinter::CurrentPage) {
    // The current page is known only to the viewer, which numbers it from 1.
    from = to = ppViewer1->absolutePageNo() - 1;
  }
  if (!report::paintDocument(printer, doc, from, to))
    throw AppError(QStringLiteral("Não foi possível imprimir o relatório na impressora \"%1\".").arg(printer.printerName()));
  ppViewer1->setStatus(QStringLiteral("Relatório enviado para a impressora."));
}

void TF_Preview::B_PdfClick() {
  generate();
  const QString path = pdfChooser()(this, defaultPdfPath());
  if (path.isEmpty()) return;
  // The folder is remembered after the save, so an exception on the way leaves the earlier one in
  // place.
  saveAsPdf(path);
  rememberSaveFolder(path);
}

// Generates and completes the report itself, so it also works when the page-number box has never
// had the focus.
void TF_Preview::saveAsPdf(const QString& path) {
  generate();
  finishLayout();
  report::writePdf(document(), path);
  ppViewer1->setStatus(QStringLiteral("Relatório gravado em %1").arg(QDir::toNativeSeparators(path)));
}

}  // namespace pi
