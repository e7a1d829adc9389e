// A small screen built on the base browse and detail forms, driven end to end offscreen on
// both backends: the list of a table of its own, its detail window editing the list's record
// in place, saving in a transaction, the close prompt, locking for a user denied updates,
// title-click ordering, Enter navigation and the language switch.
#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "forms/detailgrid5.h"
#include "forms/entrygrid5.h"
#include "platform/dataset/datacontrols.h"
#include "platform/dataset/dberror.h"
#include "platform/ui/guarded.h"
#include "platform/ui/modal.h"
#include "support/dbtest.h"

using namespace pi;
using pi::test::DbTest;

namespace {

// Detail window of the test screen. Its two data-aware edits are bound to the list's data source,
// so typing changes the list's current record itself and not a copy. The log notes which handlers
// ran, in order, and exitFails makes the name's exit handler throw, so tests can watch and disturb
// the base form's flow.
class ItemDetail : public TF_DetailGrid5 {
 public:
  DbEdit* edtNome;
  DbEdit* edtPeso;
  QLineEdit* edtNota;
  DbGrid* gridHistorico;
  QStringList log;
  bool exitFails = false;

  ItemDetail(QWidget* owner, DataSource* list) : TF_DetailGrid5(owner) {
    setWindowTitle(QStringLiteral("Detalhe Item"));
    auto* l = new QVBoxLayout(clientArea());
    edtNome = new DbEdit(clientArea());
    edtNome->setObjectName(QStringLiteral("edtNome"));
    edtNome->setDataSource(list);
    edtNome->setDataField(QStringLiteral("NOME"));
    edtNome->setExitHandler([this](QObject*) { edtNomeExit(); });
    edtPeso = new DbEdit(clientArea());
    edtPeso->setObjectName(QStringLiteral("edtPeso"));
    edtPeso->setDataSource(list);
    edtPeso->setDataField(QStringLiteral("PESO"));
    // The note edit and the grid below are bound to no data. The grid is there for the read-only
    // and focus checks.
    edtNota = new QLineEdit(clientArea());
    gridHistorico = new DbGrid(clientArea());
    gridHistorico->setObjectName(QStringLiteral("gridHistorico"));
    l->addWidget(edtNome);
    l->addWidget(edtPeso);
    l->addWidget(edtNota);
    l->addWidget(gridHistorico);
  }

  void FormCreate() override {
    TF_DetailGrid5::FormCreate();
    // This edit takes the focus when the window opens, as the new-record test checks.
    FirstTabField = edtNome;
  }
  // A derived show handler: base first, then its own work (like a status method that
  // enables the save button again).
  void FormShow(QObject* sender) override {
    TF_DetailGrid5::FormShow(sender);
    // Running after the base, this enables the save button again even when the window has been
    // disabled by an earlier lock. Locking therefore has to come after the show handler to hold.
    B_Grava->setEnabled(true);
    log << QStringLiteral("show");
  }
  void edtNomeExit() {
    // Logs the field's value and not the edit's text, so an entry shows that the typed text had
    // already reached the record when the handler ran.
    log << QStringLiteral("exit:") + MainTable->field(QStringLiteral("NOME")).asString();
    if (exitFails) throw AppError(QStringLiteral("Nome inválido."));
  }
};

// Browse form over the test table. It supplies the statement, the fields, the insert, update and
// delete statements and the grid, and leaves the showing, the commands and the permissions to the
// base. It creates one detail window and uses it for each opening, so that window's log, flags and
// saved states carry over from one opening to the next.
class ItemList : public TF_EntryGrid5 {
 public:
  DbGrid* grid = nullptr;
  QLineEdit* edtBusca = nullptr;
  ItemDetail* detail = nullptr;
  // Starts well above the ids 1 to 3 of the seeded rows, so new records cannot collide with them.
  int nextId = 100;

  explicit ItemList(const ModuleServices& services) : TF_EntryGrid5(services) {
    setWindowTitle(QStringLiteral("Itens"));
    // ROTULO is computed by the SELECT and is in none of the write statements below, so it takes a
    // new value only when the row is read again.
    MainTable->setSql(QStringList{QStringLiteral("SELECT I.ID, I.NOME, I.PESO, I.NOME || '!' AS ROTULO"),
                                  QStringLiteral("  FROM velta_ven.pi_teste_item I"),
                                  QStringLiteral(" WHERE I.PESO >= :MINIMO")});
    MainTable->addField(QStringLiteral("ID"), FieldType::Integer);
    MainTable->addField(QStringLiteral("NOME"), FieldType::String, 40).setUpperCase(true);
    MainTable->addField(QStringLiteral("PESO"), FieldType::Decimal).setDisplayFormat(QStringLiteral("#,##0.000"));
    MainTable->addField(QStringLiteral("ROTULO"), FieldType::String);
    // With 0 all three seeded weights (2.5, 10 and 0.75) pass the WHERE clause. A test sets 1000
    // to get an empty list.
    MainTable->param(QStringLiteral("MINIMO")).setAsFloat(0);
    UPD_MainTable->insertSql = {QStringLiteral("INSERT INTO velta_ven.pi_teste_item (id, nome, peso) VALUES (:ID, :NOME, :PESO)")};
    UPD_MainTable->modifySql = {QStringLiteral("UPDATE velta_ven.pi_teste_item SET nome = :NOME, peso = :PESO WHERE id = :OLD_ID")};
    UPD_MainTable->deleteSql = {QStringLiteral("DELETE FROM velta_ven.pi_teste_item WHERE id = :OLD_ID")};
    // Gives a new record its key and a weight of 1.000, so typing a name is enough to save it. The
    // number is used up even when the record is then discarded.
    MainTable->events.afterInsert = [this](DataSet& ds) {
      ds.field(QStringLiteral("ID")).setAsInteger(nextId++);
      ds.field(QStringLiteral("PESO")).setAsDecimal(Decimal3::fromMilli(1000));
    };
    auto* l = new QVBoxLayout(clientArea());
    edtBusca = new QLineEdit(clientArea());
    grid = new DbGrid(clientArea());
    grid->addColumn(QStringLiteral("ID"), QStringLiteral("Código"));
    grid->addColumn(QStringLiteral("NOME"), QStringLiteral("Nome"));
    grid->addColumn(QStringLiteral("PESO"), QStringLiteral("Peso"));
    grid->setDataSource(DS_MainTable);
    cxGridTV = grid;
    l->addWidget(edtBusca);
    l->addWidget(grid);
    connect(grid, &DbGrid::titleClicked, this, guarded([this](int c) { CliqueTituloCxGrid(grid, c); }));
  }
  void FormCreate() override {
    TF_EntryGrid5::FormCreate();
    // Passing DS_MainTable is what makes both windows share one current record and its unsaved
    // changes.
    detail = Form::create<ItemDetail>(this, DS_MainTable);
  }
  void B_NovoClick() override { detail->NovoRegistro(MainTable); }
  void B_AlteraClick() override {
    TF_EntryGrid5::B_AlteraClick();
    detail->AlteraRegistro(MainTable);
  }
  void B_ExcluiClick() override {
    TF_EntryGrid5::B_ExcluiClick();
    // The true asks the user first. With false, the answer is taken from the next argument, as the
    // deletion test does.
    detail->ExcluiRegistro(MainTable, true);
  }
};

// Runs the screen against a fresh table on each backend, with scripted dialogs in place of real
// ones. The list is built once per test; the tests act on it through clicks and keys, then compare
// the list's buffer with what the database holds. Dialog answers and modal scripts must be queued
// before the action that needs them.
class Screen : public DbTest {
 protected:
  ScriptedDialogs dlg;
  std::unique_ptr<DialogsScope> scope;
  std::unique_ptr<ItemList> list;
  // What the browse form's services do; the tests set them.
  ModuleServices services;
  // The default filter dialog cancels and the default listing does nothing, so tests that do not
  // care about them need no setup.
  std::function<bool(DataSet& criteria, Query& mainTable)> filterDialog = [](DataSet&, Query&) { return false; };
  std::function<void(DbGrid& source, GridKind kind, const QString& title)> listing = [](DbGrid&, GridKind, const QString&) {};

  void SetUp() override {
    DbTest::SetUp();
    // A skip inside the base SetUp returns from that call alone, so it has to be checked here
    // before any SQL is run. TearDown copes with the members still being null.
    if (IsSkipped()) return;
    scope = std::make_unique<DialogsScope>(dlg);
    // Turns an exception that reaches the application's handler into an error message of the
    // scripted dialogs, where a test can read it with dlg.last(). Rethrowing is the way to get at
    // the text behind an exception_ptr.
    setExceptionHandler([this](std::exception_ptr e) {
      try {
        std::rethrow_exception(e);
      } catch (const std::exception& x) {
        dlg.error(QString::fromUtf8(x.what()));
      }
    });
    exec(QStringLiteral("CREATE TABLE velta_ven.pi_teste_item (id integer PRIMARY KEY, nome varchar(40), peso numeric(15,3))"));
    exec(QStringLiteral("INSERT INTO velta_ven.pi_teste_item VALUES (1, 'BETA', 2.5), (2, 'ALFA', 10), (3, 'GAMA', 0.75)"));
    services.dialogs = &dlg;
    // The lambda looks up the fixture's member when it is called, not when the form is built, so a
    // test can assign a new filterDialog after the list exists. The listing service below works
    // the same way.
    services.filterDialog = [this](TF_EntryGrid5&, DataSet& criteria, Query& mainTable) {
      return filterDialog(criteria, mainTable);
    };
    services.listing = [this](TF_EntryGrid5&, DbGrid& source, GridKind kind, const QString& title) {
      listing(source, kind, title);
    };
    // Services must be complete by now, since creating a browse form without one of them throws.
    list.reset(Form::create<ItemList>(services));
  }
  void TearDown() override {
    ModalScript::clear();
    // The list goes first, while the dialogs and the exception handler it may use are still in
    // place. The language dispatcher is shared by the whole process, so it is put back to
    // Portuguese for the next test.
    list.reset();
    resetExceptionHandler();
    LanguageDispatcher::instance().setLanguage(Portuguese);
    scope.reset();
    DbTest::TearDown();
  }

  // The old row is deleted before the new one goes in, so each call replaces the user's
  // restrictions. Arguments are 1 to deny and 0 to allow. Forms already open do not notice; the
  // flags are read at the next showing.
  void restrict(int noInsert, int noUpdate, int noDelete) {
    exec(QStringLiteral("DELETE FROM velta.usuario_restricao WHERE upper(usuario) = upper('%1')").arg(user()));
    exec(QStringLiteral("INSERT INTO velta.usuario_restricao (usuario, no_insert, no_update, no_delete) VALUES ('%1', %2, %3, %4)")
             .arg(user())
             .arg(noInsert)
             .arg(noUpdate)
             .arg(noDelete));
  }

  void showList() {
    list->show();
    // Key clicks, shortcuts and focus checks need the list to be the active window.
    QApplication::setActiveWindow(list.get());
  }
  // Asks the database and not the list's buffer, so it tells a saved name from one that was merely
  // typed.
  QString nameOf(int id) {
    return scalar(QStringLiteral("SELECT nome FROM velta_ven.pi_teste_item WHERE id = %1").arg(id)).toString();
  }
  // Types into a data-aware edit as a user does.
  static void type(DbEdit* e, const QString& text) {
    e->setFocus();
    // Selecting the old text first makes the typed text replace it instead of being inserted into
    // it.
    e->selectAll();
    QTest::keyClicks(e, text);
  }
  // Reads the rows in the order of the list and leaves its cursor at the end, so a test that needs
  // a certain record has to locate it again.
  QStringList names() {
    QStringList out;
    for (list->MainTable->first(); !list->MainTable->eof(); list->MainTable->next())
      out << list->MainTable->field(QStringLiteral("NOME")).asString();
    return out;
  }
};

}  // namespace

TEST_P(Screen, ShowReadsTheFlagsOpensTheListAndSetsTheCommands) {
  showList();
  EXPECT_EQ(list->MainTable->recordCount(), 3);
  for (SpeedButton* b : {list->B_Novo, list->B_Altera, list->B_Exclui, list->B_Print}) EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
  EXPECT_FALSE(list->B_Pesquisa_Principal->isShown());
  // The criteria table is open just as long as the list is shown: active here, closed again after
  // close().
  EXPECT_TRUE(list->Q_Criterio_Filtro2->isActive());
  list->close();
  EXPECT_FALSE(list->Q_Criterio_Filtro2->isActive());

  // The list was closed above because the permissions are read when it is shown; changing the
  // table under an open list would have no effect yet.
  restrict(1, 0, 1);
  showList();
  EXPECT_TRUE(list->NO_Insert);
  EXPECT_TRUE(list->NO_Delete);
  EXPECT_FALSE(list->B_Novo->isEnabled());
  EXPECT_FALSE(list->Novo1->isEnabled());
  EXPECT_FALSE(list->B_Exclui->isEnabled());
  EXPECT_FALSE(list->Exclui1->isEnabled());
  EXPECT_TRUE(list->B_Altera->isEnabled());
  // Insert reaches nothing: the menu item is disabled with its button.
  QTest::keyClick(list->grid, Qt::Key_Insert);
  EXPECT_EQ(ModalScript::pending(), 0);
  EXPECT_EQ(list->MainTable->recordCount(), 3);
  list->close();

  // An empty list disables the record commands; a hidden Print keeps its state.
  restrict(0, 0, 0);
  list->B_Print->setShown(false);
  list->B_Print->setEnabled(true);
  list->MainTable->param(QStringLiteral("MINIMO")).setAsFloat(1000);
  // The data set is closed so that the next showing runs the statement with the new minimum. The
  // heaviest row weighs 10, so 1000 matches none.
  list->MainTable->close();
  showList();
  EXPECT_TRUE(list->MainTable->isEmpty());
  EXPECT_TRUE(list->B_Novo->isEnabled());
  EXPECT_FALSE(list->B_Altera->isEnabled());
  EXPECT_FALSE(list->Altera1->isEnabled());
  EXPECT_FALSE(list->B_Exclui->isEnabled());
  EXPECT_TRUE(list->B_Print->isEnabled());
}

TEST_P(Screen, NewRecordTypedAndSavedInATransaction) {
  showList();
  // The script runs while the modal window is up. It must be pushed before the key that opens the
  // window, because that call returns only after the window has closed. A pending count of 0
  // afterwards proves that the script ran.
  ModalScript::push([&](QWidget&) {
    ItemDetail* d = list->detail;
    EXPECT_TRUE(d->isActiveWindow());
    EXPECT_EQ(list->MainTable->state(), DataSet::State::Insert);
    EXPECT_EQ(QApplication::focusWidget(), d->edtNome);  // FirstTabField
    type(d->edtNome, QStringLiteral("delta"));
    // Typed in Brazilian form: the dot groups thousands and the comma starts the decimals, so
    // 1234.5 has to reach the database.
    type(d->edtPeso, QStringLiteral("1.234,5"));
    d->B_Grava->click();
  });
  QTest::keyClick(list->grid, Qt::Key_Insert);  // Novo1 clicks B_Novo
  EXPECT_EQ(ModalScript::pending(), 0);
  EXPECT_FALSE(list->detail->isVisible());
  EXPECT_TRUE(dlg.messages().isEmpty()) << dlg.texts().join(QLatin1Char('|')).toStdString();
  // Saving opens its own transaction when none is running, and has to end it too.
  EXPECT_FALSE(db().inTransaction());
  EXPECT_EQ(nameOf(100), QStringLiteral("DELTA"));  // upper-case field
  EXPECT_EQ(scalar(QStringLiteral("SELECT peso FROM velta_ven.pi_teste_item WHERE id = 100")).toString().toDouble(), 1234.5);
  EXPECT_EQ(list->MainTable->field(QStringLiteral("ID")).asInteger(), 100);
  EXPECT_FALSE(list->MainTable->updatesPending());
  // The exit handler ran once, with the typed value already in the field.
  EXPECT_EQ(list->detail->log.filter(QStringLiteral("exit:")), QStringList{QStringLiteral("exit:DELTA")});
}

TEST_P(Screen, NovoSavesAndStartsAnotherRecordRunningTheShowHandlerAgain) {
  showList();
  ModalScript::push([&](QWidget&) {
    ItemDetail* d = list->detail;
    type(d->edtNome, QStringLiteral("um"));
    // Novo saves "UM" as 100, then inserts a fresh record in the same window. That one gets 101
    // from afterInsert and an empty name.
    d->B_Novo->click();
    EXPECT_EQ(list->MainTable->state(), DataSet::State::Insert);
    EXPECT_EQ(list->MainTable->field(QStringLiteral("ID")).asInteger(), 101);
    EXPECT_EQ(d->edtNome->text(), QString());
    d->B_Sair->click();  // closing the fresh record asks; No discards it
  });
  // Queued before the click, because the question comes up inside the modal call when the second
  // record is closed.
  dlg.queue(Dialogs::Answer::No);
  list->B_Novo->click();
  EXPECT_EQ(nameOf(100), QStringLiteral("UM"));
  EXPECT_EQ(count(QStringLiteral("velta_ven.pi_teste_item")), 4);
  // One run for the opening and one for Novo, which goes through the show handler again although
  // the window never closed.
  EXPECT_EQ(list->detail->log.count(QStringLiteral("show")), 2);
  ASSERT_EQ(dlg.messages().size(), 1);
  EXPECT_EQ(dlg.last().text, QStringLiteral("Dados alterados. Deseja gravar o registro?"));
  EXPECT_EQ(list->MainTable->recordCount(), 4);
}

TEST_P(Screen, ClosePromptCancelKeepsTheWindowNoDiscardsYesSaves) {
  showList();
  list->MainTable->locate(QStringLiteral("ID"), 1);
  ModalScript::push([&](QWidget&) {
    ItemDetail* d = list->detail;
    type(d->edtNome, QStringLiteral("beta dois"));
    // Cancel leaves both the window and the typed text; No then closes it and throws the change
    // away. Each close() uses up one queued answer.
    dlg.queue(Dialogs::Answer::Cancel);
    d->close();
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(d->edtNome->text(), QStringLiteral("BETA DOIS"));
    dlg.queue(Dialogs::Answer::No);
    d->close();
  });
  list->B_Altera->click();
  EXPECT_FALSE(list->detail->isVisible());
  EXPECT_EQ(nameOf(1), QStringLiteral("BETA"));
  // The edit was made in the list's own record, so discarding it must bring the old name back
  // there as well as leave the database alone.
  EXPECT_EQ(list->MainTable->field(QStringLiteral("NOME")).asString(), QStringLiteral("BETA"));
  EXPECT_EQ(list->MainTable->state(), DataSet::State::Browse);

  ModalScript::push([&](QWidget&) {
    type(list->detail->edtNome, QStringLiteral("beta tres"));
    dlg.queue(Dialogs::Answer::Yes);
    QTest::keyClick(list->detail->edtNome, Qt::Key_Escape);  // Sair1
  });
  list->B_Altera->click();
  EXPECT_EQ(nameOf(1), QStringLiteral("BETA TRES"));
  // The save does not read the row again, so the label computed by the SELECT still belongs to the
  // old name.
  EXPECT_EQ(list->MainTable->field(QStringLiteral("ROTULO")).asString(), QStringLiteral("BETA!"));  // buffer only
}

TEST_P(Screen, DeleteAsksAndDeletesOrDoesNothing) {
  showList();
  list->MainTable->locate(QStringLiteral("ID"), 2);
  dlg.queue(Dialogs::Answer::No);
  list->B_Exclui->click();
  EXPECT_EQ(count(QStringLiteral("velta_ven.pi_teste_item")), 3);
  dlg.queue(Dialogs::Answer::Yes);
  // The shortcut goes through the menu item, so the menu path and the button path are both
  // covered.
  QTest::keyClick(list->grid, Qt::Key_Delete, Qt::ControlModifier);  // Exclui1
  EXPECT_EQ(dlg.last().text, QStringLiteral("Deseja excluir registro?"));
  EXPECT_EQ(count(QStringLiteral("velta_ven.pi_teste_item")), 2);
  EXPECT_EQ(list->MainTable->recordCount(), 2);
  // Without asking: Yes deletes, anything else does nothing.
  const int before = dlg.messages().size();
  list->detail->ExcluiRegistro(list->MainTable, false, Dialogs::Answer::No);
  EXPECT_EQ(count(QStringLiteral("velta_ven.pi_teste_item")), 2);
  list->detail->ExcluiRegistro(list->MainTable, false, Dialogs::Answer::Yes);
  EXPECT_EQ(count(QStringLiteral("velta_ven.pi_teste_item")), 1);
  // An unchanged message count shows that the two calls with false asked nothing.
  EXPECT_EQ(dlg.messages().size(), before);
}

TEST_P(Screen, GravaJoinsAnOpenTransactionThatItsOwnerCommitsOrRollsBack) {
  showList();
  ItemDetail* d = list->detail;
  // Altera and Grava are called here directly and not through AlteraRegistro, so the test gives
  // the window its table itself.
  d->MainTable = list->MainTable;
  // Joined: the save is part of the caller's transaction, which the caller commits.
  db().startTransaction();
  exec(QStringLiteral("INSERT INTO velta_ven.pi_teste_item VALUES (50, 'DO CHAMADOR', 1)"));
  list->MainTable->locate(QStringLiteral("ID"), 3);
  d->Altera();
  list->MainTable->field(QStringLiteral("NOME")).setAsString(QStringLiteral("gama nova"));
  QStringList commits;
  // The flag tells a deletion from a save. The list of calls shows that one save runs OnCommit
  // once, even though the commit itself is left to the caller.
  d->OnCommit = [&](bool deleting) { commits << (deleting ? QStringLiteral("delete") : QStringLiteral("save")); };
  d->Grava();
  // Grava found a transaction open and must leave it open. Had it committed, the caller could no
  // longer take back its own row 50 together with the save.
  EXPECT_TRUE(db().inTransaction());
  // A write after the save is still inside the caller's transaction.
  exec(QStringLiteral("INSERT INTO velta_ven.pi_teste_item VALUES (52, 'DEPOIS', 1)"));
  db().commit();
  EXPECT_EQ(nameOf(50), QStringLiteral("DO CHAMADOR"));
  EXPECT_EQ(nameOf(52), QStringLiteral("DEPOIS"));
  EXPECT_EQ(nameOf(3), QStringLiteral("GAMA NOVA"));
  EXPECT_EQ(commits, QStringList{QStringLiteral("save")});
  // Leaves the rows 1, 2, 3 and 50, the four counted at the end of the test.
  exec(QStringLiteral("DELETE FROM velta_ven.pi_teste_item WHERE id = 52"));

  // Failing: the record is edited again and the failure goes up to the caller, whose
  // rollback takes back everything of the transaction.
  db().startTransaction();
  exec(QStringLiteral("INSERT INTO velta_ven.pi_teste_item VALUES (51, 'PERDIDO', 1)"));
  // Throwing from OnCommit makes a save fail on demand, without needing a statement the database
  // would refuse.
  d->OnCommit = [](bool) { throw AppError(QStringLiteral("recusado")); };
  d->Altera();
  list->MainTable->field(QStringLiteral("NOME")).setAsString(QStringLiteral("nao fica"));
  EXPECT_THROW(d->Grava(), AppError);
  EXPECT_TRUE(db().inTransaction());
  db().rollback();
  EXPECT_EQ(count(QStringLiteral("SELECT id FROM velta_ven.pi_teste_item WHERE id = 51")), 0);
  EXPECT_EQ(nameOf(3), QStringLiteral("GAMA NOVA"));
  // After the failure the record is still being edited and its change is still pending. Without
  // this a second Grava would have nothing to send and the user's typing would be lost.
  EXPECT_EQ(list->MainTable->state(), DataSet::State::Edit);
  EXPECT_TRUE(list->MainTable->updatesPending());
  d->OnCommit = [](bool) {};
  // The caller's transaction has ended, so this save runs on its own and needs no commit from the
  // test.
  d->Grava();  // the correction goes through
  EXPECT_EQ(nameOf(3), QStringLiteral("NAO FICA"));

  // A failed deletion rolls back and keeps the row.
  d->OnCommit = [](bool deleting) {
    if (deleting) throw AppError(QStringLiteral("não apaga"));
  };
  // The exception reaches the caller, the four rows are still in the table, and record 3 can be
  // found in the list again with no deletion left waiting.
  EXPECT_THROW(d->ExcluiRegistro(list->MainTable, false, Dialogs::Answer::Yes), AppError);
  EXPECT_EQ(count(QStringLiteral("velta_ven.pi_teste_item")), 4);
  EXPECT_TRUE(list->MainTable->locate(QStringLiteral("ID"), 3));
  EXPECT_FALSE(list->MainTable->updatesPending());
}

TEST_P(Screen, UserDeniedUpdatesGetsALockedWindowAndANewRecordGetsItBack) {
  showList();
  ItemDetail* d = list->detail;
  // Puts the grid and the menu item in a known, usable state, so that the checks below can tell
  // that the lock changed them.
  d->gridHistorico->setReadOnly(false);
  d->Adiciona1->setEnabled(true);
  // The list is already open with the old permissions. The detail window reads its own when it
  // opens, so the denial still takes hold.
  restrict(0, 1, 0);
  ModalScript::push([&](QWidget&) {
    EXPECT_TRUE(d->NO_Update);
    EXPECT_FALSE(d->B_Novo->isEnabled());
    // The show handler had just enabled this button, so finding it disabled shows that the lock
    // came afterwards.
    EXPECT_FALSE(d->B_Grava->isEnabled());
    EXPECT_TRUE(d->B_Sair->isEnabled());
    for (QAction* a : {d->Novo1, d->Grava1, d->Adiciona1, d->Modifica1, d->Exclui1}) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_TRUE(d->Sair1->isEnabled());
    EXPECT_TRUE(d->gridHistorico->readOnly());
    EXPECT_TRUE(d->edtNome->isEnabled());  // edits stay usable, nothing can be saved
    // The handler is detached while locked, since running it again would enable the save button.
    // It is kept in the table of saved objects, from which it can be given back.
    EXPECT_FALSE(d->hasShowHandler());
    // Ctrl+S reaches nothing.
    type(d->edtNome, QStringLiteral("tentativa"));
    // The shortcut belongs to Grava1, which is disabled, so the key neither saves nor closes the
    // window.
    QTest::keyClick(d->edtNome, Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(d->isVisible());
    d->B_Sair->click();
  });
  list->MainTable->locate(QStringLiteral("ID"), 1);
  list->B_Altera->click();
  EXPECT_TRUE(dlg.messages().isEmpty()) << "closing a locked window asks nothing";
  EXPECT_EQ(nameOf(1), QStringLiteral("BETA"));
  // What was typed into the locked window is dropped from the list's record too, not just left
  // unsaved in the database.
  EXPECT_EQ(list->MainTable->field(QStringLiteral("NOME")).asString(), QStringLiteral("BETA"));
  EXPECT_EQ(d->log.count(QStringLiteral("show")), 1);
  EXPECT_GT(d->SavedObjectsCount(), 5);

  // A second locked opening: the show handler comes back for the showing and is detached again.
  ModalScript::push([&](QWidget&) { d->B_Sair->click(); });
  list->B_Altera->click();
  EXPECT_EQ(d->log.count(QStringLiteral("show")), 2);
  EXPECT_FALSE(d->hasShowHandler());

  // A new record: every state is given back as the last locking found it.
  restrict(0, 0, 0);
  // States return as the second lock found them, not as they were at the start. Adiciona1 was
  // enabled, the first lock disabled it, and the second lock saved "disabled", so it comes back
  // disabled. B_Grava went the same way, except that the show handler enabled it in between, so
  // "enabled" was saved.
  ModalScript::push([&](QWidget&) {
    EXPECT_TRUE(d->hasShowHandler());
    EXPECT_TRUE(d->B_Grava->isEnabled());    // the show handler enabled it before the second lock
    EXPECT_FALSE(d->B_Novo->isEnabled());    // the first lock had left it disabled
    EXPECT_TRUE(d->Adiciona1->isEnabled() == false);
    EXPECT_TRUE(d->gridHistorico->readOnly());  // read-only as the second lock found it
    // Giving the states back empties the table, so the next lock starts from nothing.
    EXPECT_EQ(d->SavedObjectsCount(), 0);
    d->B_Sair->click();
  });
  // The new record counts as changed and closing it asks. A default answer covers that without
  // queuing one for each question.
  dlg.setDefaultAnswer(Dialogs::Answer::No);
  list->B_Novo->click();
  EXPECT_EQ(d->log.count(QStringLiteral("show")), 3);
}

TEST_P(Screen, TheLockTableStopsAtItsBound) {
  showList();
  ItemDetail* d = list->detail;
  QList<SpeedButton*> extra;
  // The buttons sit in the client area, where the lock finds them, and are more than the table can
  // hold.
  for (int i = 0; i < 600; ++i) {
    auto* b = new SpeedButton(QStringLiteral("B_Extra%1").arg(i), QStringLiteral("x"), QString(), d->clientArea());
    extra << b;
  }
  restrict(0, 1, 0);
  ModalScript::push([&](QWidget&) { d->B_Sair->click(); });
  list->B_Altera->click();
  EXPECT_EQ(d->SavedObjectsCount(), SavedObjects::kCapacity + 1);
  // An object whose state could not be saved must not be disabled, because nothing could enable it
  // again later.
  EXPECT_TRUE(extra.last()->isEnabled());  // beyond the table: left alone
  restrict(0, 0, 0);
  ModalScript::push([&](QWidget&) { d->B_Sair->click(); });
  dlg.setDefaultAnswer(Dialogs::Answer::No);
  list->B_Novo->click();
  // Those within the table were disabled and given back; the ones beyond it were never touched.
  // Either way they must end up enabled.
  for (SpeedButton* b : extra) EXPECT_TRUE(b->isEnabled());
}

TEST_P(Screen, ConsultaDisablesNovoAndGravaOnlyWhileShown) {
  showList();
  ItemDetail* d = list->detail;
  ModalScript::push([&](QWidget&) {
    EXPECT_FALSE(d->B_Novo->isEnabled());
    EXPECT_FALSE(d->Grava1->isEnabled());
    EXPECT_EQ(list->MainTable->state(), DataSet::State::Browse);
    d->B_Sair->click();
  });
  // Returns after the window has closed, so the two checks that follow see the buttons already
  // given back. The record was never put into edit state, which is why closing asks nothing.
  d->ConsultaRegistro(list->MainTable);
  EXPECT_TRUE(d->B_Novo->isEnabled());
  EXPECT_TRUE(d->Grava1->isEnabled());
  EXPECT_TRUE(dlg.messages().isEmpty());
}

TEST_P(Screen, AFailingExitHandlerStopsTheSaveAndIsAttachedAgain) {
  showList();
  ItemDetail* d = list->detail;
  list->MainTable->locate(QStringLiteral("ID"), 1);
  ModalScript::push([&](QWidget&) {
    type(d->edtNome, QStringLiteral("ruim"));
    d->exitFails = true;
    // The exit handler throws during the save, so the window stays open with the focus on the
    // faulty edit, and the text arrives in dlg through the exception handler set in SetUp.
    d->B_Grava->click();  // the error goes to the handler; the window stays
    EXPECT_TRUE(d->isVisible());
    EXPECT_EQ(dlg.last().text, QStringLiteral("Nome inválido."));
    // The save takes the handler off while it works. It has to be put back on the failing path
    // too, or the next attempt would go through without the check.
    EXPECT_TRUE(static_cast<bool>(d->edtNome->exitHandler()));
    EXPECT_EQ(QApplication::focusWidget(), d->edtNome);
    d->exitFails = false;
    type(d->edtNome, QStringLiteral("bom"));
    d->B_Grava->click();
  });
  list->B_Altera->click();
  EXPECT_EQ(nameOf(1), QStringLiteral("BOM"));
}

TEST_P(Screen, TitleClicksOrderOnTheServerOnBothBackends) {
  showList();
  QHeaderView* header = list->grid->horizontalHeader();
  // Emits the header's signal in place of a mouse click; the list is connected to it through the
  // grid's titleClicked.
  emit header->sectionClicked(1);  // Nome, ascending
  EXPECT_EQ(names(), (QStringList{QStringLiteral("ALFA"), QStringLiteral("BETA"), QStringLiteral("GAMA")}));
  emit header->sectionClicked(1);  // again: descending
  EXPECT_EQ(names(), (QStringList{QStringLiteral("GAMA"), QStringLiteral("BETA"), QStringLiteral("ALFA")}));
  emit header->sectionClicked(2);  // Peso
  // Ascending weights are 0.75, 2.5 and 10, which happens to be the same order as the descending
  // names, so the two expected lists are equal.
  EXPECT_EQ(names(), (QStringList{QStringLiteral("GAMA"), QStringLiteral("BETA"), QStringLiteral("ALFA")}));
  const QStringList sql = list->MainTable->sql();
  // After three clicks there is still one mark of each kind and one ORDER BY: a click replaces the
  // earlier ordering and does not add to it.
  EXPECT_EQ(sql.filter(QStringLiteral("/* Clausula WHERE */")).size(), 1);
  EXPECT_EQ(sql.filter(QStringLiteral("/* Clausula ORDER BY */")).size(), 1);
  EXPECT_EQ(sql.filter(QStringLiteral("ORDER BY \"")).size(), 1);
  EXPECT_TRUE(list->B_Altera->isEnabled());

  // The classic title click of the detail form: ascending, the same on a second click.
  list->detail->CliqueTitulo(list->grid, 0);
  // The first column is ID, so ascending order brings record 1 to the top and the cursor stands on
  // it.
  EXPECT_EQ(list->MainTable->field(QStringLiteral("ID")).asInteger(), 1);
  EXPECT_TRUE(list->MainTable->sql().last().startsWith(QStringLiteral("ORDER BY \"")));

  // A column the statement does not have: PostgreSQL refuses it and the data set stays
  // closed (SQLite reads an unknown quoted name as a text constant); the cursor comes back.
  list->grid->column(2).fieldName = QStringLiteral("NAO_EXISTE");
  if (isPostgres()) {
    EXPECT_THROW(list->CliqueTitulo(list->grid, 2), DbError);
    EXPECT_FALSE(list->MainTable->isActive());
  } else {
    list->CliqueTitulo(list->grid, 2);
  }
  // Must hold after the exception as well; a cursor left overridden would show the wait shape over
  // the whole application.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_P(Screen, EnterMovesToTheNextControlOrTheNextGridColumn) {
  showList();
  ItemDetail* d = list->detail;
  ModalScript::push([&](QWidget&) {
    d->edtNome->setFocus();
    QTest::keyClick(d->edtNome, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), d->edtPeso);
    d->gridHistorico->setFocus();
    d->B_Sair->click();
  });
  list->MainTable->locate(QStringLiteral("ID"), 1);
  list->B_Altera->click();

  // The browse form sees Enter only when the control lets it through.
  list->edtBusca->setFocus();
  QTest::keyClick(list->edtBusca, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), list->grid);
  // Column 2 is the last one, so Enter wraps round to column 0 and the focus stays in the grid
  // instead of moving to the next control.
  list->grid->setSelectedColumn(2);
  QTest::keyClick(list->grid, Qt::Key_Return);
  EXPECT_EQ(list->grid->selectedColumn(), 0);
  EXPECT_EQ(QApplication::focusWidget(), list->grid);
}

TEST_P(Screen, LanguageSwitchReappliesOpenFormsAndMessages) {
  showList();
  LanguageDispatcher::instance().setLanguage(English);
  EXPECT_EQ(list->B_Novo->text(), QStringLiteral("&New"));
  EXPECT_EQ(list->Sair1->text(), QStringLiteral("E&xit"));
  EXPECT_EQ(list->B_Pesquisa_Principal->text(), QStringLiteral("&Pesquisa"));
  // The detail window has been created but not shown, and it changes language all the same.
  EXPECT_EQ(list->detail->Adiciona1->text(), QStringLiteral("&Adds"));
  EXPECT_EQ(list->detail->B_Grava->text(), QStringLiteral("&Grava"));  // not in the table
  dlg.queue(Dialogs::Answer::No);
  // Messages follow the language as well: question and title are looked up when the dialog is
  // raised, not when the form is built.
  list->B_Exclui->click();
  EXPECT_EQ(dlg.last().text, QStringLiteral("Do you delete record?"));
  EXPECT_EQ(dlg.last().title, QStringLiteral("Confirm"));
  LanguageDispatcher::instance().setLanguage(Spanish);
  EXPECT_EQ(list->B_Localiza->text(), QStringLiteral("En&contra"));
  // A form created while Spanish is on starts in Spanish.
  std::unique_ptr<ItemList> other(Form::create<ItemList>(services));
  EXPECT_EQ(other->B_Exclui->text(), QStringLiteral("&Borra"));
  LanguageDispatcher::instance().setLanguage(Portuguese);
  EXPECT_EQ(list->B_Novo->text(), QStringLiteral("&Novo"));
}

TEST_P(Screen, FilterAndListingAreTheFormsServices) {
  // A browse form built without either service fails at once, never on a silent button.
  ModuleServices partial = services;
  partial.filterDialog = nullptr;
  EXPECT_THROW(std::unique_ptr<ItemList>(Form::create<ItemList>(partial)), MissingService);
  partial = services;
  partial.listing = nullptr;
  EXPECT_THROW(std::unique_ptr<ItemList>(Form::create<ItemList>(partial)), MissingService);

  showList();
  QString title;
  // Takes effect on the list already built, because the service reads this member at the time of
  // the call.
  listing = [&](DbGrid& source, GridKind kind, const QString& t) {
    EXPECT_EQ(&source, list->grid);
    EXPECT_EQ(kind, GridKind::TableView);
    title = t;
  };
  QTest::keyClick(list->grid, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(title, QStringLiteral("Listagem Itens"));

  int runs = 0;
  filterDialog = [&](DataSet& criteria, Query& mainTable) {
    EXPECT_EQ(&mainTable, list->MainTable);
    EXPECT_EQ(criteria.recordCount(), runs);  // what the screen kept from the last OK
    criteria.appendRecord({QString(), QStringLiteral("NOME"), QStringLiteral("=")});
    // The first run finds 0 criteria, adds one and returns true, so one row is kept. The second
    // finds that row, adds another and returns false, so its addition is dropped and the count
    // stays at 1.
    return ++runs == 1;  // OK the first time, cancel the second
  };
  list->B_Filtro->click();
  EXPECT_EQ(list->Q_Criterio_Filtro2->recordCount(), 1);
  list->Filtro1->trigger();
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(list->Q_Criterio_Filtro2->recordCount(), 1);
  EXPECT_EQ(list->F_FiltroGlobal2, nullptr);
  EXPECT_TRUE(dlg.messages().isEmpty());
}

// The TEST_P cases above are just patterns until a suite is instantiated; without this line none
// of them would run.
PI_DB_TEST_SUITE(Screen);
