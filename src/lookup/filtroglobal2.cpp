/*
 * Lets the user edit rows of filter criteria in an in-memory table and passes them to
 * lookup::FiltroConsulta, which rewrites the browse query. executa copies the caller's criteria
 * in, calls Filtro, and copies them back only if a filter was applied. The grid, its delegate and
 * the handlers share Q_Criterio, and a row's operator word decides which of its value boxes take
 * text. Filtro must load the field names before the dialog is shown, because the field list and
 * the default of a new row come from them.
 */
#include "lookup/filtroglobal2.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <memory>

#include "forms/entrygrid5.h"
#include "forms/formlogic.h"
#include "lookup/pesquisadialog.h"
#include "platform/ui/guarded.h"
#include "platform/ui/modal.h"

namespace pi {

namespace {

// These numbers serve both as grid column indexes and as field positions in Q_Criterio, and
// lookup::criterios reads the same five positions. Adding or moving a column therefore means
// changing the grid, the declared fields and that reader together.
enum Coluna { kConector = 0, kCampo = 1, kOperador = 2, kValor1 = 3, kValor2 = 4 };
// Both words are compared with the text stored in the operator column, so they must stay spelled
// as lookup::operadoresFiltro lists them.
const QString kNulo = QStringLiteral("NULO");
const QString kEntre = QStringLiteral("ENTRE");

// The controls of one criteria row: drop-down lists for connector, field and operator,
// text boxes for the values, which take text only where the operator uses them.
class CriterioDelegate : public QStyledItemDelegate {
 public:
  explicit CriterioDelegate(TF_FiltroGlobal2* dialog) : QStyledItemDelegate(dialog), dialog_(dialog) {}

  // Picks the control by column. The three list columns share the combo code after the switch,
  // while the value columns return a line edit directly, or null, which makes the view open no
  // editor.
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStringList items;
    switch (index.column()) {
      case kConector:
        items = lookup::conectoresFiltro();
        break;
      case kCampo:
        items = dialog_->camposDisponiveis();
        break;
      case kOperador:
        items = lookup::operadoresFiltro();
        break;
      case kValor1:
      case kValor2: {
        // The question is answered for the current record of Q_Criterio, not for index.row(), so
        // the data set has to stand on the row being edited.
        if (!(index.column() == kValor1 ? dialog_->valor1Editavel() : dialog_->valor2Editavel())) return nullptr;
        auto* edit = qobject_cast<QLineEdit*>(QStyledItemDelegate::createEditor(parent, option, index));
        if (edit) edit->setMaxLength(40);
        return edit;
      }
      default:
        return nullptr;
    }
    auto* combo = new QComboBox(parent);
    combo->setObjectName(index.column() == kConector ? QStringLiteral("DBComboBox3")
                         : index.column() == kCampo  ? QStringLiteral("DBComboBox1")
                                                     : QStringLiteral("DBComboBox2"));
    combo->addItems(items);
    // A choice is written at once, as a drop-down list of the row does.
    connect(combo, &QComboBox::activated, this, [this, combo] { emit const_cast<CriterioDelegate*>(this)->commitData(combo); });
    return combo;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // findText gives -1 for a stored word that is not in the list, and the combo then shows no
      // selection.
      combo->setCurrentIndex(combo->findText(index.data(Qt::EditRole).toString().trimmed()));
      return;
    }
    QStyledItemDelegate::setEditorData(editor, index);
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
      // The old word is read before the write so that a second commit of the same choice, for
      // instance when the editor closes, does not run the change handler again. The handler must
      // come after setData because it reads the new operator back from the record.
      const QString before = index.data(Qt::EditRole).toString().trimmed();
      model->setData(index, combo->currentText());
      if (index.column() == kOperador && before != combo->currentText())
        runGuarded([this] { dialog_->DBComboBox2Change(); });
      return;
    }
    QStyledItemDelegate::setModelData(editor, model, index);
  }

 private:
  TF_FiltroGlobal2* dialog_;
};

// With the table closed or no current record this gives an empty text, which is neither NULO nor
// ENTRE: value 1 then counts as editable and value 2 does not.
QString textoAtual(DataSet& ds, int column) {
  return ds.isActive() && ds.recNo() >= 0 ? ds.field(column).asString().trimmed() : QString();
}

}  // namespace

TF_FiltroGlobal2::TF_FiltroGlobal2(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("F_FiltroGlobal2"));
  setWindowTitle(QStringLiteral("Filtro"));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(602, 309);

  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  B_OK = lookup::addToolButton(ToolBar1, QStringLiteral("B_OK"), QStringLiteral("&OK"));
  B_Cancela = lookup::addToolButton(ToolBar1, QStringLiteral("B_Cancela"), QStringLiteral("&Cancela"));

  Q_Criterio = new MemTable(this);
  Q_Criterio->setObjectName(QStringLiteral("Q_Criterio"));
  TF_EntryGrid5::declareCriteriaFields(*Q_Criterio);
  Q_Criterio->setCachedUpdates(true);
  // Set before the table is opened, so that the first row inserted already gets its defaults.
  Q_Criterio->events.afterInsert = [this](DataSet&) { Q_CriterioAfterInsert(); };
  DS_Criterio = new DataSource(this, Q_Criterio);
  DS_Criterio->setObjectName(QStringLiteral("DS_Criterio"));

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFrameShape(QFrame::StyledPanel);
  auto* header = new QGridLayout(Panel1);
  header->setContentsMargins(6, 4, 6, 4);
  auto* titulo = new QLabel(QStringLiteral("Critério de Seleção"), Panel1);
  QFont bold = titulo->font();
  bold.setBold(true);
  titulo->setFont(bold);
  header->addWidget(titulo, 0, 0, 1, 3);
  DBNavigator1Insert = new QToolButton(Panel1);
  DBNavigator1Insert->setObjectName(QStringLiteral("DBNavigator1Insert"));
  DBNavigator1Insert->setText(QStringLiteral("+"));
  DBNavigator1Insert->setToolTip(QStringLiteral("Inserir critério (Insert)"));
  DBNavigator1Delete = new QToolButton(Panel1);
  DBNavigator1Delete->setObjectName(QStringLiteral("DBNavigator1Delete"));
  DBNavigator1Delete->setText(QStringLiteral("−"));
  DBNavigator1Delete->setToolTip(QStringLiteral("Excluir critério (Ctrl+Delete)"));
  header->addWidget(DBNavigator1Insert, 0, 3);
  header->addWidget(DBNavigator1Delete, 0, 4);
  header->setColumnStretch(2, 1);

  DBCtrlGrid1 = new DbGrid(this);
  DBCtrlGrid1->setObjectName(QStringLiteral("DBCtrlGrid1"));
  DBCtrlGrid1->setDataSource(DS_Criterio);
  DBCtrlGrid1->addColumn(QStringLiteral("conector"), QString(), 44);
  DBCtrlGrid1->addColumn(QStringLiteral("campo"), QStringLiteral("Campo"), 150);
  DBCtrlGrid1->addColumn(QStringLiteral("operador"), QStringLiteral("Operador"), 120);
  DBCtrlGrid1->addColumn(QStringLiteral("valor1"), QStringLiteral("Valor"), 130);
  DBCtrlGrid1->addColumn(QStringLiteral("valor2"), QString(), 130);
  DBCtrlGrid1->updateColumns();
  DBCtrlGrid1->setRowSelect(false);
  // These triggers include the change of current cell, so moving to a cell opens its editor
  // without a double click; insereCriterio relies on this to open the field list.
  DBCtrlGrid1->setEditTriggers(QAbstractItemView::AllEditTriggers);
  DBCtrlGrid1->setItemDelegate(new CriterioDelegate(this));
  DBCtrlGrid1->horizontalHeader()->setStretchLastSection(true);
  // Eight rows at a time.
  DBCtrlGrid1->setMinimumHeight(DBCtrlGrid1->horizontalHeader()->sizeHint().height() +
                                8 * DBCtrlGrid1->verticalHeader()->defaultSectionSize() + 4);
  // Value boxes that take no text look it.
  DBCtrlGrid1->setCellColorHook([this](const GridCell& cell, GridCellStyle& style) {
    // Painting covers every visible row, so the operator is taken from the painted row instead of
    // the current one. The rule mirrors valor1Editavel and valor2Editavel and must change with
    // them: IGUAL greys value 2, NULO greys both, ENTRE greys none.
    const QString op = Q_Criterio->valueAt(cell.row, kOperador).toString().trimmed();
    const bool off = (cell.column == kValor1 && op == kNulo) || (cell.column == kValor2 && op != kEntre);
    if (off) style.background = palette().color(QPalette::Window);
  });

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(ToolBar1);
  layout->addWidget(Panel1);
  layout->addWidget(DBCtrlGrid1, 1);

  connect(B_OK, &QToolButton::clicked, this, guarded([this] { B_OK1Click(); }));
  connect(B_Cancela, &QToolButton::clicked, this, guarded([this] { B_Cancela1Click(); }));
  connect(DBNavigator1Insert, &QToolButton::clicked, this, guarded([this] { insereCriterio(); }));
  connect(DBNavigator1Delete, &QToolButton::clicked, this, guarded([this] { excluiCriterio(); }));
  // Comes last, when fields, event, grid and buttons are in place; executa copies criteria into
  // the table right after construction.
  Q_Criterio->open();
}

// The table is a child of the dialog and is destroyed by the QObject base, after this class's own
// members are gone. Its event captures this, so it is detached first and cannot call into a
// half-destroyed dialog.
TF_FiltroGlobal2::~TF_FiltroGlobal2() { Q_Criterio->events = {}; }

// A new row starts as a complete "E, first field, IGUAL" criterion. The connector is filled in for
// the first row too, where linhaCriterio ignores it. CampoDefault is empty until Filtro has run.
void TF_FiltroGlobal2::Q_CriterioAfterInsert() {
  Q_Criterio->field(kConector).setValue(QStringLiteral("E"));
  Q_Criterio->field(kOperador).setValue(QStringLiteral("IGUAL"));
  Q_Criterio->field(kCampo).setValue(CampoDefault);
}

// Clears the values the new operator does not use, so that no hidden text stays in a greyed box.
// Going from ENTRE with 1 and 9 to MAIOR keeps 1 and drops 9; going to NULO drops both. The record
// is left in edit state, which lookup::criterios ends before it reads the rows.
void TF_FiltroGlobal2::DBComboBox2Change() {
  const QString op = textoAtual(*Q_Criterio, kOperador);
  if (!Q_Criterio->isEditing()) Q_Criterio->edit();
  if (op == kNulo) Q_Criterio->field(kValor1).setValue(QString());
  if (op != kEntre) Q_Criterio->field(kValor2).setValue(QString());
}

bool TF_FiltroGlobal2::valor1Editavel() const { return textoAtual(*Q_Criterio, kOperador) != kNulo; }
bool TF_FiltroGlobal2::valor2Editavel() const { return textoAtual(*Q_Criterio, kOperador) == kEntre; }

void TF_FiltroGlobal2::insereCriterio() {
  Q_Criterio->insert();
  Q_Criterio->post();
  // Read after the post, when the new row has its place; the record number is zero-based and is
  // used directly as the grid row.
  const int row = Q_Criterio->recNo();
  DBCtrlGrid1->setFocus();
  DBCtrlGrid1->setCurrentIndex(DBCtrlGrid1->model()->index(row, kCampo));
}

void TF_FiltroGlobal2::excluiCriterio() {
  if (!Q_Criterio->isActive() || Q_Criterio->isEmpty()) return;
  // A row still being inserted is not stored yet, so it is abandoned instead of deleted.
  if (Q_Criterio->state() == DataSet::State::Insert) return Q_Criterio->cancel();
  Q_Criterio->deleteRecord();
}

// Receives only the keys that the focused control did not consume. Delete needs Ctrl, so a plain
// Delete goes on to QDialog, and Enter and Escape take the same path as the toolbar buttons. The
// handlers run inside runGuarded, as the button clicks run inside guarded.
void TF_FiltroGlobal2::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool ctrl = event->modifiers() & Qt::ControlModifier;
  if (key == Qt::Key_Insert) {
    runGuarded([this] { insereCriterio(); });
  } else if (key == Qt::Key_Delete && ctrl) {
    runGuarded([this] { excluiCriterio(); });
  } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
    runGuarded([this] { B_OK1Click(); });
  } else if (key == Qt::Key_Escape) {
    runGuarded([this] { B_Cancela1Click(); });
  } else {
    return QDialog::keyPressEvent(event);
  }
  event->accept();
}

void TF_FiltroGlobal2::Filtro(Query& MTable) {
  lookup::FiltroConsulta filtro(MTable);
  campos_ = filtro.campos();
  // value(0) gives an empty name instead of failing when the query has no fields.
  CampoDefault = campos_.value(0);
  Q_Criterio->first();
  // Both are reset before the dialog is shown, so that closing it by any way other than OK counts
  // as cancelled.
  OK = false;
  setResult(QDialog::Rejected);
  runModal(*this);
  if (result() != QDialog::Accepted) return;
  // A refused filter leaves OK false and the dialog is not shown again. If aplica throws, as it
  // does for an invalid date, OK also keeps the false set above.
  OK = filtro.aplica(lookup::criterios(*Q_Criterio));
}

bool TF_FiltroGlobal2::executa(TF_EntryGrid5& form, DataSet& criteria, Query& mainTable) {
  // Owned by the window for this one use, and released also when the filter fails.
  std::unique_ptr<TF_FiltroGlobal2> dialog(new TF_FiltroGlobal2(&form));
  form.F_FiltroGlobal2 = dialog.get();
  // The dialog works on a copy, so a cancelled or refused filter leaves the caller's criteria
  // untouched.
  CopiaCriterios(*dialog->Q_Criterio, criteria);
  dialog->Filtro(mainTable);
  if (dialog->OK) CopiaCriterios(criteria, *dialog->Q_Criterio);
  return dialog->OK;
}

}  // namespace pi
