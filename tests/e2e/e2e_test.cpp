// The module as erp-host runs it: libprodimport.so loaded with dlopen, DBSync with the
// host's connection, the list opened by Ex_F_ImportacaoProduto, and the real windows and
// dialogs driven with key presses, on the demo database of both backends. Only what a
// person sees is asserted: windows, their texts, grid rows, enabled states.

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QSqlQuery>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "driver.h"
#include "server/connection.h"
#include "server/schema.h"
#include "support/dbtest.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace pi::test {
namespace {

using e2e::key;
using e2e::ModalDriver;
using e2e::ModuleLibrary;
using e2e::child;
using e2e::rows;
using e2e::settle;

// "Não" on a question box.
void answerNo(QWidget* box) {
  for (QPushButton* b : box->findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("&Não")) b->click();
}

QString text(QWidget* window, const char* name) {
  QWidget* w = child(window, name);
  if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
  if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
  if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
  return {};
}

bool enabled(QWidget* window, const char* name) {
  QWidget* w = child(window, name);
  return w && w->isEnabled();
}

// Focuses a control of the window and types into it, replacing its text.
void typeInto(QWidget* window, const char* name, const QString& value) {
  auto* e = child<QLineEdit>(window, name);
  if (!e) return;
  e->setFocus(Qt::TabFocusReason);
  e->selectAll();
  QTest::keyClick(e, Qt::Key_Backspace);
  QTest::keyClicks(e, value);
}

class EndToEnd : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    installDemo();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(lib().loaded()) << lib().error.toStdString();
    samples_ = scratch_.filePath(QStringLiteral("samples"));
    server::writeSampleFiles(samples_);
    // What erp-host does before DBSync: current company and the session rows.
    exec(QStringLiteral("SELECT velta_set_empresa(1) FROM dual"));
    insertSessionRow(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("1"), 1);
    insertSessionRow(QStringLiteral("*BDE*DEFAULT COMPANY"), QStringLiteral("1"), 2);
    insertSessionRow(QStringLiteral("*BDE*USER NAME"), user(), 3);
    insertSessionRow(QStringLiteral("*BDE*SERVER NAME"), location(), 4);
    lib().DBSync(nullptr, &conn(), nullptr);
  }

  void TearDown() override {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->hide();
    settle(10);
    if (driver_.pending() == 0) {
      EXPECT_TRUE(unexpectedWindows().isEmpty()) << unexpectedWindows().join(QLatin1Char('\n')).toStdString();
    }
    DbTest::TearDown();
  }

  static ModuleLibrary& lib() { return ModuleLibrary::instance(); }

  // Modal windows nobody expected, reports aside (a reading with problems opens its report).
  QStringList unexpectedWindows() const {
    QStringList out;
    for (const QString& s : driver_.unexpected())
      if (!s.contains(QLatin1String("Relat")) && !s.contains(QLatin1String("Preview")) &&
          !s.contains(QLatin1String("Visualiza")))
        out << s;
    return out;
  }

  QWidget* openList() {
    lib().Ex_F_ImportacaoProduto(nullptr, 0);
    QWidget* list = e2e::topLevel(QStringLiteral("F_ImportacaoProduto"));
    EXPECT_TRUE(list) << "the list window did not open";
    if (list) {
      QApplication::setActiveWindow(list);
      settle();
    }
    return list;
  }

  QString sample(const char* name) const { return QDir(samples_).filePath(QLatin1String(name)); }

  // Adds `file` with the "+" key of the detail window, confirming the question; a file the
  // reading refuses ends with the "Erro" box holding `error`.
  void addFile(QWidget* d, const QString& file, const QString& error = QString()) {
    typeInto(d, "edtCaminhoArquivo", file);
    driver_.answer(QStringLiteral("Deseja importar o arquivo?"));
    if (!error.isEmpty()) {
      driver_.then([error](QWidget* box) {
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Erro")) << e2e::describe(box).toStdString();
        EXPECT_TRUE(e2e::describe(box).contains(error)) << e2e::describe(box).toStdString();
        QTest::keyClick(box, Qt::Key_Return);
      });
      // Then the rejected file's inconsistency report opens in the preview window.
      driver_.then([](QWidget* preview) {
        EXPECT_EQ(preview->objectName(), QStringLiteral("F_Preview")) << e2e::describe(preview).toStdString();
        preview->close();
      });
    }
    key(d, Qt::Key_O, Qt::ControlModifier);
    settle();
  }

  // Esc on the detail window, "Não" to keeping the record, and the window gone.
  void leaveDetail(QWidget* d) {
    driver_.then(answerNo);
    key(d, Qt::Key_Escape);
    settle();
    if (d->isVisible()) d->hide();
  }

  // Pictures of a window at the two screen sizes, when PI_SCREENSHOTS_DIR asks for them.
  void picture(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("PI_SCREENSHOTS_DIR");
    if (dir.isEmpty() || !w) return;
    const Qt::WindowStates state = w->windowState();
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
      w->setWindowState(Qt::WindowNoState);
      w->resize(size);
      settle(100);
      const QString path = QDir(dir).filePath(QStringLiteral("%1_%2x%3.png").arg(name).arg(size.width()).arg(size.height()));
      EXPECT_TRUE(w->grab().save(path)) << path.toStdString();
      EXPECT_LE(w->width(), size.width()) << name.toStdString() << " does not fit " << size.width();
    }
    w->setWindowState(state);
    settle();
  }

  QTemporaryDir scratch_;
  QString samples_;
  ModalDriver driver_;
};

// The search dialog as the host opens it: its operators, the default one, a typed name.
TEST_P(EndToEnd, LookupDialogsFindByTypedNameWithTheirDefaultOperator) {
  QWidget* list = openList();
  ASSERT_TRUE(list);
  bool ran = false;
  driver_.then([&](QWidget* d) {
    ran = true;
    EXPECT_EQ(d->objectName(), QStringLiteral("F_ImportacaoProdutoDetalhe"));
    EXPECT_EQ(text(d, "edtEmpresa"), QStringLiteral("1"));
    EXPECT_EQ(text(d, "txtEmpresa"), QStringLiteral("TERVANOX ALIMENTOS S/A"));

    // F3 in the supplier field: the dialog with every operator named, "Contendo" chosen.
    driver_.then([&](QWidget* s) {
      EXPECT_EQ(s->objectName(), QStringLiteral("F_PesquisaGlobal5"));
      auto* operators = child<QComboBox>(s, "ComboBox2");
      QStringList items;
      for (int i = 0; operators && i < operators->count(); ++i) items << operators->itemText(i);
      EXPECT_EQ(items, (QStringList{QStringLiteral("Iniciado"), QStringLiteral("Finalizado"), QStringLiteral("Contendo"),
                                    QStringLiteral("="), QStringLiteral("<"), QStringLiteral("<="), QStringLiteral(">"),
                                    QStringLiteral(">="), QStringLiteral("<>")}));
      EXPECT_EQ(text(s, "ComboBox2"), QStringLiteral("Contendo"));
      EXPECT_EQ(text(s, "ComboBox1"), QStringLiteral("Razão Social"));
      EXPECT_GE(rows(s, "DBGrid1"), 2);  // every supplier listed before the search
      typeInto(s, "Word_Search", QStringLiteral("bom gado"));
      QTest::keyClick(child(s, "Word_Search"), Qt::Key_Return);  // one match: taken at once
      settle();
      EXPECT_FALSE(s->isVisible()) << "a single match closes the dialog";
      if (s->isVisible()) s->hide();
    });
    child(d, "edtFornecedor")->setFocus();
    key(d, Qt::Key_F3);
    settle();
    EXPECT_EQ(text(d, "edtFornecedor"), QStringLiteral("100"));
    EXPECT_EQ(text(d, "txtFornecedor"), QStringLiteral("FRIGORIFICO BOM GADO LTDA"));

    // The company's "..." button, reached with Tab from its field and pressed with Space.
    child(d, "edtEmpresa")->setFocus();
    key(d, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), child(d, "btnEmpresa"));
    driver_.then([&](QWidget* s) {
      EXPECT_EQ(text(s, "ComboBox2"), QStringLiteral("Contendo"));
      typeInto(s, "Word_Search", QStringLiteral("frio"));
      QTest::keyClick(child(s, "Word_Search"), Qt::Key_Return);
      settle();
      if (s->isVisible()) s->hide();
    });
    key(d, Qt::Key_Space);
    settle();
    EXPECT_EQ(text(d, "edtEmpresa"), QStringLiteral("3"));
    EXPECT_EQ(text(d, "txtEmpresa"), QStringLiteral("ENTREPOSTO FRIO NORTE LTDA"));

    // Code fields take digits only; an unknown code is reported and its name cleared.
    child(d, "edtFornecedor")->setFocus();
    QTest::keyClick(child(d, "edtFornecedor"), Qt::Key_End);
    QTest::keyClicks(child(d, "edtFornecedor"), QStringLiteral("abc"));
    EXPECT_EQ(text(d, "edtFornecedor"), QStringLiteral("100"));
    typeInto(d, "edtFornecedor", QStringLiteral("999"));
    driver_.answer(QStringLiteral("ATENÇÃO! Fornecedor não localizado. Por favor verifique."));
    key(d, Qt::Key_Tab);
    settle();
    EXPECT_EQ(text(d, "txtFornecedor"), QString());

    // Leaving without saving.
    typeInto(d, "edtFornecedor", QString());
    key(d, Qt::Key_Tab);
    driver_.then([](QWidget* box) {
      EXPECT_TRUE(e2e::describe(box).contains(QLatin1String("Deseja gravar"))) << e2e::describe(box).toStdString();
      answerNo(box);
    });
    key(d, Qt::Key_S, Qt::AltModifier);
    settle();
  });
  key(list, Qt::Key_N, Qt::AltModifier);
  EXPECT_TRUE(e2e::waitUntil([&] { return ran && !e2e::topLevel(QStringLiteral("F_ImportacaoProdutoDetalhe")); }))
      << "Alt+N did not open the detail window";
  for (const QString& s : driver_.seen()) EXPECT_FALSE(s.contains(QLatin1String("CODIGO_"))) << s.toStdString();
}

// Every layout from Novo to the undo: a faulty file, a clean one, Importar, Desfaz.
TEST_P(EndToEnd, EachLayoutFromAFaultyFileToImportAndUndo) {
  struct Case {
    int layout;
    const char* faulty;
    const char* clean;
    bool header;  // document and series typed on the screen
  };
  const Case cases[] = {
      {0, "bomgado_tervanox_erp_inconsistente.txt", "bomgado_tervanox_erp_ok.txt", false},
      {1, "bomgado_inconsistente.csv", "bomgado_ok.csv", true},
      {2, "bomgado_218_inconsistente.txt", "bomgado_218_ok.txt", true},
      {3, "bomgado_251_inconsistente.txt", "bomgado_251_ok.txt", true},
  };
  QWidget* list = openList();
  ASSERT_TRUE(list);
  const qint64 before = count(QStringLiteral("velta_ven.importacao_produto"));
  driver_.then([&](QWidget* d) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.clean);
      typeInto(d, "edtFornecedor", QStringLiteral("100"));
      key(d, Qt::Key_Tab);  // to the file field: the supplier is named
      EXPECT_EQ(text(d, "txtFornecedor"), QStringLiteral("FRIGORIFICO BOM GADO LTDA"));
      auto* layouts = child<QComboBox>(d, "cmbPadraoLayout");
      layouts->setFocus();
      QTest::keyClick(layouts, Qt::Key_Home);
      for (int i = 0; i < c.layout; ++i) QTest::keyClick(layouts, Qt::Key_Down);
      EXPECT_EQ(layouts->currentIndex(), c.layout);
      auto* documento = child<QLineEdit>(d, "edtDocumento");
      EXPECT_EQ(documento->isReadOnly(), !c.header);
      if (c.header) {
        typeInto(d, "edtDocumento", QStringLiteral("4321"));
        typeInto(d, "edtSerie", QStringLiteral("1"));
      }

      // A faulty file: nothing stored, the problems offered.
      addFile(d, sample(c.faulty), QStringLiteral("Existem inconsistências no arquivo."));
      EXPECT_EQ(rows(d, "cxGridItens"), 0);
      EXPECT_TRUE(enabled(d, "B_Inconsistencia"));
      auto* bar = child<QProgressBar>(d, "ProgressBar");
      EXPECT_GT(bar->maximum(), 0) << "the progress bar is left busy";

      // A clean file: its boxes listed, the batch's company, supplier and layout locked.
      addFile(d, sample(c.clean));
      const int boxes = rows(d, "cxGridItens");
      EXPECT_GT(boxes, 0) << driver_.seen().join(QLatin1Char('\n')).toStdString();
      EXPECT_FALSE(enabled(d, "cmbPadraoLayout"));
      EXPECT_FALSE(enabled(d, "btnFornecedor"));
      if (c.layout == 0) picture(d, QStringLiteral("detalhe"));

      // Importar and its undo, told on the status line.
      key(d, Qt::Key_I, Qt::AltModifier);
      settle();
      EXPECT_TRUE(text(d, "lblResultado").startsWith(QStringLiteral("Importação concluída: %1 caixas importadas no romaneio ").arg(boxes)))
          << text(d, "lblResultado").toStdString();
      EXPECT_EQ(text(d, "B_Importar"), QStringLiteral("&Desfaz Importação"));
      EXPECT_FALSE(enabled(d, "B_Grava"));
      EXPECT_FALSE(enabled(d, "btnAdicionaArquivo"));
      if (c.layout == 0) picture(d, QStringLiteral("detalhe_importado"));
      key(d, Qt::Key_D, Qt::AltModifier);
      settle();
      EXPECT_EQ(text(d, "lblResultado"), QStringLiteral("Importação desfeita: %1 caixas desvinculadas.").arg(boxes));
      EXPECT_EQ(text(d, "B_Importar"), QStringLiteral("&Importar"));
      EXPECT_TRUE(enabled(d, "btnAdicionaArquivo"));

      // Novo saves this batch and starts the next.
      key(d, Qt::Key_N, Qt::AltModifier);
      settle();
      EXPECT_EQ(rows(d, "cxGridItens"), 0);
      EXPECT_EQ(text(d, "lblResultado"), QString());
      EXPECT_TRUE(enabled(d, "cmbPadraoLayout"));
    }
    // The last new batch is dropped on leaving.
    leaveDetail(d);
  });
  key(list, Qt::Key_N, Qt::AltModifier);
  settle();
  EXPECT_EQ(count(QStringLiteral("velta_ven.importacao_produto")), before + 4);

  // The list finds them; Cancelar (Alt+C) cancels the selected one after the question.
  key(list, Qt::Key_L, Qt::AltModifier);
  settle();
  const int listed = rows(list, "cxGridPrincipalDBTableView");
  EXPECT_GE(listed, 4);
  picture(list, QStringLiteral("lista"));
  auto* grid = child<QAbstractItemView>(list, "cxGridPrincipalDBTableView");
  grid->setFocus();
  QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
  driver_.answer(QStringLiteral("Deseja cancelar o registro selecionado?"));
  key(list, Qt::Key_C, Qt::AltModifier);
  settle();
  EXPECT_EQ(rows(list, "cxGridPrincipalDBTableView"), listed - 1);
  EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM velta_ven.importacao_produto WHERE status = 'C'")).toInt() >= 1, true);
}

// A batch saved without a supplier stays in the list.
TEST_P(EndToEnd, BatchSavedWithoutSupplierIsListed) {
  QWidget* list = openList();
  ASSERT_TRUE(list);
  const qint64 before = count(QStringLiteral("velta_ven.importacao_produto"));
  driver_.then([&](QWidget* d) {
    key(d, Qt::Key_G, Qt::AltModifier);  // Grava closes the window
    settle();
    EXPECT_FALSE(d->isVisible());
    if (d->isVisible()) d->hide();
  });
  key(list, Qt::Key_N, Qt::AltModifier);
  settle();
  ASSERT_EQ(count(QStringLiteral("velta_ven.importacao_produto")), before + 1);
  const qint64 id =
      scalar(QStringLiteral("SELECT id_importacao_produto FROM velta_ven.importacao_produto WHERE codigo_fornecedor IS NULL"))
          .toLongLong();
  ASSERT_GT(id, 0);
  key(list, Qt::Key_L, Qt::AltModifier);
  settle();
  auto* grid = child<QAbstractItemView>(list, "cxGridPrincipalDBTableView");
  bool found = false;
  for (int r = 0; grid && r < grid->model()->rowCount(); ++r)
    if (grid->model()->index(r, 0).data().toLongLong() == id) found = true;
  EXPECT_TRUE(found) << "batch " << id << " is not listed";
}

// A batch larger than a page of the items grid: its footer fills in with the totals of every
// box, computed while the window answers, and the keyboard and scrollbar reach every box.
TEST_P(EndToEnd, LargeBatchFooterShowsTheTotalsOfEveryBox) {
  exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto (id_importacao_produto, data_criacao, usuario_criacao, "
                      "codigo_empresa, codigo_fornecedor, status, layout, origem) "
                      "VALUES (43, '2026-12-01 08:00:00', 'ANA', 1, 100, 'P', '206', 'P')"));
  exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto_arquivo (id_importacao_produto_arquivo, "
                      "id_importacao_produto, nome_arquivo) VALUES (43, 43, 'grande.txt')"));
  exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, "
                      "id_importacao_produto_arquivo, numero_caixa, quantidade, peso_liquido) WITH RECURSIVE s(i) AS "
                      "(SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < 1203) "
                      "SELECT 4300000 + i, 43, 'G' || CAST(i AS VARCHAR(10)), 1, 0.125 FROM s"));
  QWidget* list = openList();
  ASSERT_TRUE(list);
  key(list, Qt::Key_L, Qt::AltModifier);
  settle();
  auto* batches = child<QAbstractItemView>(list, "cxGridPrincipalDBTableView");
  ASSERT_TRUE(batches);
  for (int r = 0; r < batches->model()->rowCount(); ++r)
    if (batches->model()->index(r, 0).data().toLongLong() == 43) batches->setCurrentIndex(batches->model()->index(r, 0));
  QStringList footer;
  driver_.then([&](QWidget* d) {
    QWidget* grid = child(d, "cxGridItens");
    const auto read = [&] {
      footer.clear();
      for (QLabel* l : grid->findChildren<QLabel*>())
        if (l->isVisibleTo(grid) && !l->text().isEmpty()) footer << l->text();
      return footer.contains(QStringLiteral("150,375"));
    };
    EXPECT_TRUE(e2e::waitUntil(read, 10000));
    EXPECT_EQ(rows(d, "cxGridItens"), 1203);
    // Ctrl+End reaches the last box at once, and the scrollbar spans every box: dragged to
    // the middle, it shows the boxes there.
    auto* items = qobject_cast<QAbstractItemView*>(grid);
    ASSERT_TRUE(items);
    int boxColumn = -1;
    for (int c = 0; c < items->model()->columnCount(); ++c)
      if (items->model()->headerData(c, Qt::Horizontal).toString() == QStringLiteral("Número Caixa")) boxColumn = c;
    ASSERT_GE(boxColumn, 0);
    items->setFocus();
    QTest::keyClick(items, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(items->currentIndex().row(), 1202);
    EXPECT_EQ(items->model()->index(items->currentIndex().row(), boxColumn).data().toString(), QStringLiteral("G1203"));
    EXPECT_TRUE(items->viewport()->rect().intersects(items->visualRect(items->currentIndex())));
    QScrollBar* bar = items->verticalScrollBar();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_GT(bar->maximum(), 1150);
    bar->setValue(bar->maximum() / 2);
    const int top = items->indexAt(QPoint(1, 1)).row();
    EXPECT_NEAR(top, bar->maximum() / 2, 1);
    EXPECT_EQ(items->model()->index(top, boxColumn).data().toString(), QStringLiteral("G%1").arg(top + 1));
    key(d, Qt::Key_Escape);
    settle();
    if (d->isVisible()) d->hide();
  });
  key(list, Qt::Key_A, Qt::AltModifier);
  settle();
  EXPECT_EQ(footer, QStringList({QStringLiteral("1.203,000"), QStringLiteral("0,000"), QStringLiteral("150,375")}))
      << footer.join(QLatin1Char('|')).toStdString();
}

// Exclui that fails at the database (another workstation keeps what the deletion needs past
// the wait) leaves the list on the batch the operator chose, selected; the retry deletes that
// batch with its files and boxes, and no other batch loses a row.
TEST_P(EndToEnd, FailedDeleteThenRetryDeletesTheChosenBatchOnly) {
  for (int id = 44; id <= 48; ++id) {
    exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto (id_importacao_produto, data_criacao, usuario_criacao, "
                        "codigo_empresa, codigo_fornecedor, status, layout, origem) "
                        "VALUES (%1, '2026-12-01 08:00:00', 'ANA', 1, 100, 'P', 'CSV', 'P')")
             .arg(id));
    exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto_arquivo (id_importacao_produto_arquivo, "
                        "id_importacao_produto, nome_arquivo) VALUES (%1, %1, 'f%1.csv')")
             .arg(id));
    exec(QStringLiteral("INSERT INTO velta_ven.importacao_produto_item (id_importacao_produto_item, "
                        "id_importacao_produto_arquivo, numero_caixa, numero_documento, serie) "
                        "VALUES (%1, %2, 'E%1', 7, 1), (%1 + 1, %2, 'E%1B', 7, 1)")
             .arg(id * 100)
             .arg(id));
  }
  // Rows of each batch of the test, in every table that holds them.
  const auto rowsOfBatches = [&] {
    QStringList out;
    for (int id = 44; id <= 48; ++id)
      out << QStringLiteral("%1:%2/%3/%4/%5")
                 .arg(id)
                 .arg(count(QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto WHERE id_importacao_produto = %1").arg(id)))
                 .arg(count(QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto_arquivo WHERE id_importacao_produto_arquivo = %1").arg(id)))
                 .arg(count(QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto_item WHERE id_importacao_produto_arquivo = %1").arg(id)))
                 .arg(count(QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto_arquivo_doc WHERE id_importacao_produto_arquivo = %1").arg(id)));
    return out.join(QLatin1Char(' ')).toStdString();
  };
  ASSERT_EQ(rowsOfBatches(), "44:1/1/2/1 45:1/1/2/1 46:1/1/2/1 47:1/1/2/1 48:1/1/2/1");

  QWidget* list = openList();
  ASSERT_TRUE(list);
  key(list, Qt::Key_L, Qt::AltModifier);
  settle();
  auto* grid = child<QAbstractItemView>(list, "cxGridPrincipalDBTableView");
  ASSERT_TRUE(grid);
  const auto rowOf = [&](qint64 id) {
    for (int r = 0; r < grid->model()->rowCount(); ++r)
      if (grid->model()->index(r, 0).data().toLongLong() == id) return r;
    return -1;
  };
  const auto selected = [&] {
    const QModelIndex current = grid->currentIndex();
    const QModelIndexList rows = grid->selectionModel()->selectedRows();
    return current.isValid() && rows.size() == 1 && rows.first().row() == current.row()
               ? grid->model()->index(current.row(), 0).data().toLongLong()
               : -1;
  };
  const int row = rowOf(46);
  ASSERT_GE(row, 0);
  grid->scrollTo(grid->model()->index(row, 0));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 1)).center());
  settle();
  ASSERT_EQ(selected(), 46);

  // Another workstation keeps the database (SQLite: a reading it has not finished) or the
  // batch's file row (PostgreSQL) past this connection's short wait.
  const QString holder = QStringLiteral("holder-%1").arg(QCoreApplication::applicationPid());
  {
    server::ConnectionOptions o;
    o.location = location();
    o.connectionName = holder;
    QSqlDatabase other = server::openErpDatabase(o);
    QSqlQuery hold(other);
    ASSERT_TRUE(hold.exec(QStringLiteral("BEGIN")));
    ASSERT_TRUE(hold.exec(isPostgres() ? QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto_arquivo "
                                                        "WHERE id_importacao_produto = 46 FOR UPDATE")
                                       : QStringLiteral("SELECT COUNT(*) FROM velta_ven.importacao_produto_arquivo")));
    ASSERT_TRUE(hold.next());
    exec(isPostgres() ? QStringLiteral("SET lock_timeout = 300") : QStringLiteral("PRAGMA busy_timeout = 300"));

    driver_.answer(QStringLiteral("Deseja excluir registro?"));
    driver_.then([](QWidget* error) {
      EXPECT_EQ(error->objectName(), QStringLiteral("F_Erro")) << e2e::describe(error).toStdString();
      const auto* memo = error->findChild<QPlainTextEdit*>();
      EXPECT_TRUE(memo && memo->toPlainText().contains(QStringLiteral("ocupado"))) << (memo ? memo->toPlainText().toStdString() : "");
      error->close();
    });
    key(list, Qt::Key_Delete, Qt::ControlModifier);
    settle();
    EXPECT_EQ(driver_.pending(), 0) << driver_.seen().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(selected(), 46);
    EXPECT_EQ(rowsOfBatches(), "44:1/1/2/1 45:1/1/2/1 46:1/1/2/1 47:1/1/2/1 48:1/1/2/1");
    hold.exec(QStringLiteral("ROLLBACK"));
  }
  server::closeErpDatabase(holder);

  // The retry, as the message suggests.
  driver_.answer(QStringLiteral("Deseja excluir registro?"));
  key(list, Qt::Key_Delete, Qt::ControlModifier);
  settle();
  EXPECT_EQ(driver_.pending(), 0) << driver_.seen().join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(rowsOfBatches(), "44:1/1/2/1 45:1/1/2/1 46:0/0/0/0 47:1/1/2/1 48:1/1/2/1");
  EXPECT_EQ(rowOf(46), -1);
}

// "+" with a file a batch already holds asks first, Não being the answer of Enter: nothing is
// stored then; Sim stores it.
TEST_P(EndToEnd, SameFileTwiceIsAskedWithNoAsDefault) {
  QWidget* list = openList();
  ASSERT_TRUE(list);
  const QString file = sample("bomgado_ok.csv");
  qint64 batch = 0;
  driver_.then([&](QWidget* d) {
    typeInto(d, "edtFornecedor", QStringLiteral("100"));
    key(d, Qt::Key_Tab);
    auto* layouts = child<QComboBox>(d, "cmbPadraoLayout");
    layouts->setFocus();
    QTest::keyClick(layouts, Qt::Key_Home);
    QTest::keyClick(layouts, Qt::Key_Down);
    addFile(d, file);
    batch = scalar(QStringLiteral("SELECT id_importacao_produto FROM velta_ven.importacao_produto_arquivo "
                                  "WHERE sha256_arquivo IS NOT NULL")).toLongLong();
    const int boxes = rows(d, "cxGridItens");
    EXPECT_GT(boxes, 0);

    // Again: Enter on the question answers Não.
    typeInto(d, "edtCaminhoArquivo", file);
    driver_.answer(QStringLiteral("Deseja importar o arquivo?"));
    driver_.then([&](QWidget* box) {
      EXPECT_TRUE(e2e::describe(box).contains(QStringLiteral("Este arquivo já foi carregado no lote %1 (arquivo bomgado_ok.csv, ")
                                                  .arg(batch)))
          << e2e::describe(box).toStdString();
      EXPECT_TRUE(e2e::describe(box).contains(QStringLiteral("Deseja carregar novamente?")));
      EXPECT_TRUE(e2e::describe(box).contains(QStringLiteral("Arquivo \"bomgado_ok.csv\":\n"))) << e2e::describe(box).toStdString();
      QTest::keyClick(box, Qt::Key_Return);
    });
    key(d, Qt::Key_O, Qt::ControlModifier);
    settle();
    EXPECT_EQ(rows(d, "cxGridItens"), boxes);

    // And Sim.
    typeInto(d, "edtCaminhoArquivo", file);
    driver_.answer(QStringLiteral("Deseja importar o arquivo?"));
    driver_.then([](QWidget* box) {
      for (QPushButton* b : box->findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("&Sim")) b->click();
    });
    key(d, Qt::Key_O, Qt::ControlModifier);
    settle();
    EXPECT_EQ(rows(d, "cxGridItens"), 2 * boxes);
    EXPECT_EQ(driver_.pending(), 0) << driver_.seen().join(QLatin1Char('\n')).toStdString();
    leaveDetail(d);
  });
  key(list, Qt::Key_N, Qt::AltModifier);
  settle();
  EXPECT_EQ(count(QStringLiteral("SELECT 1 FROM velta_ven.importacao_produto_arquivo WHERE id_importacao_produto = %1").arg(batch)), 2);
}

// Ctrl+P on the batch list, whose print button is hidden: the listing opens in the preview.
TEST_P(EndToEnd, CtrlPOnTheListOpensTheListingPreview) {
  QWidget* list = openList();
  ASSERT_TRUE(list);
  for (const char* box : {"ckbPendentes", "ckbImportado", "ckbDivergente", "ckbCancelados"})
    child<QCheckBox>(list, box)->setChecked(true);
  key(list, Qt::Key_L, Qt::AltModifier);
  settle();
  ASSERT_GE(rows(list, "cxGridPrincipalDBTableView"), 1);
  bool shown = false;
  driver_.then([&](QWidget* preview) {
    shown = true;
    EXPECT_EQ(preview->objectName(), QStringLiteral("F_Preview")) << e2e::describe(preview).toStdString();
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("Visualização"));
    // Page 1 of the listing is on screen: its page box and status line say so.
    EXPECT_TRUE(e2e::waitUntil([&] { return text(preview, "L_Status") == QStringLiteral("Página 1 de 1"); }, 5000))
        << text(preview, "L_Status").toStdString();
    picture(preview, QStringLiteral("visualizacao_lista"));
    QTest::keyClick(preview, Qt::Key_Escape);
    if (preview->isVisible()) preview->hide();
  });
  key(list, Qt::Key_P, Qt::ControlModifier);
  settle();
  EXPECT_TRUE(shown) << "Ctrl+P opened no preview";
}

// "+" with an empty path: the file dialog in the last folder used, supplier files first.
TEST_P(EndToEnd, FileDialogStartsInTheLastFolderWithSupplierFilters) {
  QSettings(qEnvironmentVariable("PRODIMPORT_SETTINGS"), QSettings::IniFormat)
      .setValue(QStringLiteral("workstation/lastFolder"), samples_);
  QWidget* list = openList();
  ASSERT_TRUE(list);
  driver_.then([&](QWidget* d) {
    typeInto(d, "edtFornecedor", QStringLiteral("100"));
    key(d, Qt::Key_Tab);
    auto* layouts = child<QComboBox>(d, "cmbPadraoLayout");
    layouts->setCurrentIndex(1);  // CSV
    typeInto(d, "edtCaminhoArquivo", QString());
    driver_.then([&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      ASSERT_TRUE(dialog) << e2e::describe(w).toStdString();
      EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(samples_).canonicalPath());
      EXPECT_EQ(dialog->nameFilters(), (QStringList{QStringLiteral("Arquivos CSV (*.csv *.CSV)"),
                                                    QStringLiteral("Arquivos texto (*.txt *.TXT)"),
                                                    QStringLiteral("Todos os arquivos (*)")}));
      // Typed into the dialog's name box, then Enter.
      auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_TRUE(name);
      name->setFocus();
      QTest::keyClicks(name, QStringLiteral("bomgado_ok.csv"));
      QTest::keyClick(name, Qt::Key_Return);
    });
    driver_.answer(QStringLiteral("Deseja importar o arquivo?"));
    child(d, "btnAdicionaArquivo")->setFocus();
    key(d, Qt::Key_Space);
    settle();
    EXPECT_GT(rows(d, "cxGridItens"), 0) << driver_.seen().join(QLatin1Char('\n')).toStdString();
    // An empty file leaves the progress bar done, not busy.
    QFile empty(QDir(samples_).filePath(QStringLiteral("vazio.csv")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    addFile(d, empty.fileName(), QStringLiteral("ERRO! O arquivo está vazio."));
    EXPECT_GT(child<QProgressBar>(d, "ProgressBar")->maximum(), 0);
    leaveDetail(d);
  });
  key(list, Qt::Key_N, Qt::AltModifier);
  settle();
  EXPECT_EQ(QSettings(qEnvironmentVariable("PRODIMPORT_SETTINGS"), QSettings::IniFormat)
                .value(QStringLiteral("workstation/lastFolder"))
                .toString(),
            QFileInfo(samples_).absoluteFilePath());
}

// Both windows at 1024x768: nothing beyond the screen, icons on every tool-bar button, one
// control per accelerator key, every button of the data panel reachable with Tab.
TEST_P(EndToEnd, WindowsFitSmallScreensAndWorkFromTheKeyboard) {
  QWidget* list = openList();
  ASSERT_TRUE(list);
  auto check = [](QWidget* w) {
    SCOPED_TRACE(w->objectName().toStdString());
    EXPECT_LE(w->minimumSizeHint().width(), 1024);
    EXPECT_LE(w->minimumSize().width(), 1024);
    w->setWindowState(Qt::WindowNoState);
    w->resize(1024, 768);
    settle(50);
    for (QWidget* c : w->findChildren<QWidget*>()) {
      if (!c->isVisible() || qobject_cast<QToolBar*>(c->parentWidget())) continue;
      const QRect r(c->mapTo(w, QPoint(0, 0)), c->size());
      if (qobject_cast<QLineEdit*>(c) || qobject_cast<QComboBox*>(c) || qobject_cast<QCheckBox*>(c)) {
        EXPECT_LE(r.right(), w->width()) << c->objectName().toStdString() << " is off screen";
      }
    }
    QHash<QChar, QString> keys;
    for (QWidget* c : w->findChildren<QWidget*>()) {
      QString caption;
      if (auto* b = qobject_cast<QAbstractButton*>(c)) caption = b->text();
      if (auto* l = qobject_cast<QLabel*>(c); l && l->buddy()) caption = l->text();
      if (!c->isVisibleTo(w)) continue;
      static const QRegularExpression mnemonic(QStringLiteral("&([^&])"));
      const auto m = mnemonic.match(caption);
      if (!m.hasMatch()) continue;
      const QChar k = m.captured(1).at(0).toUpper();
      EXPECT_FALSE(keys.contains(k)) << "Alt+" << QString(k).toStdString() << ": " << keys.value(k).toStdString()
                                     << " and " << caption.toStdString();
      keys.insert(k, caption);
    }
    for (QToolBar* bar : w->findChildren<QToolBar*>()) {
      for (QToolButton* b : bar->findChildren<QToolButton*>()) {
        if (b->isVisibleTo(w) && !b->text().isEmpty()) {
          EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString() << " has no icon";
        }
      }
    }
  };
  check(list);
  driver_.then([&](QWidget* d) {
    check(d);
    // Tab walks the data panel through the search and file buttons.
    child(d, "edtEmpresa")->setFocus();
    QStringList order;
    for (int i = 0; i < 10; ++i) {
      key(d, Qt::Key_Tab);
      order << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
    }
    // In the order they stand: "+", Verificar, "-", then Documento and Série.
    EXPECT_EQ(order, (QStringList{QStringLiteral("btnEmpresa"), QStringLiteral("cmbPadraoLayout"),
                                  QStringLiteral("edtFornecedor"), QStringLiteral("btnFornecedor"),
                                  QStringLiteral("edtCaminhoArquivo"), QStringLiteral("btnAdicionaArquivo"),
                                  QStringLiteral("btnVerificaArquivo"), QStringLiteral("btnRemoveArquivo"),
                                  QStringLiteral("edtDocumento"), QStringLiteral("edtSerie")}));
    // The search dialog's own tool bar.
    driver_.then([&](QWidget* s) {
      for (const char* name : {"B_OK", "B_Cancela", "B_Localiza"})
        EXPECT_FALSE(child<QToolButton>(s, name)->icon().isNull()) << name;
      QTest::keyClick(s, Qt::Key_Escape);
      if (s->isVisible()) s->hide();
    });
    child(d, "edtFornecedor")->setFocus();
    key(d, Qt::Key_F3);
    settle();
    leaveDetail(d);
  });
  key(list, Qt::Key_N, Qt::AltModifier);
  settle();
}

PI_DB_TEST_SUITE(EndToEnd);

// Only the three entry points leave the module.
TEST(Module, ExportsOnlyItsThreeEntryPoints) {
  QProcess nm;
  nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), ModuleLibrary::path()});
  ASSERT_TRUE(nm.waitForFinished(60000));
  QStringList names;
  for (const QString& line : QString::fromLocal8Bit(nm.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() == 3 && parts[1] != QLatin1String("A")) names << parts[2];
  }
  names.sort();
  EXPECT_EQ(names, (QStringList{QStringLiteral("DBSync"), QStringLiteral("Ex_F_ImportacaoProduto"), QStringLiteral("LibExit")}));
}

// The module goes when the process ends, as erp-host unloads it.
class ModuleEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    static QTemporaryDir settings;
    qputenv("PRODIMPORT_SETTINGS", settings.filePath(QStringLiteral("prodimport.ini")).toLocal8Bit());
  }
  void TearDown() override { ModuleLibrary::instance().unload(); }
};
const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ModuleEnvironment);

}  // namespace
}  // namespace pi::test
