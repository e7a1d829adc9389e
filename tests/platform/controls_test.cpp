/*
 * Checks the data-bound controls against an in-memory table, and the wrapper that keeps exceptions
 * from leaving a slot. Controls reach the table through a DataSource: input is written to the
 * current record's field, and a change of record or value comes back to the display. Errors go to
 * scripted dialogs, which record them in place of a message box that would wait for a user. The
 * exception handler is process-wide, so the test that replaces it puts the default back.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "platform/dataset/datacontrols.h"
#include "platform/dataset/memtable.h"
#include "platform/grid/dbgrid.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guarded.h"

using namespace pi;

namespace {

// Member order matters, because destruction runs backwards: the scope goes before the dialogs it
// refers to, and the window with its child controls before the data source and the table they are
// bound to.
struct Window : ::testing::Test {
  MemTable t;
  DataSource ds{nullptr, &t};
  QWidget w;
  ScriptedDialogs dlg;
  std::unique_ptr<DialogsScope> scope;

  void SetUp() override {
    scope = std::make_unique<DialogsScope>(dlg);
    t.addField(QStringLiteral("CODIGO"), FieldType::Integer);
    t.addField(QStringLiteral("NOME"), FieldType::String);
    t.addField(QStringLiteral("PESO"), FieldType::Decimal).setDisplayFormat(QStringLiteral(",#0.000"));
    t.addField(QStringLiteral("STATUS"), FieldType::String);
    t.open();
    t.appendRecord({1, QStringLiteral("UM"), QStringLiteral("1234.5"), QStringLiteral("P")});
    t.appendRecord({2, QStringLiteral("DOIS"), QStringLiteral("0.642"), QStringLiteral("C")});
    t.appendRecord({3, QStringLiteral("TRES"), QVariant(), QStringLiteral("I")});
    // Tests start on the first record, UM.
    t.first();
    w.setLayout(new QVBoxLayout);
  }

  // Focus events need an active window; without one, setFocus would not make an edit lose focus
  // and write its field. A failed ASSERT here leaves only this helper, not the calling test.
  void showActive() {
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
  }
};

}  // namespace

TEST_F(Window, TypedTextReachesTheFieldWhenTheEditLosesFocusAndTheExitHandlerRunsOnce) {
  auto* nome = new DbEdit(&w);
  auto* other = new DbEdit(&w);
  w.layout()->addWidget(nome);
  w.layout()->addWidget(other);
  nome->setDataSource(&ds);
  nome->setDataField(QStringLiteral("NOME"));
  other->setDataSource(&ds);
  other->setDataField(QStringLiteral("PESO"));
  int exits = 0;
  QString seen;
  // Reading the field inside the handler proves the order: the text is written first, then the
  // handler runs.
  nome->setExitHandler([&](QObject*) {
    ++exits;
    seen = t[QStringLiteral("NOME")].asString();
  });
  showActive();
  EXPECT_EQ(nome->text(), QStringLiteral("UM"));
  // An edit shows the plain value with a decimal comma; the display format is left to labels and
  // grids.
  EXPECT_EQ(other->text(), QStringLiteral("1234,5"));
  nome->setFocus();
  nome->selectAll();
  QTest::keyClicks(nome, QStringLiteral("UNO"));
  EXPECT_EQ(t.state(), DataSet::State::Edit);  // typing starts editing
  EXPECT_EQ(t[QStringLiteral("NOME")].asString(), QStringLiteral("UM"));  // not yet
  other->setFocus();
  EXPECT_EQ(t[QStringLiteral("NOME")].asString(), QStringLiteral("UNO"));
  EXPECT_EQ(exits, 1);
  EXPECT_EQ(seen, QStringLiteral("UNO"));
  // A value the field refuses is reported and keeps the old value.
  other->selectAll();
  QTest::keyClicks(other, QStringLiteral("abc"));
  // Leaving the edit is what attempts the write, so the refusal of "abc" is reported here and not
  // while typing.
  nome->setFocus();
  ASSERT_EQ(dlg.messages().size(), 1);
  EXPECT_EQ(dlg.last().kind, Dialogs::Kind::Error);
  // 1234500 thousandths are the 1234.5 the record started with.
  EXPECT_EQ(t[QStringLiteral("PESO")].asDecimal(), Decimal3::fromMilli(1234500));
  // Moving the record shows the new record's values, in labels with the display format.
  auto* label = new DbText(&w);
  label->setDataSource(&ds);
  label->setDataField(QStringLiteral("PESO"));
  EXPECT_EQ(label->text(), QStringLiteral("1.234,500"));
  t.next();
  EXPECT_EQ(nome->text(), QStringLiteral("DOIS"));
  EXPECT_EQ(label->text(), QStringLiteral("0,642"));
}

TEST_F(Window, CheckBoxAndLookupComboWriteTheirFields) {
  MemTable list;
  list.addField(QStringLiteral("COD"), FieldType::String);
  list.addField(QStringLiteral("TEXTO"), FieldType::String);
  list.open();
  list.appendRecord({QStringLiteral("P"), QStringLiteral("Pendente")});
  list.appendRecord({QStringLiteral("C"), QStringLiteral("Cancelado")});
  DataSource listSource(nullptr, &list);
  auto* combo = new DbLookupComboBox(&w);
  combo->setListSource(&listSource, QStringLiteral("COD"), QStringLiteral("TEXTO"));
  combo->setDataSource(&ds);
  combo->setDataField(QStringLiteral("STATUS"));
  EXPECT_EQ(combo->currentText(), QStringLiteral("Pendente"));
  // QComboBox emits activated for a user's choice, not for an index set by code, so the test emits
  // it. Index 1 is the second list record, Cancelado with key C.
  emit combo->activated(1);
  EXPECT_EQ(t[QStringLiteral("STATUS")].asString(), QStringLiteral("C"));
  t.post();

  auto* check = new DbCheckBox(&w);
  // The first value stands for checked and the second for unchecked, so the C written by the combo
  // shows as a tick.
  check->setValues(QStringLiteral("C"), QStringLiteral("P"));
  check->setDataSource(&ds);
  check->setDataField(QStringLiteral("STATUS"));
  EXPECT_TRUE(check->isChecked());
  check->setChecked(false);
  EXPECT_EQ(t[QStringLiteral("STATUS")].asString(), QStringLiteral("P"));
  // Both controls share the field, so the combo follows what the check box wrote.
  EXPECT_EQ(combo->keyValue().toString(), QStringLiteral("P"));

  // Unbound, the combo only holds a key.
  DbLookupComboBox free;
  free.setListSource(&listSource, QStringLiteral("COD"), QStringLiteral("TEXTO"));
  free.setKeyValue(QStringLiteral("C"));
  EXPECT_EQ(free.currentIndex(), 1);
  // A key the list lacks is no error: the combo just has no entry selected.
  free.setKeyValue(QStringLiteral("X"));
  EXPECT_EQ(free.currentIndex(), -1);
}

TEST_F(Window, GridFollowsTheCurrentRowBothWaysAndShowsColumnsAsDeclared) {
  auto* g = new DbGrid(&w);
  w.layout()->addWidget(g);
  g->addColumn(QStringLiteral("CODIGO"), QStringLiteral("Código"), 60);
  g->addColumn(QStringLiteral("NOME"), QStringLiteral("Descrição"), 120);
  GridColumn& peso = g->addColumn(QStringLiteral("PESO"), QStringLiteral("Peso"), 90);
  peso.footerSum = true;
  peso.footerFormat = QStringLiteral(",#0.000");
  // A hidden column keeps its index and caption, which is why column 3 still counts below.
  g->addColumn(QStringLiteral("STATUS"), QString(), 10).visible = false;
  g->setDataSource(&ds);
  g->updateColumns();
  g->setFooterVisible(true);
  showActive();

  EXPECT_EQ(g->captions(), (QStringList{QStringLiteral("Código"), QStringLiteral("Descrição"), QStringLiteral("Peso"), QString()}));
  EXPECT_TRUE(g->isColumnHidden(3));
  EXPECT_EQ(g->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Descrição"));
  EXPECT_EQ(g->model()->data(g->model()->index(0, 2)).toString(), QStringLiteral("1.234,500"));
  // 1234.5 + 0.642 gives 1235.142; the null weight of the third record adds nothing.
  EXPECT_EQ(g->footerText(2), QStringLiteral("1.235,142"));
  EXPECT_EQ(g->horizontalHeader()->defaultAlignment() & Qt::AlignHCenter, Qt::AlignHCenter);

  // The table moves the grid here, then the grid moves the table.
  t.moveTo(2);
  EXPECT_EQ(g->currentIndex().row(), 2);
  g->setCurrentIndex(g->model()->index(1, 0));
  EXPECT_EQ(t.recNo(), 1);

  // Enter-style column moves wrap from the last visible column to the first.
  g->setSelectedColumn(2);
  g->selectNextColumn();
  EXPECT_EQ(g->selectedColumn(), 0);

  // The current record is DOIS, so its 0.642 becomes 1 and the total 1234.5 + 1 = 1235.5.
  t.edit();
  t[QStringLiteral("PESO")].setAsString(QStringLiteral("1"));
  t.post();
  EXPECT_EQ(g->footerText(2), QStringLiteral("1.235,500"));

  // A total wider than its column widens the column: never shown cut on the left.
  const int before = g->columnWidth(2);
  t.edit();
  t[QStringLiteral("PESO")].setAsString(QStringLiteral("123456789012"));
  t.post();
  // Gives queued layout work a chance to run before the width is read.
  QCoreApplication::processEvents();
  const QString big = g->footerText(2);
  EXPECT_GT(big.size(), 15);
  EXPECT_GT(g->columnWidth(2), before);
  EXPECT_GE(g->columnWidth(2), g->fontMetrics().horizontalAdvance(big));

  QSignalSpy clicks(g, &DbGrid::titleClicked);
  emit g->horizontalHeader()->sectionClicked(1);
  ASSERT_EQ(clicks.count(), 1);
  EXPECT_EQ(clicks[0][0].toInt(), 1);
}

TEST_F(Window, CellColourHookSeesTheRowAndSelection) {
  auto* g = new DbGrid(&w);
  g->addColumn(QStringLiteral("NOME"), QStringLiteral("Nome"));
  g->setDataSource(&ds);
  g->setCellColorHook([](const GridCell& cell, GridCellStyle& style) {
    // The early return lets the selection colours win over the status colour.
    if (cell.selected) {
      style.text = Qt::white;
      style.background = QColor(10, 36, 106);
      return;
    }
    // Reads the row being drawn, not the current record, and leaves the cursor where it is.
    const QString status = cell.dataSet->valueAt(cell.row, cell.dataSet->field(QStringLiteral("STATUS")).index()).toString();
    if (status == QLatin1String("C")) style.text = Qt::red;
  });
  t.moveTo(0);
  EXPECT_EQ(g->cellStyle(0, 0).background, QColor(10, 36, 106));
  EXPECT_EQ(g->cellStyle(1, 0).text, QColor(Qt::red));
  EXPECT_FALSE(g->cellStyle(2, 0).text.isValid());
}

TEST(Guarded, AbortIsSilentAndOtherErrorsReachTheHandler) {
  QStringList seen;
  setExceptionHandler([&](std::exception_ptr e) {
    // An exception_ptr cannot be looked into directly, so the handler throws it again to sort it
    // by type.
    try {
      std::rethrow_exception(e);
    } catch (const AppError& a) {
      seen << a.message();
    } catch (const std::exception& x) {
      seen << QString::fromUtf8(x.what());
    }
  });
  auto slot = guarded([](int n) {
    if (n == 1) throw Abort();
    if (n == 2) throw AppError(QStringLiteral("Empresa não localizada."));
    throw std::runtime_error("boom");
  });
  slot(1);
  slot(2);
  slot(3);
  auto noArgs = guarded([] { throw AppError(QStringLiteral("sem argumentos")); });
  // A callable without parameters accepts the arguments and drops them, so it can serve signals
  // that carry some.
  noArgs(42, QStringLiteral("ignored"));
  EXPECT_EQ(seen, (QStringList{QStringLiteral("Empresa não localizada."), QStringLiteral("boom"), QStringLiteral("sem argumentos")}));
  // The handler refers to a local list, so it must not stay installed once the test returns.
  resetExceptionHandler();

  // The default handler shows a plain error message.
  ScriptedDialogs dlg;
  DialogsScope scope(dlg);
  runGuarded([] { throw AppError(QStringLiteral("Falhou.")); });
  ASSERT_EQ(dlg.messages().size(), 1);
  EXPECT_EQ(dlg.last().text, QStringLiteral("Falhou."));
  EXPECT_EQ(dlg.last().title, QStringLiteral("Erro"));
}

TEST(Guarded, WorksAsAQtSlot) {
  ScriptedDialogs dlg;
  DialogsScope scope(dlg);
  QObject sender;
  // Qt does not support exceptions that escape a slot, so the guard has to catch this one within
  // the signal's emission.
  QObject::connect(&sender, &QObject::objectNameChanged, &sender,
                   guarded([] { throw AppError(QStringLiteral("no slot")); }));
  sender.setObjectName(QStringLiteral("x"));
  EXPECT_EQ(dlg.texts(), QStringList{QStringLiteral("no slot")});
}
