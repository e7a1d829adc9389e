/*
 * Drives a modal form with simulated keys and checks where the focus and the grid's selection end
 * up. Plain builds a form with two line edits, a memo and a grid over a one-row in-memory table.
 * The test queues a script that runs while showModal holds the form open, so the push has to come
 * before that call, and the script ends with the Escape that closes the form.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>

#include "forms/single_form5.h"
#include "platform/dataset/memtable.h"
#include "platform/grid/dbgrid.h"
#include "platform/ui/modal.h"

using namespace pi;

namespace {
class Plain : public TF_Single_Form5 {
 public:
  QLineEdit* first;
  QPlainTextEdit* memo;
  QLineEdit* last;
  DbGrid* grid;
  MemTable table;
  // Declared after table because it takes the table's address: members are destroyed in reverse
  // order, so table outlives source.
  DataSource source{nullptr, &table};

  Plain() {
    auto* l = new QVBoxLayout(clientArea());
    first = new QLineEdit(clientArea());
    memo = new QPlainTextEdit(clientArea());
    last = new QLineEdit(clientArea());
    grid = new DbGrid(clientArea());
    l->addWidget(first);
    l->addWidget(memo);
    l->addWidget(last);
    l->addWidget(grid);
    table.addField(QStringLiteral("A"), FieldType::String);
    table.addField(QStringLiteral("B"), FieldType::String);
    table.open();
    table.appendRecord({QStringLiteral("a"), QStringLiteral("b")});
    grid->addColumn(QStringLiteral("A"), QStringLiteral("A"));
    grid->addColumn(QStringLiteral("B"), QStringLiteral("B"));
    grid->setDataSource(&source);
  }
};
}  // namespace

TEST(SingleForm, EnterNavigationWithKeyPreviewAndEscapeCloses) {
  std::unique_ptr<Plain> f(Form::create<Plain>());
  EXPECT_EQ(f->windowTitle(), QStringLiteral("<Inserir um Título>"));
  ModalScript::push([&](QWidget&) {
    f->first->setFocus();
    QTest::keyClick(f->first, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), f->memo);
    QTest::keyClick(f->memo, Qt::Key_Return);  // a new line, the focus stays
    EXPECT_EQ(QApplication::focusWidget(), f->memo);
    EXPECT_EQ(f->memo->toPlainText(), QStringLiteral("\n"));
    f->grid->setFocus();
    // Columns count from 0, so with A and B column 1 is the last one.
    f->grid->setSelectedColumn(1);
    QTest::keyClick(f->grid, Qt::Key_Return);  // last column wraps to the first
    EXPECT_EQ(f->grid->selectedColumn(), 0);
    EXPECT_EQ(QApplication::focusWidget(), f->grid);
    QTest::keyClick(f->grid, Qt::Key_Escape);  // Sair1 clicks B_Sair
  });
  f->showModal();
  EXPECT_FALSE(f->isVisible());
  // Zero pending scripts shows that the lambda was taken; otherwise its expectations could be
  // skipped without a failure.
  EXPECT_EQ(ModalScript::pending(), 0);
}
