/*
 * Shows the import batches in a grid coloured by status, under a panel of filters. The constructor
 * builds the widgets, FormCreate adds the detail window and joins the two controllers, and
 * FormShow fills the filter lists. The filter's working copy lives in the controller: readFilter
 * copies the widgets into it, and a handler that depends on the filter must call it first.
 * Searching and cancelling go to the controller, while new, change and delete go to the detail
 * window.
 */
#include "import/windows/f_importacaoproduto.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "import/windows/f_importacaoprodutodetalhe.h"
#include "platform/ui/guarded.h"
#include "platform/ui/toolicons.h"

namespace pi::import {

namespace {

// The text is read as UTF-8. A null colour leaves the box in the normal text colour.
QCheckBox* statusBox(const char* name, const char* text, bool checked, const char* colour, QWidget* parent) {
  auto* box = new QCheckBox(QString::fromUtf8(text), parent);
  box->setObjectName(QLatin1String(name));
  box->setChecked(checked);
  if (colour) box->setStyleSheet(QStringLiteral("QCheckBox { color: %1; }").arg(QLatin1String(colour)));
  return box;
}

// The buddy makes the accelerator in the label's text move the focus to the control. Adding the
// control to the layout also makes it a child of the new widget, whatever its parent was before.
QWidget* labelled(const QString& text, QWidget* control, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* v = new QVBoxLayout(w);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  auto* label = new QLabel(text, w);
  label->setBuddy(control);
  v->addWidget(label);
  v->addWidget(control);
  return w;
}

}  // namespace

// The base class is constructed first, so MainTable and UPD_MainTable can already be handed to the
// controller here.
TF_ImportacaoProduto::TF_ImportacaoProduto(const ModuleServices& services, QWidget* owner)
    : TF_EntryGrid5(services, owner), controller_(MainTable->database(), MainTable, UPD_MainTable) {
  requireService(services.lookup, "lookup");
  setObjectName(QStringLiteral("F_ImportacaoProduto"));
  setWindowTitle(kListCaption);

  // Tool bar: Filtro cancels the selected batch; no conference printout.
  B_Filtro->setText(QStringLiteral("&Cancelar"));
  B_Filtro->setToolTip(QStringLiteral("Cancelar o Registro Selecionado"));
  // The new texts go into the form's language table as well, under the button's name; the caption
  // is given there in three forms, the last of them English.
  siLang_F_EntryGrid5->table().caption(QStringLiteral("B_Filtro"), QStringLiteral("&Cancelar"),
                                       QStringLiteral("&Cancelar"), QStringLiteral("&Cancel"));
  siLang_F_EntryGrid5->table().hint(QStringLiteral("B_Filtro"), QStringLiteral("Cancelar o Registro Selecionado"));
  B_Print->setShown(false);
  setToolIcon(B_Filtro, QStringLiteral("B_Cancelar"));

  // Filter panel.
  pnlFiltro = new QFrame(clientArea());
  pnlFiltro->setObjectName(QStringLiteral("pnlFiltro"));
  DsQ_Empresa = new DataSource(this, &controller_.empresas());
  cmbEmpresa = new DbLookupComboBox(pnlFiltro);
  cmbEmpresa->setObjectName(QStringLiteral("cmbEmpresa"));
  // The list shows the company's name, but its key is the code, which is what readFilter takes.
  cmbEmpresa->setListSource(DsQ_Empresa, QStringLiteral("CODIGO_EMPRESA"), QStringLiteral("RAZAO_SOCIAL"));
  cmbEmpresa->setMaxVisibleItems(5);
  cmbEmpresa->setMinimumWidth(300);
  // Accelerators unique on the window (the tool bar holds N, A, E, L, C and S).
  ckbPendentes = statusBox("ckbPendentes", "Pen&dentes", true, nullptr, pnlFiltro);
  ckbImportado = statusBox("ckbImportado", "&Importado", false, "blue", pnlFiltro);
  ckbDivergente = statusBox("ckbDivergente", "Di&vergente", true, "purple", pnlFiltro);
  ckbCancelados = statusBox("ckbCancelados", "Cancelad&os", false, "red", pnlFiltro);
  cmbCampo = new QComboBox(pnlFiltro);
  cmbCampo->setObjectName(QStringLiteral("cmbCampo"));
  cmbCampo->setMinimumWidth(160);
  cmbOperador = new QComboBox(pnlFiltro);
  cmbOperador->setObjectName(QStringLiteral("cmbOperador"));
  // The order of these names must follow the values of SearchOperator, because FormShow and
  // readFilter cast between the enum and the list's index.
  cmbOperador->addItems(operatorNames());
  edtConteudo = new QLineEdit(pnlFiltro);
  edtConteudo->setObjectName(QStringLiteral("edtConteudo"));
  edtConteudo->setMinimumWidth(200);
  // textEdited fires only for the user's own edits, so the setText inside does not call this
  // again. setText also moves the cursor to the end, so it is put back: a "b" typed between the
  // letters of "AC" gives "ABC" with the cursor still after the "B".
  connect(edtConteudo, &QLineEdit::textEdited, this, [this](const QString& text) {
    const int cursor = edtConteudo->cursorPosition();
    edtConteudo->setText(text.toUpper());
    edtConteudo->setCursorPosition(cursor);
  });

  // The four boxes share one widget, so that labelled can put a single caption over them.
  auto* situacao = new QWidget(pnlFiltro);
  auto* boxes = new QHBoxLayout(situacao);
  boxes->setContentsMargins(0, 0, 0, 0);
  for (QCheckBox* b : {ckbPendentes, ckbImportado, ckbDivergente, ckbCancelados}) boxes->addWidget(b);
  // Two groups side by side on a wide screen, one above the other on a narrow one.
  auto group = [this](std::initializer_list<QWidget*> parts) {
    auto* g = new QWidget(pnlFiltro);
    auto* h = new QHBoxLayout(g);
    h->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : parts) h->addWidget(w);
    // The stretch takes the spare width and keeps the parts together at the left.
    h->addStretch(1);
    return g;
  };
  filtroEmpresa_ = group({labelled(QStringLiteral("Em&presa"), cmbEmpresa, pnlFiltro),
                          labelled(QStringLiteral("Situação"), situacao, pnlFiltro)});
  filtroBusca_ = group({labelled(QStringLiteral("Ca&mpo"), cmbCampo, pnlFiltro),
                        labelled(QStringLiteral("Ope&rador"), cmbOperador, pnlFiltro),
                        labelled(QStringLiteral("Con&teúdo"), edtConteudo, pnlFiltro)});
  // Starts in a row; eventFilter changes the direction as the panel is resized. The side margins
  // of 6 and 6 are the 12 added in both width calculations.
  filtroLayout_ = new QBoxLayout(QBoxLayout::LeftToRight, pnlFiltro);
  filtroLayout_->setContentsMargins(6, 4, 6, 4);
  filtroLayout_->addWidget(filtroEmpresa_);
  filtroLayout_->addWidget(filtroBusca_);
  filtroLayout_->addStretch(1);
  // The panel may be as narrow as its widest group; it wraps below the width of both.
  pnlFiltro->setMinimumWidth(qMax(filtroEmpresa_->minimumSizeHint().width(), filtroBusca_->minimumSizeHint().width()) + 12);
  pnlFiltro->installEventFilter(this);

  // The batches, coloured by status.
  cxGridPrincipal = new DbGrid(clientArea());
  cxGridPrincipal->setObjectName(QStringLiteral("cxGridPrincipalDBTableView"));
  cxGridPrincipal->setDataSource(DS_MainTable);
  for (const ListColumn& c : listColumns()) cxGridPrincipal->addColumn(c.field, c.caption, c.width).visible = c.visible;
  cxGridPrincipal->updateColumns();
  cxGridPrincipal->setReadOnly(true);
  cxGridPrincipal->setRowSelect(true);
  // The colour depends on the row's status and on whether the cell is selected, not on the column.
  // Without a data set or a STATUS field the cell keeps its usual style.
  cxGridPrincipal->setCellColorHook([](const GridCell& cell, GridCellStyle& style) {
    const Field* status = cell.dataSet ? cell.dataSet->findField(QStringLiteral("STATUS")) : nullptr;
    if (!status) return;
    const StatusColours colours = statusColours(batchStatus(cell.dataSet->valueAt(cell.row, status->index())), cell.selected);
    style.text = colours.text;
    style.background = colours.background;
  });
  connect(cxGridPrincipal, &DbGrid::cellDoubleClicked, this, guarded([this] { cxGridPrincipalDBTableViewCellDblClick(); }));
  cxGridTV = cxGridPrincipal;

  auto* layout = new QVBoxLayout(clientArea());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(pnlFiltro);
  // The stretch factor gives the grid the height that the filter panel does not need.
  layout->addWidget(cxGridPrincipal, 1);
}

TF_ImportacaoProduto::~TF_ImportacaoProduto() = default;

bool TF_ImportacaoProduto::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pnlFiltro && event->type() == QEvent::Resize) {
    // The width both groups need in a row, with the gap between them and the margins. With groups
    // of 500 and 600 and a gap of 6 it is 1118: a panel that wide keeps one row, and at 1117 they
    // stack.
    const int both = filtroEmpresa_->sizeHint().width() + filtroBusca_->sizeHint().width() +
                     filtroLayout_->spacing() + 12;
    const auto direction = pnlFiltro->width() >= both ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    // Set only on a real change, so that an ordinary resize does not invalidate the layout again.
    if (filtroLayout_->direction() != direction) filtroLayout_->setDirection(direction);
  }
  // The event is only watched, not consumed: the base class still gets it, as it does the events
  // of other objects.
  return TF_EntryGrid5::eventFilter(watched, event);
}

void TF_ImportacaoProduto::FormCreate() {
  TF_EntryGrid5::FormCreate();
  // The button handlers use this pointer without testing it, so FormCreate must have run before
  // any of them. The detail window belongs to this one.
  F_ImportacaoProdutoDetalhe = Form::create<TF_ImportacaoProdutoDetalhe>(this);
  controller_.setDetail(&F_ImportacaoProdutoDetalhe->controller());
}

void TF_ImportacaoProduto::FormShow(QObject* sender) {
  controller_.resetStatement();
  TF_EntryGrid5::FormShow(sender);
  // The maximized flag is added to the current state, so other state flags are kept.
  setWindowState(windowState() | Qt::WindowMaximized);
  // Showing the window again would otherwise add the captions a second time. The starting index
  // can be set only once they are in.
  cmbCampo->clear();
  cmbCampo->addItems(cxGridPrincipal->captions());
  cmbCampo->setCurrentIndex(kCampoInicial);
  cmbOperador->setCurrentIndex(static_cast<int>(SearchOperator::Contendo));
  controller_.FormShow();
  cmbEmpresa->reload();
  // Comes last because it needs both the filter as the controller's FormShow leaves it and a
  // freshly loaded list in which to find the company.
  cmbEmpresa->setKeyValue(controller_.filter().empresa);
}

// Overwrites the whole set of search conditions in the controller's own filter, through a
// reference. It does not run the search.
void TF_ImportacaoProduto::readFilter() {
  ListFilter& f = controller_.filter();
  // With no company chosen the key converts to 0.
  f.empresa = cmbEmpresa->keyValue().toLongLong();
  f.pendentes = ckbPendentes->isChecked();
  f.importados = ckbImportado->isChecked();
  f.divergentes = ckbDivergente->isChecked();
  f.cancelados = ckbCancelados->isChecked();
  f.campo = cmbCampo->currentText();
  // A combo box with nothing selected has index -1, which is raised to 0, the first operator.
  f.operador = static_cast<SearchOperator>(qMax(0, cmbOperador->currentIndex()));
  f.conteudo = edtConteudo->text();
}

void TF_ImportacaoProduto::B_LocalizaClick() {
  TF_EntryGrid5::B_LocalizaClick();
  // Must come before the controller's search, which would otherwise work with the conditions of
  // the last reading.
  readFilter();
  controller_.B_LocalizaClick();
}

void TF_ImportacaoProduto::B_NovoClick() {
  // Brings the controller's filter up to date before the detail window starts a new record. The
  // base class's handler is not called here, as it is for change and delete.
  readFilter();
  F_ImportacaoProdutoDetalhe->NovoRegistro(MainTable);
}

void TF_ImportacaoProduto::B_AlteraClick() {
  TF_EntryGrid5::B_AlteraClick();
  F_ImportacaoProdutoDetalhe->AlteraRegistro(MainTable);
}

void TF_ImportacaoProduto::B_ExcluiClick() {
  TF_EntryGrid5::B_ExcluiClick();
  F_ImportacaoProdutoDetalhe->ExcluiRegistro(MainTable, true);
}

// This button carries the caption "Cancelar": it cancels the selected batch and does not filter
// the list.
void TF_ImportacaoProduto::B_FiltroClick() {
  readFilter();
  controller_.B_FiltroClick();
}

void TF_ImportacaoProduto::cxGridPrincipalDBTableViewCellDblClick() {
  // A double click can come while the list is closed or empty. B_AlteraClick makes no such test of
  // its own before handing the table to the detail window.
  if (MainTable->isActive() && !MainTable->isEmpty()) B_AlteraClick();
}

}  // namespace pi::import

// Stands outside the namespace, so a caller can open the list through a plain QWidget without
// knowing the window's class.
QWidget* createImportacaoProdutoList(const pi::ModuleServices& services) {
  return pi::Form::create<pi::import::TF_ImportacaoProduto>(services);
}
