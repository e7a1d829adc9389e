/*
 * Builds the browse window and ties its tool bar, pop-up menu, main query and criteria table
 * together in the constructor. Clicks run virtual handlers under guarded, and the menu handlers
 * only click the matching button. Showing the window reads the denial flags, opens the main query
 * if it has a statement and sets the command states; the query's open, post and delete events set
 * them again through Ativa_Desativa_Botoes. Filtering edits a scratch copy of the criteria, and
 * title clicks rewrite the query's statement with a new ordering and open it.
 */
#include "forms/entrygrid5.h"

#include <QApplication>

#include "base/apperror.h"
#include "platform/ui/guarded.h"

namespace pi {

namespace {
// Hourglass for the length of a scope, restored also on failure.
struct WaitCursor {
  // Qt keeps override cursors on a stack, so each push here has to be matched by the one pop in
  // the destructor. Copying this struct would pop once too often.
  WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// The keys repeat the object names the constructor gives the buttons and menu items, so a
// component renamed there has to be renamed here as well.
void fillEntryGridTable(LanguageTable& t) {
  // Files one caption under several names, which keeps a button and its menu item worded alike in
  // the three languages.
  const auto both = [&t](std::initializer_list<const char*> names, const QString& pt, const QString& es, const QString& en) {
    for (const char* n : names) t.caption(QString::fromLatin1(n), pt, es, en);
  };
  both({"B_Novo", "Novo1"}, QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New"));
  both({"B_Altera", "Altera1"}, QStringLiteral("&Altera"), QStringLiteral("&Edita"), QStringLiteral("&Edit"));
  both({"B_Exclui", "Exclui1"}, QStringLiteral("&Exclui"), QStringLiteral("&Borra"), QStringLiteral("&Delete"));
  both({"B_Localiza"}, QStringLiteral("&Localiza"), QStringLiteral("En&contra"), QStringLiteral("&Find"));
  both({"B_Filtro", "Filtro1"}, QStringLiteral("&Filtro"), QStringLiteral("&Filtro"), QStringLiteral("&Filter"));
  both({"B_Print", "Imprime1"}, QStringLiteral("&Imprime"), QStringLiteral("&Imprime"), QStringLiteral("&Print"));
  both({"B_Sair", "Sair1"}, QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit"));
  both({"B_Pesquisa_Principal"}, QStringLiteral("&Pesquisa"), QString(), QString());
  // IDS_0 is no component but a loose text: B_PrintClick puts it in front of the window title.
  const Translation ids0 = listingTitleText();
  t.text(QStringLiteral("IDS_0"), ids0.pt, ids0.es, ids0.en);
}
}  // namespace


// The pi:: prefix picks the free function in formlogic. Without it the name would find this member
// again and recurse without end.
void TF_EntryGrid5::declareCriteriaFields(DataSet& criteria) { pi::declareCriteriaFields(criteria); }

TF_EntryGrid5::TF_EntryGrid5(const ModuleServices& services, QWidget* owner) : Form(owner), services_(services) {
  // Both checks come before any component exists. A throw here skips ~TF_EntryGrid5, which would
  // otherwise close a MainTable that has not been made.
  requireService(services_.filterDialog, "filterDialog");
  requireService(services_.listing, "listing");
  setObjectName(QStringLiteral("F_EntryGrid5"));
  setWindowTitle(QStringLiteral("EntryGrid5"));
  // With preview off, FormKeyPress gets its keys from Form::keyPressEvent, that is, after the
  // focused control has let them pass.
  setKeyPreview(false);
  const ToolPanel p = buildToolPanel(this);
  // Both names point at the same frame, so a change made through one shows through the other.
  Template_Panel1 = p.panel;
  Panel_ToolBar = p.panel;
  ToolBar1 = p.bar;
  client_ = p.client;

  // Makes a button and puts it on the bar at once, so the order of the calls below is the order on
  // the screen.
  auto button = [this](const char* name, const QString& caption, const QString& hint) {
    auto* b = new SpeedButton(QString::fromLatin1(name), caption, hint, this);
    b->addTo(ToolBar1);
    return b;
  };
  Template_Separator1 = ToolBar1->addSeparator();
  B_Novo = button("B_Novo", QStringLiteral("&Novo"), QStringLiteral("Cria um novo registro"));
  B_Altera = button("B_Altera", QStringLiteral("&Altera"), QStringLiteral("Altera o registro corrente"));
  B_Exclui = button("B_Exclui", QStringLiteral("&Exclui"), QStringLiteral("Exclui o registro corrente"));
  Template_Separator2 = ToolBar1->addSeparator();
  B_Localiza = button("B_Localiza", QStringLiteral("&Localiza"), QStringLiteral("Localiza um registro"));
  B_Pesquisa_Principal = button("B_Pesquisa_Principal", QStringLiteral("&Pesquisa"), QStringLiteral("Localiza um registro"));
  // The button is already on the bar here, so setShown hides the bar's action. A tool bar governs
  // its widgets through their actions, and hiding the bare widget would not last.
  B_Pesquisa_Principal->setShown(false);
  B_Filtro = button("B_Filtro", QStringLiteral("&Filtro"), QStringLiteral("Filtra os dados"));
  B_Print = button("B_Print", QStringLiteral("&Imprime"), QStringLiteral("Imprime relatório de conferência"));
  Template_Separator3 = ToolBar1->addSeparator();
  B_Sair = button("B_Sair", QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"));

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  Novo1 = addMenuItem(PopupMenu1, this, QStringLiteral("Novo1"), QStringLiteral("&Novo"), QKeySequence(Qt::Key_Insert));
  Altera1 = addMenuItem(PopupMenu1, this, QStringLiteral("Altera1"), QStringLiteral("&Altera"),
                        QKeySequence(Qt::ALT | Qt::Key_Return));
  Exclui1 = addMenuItem(PopupMenu1, this, QStringLiteral("Exclui1"), QStringLiteral("&Exclui"),
                        QKeySequence(Qt::CTRL | Qt::Key_Delete));
  PopupMenu1->addSeparator();
  Filtro1 = addMenuItem(PopupMenu1, this, QStringLiteral("Filtro1"), QStringLiteral("&Filtro"), QKeySequence(Qt::CTRL | Qt::Key_F));
  Imprime1 = addMenuItem(PopupMenu1, this, QStringLiteral("Imprime1"), QStringLiteral("&Imprime"),
                         QKeySequence(Qt::CTRL | Qt::Key_P));
  PopupMenu1->addSeparator();
  Sair1 = addMenuItem(PopupMenu1, this, QStringLiteral("Sair1"), QStringLiteral("&Sair"), QKeySequence(Qt::ALT | Qt::Key_F4));
  setPopupMenu(PopupMenu1);

  // The lambdas call virtual handlers, so a derived screen changes what a command does by
  // overriding it and needs no connection of its own.
  connect(B_Novo, &QToolButton::clicked, this, guarded([this] { B_NovoClick(); }));
  connect(B_Altera, &QToolButton::clicked, this, guarded([this] { B_AlteraClick(); }));
  connect(B_Exclui, &QToolButton::clicked, this, guarded([this] { B_ExcluiClick(); }));
  connect(B_Localiza, &QToolButton::clicked, this, guarded([this] { B_LocalizaClick(); }));
  connect(B_Filtro, &QToolButton::clicked, this, guarded([this] { B_FiltroClick(); }));
  connect(B_Print, &QToolButton::clicked, this, guarded([this] { B_PrintClick(); }));
  connect(B_Sair, &QToolButton::clicked, this, guarded([this] { B_SairClick(); }));
  connect(Novo1, &QAction::triggered, this, guarded([this] { Novo1Click(); }));
  connect(Altera1, &QAction::triggered, this, guarded([this] { Altera1Click(); }));
  connect(Exclui1, &QAction::triggered, this, guarded([this] { Exclui1Click(); }));
  connect(Filtro1, &QAction::triggered, this, guarded([this] { Filtro1Click(); }));
  connect(Imprime1, &QAction::triggered, this, guarded([this] { Imprime1Click(); }));
  connect(Sair1, &QAction::triggered, this, guarded([this] { Sair1Click(); }));

  UPD_MainTable = new UpdateSql(this);
  UPD_MainTable->setObjectName(QStringLiteral("UPD_MainTable"));
  MainTable = new Query(this, QStringLiteral("Data_Base"));
  MainTable->setObjectName(QStringLiteral("MainTable"));
  // Posted and deleted records stay in memory until applyUpdates sends them, the order of work
  // gravaRegistro and excluiRegistro are built on.
  MainTable->setCachedUpdates(true);
  MainTable->setUpdateObject(UPD_MainTable);
  // These three events end in Ativa_Desativa_Botoes, which uses the buttons and menu items without
  // a null check. They must therefore exist before MainTable can open.
  MainTable->events.afterOpen = [this](DataSet&) { MainTableAfterOpen(); };
  MainTable->events.afterPost = [this](DataSet&) { MainTableAfterPost(); };
  MainTable->events.afterDelete = [this](DataSet&) { MainTableAfterDelete(); };
  DS_MainTable = new DataSource(this, MainTable);
  DS_MainTable->setObjectName(QStringLiteral("DS_MainTable"));

  Q_Criterio_Filtro2 = new MemTable(this);
  Q_Criterio_Filtro2->setObjectName(QStringLiteral("Q_Criterio_Filtro2"));
  // The fields have to be in place before FormShow opens the table, and in the same order as in
  // the scratch table of B_FiltroClick, because CopiaCriterios copies by position.
  declareCriteriaFields(*Q_Criterio_Filtro2);
  Q_Criterio_Filtro2->setCachedUpdates(true);

  siLang_F_EntryGrid5 = new LanguageComponent(this, QStringLiteral("siLang_F_EntryGrid5"));
  fillEntryGridTable(siLang_F_EntryGrid5->table());
  // The components were built with their Portuguese captions, so only another language needs the
  // table applied.
  if (LanguageDispatcher::instance().language() != Portuguese) siLang_F_EntryGrid5->apply();
}

// A virtual call from a destructor cannot reach a derived override, and the qualified name makes
// that plain. A derived screen has to clean up in its own destructor. MainTable is still alive
// here, since QObject deletes children later.
TF_EntryGrid5::~TF_EntryGrid5() { TF_EntryGrid5::FormDestroy(); }

void TF_EntryGrid5::FormCreate() {}

void TF_EntryGrid5::FormShow(QObject* sender) {
  Q_UNUSED(sender);
  Q_Criterio_Filtro2->close();
  Q_Criterio_Filtro2->open();
  // Read before the open below, because MainTableAfterOpen already applies the three members set
  // from these flags.
  const PermissionFlags flags = readPermissionFlags(MainTable->database());
  NO_Insert = flags.noInsert;
  NO_Update = flags.noUpdate;
  NO_Delete = flags.noDelete;
  // A screen that gave no statement keeps the query closed, which the command rule treats like an
  // empty table.
  if (!MainTable->sql().isEmpty()) MainTable->open();
  // Still needed after the open: without a statement there is no open event, and the buttons would
  // not take on the flags just read.
  Ativa_Desativa_Botoes();
}

void TF_EntryGrid5::FormClose(CloseAction& action) {
  Q_UNUSED(action);
  Q_Criterio_Filtro2->close();
}

void TF_EntryGrid5::FormDestroy() { MainTable->close(); }

void TF_EntryGrid5::FormKeyPress(QObject* sender, int& key) {
  Q_UNUSED(sender);
  // Passing false makes no exception for multi-line text boxes: an Enter that gets this far moves
  // the focus out of them too.
  enterNavigation(key, false);
}

// Tool-bar buttons take no focus, so the click alone would leave typed text in the edit. Dropping
// the focus makes a data-aware edit hand its text to its field; the search itself is up to a
// derived screen.
void TF_EntryGrid5::B_LocalizaClick() { setActiveControl(nullptr); }

void TF_EntryGrid5::B_FiltroClick() {
  // The dialog works on this local copy, so cancelling it leaves the criteria rows in
  // Q_Criterio_Filtro2 as they were.
  MemTable criteria;
  criteria.setObjectName(QStringLiteral("Q_Criterio_Filtro"));
  declareCriteriaFields(criteria);
  criteria.setCachedUpdates(true);
  // Clears F_FiltroGlobal2 on every way out, an exception included, so no pointer to a finished
  // dialog stays behind. It holds a reference to the member, hence the brace initialisation with
  // the member itself.
  struct Reset {
    QObject*& dialog;
    ~Reset() { dialog = nullptr; }
  } reset{F_FiltroGlobal2};
  // The destination comes first. This call also opens the scratch table; the second one, with the
  // arguments swapped, runs only when the dialog reports acceptance.
  CopiaCriterios(criteria, *Q_Criterio_Filtro2);
  if (services_.filterDialog(*this, criteria, *MainTable)) CopiaCriterios(*Q_Criterio_Filtro2, criteria);
}

void TF_EntryGrid5::B_PrintClick() {
  // A browse form without any grid prints nothing.
  if (!Grid && !cxGridTV && !cxGridBandTV) return;
  // The plain grid wins over the table view, and that over the banded view. The next line must
  // test in the same order, or kind would not describe source: with Grid null and both others set,
  // cxGridTV is printed as TableView.
  DbGrid& source = Grid ? *Grid : cxGridTV ? *cxGridTV : *cxGridBandTV;
  const GridKind kind = Grid ? GridKind::Plain : cxGridTV ? GridKind::TableView : GridKind::BandedView;
  services_.listing(*this, source, kind, siLang_F_EntryGrid5->text(QStringLiteral("IDS_0")) + windowTitle());
}

// Goes through Form::closeEvent, so a FormClose override can still keep the window open.
void TF_EntryGrid5::B_SairClick() { close(); }
// Clicking the button instead of calling B_NovoClick means a disabled button also stops the menu
// item, and a derived screen has one handler to override for both.
void TF_EntryGrid5::Novo1Click() { B_Novo->click(); }
void TF_EntryGrid5::Altera1Click() { B_Altera->click(); }
void TF_EntryGrid5::Exclui1Click() { B_Exclui->click(); }
void TF_EntryGrid5::Filtro1Click() { B_Filtro->click(); }
void TF_EntryGrid5::Imprime1Click() { B_Print->click(); }
void TF_EntryGrid5::Sair1Click() { B_Sair->click(); }

void TF_EntryGrid5::MainTableAfterOpen() { Ativa_Desativa_Botoes(); }
void TF_EntryGrid5::MainTableAfterPost() { Ativa_Desativa_Botoes(); }
void TF_EntryGrid5::MainTableAfterDelete() { Ativa_Desativa_Botoes(); }

// Hands the present button states to browseCommandRule and writes the answer back. The present
// state matters because the rule leaves the enabled state of some hidden buttons alone.
void TF_EntryGrid5::Ativa_Desativa_Botoes() {
  // Asks isShown() and not isVisible(): FormShow runs before the window is on the screen, when
  // isVisible() can be false for every button.
  auto state = [](SpeedButton* b) { return CommandState{b->isShown(), b->isEnabled()}; };
  BrowseCommands now{state(B_Novo), state(B_Altera), state(B_Exclui), state(B_Print)};
  const PermissionFlags flags{NO_Insert, NO_Update, NO_Delete};
  // A closed query counts as having no record; isActive() is tested first so that isEmpty() is
  // asked only of an open one.
  now = browseCommandRule(now, flags, MainTable->isActive() && !MainTable->isEmpty());
  B_Novo->setEnabled(now.novo.enabled);
  B_Altera->setEnabled(now.altera.enabled);
  B_Exclui->setEnabled(now.exclui.enabled);
  B_Print->setEnabled(now.print.enabled);
  // The menu items copy the buttons last, so a state kept by a hidden button reaches its menu item
  // as well.
  Novo1->setEnabled(B_Novo->isEnabled());
  Altera1->setEnabled(B_Altera->isEnabled());
  Exclui1->setEnabled(B_Exclui->isEnabled());
  Imprime1->setEnabled(B_Print->isEnabled());
}

namespace {
// The statement's column for a grid column: the name the backend gave it when the data
// set is open, so the quoted ordering resolves on either backend.
QString orderColumn(DataSet& ds, const QString& fieldName) {
  // Without a matching field the grid's own field name is used unchanged.
  Field* f = ds.findField(fieldName);
  return f ? f->columnName() : fieldName;
}
}  // namespace

void TF_EntryGrid5::CliqueTitulo(DbGrid* grid, int column) {
  if (!grid || column < 0 || column >= grid->columnCountInGrid()) return;
  // A grid with no data set, or with one that is not a Query, has no statement to reorder, so the
  // click is ignored.
  auto* q = qobject_cast<Query*>(grid->dataSet());
  if (!q) return;
  WaitCursor wait;
  // Works on a copy of the statement, and looks the column name up before setSql replaces the
  // statement the fields came from.
  QStringList lines = q->sql();
  sqlmarkers::orderByBrowse(lines, orderColumn(*q, grid->column(column).fieldName));
  q->setSql(lines);
  q->open();
}

void TF_EntryGrid5::CliqueTituloCxGrid(DbGrid* pGrid, int column) {
  Q_UNUSED(column);  // the view's focused column decides
  if (!pGrid) return;
  const int focused = pGrid->selectedColumn();
  auto* q = qobject_cast<Query*>(pGrid->dataSet());
  if (!q || focused < 0 || focused >= pGrid->columnCountInGrid()) return;
  WaitCursor wait;
  // Taken from the mark the last sort left on the column: Ascending gives DESC, and the column is
  // then marked Descending, so the next click gives ASC.
  const QString direction = sqlmarkers::nextDirection(pGrid->column(focused).sortOrder);
  QStringList lines = q->sql();
  sqlmarkers::orderByBrowse(lines, orderColumn(*q, pGrid->column(focused).fieldName), direction);
  q->setSql(lines);
  q->open();
  // The marks change only after the open succeeded, so a failing statement leaves the old ones.
  // All are cleared first because one column carries the mark at a time.
  for (GridColumn& c : pGrid->columns()) c.sortOrder = sqlmarkers::SortOrder::None;
  pGrid->column(focused).sortOrder =
      direction == QLatin1String("DESC") ? sqlmarkers::SortOrder::Descending : sqlmarkers::SortOrder::Ascending;
  pGrid->updateColumns();
  // Keeps the sorted column focused, since the next title click finds its column through
  // selectedColumn().
  pGrid->setSelectedColumn(focused);
}

}  // namespace pi
