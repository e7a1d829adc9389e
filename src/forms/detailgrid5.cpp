/*
 * Runs a record window over a query that the caller owns. An entry operation stores the query in
 * MainTable, may read the user's permissions, starts an insert or edit and shows the window
 * modally; saving goes through gravaRegistro and closing through FormClose, which may ask first.
 * When updates are denied, AlteraRegistro raises a flag, the next activation locks the controls
 * and records their states, and a later NovoRegistro restores them. MainTable must be set before
 * the steps run, as they use it unchecked.
 */
#include "forms/detailgrid5.h"

#include <QApplication>

#include "platform/dataset/datacontrols.h"
#include "platform/ui/guarded.h"
#include "session/helpers.h"

namespace pi {

namespace {

// The three texts are Portuguese, Spanish and English, in that order. Captions are keyed by
// component name, while the IDS_ texts are looked up by the code that asks the questions.
void fillDetailTable(LanguageTable& t) {
  t.caption(QStringLiteral("B_Novo"), QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New"));
  t.caption(QStringLiteral("Novo1"), QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New"));
  t.caption(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit"));
  t.caption(QStringLiteral("Sair1"), QStringLiteral("&Sair"), QStringLiteral("&Salir"), QStringLiteral("E&xit"));
  t.caption(QStringLiteral("Adiciona1"), QStringLiteral("&Adiciona"), QStringLiteral("&Añade"), QStringLiteral("&Adds"));
  t.caption(QStringLiteral("Exclui1"), QStringLiteral("&Exclui"), QStringLiteral("&Borra"), QStringLiteral("&Delete"));
  t.text(QStringLiteral("IDS_0"), QStringLiteral("Deseja excluir registro?"), QStringLiteral("Desea borrar el registro?"),
         QStringLiteral("Do you delete record?"));
  t.text(QStringLiteral("IDS_1"), QStringLiteral("Dados alterados. Deseja gravar o registro?"),
         QStringLiteral("Desea gravar el registro?"), QStringLiteral("Do you save record?"));
}

// Compares the class itself, so an object of a derived class does not match, unlike with
// qobject_cast.
bool exactly(const QObject* o, const QMetaObject& meta) { return o->metaObject() == &meta; }

// An action counts as a menu item when at least one menu holds it; separators and actions found
// only on a tool bar do not.
bool isMenuItem(const QObject* o) {
  if (!exactly(o, QAction::staticMetaObject)) return false;
  const auto* a = static_cast<const QAction*>(o);
  if (a->isSeparator()) return false;
  for (QObject* owner : a->associatedObjects())
    if (qobject_cast<QMenu*>(owner)) return true;
  return false;
}

}  // namespace

TF_DetailGrid5::TF_DetailGrid5(QWidget* owner) : Form(owner) {
  setObjectName(QStringLiteral("F_DetailGrid5"));
  setKeyPreview(true);
  const ToolPanel p = buildToolPanel(this);
  Panel_ToolBar = p.panel;
  Panel_TopToolBar = p.top;
  Bevel_Panel = p.bevel;
  ToolBar1 = p.bar;
  client_ = p.client;

  Template_Separator1 = ToolBar1->addSeparator();
  B_Novo = new SpeedButton(QStringLiteral("B_Novo"), QStringLiteral("&Novo"), QStringLiteral("Gravar e inserir um registro"), this);
  B_Novo->addTo(ToolBar1);
  B_Grava = new SpeedButton(QStringLiteral("B_Grava"), QStringLiteral("&Grava"), QStringLiteral("Gravar e fechar a tela"), this);
  B_Grava->addTo(ToolBar1);
  Template_Separator2 = ToolBar1->addSeparator();
  B_Sair = new SpeedButton(QStringLiteral("B_Sair"), QStringLiteral("&Sair"), QStringLiteral("Fechar a janela"), this);
  B_Sair->addTo(ToolBar1);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  Novo1 = addMenuItem(PopupMenu1, this, QStringLiteral("Novo1"), QStringLiteral("&Novo"), QKeySequence(Qt::Key_Insert));
  Grava1 = addMenuItem(PopupMenu1, this, QStringLiteral("Grava1"), QStringLiteral("&Grava"), QKeySequence(Qt::CTRL | Qt::Key_S));
  N1 = PopupMenu1->addSeparator();
  N1->setObjectName(QStringLiteral("N1"));
  Sair1 = addMenuItem(PopupMenu1, this, QStringLiteral("Sair1"), QStringLiteral("&Sair"), QKeySequence(Qt::Key_Escape));
  setPopupMenu(PopupMenu1);

  PopupMenu2 = new QMenu(this);
  PopupMenu2->setObjectName(QStringLiteral("PopupMenu2"));
  Adiciona1 = addMenuItem(PopupMenu2, nullptr, QStringLiteral("Adiciona1"), QStringLiteral("&Adiciona"), QKeySequence(Qt::Key_Insert));
  Modifica1 = addMenuItem(PopupMenu2, nullptr, QStringLiteral("Modifica1"), QStringLiteral("&Modifica"), QKeySequence(Qt::Key_Return));
  Exclui1 = addMenuItem(PopupMenu2, nullptr, QStringLiteral("Exclui1"), QStringLiteral("&Exclui"), QKeySequence(Qt::CTRL | Qt::Key_Delete));

  connect(B_Novo, &QToolButton::clicked, this, guarded([this] { B_NovoClick(); }));
  connect(B_Grava, &QToolButton::clicked, this, guarded([this] { B_GravaClick(); }));
  connect(B_Sair, &QToolButton::clicked, this, guarded([this] { B_SairClick(); }));
  connect(Novo1, &QAction::triggered, this, guarded([this] { Novo1Click(); }));
  connect(Grava1, &QAction::triggered, this, guarded([this] { Grava1Click(); }));
  connect(Sair1, &QAction::triggered, this, guarded([this] { Sair1Click(); }));

  siLang_F_DetailGrid5 = new LanguageComponent(this, QStringLiteral("siLang_F_DetailGrid5"));
  fillDetailTable(siLang_F_DetailGrid5->table());
  // The components were just created with Portuguese captions, so the table is applied only for
  // another language.
  if (LanguageDispatcher::instance().language() != Portuguese) siLang_F_DetailGrid5->apply();
}

// ---------------------------------------------------------------- entry operations

void TF_DetailGrid5::readPermissions() {
  // The flags come from MainTable's database, so the entry operations assign MainTable first.
  const PermissionFlags flags = readPermissionFlags(MainTable->database());
  NO_Insert = flags.noInsert;
  NO_Update = flags.noUpdate;
  NO_Delete = flags.noDelete;
}

// Shows modally; a record still being inserted or edited when the window closed is
// cancelled, so closing without saving leaves the caller's query as it was.
void TF_DetailGrid5::showThenCancelPending() {
  // The destructor does the cancelling, so it happens whether showModal returns or throws. It
  // works inside runGuarded because an exception leaving a destructor would end the program.
  struct Cancel {
    TF_DetailGrid5* form;
    ~Cancel() {
      runGuarded([this] {
        if (form->MainTable && form->MainTable->isEditing()) form->MainTable->cancel();
      });
    }
  } cancel{this};
  showModal();
}

// Undoes an earlier lock before the new record opens. With an empty table the loop does nothing
// and the controls stay as they are.
void TF_DetailGrid5::NovoRegistro(Query* MTable) {
  MainTable = MTable;
  readPermissions();
  for (int i = 0; i < SavedObjects_.count(); ++i) {
    const SavedObject& e = SavedObjects_.at(i);
    // Entry 0 holds no control: FormActivate stores the form's show handler there, and the
    // controls follow from entry 1.
    if (i == 0) {
      setShowHandler(e.onShow);
      continue;
    }
    if (!e.savedObject) continue;
    switch (e.savedClass) {
      case SavedObject::Kind::SpeedButton:
        static_cast<SpeedButton*>(e.savedObject.data())->setEnabled(e.enabled);
        break;
      case SavedObject::Kind::MenuItem:
        static_cast<QAction*>(e.savedObject.data())->setEnabled(e.enabled);
        break;
      case SavedObject::Kind::DbGrid:
        static_cast<DbGrid*>(e.savedObject.data())->setReadOnly(e.readOnly);
        break;
      case SavedObject::Kind::None:
        break;
    }
  }
  // Emptied once the states are given back, so another new-record opening does not apply old
  // states again. The flag is dropped too, or the coming activation would lock the controls.
  SavedObjects_.clear();
  SaveObjectsNow_ = false;
  Novo();
  showThenCancelPending();
}

void TF_DetailGrid5::AlteraRegistro(Query* MTable) {
  MainTable = MTable;
  readPermissions();
  // A locked opening moved the show handler into the table. If the form has none now, it is put
  // back so that this opening can run it too.
  if (!hasShowHandler() && SavedObjects_.count() > 0) setShowHandler(SavedObjects_.savedShowHandler());
  // Only a request: the locking itself waits for FormActivate, after the window has been shown.
  SaveObjectsNow_ = NO_Update;
  // The record enters editing even when updates are denied. FormClose then asks nothing, and
  // showThenCancelPending ends the edit.
  Altera();
  showThenCancelPending();
}

// When Pergunta is true the user's answer replaces Retorno. With false and no third argument
// Retorno is No, so nothing is deleted.
void TF_DetailGrid5::ExcluiRegistro(Query* MTable, bool Pergunta, Dialogs::Answer Retorno) {
  if (Pergunta)
    Retorno = dialogs().confirm(siLang_F_DetailGrid5->text(QStringLiteral("IDS_0"))) ? Dialogs::Answer::Yes
                                                                                     : Dialogs::Answer::No;
  if (Retorno != Dialogs::Answer::Yes) return;
  // Assigned after the answer, so a refusal leaves MainTable pointing where it did.
  MainTable = MTable;
  excluiRegistro(*MainTable, OnCommit);
}

void TF_DetailGrid5::ConsultaRegistro(Query* MTable) {
  MainTable = MTable;
  // The current states are kept rather than assumed enabled: a button already locked by a denied
  // change opening must still be locked afterwards. No permissions are read and no edit is started
  // here.
  const bool grava = B_Grava->isEnabled(), novo = B_Novo->isEnabled();
  const bool grava1 = Grava1->isEnabled(), novo1 = Novo1->isEnabled();
  B_Grava->setEnabled(false);
  B_Novo->setEnabled(false);
  Grava1->setEnabled(false);
  Novo1->setEnabled(false);
  auto restore = [&] {
    B_Grava->setEnabled(grava);
    B_Novo->setEnabled(novo);
    Grava1->setEnabled(grava1);
    Novo1->setEnabled(novo1);
  };
  try {
    showModal();
  } catch (...) {
    // An exception from the modal window must not leave the four controls disabled for the next
    // opening.
    restore();
    throw;
  }
  restore();
}

// ---------------------------------------------------------------- steps

void TF_DetailGrid5::Novo() { MainTable->insert(); }
void TF_DetailGrid5::Altera() { MainTable->edit(); }
void TF_DetailGrid5::Grava() { gravaRegistro(*MainTable, OnCommit); }
// Drops the query's cached updates, whereas showThenCancelPending calls cancel() on a record still
// in editing.
void TF_DetailGrid5::Cancela() { MainTable->cancelUpdates(); }

// Finishes the focused control as if the user had left it, because a tool-bar click or shortcut
// may not move the focus. The field takes its value, the focus is cleared, the exit handler runs,
// and then handler and focus are given back.
void TF_DetailGrid5::ExecutaOnExit() {
  QPointer<QWidget> ctl = activeControl();
  QPointer<DbEdit> edit = qobject_cast<DbEdit*>(ctl.data());
  // Taken off the edit so that clearing the focus cannot run it as well; it is called once by hand
  // below, where its exception reaches the caller.
  ExitHandler kept = edit ? edit->takeExitHandler() : ExitHandler();
  auto giveBack = [&] {
    if (edit) edit->setExitHandler(kept);
    // The guarded pointers turn null if the exit handler destroys the control, and a control it
    // disabled or hid does not get the focus back.
    if (ctl && ctl->isEnabled() && ctl->isVisible() && ctl->focusPolicy() != Qt::NoFocus) ctl->setFocus(Qt::OtherFocusReason);
  };
  try {
    // A value the field refuses stops here, before anything is saved.
    if (edit) edit->commitToField();
    setActiveControl(nullptr);
    if (kept) kept(ctl.data());
  } catch (...) {
    giveBack();
    throw;
  }
  giveBack();
}

void TF_DetailGrid5::CliqueTitulo(DbGrid* grid, int column) {
  // A column outside the grid is ignored: with 6 columns, 0 to 5 pass and 6 returns.
  if (!grid || column < 0 || column >= grid->columnCountInGrid()) return;
  auto* q = qobject_cast<Query*>(grid->dataSet());
  if (!q) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Its destructor takes the wait cursor off again, also when the query fails to open.
  struct Restore {
    ~Restore() { QApplication::restoreOverrideCursor(); }
  } restore;
  Field* f = q->findField(grid->column(column).fieldName);
  QStringList lines = q->sql();
  // Prefers the field's column name for the ordering; the grid's field name serves when the query
  // has no such field.
  sqlmarkers::orderByDetail(lines, f ? f->columnName() : grid->column(column).fieldName);
  q->setSql(lines);
  q->open();
}

// ---------------------------------------------------------------- handlers

void TF_DetailGrid5::FormCreate() {
  // Empty functions rather than unset ones, since calling an unset std::function throws. The owner
  // of the form replaces them as needed.
  OnCommit = [](bool) {};
  OnCancel = [] {};
  FirstTabField = focusWidget();
}

void TF_DetailGrid5::FormShow(QObject* sender) {
  Q_UNUSED(sender);
  // FirstTabField may be null, as no widget need hold the focus at creation. isVisibleTo asks
  // whether it would show once the form does, so a field hidden on its own account is passed over.
  if (FirstTabField && FirstTabField->isEnabled() && FirstTabField->isVisibleTo(this) &&
      FirstTabField->focusPolicy() != Qt::NoFocus)
    FirstTabField->setFocus(Qt::OtherFocusReason);
}

void TF_DetailGrid5::FormActivate() {
  // Activation happens whenever the window regains focus; without a pending request there is
  // nothing to do.
  if (!SaveObjectsNow_) return;
  raise();
  // Starts the table with the show handler, which is taken off the form; NovoRegistro and
  // AlteraRegistro put it back.
  SavedObjects_.begin(takeShowHandler());
  const QList<QObject*> all = findChildren<QObject*>();
  for (QObject* o : all) {
    SavedObject e;
    e.savedObject = o;
    // B_Sair is left out here and Sair1 below, so a locked window can still be closed from both.
    if (exactly(o, SpeedButton::staticMetaObject) && o->objectName() != QLatin1String("B_Sair")) {
      e.savedClass = SavedObject::Kind::SpeedButton;
      e.enabled = static_cast<SpeedButton*>(o)->isEnabled();
    } else if (isMenuItem(o) && o->objectName() != QLatin1String("Sair1")) {
      e.savedClass = SavedObject::Kind::MenuItem;
      e.enabled = static_cast<QAction*>(o)->isEnabled();
    } else if (exactly(o, DbGrid::staticMetaObject)) {
      e.savedClass = SavedObject::Kind::DbGrid;
      e.readOnly = static_cast<DbGrid*>(o)->readOnly();
    } else {
      // Neither recorded nor locked: labels, edits, separators and objects of derived classes.
      continue;
    }
    // The table is bounded: past its last entry nothing more is locked.
    if (!SavedObjects_.add(e)) break;
    if (e.savedClass == SavedObject::Kind::SpeedButton)
      static_cast<SpeedButton*>(o)->setEnabled(false);
    else if (e.savedClass == SavedObject::Kind::MenuItem)
      static_cast<QAction*>(o)->setEnabled(false);
    else
      static_cast<DbGrid*>(o)->setReadOnly(true);
  }
  // Cleared so that a second activation does not record the locked states over the original ones.
  SaveObjectsNow_ = false;
}

// Decides whether closing needs a question. A form without a table or without update rights closes
// at once, and so does one whose query caches no updates or has no changes.
void TF_DetailGrid5::FormClose(CloseAction& action) {
  if (!MainTable || NO_Update) return;
  // Brings the text still being typed into the field first, so the test for changes below sees it.
  if (MainTable->isEditing()) ExecutaOnExit();
  if (!MainTable->cachedUpdates() || !(MainTable->updatesPending() || RegistroModificado(MainTable))) return;
  switch (dialogs().confirmCancel(siLang_F_DetailGrid5->text(QStringLiteral("IDS_1")))) {
    case Dialogs::Answer::Yes:
      Grava();
      break;
    case Dialogs::Answer::No:
      Cancela();
      break;
    default:
      // Any answer other than Yes or No keeps the window open with the changes intact.
      action = CloseAction::None;
      break;
  }
}

void TF_DetailGrid5::FormKeyPress(QObject* sender, int& key) {
  Q_UNUSED(sender);
  enterNavigation(key, true);
}

// The order matters: the focused value is stored, the record saved, and then the next one begun.
// An exception in one step skips the rest, so a record that fails to save is not replaced by a new
// one.
void TF_DetailGrid5::B_NovoClick() {
  ExecutaOnExit();
  Grava();
  Novo();
  // The window stays open between records, so the show handler is run by hand to prepare it for
  // the new one.
  runShowHandler(B_Novo);
}

void TF_DetailGrid5::B_GravaClick() {
  ExecutaOnExit();
  Grava();
  // Reached only if the save threw nothing; otherwise the window stays open with the entry.
  // close() still passes through FormClose.
  close();
}

void TF_DetailGrid5::B_SairClick() { close(); }
// The menu items click the buttons instead of calling the handlers, and click() does nothing on a
// disabled button, so a locked button blocks its menu item too.
void TF_DetailGrid5::Novo1Click() { B_Novo->click(); }
void TF_DetailGrid5::Grava1Click() { B_Grava->click(); }
void TF_DetailGrid5::Sair1Click() { B_Sair->click(); }

}  // namespace pi
