/*
 * Builds the batch detail window and carries traffic between its widgets and the batch controller,
 * which holds the rules. A click, key or edit runs a thin handler that calls the controller, and
 * the answer comes back as signals that are turned into texts, colours and enabled states.
 * Company, supplier, document and series are bound to the list's data source, so they edit the
 * record the list stands on; the layout combo and file path are plain widgets kept in step by
 * signals. The widgets must exist before the signals are connected, and the constructor hands the
 * controller its callbacks for saving, choosing a file and showing reports last.
 */
#include "import/windows/f_importacaoprodutodetalhe.h"

#include "base/apperror.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "import/windows/f_importacaoproduto.h"
#include "import/windows/reportwindows.h"
#include "platform/ui/guarded.h"
#include "platform/ui/toolicons.h"
#include "session/settings.h"

namespace pi::import {

namespace {

// Bold navy captions; a disabled button keeps the greyed text.
const char* const kToolStyle = "QToolButton { font-weight: bold; } QToolButton:enabled { color: navy; }";

// The buddy makes the caption's & letter move the focus: Alt+E on "&Empresa" lands in edtEmpresa.
// A null style keeps the default look.
QLabel* caption(const QString& text, QWidget* buddy, QWidget* parent, const char* style = nullptr) {
  auto* label = new QLabel(text, parent);
  label->setBuddy(buddy);
  if (style) label->setStyleSheet(QLatin1String(style));
  return label;
}

// Reached with Tab like any control (Space presses it).
QToolButton* smallButton(const QString& name, const QString& text, const QString& hint, QWidget* parent) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(text);
  b->setToolTip(hint);
  b->setFocusPolicy(Qt::StrongFocus);
  // Sized for a caption such as "..." or "+"; a button with a longer word has to be widened
  // afterwards, as btnVerificaArquivo is.
  b->setFixedSize(24, 22);
  return b;
}

// A window-wide key for a button of the data panel; it does nothing while the button is disabled.
void addShortcut(QWidget* window, QToolButton* button, const QKeySequence& keys) {
  auto* a = new QAction(window);
  a->setShortcut(keys);
  a->setShortcutContext(Qt::WindowShortcut);
  window->addAction(a);
  // The key goes through click(), so it takes the same path as the mouse, including whatever is
  // connected to clicked. The button is the connection's context, so the connection ends with it.
  QObject::connect(a, &QAction::triggered, button, [button] {
    if (button->isEnabled()) button->click();
  });
}

// Code fields take digits only.
void digitsOnly(QLineEdit* edit) {
  // An empty text is accepted, so a code can be cleared. At most 18 digits fit, which keeps any
  // typed code inside a signed 64-bit integer, whose largest value has 19 digits. The edit owns
  // the validator.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,18}")), edit));
}

// Supplier files: the chosen layout's kind first, then the other, then anything.
QString supplierFileFilters(int layoutIndex) {
  // Both letter cases are listed because some file systems tell "a.TXT" from "a.txt". The dialog
  // starts on the first filter of the joined text: LayoutCSV puts CSV first, and any other index,
  // also -1 for no choice, puts text first.
  const QString text = QStringLiteral("Arquivos texto (*.txt *.TXT)");
  const QString csv = QStringLiteral("Arquivos CSV (*.csv *.CSV)");
  const QString all = QStringLiteral("Todos os arquivos (*)");
  const QStringList order = layoutIndex == LayoutCSV ? QStringList{csv, text, all} : QStringList{text, csv, all};
  return order.join(QStringLiteral(";;"));
}

// Sets whether the edit can be typed in together with the colours that show it. The palette is
// copied, changed and put back, so its other roles stay; an invalid text colour, the default,
// leaves the current text colour alone.
void setLook(QLineEdit* edit, bool readOnly, const QColor& background, const QColor& text = QColor()) {
  edit->setReadOnly(readOnly);
  QPalette p = edit->palette();
  p.setColor(QPalette::Base, background);
  if (text.isValid()) p.setColor(QPalette::Text, text);
  edit->setPalette(p);
}

}  // namespace

// The controller works on the list's own database and table object, not on copies, so both windows
// always see the same current record.
TF_ImportacaoProdutoDetalhe::TF_ImportacaoProdutoDetalhe(TF_ImportacaoProduto* list)
    : TF_DetailGrid5(list),
      controller_(new BatchDetailController(list->MainTable->database(), *list->MainTable, this)) {
  setObjectName(QStringLiteral("F_ImportacaoProdutoDetalhe"));
  setWindowTitle(QStringLiteral("Detalhe Importação de Produtos"));
  // Qt::Window keeps this a separate top-level window although the list is its parent.
  setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

  // The tool bar and the data panel come first because bindController connects to their widgets.
  buildToolBar();
  buildDataPanel(list->DS_MainTable);

  // The grid reads the controller's item set through a data source of its own; the header fields
  // use the list's.
  DS_ItensImportados = new DataSource(this, &controller_->itens());
  cxGridItens = new DbGrid(clientArea());
  cxGridItens->setObjectName(QStringLiteral("cxGridItens"));
  cxGridItens->setDataSource(DS_ItensImportados);
  for (const ItemColumn& c : itemColumns()) {
    GridColumn& column = cxGridItens->addColumn(c.field, c.caption, c.width);
    // Hidden columns are added as well, so the grid has an entry for each item column and only the
    // display differs.
    column.visible = c.visible;
    if (c.footerSum) {
      column.footerSum = true;
      column.footerFormat = QStringLiteral(",#0.000");
    }
  }
  // The visible and footer settings above are written straight into the column records, so the
  // grid is brought up to date after the loop.
  cxGridItens->updateColumns();
  cxGridItens->setReadOnly(true);
  cxGridItens->setRowSelect(true);
  cxGridItens->setFooterVisible(true);

  pnlProcessoImportacao = new QFrame(clientArea());
  pnlProcessoImportacao->setObjectName(QStringLiteral("pnlProcessoImportacao"));
  pnlProcessoImportacao->setFrameShape(QFrame::StyledPanel);
  lblStatusImportacao = new QLabel(pnlProcessoImportacao);
  lblStatusImportacao->setObjectName(QStringLiteral("lblStatusImportacao"));
  ProgressBar = new QProgressBar(pnlProcessoImportacao);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  // A range of 0 to 1 with the value 0 draws an empty bar until the controller announces the real
  // maximum; a range of 0 to 0 would draw the busy animation.
  ProgressBar->setRange(0, 1);
  ProgressBar->setValue(0);
  ProgressBar->setTextVisible(false);
  auto* progress = new QVBoxLayout(pnlProcessoImportacao);
  progress->addWidget(lblStatusImportacao);
  progress->addWidget(ProgressBar);
  // Takes no room in the layout until the controller's progressPanelShown.
  pnlProcessoImportacao->hide();

  // The outcome of Importar and of its undo, without a box to dismiss.
  lblResultado = new QLabel(clientArea());
  lblResultado->setObjectName(QStringLiteral("lblResultado"));
  lblResultado->setContentsMargins(8, 3, 8, 3);
  lblResultado->setStyleSheet(QStringLiteral("QLabel { color: navy; font-weight: bold; }"));
  // Holds the line's height while it is empty, so the grid above does not shift when an outcome
  // appears.
  lblResultado->setMinimumHeight(22);

  auto* layout = new QVBoxLayout(clientArea());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(pnlDados);
  // The stretch of 1 gives the grid all the height the other parts leave over.
  layout->addWidget(cxGridItens, 1);
  layout->addWidget(pnlProcessoImportacao);
  layout->addWidget(lblResultado);

  // Connected once every widget it names exists, the progress panel and lblResultado included.
  bindController();

  // The module's search dialog.
  controller_->setLookup(list->services().lookup);
  // Always the list's table; set now so the controller can save before any opening too.
  MainTable = list->MainTable;
  // The controller saves through the window's own Grava, so its saves and the user's take the same
  // route.
  controller_->setGrava([this] { Grava(); });
  // Returns the chosen path, or an empty text when the user cancels. The filters are built at each
  // call, from the layout selected at that moment.
  controller_->setFileChooser([this] {
    const QString key = QStringLiteral("workstation/lastFolder");
    QString folder = ModuleSettings::value(key);
    // With no folder stored yet, or one that no longer exists, such as a drive since unplugged,
    // the dialog starts in the home folder.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Arquivo do fornecedor"), folder,
                                                      supplierFileFilters(cmbPadraoLayout->currentIndex()));
    // Remembering the folder is a convenience: a settings file that cannot be written does
    // not stop the file chosen from being read.
    if (!path.isEmpty()) try {
        // Only the folder is kept: "/dados/lote.csv" stores "/dados". A cancelled dialog leaves
        // the remembered folder as it was.
        ModuleSettings::store(key, QFileInfo(path).absolutePath());
      } catch (const AppError&) {
      }
    return path;
  });
  // The report buttons show their reports in the preview window.
  controller_->setInconsistencyReport(
      [this](BatchDetailController& d) { showInconsistencyReport(d.inconsistencias(), this); });
  controller_->setLayoutReport([](BatchDetailController& d) { showLayoutDocumentation(d.layoutIndex()); });
  // The grid supplies the columns as the user sees them, and the controller supplies the rows, so
  // the printout does not move the grid's own position.
  controller_->setItemsReport([this](BatchDetailController&) { showItemsPrintout(gridPrint(*cxGridItens, controller_->printoutItems()), this); });
  connect(this, &Form::closed, controller_, &BatchDetailController::FormClose);
}

TF_ImportacaoProdutoDetalhe::~TF_ImportacaoProdutoDetalhe() = default;

// Adds the batch commands to the inherited tool bar, which must already hold B_Sair, since the new
// buttons are placed in front of it.
void TF_ImportacaoProdutoDetalhe::buildToolBar() {
  auto button = [this](const char* name, const char* text, const char* hint) {
    auto* b = new SpeedButton(QLatin1String(name), QString::fromUtf8(text), QString::fromUtf8(hint), ToolBar1);
    b->setAutoRaise(true);
    b->setStyleSheet(QLatin1String(kToolStyle));
    return b;
  };
  B_Layout = button("B_Layout", "&Leiaute", "Lay-out");
  B_Inconsistencia = button("B_Inconsistencia", "In&consistências", "Relatório de Inconsistências");
  // These are only the starting caption and hint; applyControls replaces them, and the icon,
  // according to the batch's status.
  B_Importar = button("B_Importar", "&Importar", "Importar Produtos");
  btnImprimir = button("btnImprimir", "I&mprimir", "Importar Produtos");

  // Novo, Grava, divider, then the batch's own commands, the divider and Sair last.
  QAction* sair = nullptr;
  // A tool bar wraps each widget in an action, and inserting needs that action rather than the
  // button, so the one holding B_Sair is searched for. If none matched, sair would stay null and
  // Qt would append at the end.
  for (QAction* a : ToolBar1->actions())
    if (ToolBar1->widgetForAction(a) == B_Sair) sair = a;
  // Each button goes directly before the same action, so they end up in the order listed here.
  for (SpeedButton* b : {B_Layout, B_Inconsistencia, B_Importar}) ToolBar1->insertWidget(sair, b);
  ToolButton1 = ToolBar1->insertSeparator(sair);
  ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
  ToolBar1->insertWidget(sair, btnImprimir);

  connect(B_Layout, &QToolButton::clicked, this, guarded([this] { B_LayoutClick(); }));
  connect(B_Inconsistencia, &QToolButton::clicked, this, guarded([this] { B_InconsistenciaClick(); }));
  connect(B_Importar, &QToolButton::clicked, this, guarded([this] { B_ImportarClick(); }));
  connect(btnImprimir, &QToolButton::clicked, this, guarded([this] { btnImprimirClick(); }));
}

// Creates the fields, lays them out, sets the Tab order and only then connects the handlers, so
// filling the controls does not trigger them.
void TF_ImportacaoProdutoDetalhe::buildDataPanel(DataSource* ds) {
  pnlDados = new QFrame(clientArea());
  pnlDados->setObjectName(QStringLiteral("pnlDados"));
  pnlDados->setFixedHeight(164);

  auto bound = [&](const char* name, const char* field) {
    auto* e = new DbEdit(pnlDados);
    e->setObjectName(QLatin1String(name));
    e->setDataSource(ds);
    e->setDataField(QLatin1String(field));
    return e;
  };
  // Shows a field of the same record as plain text, so the name beside a code follows the record
  // without any code here.
  auto text = [&](const char* name, const char* field) {
    auto* t = new DbText(pnlDados);
    t->setObjectName(QLatin1String(name));
    t->setDataSource(ds);
    t->setDataField(QLatin1String(field));
    t->setStyleSheet(QStringLiteral("color: navy; font-weight: bold;"));
    return t;
  };

  edtEmpresa = bound("edtEmpresa", "CODIGO_EMPRESA");
  edtEmpresa->setFixedWidth(80);
  btnEmpresa = smallButton(QStringLiteral("btnEmpresa"), QStringLiteral("..."), QStringLiteral("Pesquisa (F3)"), pnlDados);
  txtEmpresa = text("txtEmpresa", "RAZAO_SOCIAL_EMPRESA");

  cmbPadraoLayout = new QComboBox(pnlDados);
  cmbPadraoLayout->setObjectName(QStringLiteral("cmbPadraoLayout"));
  // Restricted to its items: a typed text matching none would select no reader.
  cmbPadraoLayout->addItems(layoutNames());
  cmbPadraoLayout->setFixedWidth(200);

  edtFornecedor = bound("edtFornecedor", "CODIGO_FORNECEDOR");
  edtFornecedor->setFixedWidth(80);
  btnFornecedor =
      smallButton(QStringLiteral("btnFornecedor"), QStringLiteral("..."), QStringLiteral("Pesquisa (F3)"), pnlDados);
  txtFornecedor = text("txtFornecedor", "RAZAO_SOCIAL_FORNECEDOR");

  edtCaminhoArquivo = new QLineEdit(pnlDados);
  edtCaminhoArquivo->setObjectName(QStringLiteral("edtCaminhoArquivo"));
  btnAdicionaArquivo = smallButton(QStringLiteral("btnAdicionaArquivo"), QStringLiteral("+"),
                                   QStringLiteral("Adiciona Arquivo"), pnlDados);
  btnAdicionaArquivo->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; } QToolButton:enabled { color: blue; }"));
  // Beside "+": the same reading as a check that stores nothing (Alt+V).
  btnVerificaArquivo = smallButton(QStringLiteral("btnVerificaArquivo"), QStringLiteral("&Verificar"),
                                   QStringLiteral("Verifica o arquivo sem gravar (Alt+V)"), pnlDados);
  // smallButton fixed the width at 24 pixels, too little for a word. The size hint follows the
  // caption and font, and 8 pixels are added as margin.
  btnVerificaArquivo->setFixedWidth(btnVerificaArquivo->sizeHint().width() + 8);
  btnRemoveArquivo =
      smallButton(QStringLiteral("btnRemoveArquivo"), QStringLiteral("-"), QStringLiteral("Remove Arquivo"), pnlDados);
  btnRemoveArquivo->setStyleSheet(QStringLiteral("QToolButton { font-weight: bold; } QToolButton:enabled { color: red; }"));

  edtDocumento = bound("edtDocumento", "NUMERO_DOCUMENTO");
  edtSerie = bound("edtSerie", "SERIE");
  for (DbEdit* e : {edtDocumento, edtSerie}) {
    QFont f = e->font();
    f.setPixelSize(16);
    e->setFont(f);
  }
  edtDocumento->setFixedWidth(160);
  edtSerie->setFixedWidth(80);

  const char* big = "color: navy; font-weight: bold; font-size: 24px;";
  auto* grid = new QGridLayout(pnlDados);
  grid->setContentsMargins(8, 6, 8, 6);
  // Lays its widgets from the left, the closing stretch taking the spare width. Null entries are
  // skipped, so row(cmbPadraoLayout, nullptr) gives a row with the combo alone.
  auto row = [](QWidget* a, QWidget* b, QWidget* c = nullptr) {
    auto* h = new QHBoxLayout;
    h->setSpacing(4);
    for (QWidget* w : {a, b, c})
      if (w) h->addWidget(w);
    h->addStretch(1);
    return h;
  };
  // Accelerators unique on the window (the tool bar holds N, G, L, C, I or D, M and S).
  grid->addWidget(caption(QStringLiteral("&Empresa"), edtEmpresa, pnlDados), 0, 0);
  grid->addLayout(row(edtEmpresa, btnEmpresa, txtEmpresa), 0, 1);
  grid->addWidget(caption(QStringLiteral("&Padrão Leiaute"), cmbPadraoLayout, pnlDados), 1, 0);
  grid->addLayout(row(cmbPadraoLayout, nullptr), 1, 1);
  grid->addWidget(caption(QStringLiteral("&Fornecedor"), edtFornecedor, pnlDados), 2, 0);
  grid->addLayout(row(edtFornecedor, btnFornecedor, txtFornecedor), 2, 1);
  grid->addWidget(caption(QStringLiteral("&Arquivo"), edtCaminhoArquivo, pnlDados), 3, 0);
  // Built by hand because the path field itself must take the spare width, which row() gives to an
  // empty stretch.
  auto* file = new QHBoxLayout;
  file->setSpacing(4);
  file->addWidget(edtCaminhoArquivo, 1);
  file->addWidget(btnAdicionaArquivo);
  file->addWidget(btnVerificaArquivo);
  file->addWidget(btnRemoveArquivo);
  grid->addLayout(file, 3, 1);
  auto* header = new QVBoxLayout;
  header->addWidget(caption(QStringLiteral("D&ocumento"), edtDocumento, pnlDados, big));
  header->addWidget(edtDocumento);
  header->addWidget(caption(QStringLiteral("Sé&rie"), edtSerie, pnlDados, big));
  header->addWidget(edtSerie);
  header->addStretch(1);
  // Document and series stand in the third column across all four rows, beside the company,
  // layout, supplier and file lines.
  grid->addLayout(header, 0, 2, 4, 1);
  grid->setColumnStretch(1, 1);

  digitsOnly(edtEmpresa);
  digitsOnly(edtFornecedor);
  addShortcut(this, btnAdicionaArquivo, QKeySequence(Qt::CTRL | Qt::Key_O));
  addShortcut(this, btnRemoveArquivo, QKeySequence(Qt::CTRL | Qt::Key_R));
  btnAdicionaArquivo->setToolTip(QStringLiteral("Adiciona Arquivo (Ctrl+O)"));
  btnRemoveArquivo->setToolTip(QStringLiteral("Remove Arquivo (Ctrl+R)"));

  // Tab order of the panel, each search and file button right after its field.
  QWidget* order[] = {edtEmpresa,         btnEmpresa,         cmbPadraoLayout,    edtFornecedor,
                      btnFornecedor,      edtCaminhoArquivo,  btnAdicionaArquivo, btnVerificaArquivo,
                      btnRemoveArquivo,   edtDocumento,       edtSerie};
  // Qt chains the order pair by pair, so each call must start where the one before ended; the
  // eleven controls need ten calls.
  for (size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  edtEmpresa->setExitHandler([this](QObject*) { edtEmpresaExit(); });
  edtFornecedor->setExitHandler([this](QObject*) { edtFornecedorExit(); });

  connect(btnEmpresa, &QToolButton::clicked, this, guarded([this] { btnEmpresaClick(); }));
  connect(btnFornecedor, &QToolButton::clicked, this, guarded([this] { btnFornecedorClick(); }));
  connect(btnAdicionaArquivo, &QToolButton::clicked, this, guarded([this] { btnAdicionaArquivoClick(); }));
  connect(btnVerificaArquivo, &QToolButton::clicked, this, guarded([this] { btnVerificaArquivoClick(); }));
  connect(btnRemoveArquivo, &QToolButton::clicked, this, guarded([this] { btnRemoveArquivoClick(); }));
  // Connected after the combo was filled: adding the first item moves the index from -1 to 0,
  // which would otherwise reach the controller as a choice of the user.
  connect(cmbPadraoLayout, &QComboBox::currentIndexChanged, this,
          guarded([this] { cmbPadraoLayoutPropertiesChange(); }));
  // textChanged also fires when the program sets the text, so the controller learns of every path,
  // typed or chosen.
  connect(edtCaminhoArquivo, &QLineEdit::textChanged, this,
          guarded([this](const QString& path) { controller_->setCaminhoArquivo(path); }));
}

// Routes the controller's signals to the widgets. It is called once, from the constructor; a
// second call would connect the lambdas again and run each reaction twice.
void TF_ImportacaoProdutoDetalhe::bindController() {
  BatchDetailController* c = controller_;
  connect(c, &BatchDetailController::controlsChanged, this, [this](const DetailControls& s) { applyControls(s); });
  // This signal carries only a look, so the button face is off here; applyControls is where it can
  // be switched on.
  connect(c, &BatchDetailController::documentoSerieChanged, this,
          [this](const DocumentoSerieLook& look) { applyDocumentoSerie(look, false); });
  // A new index set here comes back through the combo's change handler as setLayoutIndex with the
  // same value.
  connect(c, &BatchDetailController::layoutIndexChanged, this, [this](int index) {
    if (cmbPadraoLayout->currentIndex() != index) cmbPadraoLayout->setCurrentIndex(index);
  });
  connect(c, &BatchDetailController::caminhoChanged, this, [this](const QString& path) {
    // While the user types, the path may come back from the controller unchanged. Setting it again
    // would throw the cursor to the end of the field, so an equal text is left alone.
    if (edtCaminhoArquivo->text() != path) edtCaminhoArquivo->setText(path);
  });
  connect(c, &BatchDetailController::inconsistenciaEnabledChanged, B_Inconsistencia, &QWidget::setEnabled);
  connect(c, &BatchDetailController::focusRequested, this, [this](const QString& name) { focusControl(name); });
  connect(c, &BatchDetailController::progressPanelShown, pnlProcessoImportacao, &QWidget::show);
  connect(c, &BatchDetailController::progressCaptionChanged, this, [this](const QString& text) {
    lblStatusImportacao->setText(text);
    // repaint draws at once instead of waiting for the event loop, so the caption appears even
    // while the controller is still working.
    lblStatusImportacao->repaint();
    repaint();
  });
  // An empty file has nothing to count: the bar shows done, never the endless busy state.
  connect(c, &BatchDetailController::progressMaximumChanged, this, [this](int maximum) {
    // A maximum of 250 gives the range 0 to 250. A maximum of 0 gives 0 to 1, and the next line
    // fills it.
    ProgressBar->setRange(0, qMax(1, maximum));
    if (maximum <= 0) ProgressBar->setValue(1);
  });
  connect(c, &BatchDetailController::outcomeChanged, lblResultado, &QLabel::setText);
  // A progress bar ignores values outside its range, so the maximum has to arrive first: with the
  // starting range of 0 to 1, a value of 40 would change nothing.
  connect(c, &BatchDetailController::progressValueChanged, ProgressBar, &QProgressBar::setValue);
  // Qt stacks override cursors, so each busy start needs exactly one matching end; an unmatched
  // start would leave the wait cursor on.
  connect(c, &BatchDetailController::busyChanged, this, [](bool busy) {
    if (busy)
      QApplication::setOverrideCursor(Qt::WaitCursor);
    else
      QApplication::restoreOverrideCursor();
  });
}

// The button face wins over the look's own background. Otherwise Background::Window means the
// normal colour of an input field, the palette's Base, and anything else the palette's Window
// colour. So buttonFace false, Background::Window and redText true give red text on an ordinary
// field.
void TF_ImportacaoProdutoDetalhe::applyDocumentoSerie(const DocumentoSerieLook& look, bool buttonFace) {
  const QPalette& p = palette();
  const QColor background = buttonFace ? p.color(QPalette::Button)
                            : look.background == Background::Window ? p.color(QPalette::Base)
                                                                    : p.color(QPalette::Window);
  const QColor text = look.redText ? QColor(Qt::red) : QColor(Qt::black);
  for (DbEdit* e : {edtDocumento, edtSerie}) setLook(e, look.readOnly, background, text);
}

void TF_ImportacaoProdutoDetalhe::applyControls(const DetailControls& c) {
  applyDocumentoSerie(c.documentoSerie, c.documentoSerieButtonFace);
  // Without a status part only document and series change; every other control keeps its present
  // state.
  if (!c.status) return;
  const StatusControls& s = *c.status;
  const QPalette& p = palette();
  // A read-only field takes the button colour, so the user can see that it does not accept typing.
  auto background = [&](bool readOnly) { return readOnly ? p.color(QPalette::Button) : p.color(QPalette::Base); };
  for (QLineEdit* e : {static_cast<QLineEdit*>(edtEmpresa), static_cast<QLineEdit*>(edtFornecedor)})
    setLook(e, s.empresaFornecedorReadOnly, background(s.empresaFornecedorReadOnly));
  btnEmpresa->setEnabled(s.lookupButtonsEnabled);
  btnFornecedor->setEnabled(s.lookupButtonsEnabled);
  cmbPadraoLayout->setEnabled(s.layoutEnabled);
  setLook(edtCaminhoArquivo, s.caminhoReadOnly, background(s.caminhoReadOnly));
  B_Grava->setEnabled(s.gravaEnabled);
  // Both ways to save are switched together, so neither offers what the other refuses.
  Grava1->setEnabled(s.gravaEnabled);
  B_Importar->setEnabled(s.importarEnabled);
  B_Importar->setText(importarCaption(s.importarMode));
  // Any mode other than Importar gets the undo icon, in step with the caption and hint set beside
  // it.
  setToolIcon(B_Importar, s.importarMode == ImportarMode::Importar ? QStringLiteral("B_Importar") : QStringLiteral("B_Desfazer"));
  B_Importar->setToolTip(s.importarHint);
  btnAdicionaArquivo->setEnabled(s.fileButtonsEnabled);
  btnVerificaArquivo->setEnabled(s.fileButtonsEnabled);
  btnRemoveArquivo->setEnabled(s.fileButtonsEnabled);
}

// Maps a control name from the controller to a widget. Names other than the two code fields end at
// the file path. A hidden or disabled target is passed over, and the focus stays where it is.
void TF_ImportacaoProdutoDetalhe::focusControl(const QString& name) {
  QWidget* w = name == QLatin1String("edtEmpresa")      ? static_cast<QWidget*>(edtEmpresa)
               : name == QLatin1String("edtFornecedor") ? static_cast<QWidget*>(edtFornecedor)
                                                        : static_cast<QWidget*>(edtCaminhoArquivo);
  if (w->isVisible() && w->isEnabled()) w->setFocus();
}

// A tool bar click or a shortcut such as Ctrl+O can leave the focus in the edit, with the typed
// text not yet in the record. An edit the user has not touched is skipped, so its field is not
// written.
void TF_ImportacaoProdutoDetalhe::commitHeader() {
  for (DbEdit* e : {edtDocumento, edtSerie})
    if (e->textModified()) e->commitToField();
}

// F3 in a code field acts as the search button beside it, and returning true stops the key there.
// Other keys and widgets go to the inherited filter. The call is wrapped in runGuarded because it
// does not pass through the buttons' guarded connections.
bool TF_ImportacaoProdutoDetalhe::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F3) {
    if (watched == edtEmpresa) {
      runGuarded([this] { btnEmpresaClick(); });
      return true;
    }
    if (watched == edtFornecedor) {
      runGuarded([this] { btnFornecedorClick(); });
      return true;
    }
  }
  return TF_DetailGrid5::eventFilter(watched, event);
}

// ---- Handlers ------------------------------------------------------------------------------

void TF_ImportacaoProdutoDetalhe::FormCreate() {
  TF_DetailGrid5::FormCreate();
  FirstTabField = edtEmpresa;
}

void TF_ImportacaoProdutoDetalhe::FormShow(QObject* sender) {
  TF_DetailGrid5::FormShow(sender);
  // Adds the maximised flag to the current state instead of replacing it.
  setWindowState(windowState() | Qt::WindowMaximized);
  focusControl(QStringLiteral("edtEmpresa"));
  // Runs last, so a focus the controller asks for takes precedence over the company field focused
  // just before.
  controller_->FormShow();
}

void TF_ImportacaoProdutoDetalhe::B_NovoClick() {
  // The inherited step goes first, so the controller's part acts on the state it leaves behind.
  TF_DetailGrid5::B_NovoClick();
  controller_->B_NovoClick();
}

void TF_ImportacaoProdutoDetalhe::btnEmpresaClick() { controller_->btnEmpresaClick(); }
void TF_ImportacaoProdutoDetalhe::edtEmpresaExit() { controller_->edtEmpresaExit(); }
void TF_ImportacaoProdutoDetalhe::btnFornecedorClick() { controller_->btnFornecedorClick(); }
void TF_ImportacaoProdutoDetalhe::edtFornecedorExit() { controller_->edtFornecedorExit(); }

void TF_ImportacaoProdutoDetalhe::cmbPadraoLayoutPropertiesChange() {
  controller_->setLayoutIndex(cmbPadraoLayout->currentIndex());
}

// The controller has shown each outcome (message boxes, status line) by the time it returns.
void TF_ImportacaoProdutoDetalhe::B_ImportarClick() {
  // A document number typed just before the click must be in the record before the controller
  // reads it; the add and verify handlers commit first for the same reason.
  commitHeader();
  (void)controller_->B_ImportarClick();
}

void TF_ImportacaoProdutoDetalhe::btnAdicionaArquivoClick() {
  commitHeader();
  (void)controller_->btnAdicionaArquivoClick();
}

void TF_ImportacaoProdutoDetalhe::btnVerificaArquivoClick() {
  commitHeader();
  (void)controller_->btnVerificaArquivoClick();
}

void TF_ImportacaoProdutoDetalhe::btnRemoveArquivoClick() { (void)controller_->btnRemoveArquivoClick(); }
void TF_ImportacaoProdutoDetalhe::B_InconsistenciaClick() { controller_->B_InconsistenciaClick(); }
void TF_ImportacaoProdutoDetalhe::B_LayoutClick() { controller_->B_LayoutClick(); }
void TF_ImportacaoProdutoDetalhe::btnImprimirClick() { controller_->btnImprimirClick(); }

// Changes no widget itself; they follow when the controller emits controlsChanged.
void TF_ImportacaoProdutoDetalhe::habilitaControles(BatchStatus status) { controller_->habilitaControles(status); }

}  // namespace pi::import
