// The module's tools as the host reaches them: the library loaded like erp-host does, only
// its three exports called, the tools menu found by object name, and the real windows
// driven with key and mouse events while their own event loops run.
#include <dlfcn.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "support/dbtest.h"

namespace {

// Runs `step` on the modal window named `name` (a message box when empty) once it is up
// (polling, at most 20 s).
void whenModal(const QString& name, std::function<void(QWidget&)> step) {
  auto* timer = new QTimer;
  auto* clock = new QElapsedTimer;
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [=] {
    QWidget* w = QApplication::activeModalWidget();
    const bool ready =
        w && w->isVisible() && (name.isEmpty() ? qobject_cast<QMessageBox*>(w) != nullptr : w->objectName() == name);
    if (!ready && clock->elapsed() < 20000) return;
    timer->stop();
    timer->deleteLater();
    delete clock;
    if (ready) step(*w);
    else {
      ADD_FAILURE() << "no modal window " << name.toStdString() << "; active: "
                    << (w ? (w->objectName() + " " + w->metaObject()->className()).toStdString() : std::string("none"));
      if (w) {
        QStringList texts;
        for (auto* l : w->findChildren<QLabel*>()) texts << l->text();
        for (auto* l : w->findChildren<QPlainTextEdit*>()) texts << l->toPlainText();
        ADD_FAILURE() << texts.join(" | ").toStdString();
        w->close();
      }
    }
  });
  timer->start(20);
}

QMenu* moduleTools() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* m = qobject_cast<QMenu*>(w); m && m->objectName() == QLatin1String("prodimport_Ferramentas")) return m;
  return nullptr;
}

QAction* tool(QMenu* menu, const char* name) {
  for (QAction* a : menu->actions())
    if (a->objectName() == QLatin1String(name)) return a;
  return nullptr;
}

template <class T>
T* child(QWidget& w, const char* name) {
  T* c = w.findChild<T*>(QLatin1String(name));
  EXPECT_NE(c, nullptr) << name;
  return c;
}

// Chooses `item` in the combo of a cell of the criteria grid.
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

class Module {
 public:
  Module() {
    lib_ = dlopen(PI_BINARY_DIR "/libprodimport.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib_) return;
    dbSync = reinterpret_cast<void (*)(void*, void*, void*)>(dlsym(lib_, "DBSync"));
    libExit = reinterpret_cast<void (*)()>(dlsym(lib_, "LibExit"));
  }
  ~Module() {
    if (!lib_) return;
    if (libExit) libExit();
    dlclose(lib_);
  }
  bool loaded() const { return lib_ && dbSync && libExit; }
  void (*dbSync)(void*, void*, void*) = nullptr;
  void (*libExit)() = nullptr;

 private:
  void* lib_ = nullptr;
};

}  // namespace

class FerramentasTest : public pi::test::DbTest {};

TEST_P(FerramentasTest, MultiSelectSearchAndFilteredBrowseThroughTheHostMenu) {
  installDemo();
  if (IsSkipped()) return;
  Module module;
  ASSERT_TRUE(module.loaded()) << dlerror();
  module.dbSync(nullptr, &conn(), nullptr);
  QMenu* tools = moduleTools();
  ASSERT_NE(tools, nullptr);

  // The multi-select search: active suppliers (with products) at first, then all; two
  // ticked by clicks in the check column, OK, and the codes in a message.
  QString message;
  whenModal(QStringLiteral("F_PesquisaGlobal5Report"), [&](QWidget& d) {
    auto* grid = child<QAbstractItemView>(d, "cxGrid1DBTableView1");
    EXPECT_EQ(grid->model()->rowCount(), 2);
    child<QAbstractButton>(d, "chkInativos")->click();
    EXPECT_EQ(grid->model()->rowCount(), 5);
    for (int row : {1, 3}) {
      const QRect cell = grid->visualRect(grid->model()->index(row, 0));
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }
    whenModal(QString(), [&](QWidget& box) {
      message = static_cast<QMessageBox&>(box).text();
      QTest::keyClick(&box, Qt::Key_Return);
    });
    child<QToolButton>(d, "B_OK")->click();
  });
  tool(tools, "PesquisaFornecedoresMulti")->trigger();
  EXPECT_EQ(message, QStringLiteral("Fornecedores selecionados: 200, 400"));

  // The supplier browse: "&Filtro", one criterion typed in the dialog's grid, OK; the
  // list keeps the one supplier; Esc closes the list.
  int rowsAfterFilter = -1;
  whenModal(QStringLiteral("F_Fornecedores"), [&](QWidget& list) {
    auto* grid = child<QAbstractItemView>(list, "cxGridFornecedores");
    EXPECT_EQ(grid->model()->rowCount(), 5);
    whenModal(QStringLiteral("F_FiltroGlobal2"), [&](QWidget& f) {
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
    child<QToolButton>(list, "B_Filtro")->click();
    rowsAfterFilter = grid->model()->rowCount();
    child<QToolButton>(list, "B_Sair")->click();
  });
  tool(tools, "FornecedoresFiltro")->trigger();
  EXPECT_EQ(rowsAfterFilter, 1);
}

PI_DB_TEST_SUITE(FerramentasTest);
