/*
 * Builds the frame that the search dialogs share and drives one search session from opening to
 * result. The base constructor makes the query, grid, tool bar and menus and wires the handlers;
 * the derived constructor fills the panel with the column, operator, text and letter-case
 * controls. abre opens the statement, fills the column list from the open result, runs the window
 * modally and reads the chosen row before its guard closes the query. Key presses caught by the
 * event filter or by the dialog itself meet in handleKey, which calls the same handlers as the
 * menus.
 */
#include "lookup/pesquisadialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include "platform/ui/guarded.h"
#include "platform/ui/modal.h"
#include "platform/ui/toolicons.h"

namespace pi {

namespace lookup {

// Compares the grid's columns with the query's field names, in order. A query reopened with the
// same fields keeps its columns and their widths; a changed list is rebuilt from nothing.
void gerarColunas(DbGrid& grid, const DataSet& data, bool hideRowId) {
  QStringList names;
  for (const Field* f : data.fields()) names << f->fieldName();
  QStringList shown;
  for (const GridColumn& c : grid.columns()) shown << c.fieldName;
  if (shown != names) {
    grid.columns().clear();
    const QFontMetrics fm(grid.font());
    for (const Field* f : data.fields()) {
      // Starts from the caption plus 24 pixels and grows with the cell texts plus 12. A 60 pixel
      // caption and a 100 pixel text give max(84, 112) = 112; a 400 pixel text gives 412, cut to
      // 320 below.
      int width = fm.horizontalAdvance(f->columnName()) + 24;
      // Measures at most the first 50 rows, so the cost stays bounded on a long result; a wider
      // value further down does not count.
      for (int r = 0; r < std::min(data.recordCount(), 50); ++r)
        width = std::max(width, fm.horizontalAdvance(f->displayTextOf(data.valueAt(r, f->index()))) + 12);
      GridColumn c;
      c.fieldName = f->fieldName();
      c.caption = f->columnName();
      c.width = std::clamp(width, 40, 320);
      grid.columns() << c;
    }
  }
  // Runs even when the columns were kept, because hideRowId belongs to the call and not to the
  // field list.
  for (GridColumn& c : grid.columns()) c.visible = !(hideRowId && isRowId(c.fieldName));
  grid.updateColumns();
}

// Qt keeps override cursors on a stack: the constructor pushes one and the destructor pops one, so
// nested objects work, and an exception still restores the cursor.
WaitCursor::WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
WaitCursor::~WaitCursor() { QApplication::restoreOverrideCursor(); }

QToolButton* addToolButton(QToolBar* bar, const QString& objectName, const QString& caption, const QString& hint) {
  auto* b = new QToolButton(bar);
  b->setObjectName(objectName);
  b->setText(caption);
  b->setToolTip(hint);
  b->setIconSize(QSize(16, 16));
  setToolIcon(b, objectName);
  // A click must not take the keyboard focus away from the search text or the grid.
  b->setFocusPolicy(Qt::NoFocus);
  bar->addWidget(b);
  return b;
}

QAction* addMenuAction(QMenu* menu, const QString& objectName, const QString& caption, const QKeySequence& shortcut) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(objectName);
  // Shown in the menu; the keys themselves are handled by the dialog.
  a->setShortcut(shortcut);
  // Two actions of one dialog can both carry Return (OK1 and the panel's item). The widget context
  // keeps them from competing as window-wide shortcuts.
  a->setShortcutContext(Qt::WidgetShortcut);
  return a;
}

// The menu is also the connection's context object, so destroying it drops the connection and the
// lambda cannot reach a dead menu.
void useContextMenu(QWidget* widget, QMenu* menu) {
  widget->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(widget, &QWidget::customContextMenuRequested, menu,
                   [widget, menu](const QPoint& at) { menu->popup(widget->mapToGlobal(at)); });
}

}  // namespace lookup

using lookup::Caixa;
using lookup::PesquisaConsulta;

// Query is created in the initialiser list because DataSource1 here, and consulta_ in the derived
// class, are bound to it. The widgets get the dialog as parent, so Qt deletes them with it.
TPesquisaBase::TPesquisaBase(const QString& name, const QSize& clientSize, const QString& pesquisarCaption,
                             QWidget* parent)
    : QDialog(parent), Query(new pi::Query(this)) {
  using lookup::addMenuAction;
  setObjectName(name);
  setWindowTitle(QStringLiteral("Pesquisa "));
  resize(clientSize);

  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  B_OK = lookup::addToolButton(ToolBar1, QStringLiteral("B_OK"), QStringLiteral("&OK"));
  B_Cancela = lookup::addToolButton(ToolBar1, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"));

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::StyledPanel);

  Query->setObjectName(QStringLiteral("Query"));
  DataSource1 = new DataSource(this, Query);
  DataSource1->setObjectName(QStringLiteral("DataSource1"));
  DataSource1->setAutoEdit(false);
  DBGrid1 = new DbGrid(this);
  DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
  DBGrid1->setReadOnly(true);
  DBGrid1->setDataSource(DataSource1);
  DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QFont titleFont = DBGrid1->horizontalHeader()->font();
  titleFont.setBold(true);
  DBGrid1->horizontalHeader()->setFont(titleFont);
  DBGrid1->horizontalHeader()->setHighlightSections(true);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar1);
  layout->addWidget(Panel1);
  // The stretch factor gives the spare height to the grid; the tool bar and the panel do not share
  // in it.
  layout->addWidget(DBGrid1, 1);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  Pesquisar1 = addMenuAction(PopupMenu1, QStringLiteral("Pesquisar1"), pesquisarCaption, QKeySequence(Qt::Key_F3));
  PopupMenu1->addSeparator();
  OK1 = addMenuAction(PopupMenu1, QStringLiteral("OK1"), QStringLiteral("OK"), QKeySequence(Qt::Key_Return));
  Cancela1 = addMenuAction(PopupMenu1, QStringLiteral("Cancela1"), QStringLiteral("Cancela"), QKeySequence(Qt::Key_Escape));
  lookup::useContextMenu(DBGrid1, PopupMenu1);
  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));

  connect(B_OK, &QToolButton::clicked, this, guarded([this] { B_OKClick(); }));
  connect(B_Cancela, &QToolButton::clicked, this, guarded([this] { B_CancelaClick(); }));
  connect(OK1, &QAction::triggered, this, guarded([this] { OK1Click(); }));
  connect(Cancela1, &QAction::triggered, this, guarded([this] { Cancela1Click(); }));
  connect(DBGrid1, &DbGrid::cellDoubleClicked, this, guarded([this] { DBGrid1DblClick(); }));
  // The handler is virtual and is called after construction, so the click reaches the override of
  // the concrete dialog although the wiring is done here.
  connect(DBGrid1, &DbGrid::titleClicked, this, guarded([this](int column) { DBGrid1TitleClick(column); }));
}

// Query is a child object, deleted in the QObject destructor after the dialog's own members are
// gone. Emptying the hooks first keeps it from calling, through them, into a partly destroyed
// dialog.
TPesquisaBase::~TPesquisaBase() { Query->events = {}; }

QAction* TPesquisaBase::addPanelMenuItem(const QString& objectName, const QString& caption) {
  return lookup::addMenuAction(PopupMenu2, objectName, caption, QKeySequence(Qt::Key_Return));
}

// Call once per dialog: a widget holds one layout. The new layout takes ownership of both rows,
// and derived dialogs later reach it through Panel1->layout() to add controls.
void TPesquisaBase::layPanel(QLayout* top, QLayout* bottom) {
  auto* panelLayout = new QVBoxLayout(Panel1);
  panelLayout->setContentsMargins(4, 4, 4, 4);
  panelLayout->addLayout(top);
  panelLayout->addLayout(bottom);
}

// done stores the result and hides the window; the opening code reads that result once runModal
// returns.
void TPesquisaBase::B_OKClick() { done(QDialog::Accepted); }
void TPesquisaBase::B_CancelaClick() { done(QDialog::Rejected); }
void TPesquisaBase::DBGrid1DblClick() { B_OKClick(); }
void TPesquisaBase::OK1Click() { B_OKClick(); }
void TPesquisaBase::Cancela1Click() { B_CancelaClick(); }

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored. Skipping them keeps FormShow from resetting the focus or searching again in mid-use.
void TPesquisaBase::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) runGuarded([this] { FormShow(); });
}

// The base part is complete before consulta_ is initialised, so *Query is valid there.
TPesquisaDialogo::TPesquisaDialogo(const QString& name, const QSize& clientSize, const QStringList& operadores,
                                   QWidget* parent)
    : TPesquisaBase(name, clientSize, QStringLiteral("&Localizar"), parent), consulta_(*Query) {
  ComboBox1 = new QComboBox(Panel1);
  ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
  ComboBox2 = new QComboBox(Panel1);
  ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
  ComboBox2->addItems(operadores);
  Word_Search = new QLineEdit(Panel1);
  Word_Search->setObjectName(QStringLiteral("Word_Search"));
  RadioMaiuscula = new QRadioButton(QStringLiteral("&Maiúsculas"), Panel1);
  RadioMaiuscula->setObjectName(QStringLiteral("RadioMaiuscula"));
  // Radio buttons with the same parent form one exclusive group in Qt; this gives the group of
  // three its starting choice.
  RadioMaiuscula->setChecked(true);
  RadioMinuscula = new QRadioButton(QStringLiteral("Mi&núsculas"), Panel1);
  RadioMinuscula->setObjectName(QStringLiteral("RadioMinuscula"));
  RadioIdentico = new QRadioButton(QStringLiteral("&Idêntico"), Panel1);
  RadioIdentico->setObjectName(QStringLiteral("RadioIdentico"));
  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(ComboBox1, 2);
  searchRow->addWidget(ComboBox2, 1);
  searchRow->addWidget(Word_Search, 3);
  auto* caseRow = new QHBoxLayout;
  caseRow->addWidget(RadioMaiuscula);
  caseRow->addWidget(RadioMinuscula);
  caseRow->addWidget(RadioIdentico);
  caseRow->addStretch();
  layPanel(searchRow, caseRow);

  Localizar1 = addPanelMenuItem(QStringLiteral("Localizar1"), QStringLiteral("Localizar"));
  lookup::useContextMenu(this, PopupMenu1);
  lookup::useContextMenu(Word_Search, PopupMenu2);

  connect(Pesquisar1, &QAction::triggered, this, guarded([this] { Pesquisar1Click(); }));
  connect(Localizar1, &QAction::triggered, this, guarded([this] { Localizar1Click(); }));
  // Goes through a virtual function, so a derived dialog can lay out the grid in its own way after
  // an open.
  Query->events.afterOpen = [this](DataSet&) { QueryAfterOpen(); };

  // A focused control sees a key before the dialog does and may consume it, so Enter, Esc and F3
  // have to be caught at the controls themselves.
  for (QWidget* w : {static_cast<QWidget*>(ComboBox1), static_cast<QWidget*>(ComboBox2),
                     static_cast<QWidget*>(Word_Search), static_cast<QWidget*>(RadioMaiuscula),
                     static_cast<QWidget*>(RadioMinuscula), static_cast<QWidget*>(RadioIdentico),
                     static_cast<QWidget*>(DBGrid1)})
    watchKeys(w);
}

Caixa TPesquisaDialogo::caixa() const {
  if (RadioMinuscula->isChecked()) return Caixa::Minusculas;
  if (RadioIdentico->isChecked()) return Caixa::Identico;
  return Caixa::Maiusculas;
}

// F3 arrives here through handleKey without passing the action, so a disabled action has to be
// checked by hand.
void TPesquisaDialogo::Pesquisar1Click() {
  if (Pesquisar1->isEnabled()) pesquisa();
}

// The focus moves to the grid only if pesquisa returns normally; an exception thrown by the search
// skips that step.
void TPesquisaDialogo::Localizar1Click() {
  pesquisa();
  DBGrid1->setFocus();
}

// The grid index serves directly as an index into the result's column names. That fits because
// gerarColunas makes one grid column per field, in field order, and hides ROWID instead of leaving
// it out.
void TPesquisaDialogo::DBGrid1TitleClick(int column) {
  const QStringList names = consulta_.columnNames();
  if (column < 0 || column >= names.size()) return;
  lookup::WaitCursor wait;
  consulta_.ordena(names[column]);
}

PesquisaConsulta::Resultado TPesquisaDialogo::pesquisaCom() {
  lookup::WaitCursor wait;
  return consulta_.pesquisa(ComboBox1->currentText(), caixa(), ComboBox2->currentText(), Word_Search->text());
}

void TPesquisaDialogo::QueryAfterOpen() { lookup::gerarColunas(*DBGrid1, *Query, false); }

QVariant TPesquisaDialogo::abre(const QString& sql, int resultField, int defaultField, int defaultOperator,
                                pgStyle style, const QString& orderField, bool dropRowId) {
  // Declared first, so it is destroyed last and closes the query on a normal return, on a cancel
  // and on an exception.
  const lookup::FechaConsulta fecha(*Query);
  // Must come before the combo box is filled, since the column names are taken from the open
  // query.
  consulta_.abre(sql, orderField);
  if (style == pgWordSearch) {
    mostraPesquisa(true);
    Pesquisar1->setEnabled(true);
    const lookup::SearchColumns columns = lookup::searchColumns(consulta_.columnNames(), defaultField, dropRowId);
    ComboBox1->clear();
    ComboBox1->addItems(columns.names);
    ComboBox1->setCurrentIndex(columns.current);
    // defaultOperator counts from 1: 3 selects index 2. With 0 the index is -1, out of range, so
    // the entry "Contendo" is looked up instead; a number beyond the list ends the same way.
    const int op = defaultOperator - 1;
    ComboBox2->setCurrentIndex(op >= 0 && op < ComboBox2->count() ? op : ComboBox2->findText(QStringLiteral("Contendo")));
    Tag = 1;
  } else {
    mostraPesquisa(false);
    Pesquisar1->setEnabled(false);
    Tag = 0;
  }
  // The same dialog object can be opened repeatedly, so the outcome of an earlier use is wiped
  // before the window is shown.
  setResult(QDialog::Rejected);
  runModal(*this);
  if (result() != QDialog::Accepted) return QVariant();
  // The value is fetched before fecha is destroyed, while the query is still open on the chosen
  // row.
  return consulta_.valor(resultField);
}

void TPesquisaDialogo::watchKeys(QWidget* control) { control->installEventFilter(this); }

// Returning true ends the key's journey here, so neither the control nor QDialog acts on it a
// second time. Other keys pass through untouched.
bool TPesquisaDialogo::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_F3) {
      handleKey(watched, key);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

// Covers the same keys when they reach the dialog itself. QDialog would otherwise press its
// default button on Enter and reject on Esc. The dialog passes itself as the control.
void TPesquisaDialogo::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape || key == Qt::Key_F3) {
    handleKey(this, key);
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

// Enter has two meanings: where enterPesquisa says yes for the control, it searches; elsewhere,
// such as on the grid, it accepts the current row.
void TPesquisaDialogo::handleKey(QObject* control, int key) {
  runGuarded([&] {
    if (key == Qt::Key_Escape) {
      Cancela1Click();
    } else if (key == Qt::Key_F3) {
      Pesquisar1Click();
    } else if (enterPesquisa(control)) {
      Localizar1Click();
    } else {
      OK1Click();
    }
  });
}

}  // namespace pi
