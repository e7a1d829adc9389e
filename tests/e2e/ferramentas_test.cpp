// The module's tools as erp-host reaches them: after DBSync the host finds the module's
// "Ferramentas" menu by object name (no export beyond the three) and triggers its actions;
// the real dialogs are driven from inside their own loops, on the demo data of both backends.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "driver.h"
#include "support/dbtest.h"

namespace pi::test {
namespace {

using e2e::ModalDriver;
using e2e::ModuleLibrary;
using e2e::child;
using e2e::rows;

QAction* tool(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMenu*>(w); m && m->objectName() == QLatin1String("prodimport_Ferramentas"))
      for (QAction* a : m->actions())
        if (a->objectName() == QLatin1String(name)) return a;
  return nullptr;
}

// Chooses `item` in the drop-down list of a cell of the criteria grid.
void pickCell(QAbstractItemView* grid, int row, int column, const QString& item) {
  const QModelIndex at = grid->model()->index(row, column);
  grid->setCurrentIndex(at);
  grid->edit(at);
  auto* combo = qobject_cast<QComboBox*>(grid->indexWidget(at));
  ASSERT_NE(combo, nullptr) << column;
  combo->setCurrentIndex(combo->findText(item));
  emit combo->activated(combo->currentIndex());
  QTest::keyClick(combo, Qt::Key_Tab);
}

class Ferramentas : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    installDemo();
    if (IsSkipped() || HasFatalFailure()) return;
    ModuleLibrary& lib = ModuleLibrary::instance();
    ASSERT_TRUE(lib.loaded()) << lib.error.toStdString();
    lib.DBSync(nullptr, &conn(), nullptr);
  }
};

TEST_P(Ferramentas, MultiSelectSearchAndFilteredBrowseFromTheHostMenu) {
  ASSERT_TRUE(tool("PesquisaFornecedoresMulti"));
  ASSERT_TRUE(tool("FornecedoresFiltro"));

  // The multi-select search: the two suppliers with products at first, all five with
  // "Inativos"; two ticked by clicks in the check column; OK; the codes in a message.
  ModalDriver driver;
  driver.then([&](QWidget* d) {
    EXPECT_EQ(d->objectName(), "F_PesquisaGlobal5Report");
    auto* grid = child<QAbstractItemView>(d, "cxGrid1DBTableView1");
    EXPECT_EQ(rows(d, "cxGrid1DBTableView1"), 2);
    child<QAbstractButton>(d, "chkInativos")->click();
    EXPECT_EQ(rows(d, "cxGrid1DBTableView1"), 5);
    for (int row : {1, 3}) {
      const QRect cell = grid->visualRect(grid->model()->index(row, 0));
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    child<QToolButton>(d, "B_OK")->click();
  });
  driver.answer(QStringLiteral("Fornecedores selecionados: 200, 400"));
  tool("PesquisaFornecedoresMulti")->trigger();
  EXPECT_EQ(driver.pending(), 0);
  EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join('\n').toStdString();

  // The supplier browse: "&Filtro", one criterion made in the dialog's grid, OK; the list
  // keeps the one supplier; Sair closes it.
  int rowsAfterFilter = -1;
  driver.then([&](QWidget* list) {
    EXPECT_EQ(list->objectName(), "F_Fornecedores");
    EXPECT_EQ(rows(list, "cxGridFornecedores"), 5);
    child<QToolButton>(list, "B_Filtro")->click();
    rowsAfterFilter = rows(list, "cxGridFornecedores");
    child<QToolButton>(list, "B_Sair")->click();
  });
  driver.then([&](QWidget* f) {
    EXPECT_EQ(f->objectName(), "F_FiltroGlobal2");
    child<QToolButton>(f, "DBNavigator1Insert")->click();
    auto* criteria = child<QAbstractItemView>(f, "DBCtrlGrid1");
    pickCell(criteria, 0, 1, QStringLiteral("RAZAO_SOCIAL"));
    pickCell(criteria, 0, 2, QStringLiteral("CONTENDO"));
    const QModelIndex value = criteria->model()->index(0, 3);
    criteria->setCurrentIndex(value);
    criteria->edit(value);
    auto* edit = qobject_cast<QLineEdit*>(criteria->indexWidget(value));
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("SERRA"));
    QTest::keyClick(edit, Qt::Key_Return);
    QApplication::processEvents();  // the grid writes the text once the key is handled
    child<QToolButton>(f, "B_OK")->click();
  });
  tool("FornecedoresFiltro")->trigger();
  EXPECT_EQ(driver.pending(), 0);
  EXPECT_TRUE(driver.unexpected().isEmpty()) << driver.unexpected().join('\n').toStdString();
  EXPECT_EQ(rowsAfterFilter, 1);
}

}  // namespace

PI_DB_TEST_SUITE(Ferramentas);

}  // namespace pi::test
