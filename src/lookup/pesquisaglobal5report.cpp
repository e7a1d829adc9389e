/*
 * Offers a search dialog that can return several ticked rows and can filter by an active flag. The
 * caller fills parametrosPesquisa, and Open opens the query, shows the window and returns a list,
 * or null after a cancel or a failure. Each open of the query calls QueryAfterOpen, which works
 * out the column roles in colunas_ and rebuilds the grid; searching, ticking and painting rely on
 * those roles. B_LocalizaClick opens the plain statement first, then a copy of its lines with the
 * conditions put in. Ticks are written to the query's cached rows, where Open collects them.
 */
#include "lookup/pesquisaglobal5report.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <algorithm>
#include <QVBoxLayout>

#include "platform/dataset/sqlmarkers.h"
#include "base/apperror.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guarded.h"
#include "platform/ui/modal.h"

namespace pi {

TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report = nullptr;

namespace {

const QColor kSelecionado(10, 36, 106);

// The check column: a box showing SEL, toggled by a click; painted with the row's colours.
class CheckDelegate : public QStyledItemDelegate {
 public:
  CheckDelegate(TF_PesquisaGlobal5Report* dialog, DbGrid* grid)
      : QStyledItemDelegate(grid), dialog_(dialog), grid_(grid) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    // This override replaces the default painting entirely, so the row's background has to be
    // fetched and filled here before the box is drawn over it.
    const GridCellStyle style = grid_->cellStyle(index.row(), index.column());
    if (style.background.isValid()) painter->fillRect(option.rect, style.background);
    QStyleOptionButton box;
    const QSize size = grid_->style()->sizeFromContents(QStyle::CT_CheckBox, &box, QSize(), grid_);
    box.rect = QRect(option.rect.center() - QPoint(size.width() / 2, size.height() / 2), size);
    // Narrows the rectangle to a near square with its left edge unchanged: a size of 20 by 16 gets
    // the width 16 + 2 = 18.
    box.rect.setWidth(std::min(size.width(), size.height()) + 2);
    box.state = QStyle::State_Enabled;
    // Reads the stored value and not the display text. A null converts to 0 and shows an empty
    // box.
    const bool on = index.data(DataSetModel::RawValueRole).toLongLong() == 1;
    box.state |= on ? QStyle::State_On : QStyle::State_Off;
    grid_->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, grid_);
  }

  // Acts on the release of the left button; the press and other events return false and are left
  // to the view.
  bool editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex& index) override {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
    // An exception must not travel up through Qt's event dispatch, so the toggle runs under
    // runGuarded.
    runGuarded([&] { dialog_->alternaMarca(index.row()); });
    return true;
  }

 private:
  TF_PesquisaGlobal5Report* dialog_;
  DbGrid* grid_;
};

QToolButton* botaoPainel(QWidget* panel, const char* name, const QString& caption, const QString& hint) {
  auto* b = new QToolButton(panel);
  b->setObjectName(QString::fromLatin1(name));
  b->setText(caption);
  b->setToolTip(hint);
  b->setAutoRaise(false);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// Falls back when the value does not convert: "7" gives 7, while an unset value or a text such as
// "abc" gives the fallback.
int inteiro(const QVariant& v, int fallback) {
  bool ok = false;
  const int n = v.toInt(&ok);
  return ok ? n : fallback;
}

// Sets a box as show does: a change counts as a click of the user.
bool defineCaixa(QCheckBox* box, bool checked) {
  // An unchanged box returns false, which tells FormShow that there is nothing to search again
  // for.
  if (box->isChecked() == checked) return false;
  // Keeps setChecked silent; the caller runs the click handler itself when this function returns
  // true.
  const QSignalBlocker block(box);
  box->setChecked(checked);
  return true;
}

}  // namespace

TF_PesquisaGlobal5Report::TF_PesquisaGlobal5Report(QWidget* parent)
    : TPesquisaDialogo(QStringLiteral("F_PesquisaGlobal5Report"), QSize(526, 380), lookup::operadores5(), parent) {
  // No ordering by a title click here.
  disconnect(DBGrid1, &DbGrid::titleClicked, this, nullptr);
  DBGrid1->setObjectName(QStringLiteral("cxGrid1DBTableView1"));
  // Since a title click has no effect here, the header should not look or behave like a row of
  // buttons.
  DBGrid1->horizontalHeader()->setSectionsClickable(false);

  ToolBar1->addSeparator();
  B_Localiza = lookup::addToolButton(ToolBar1, QStringLiteral("B_Localiza"), QStringLiteral("&Localizar"),
                                     QStringLiteral("Localiza um registro"));
  B_Localiza->setEnabled(false);
  B_Tabela = new QToolButton(this);
  B_Tabela->setObjectName(QStringLiteral("B_Tabela"));
  B_Tabela->hide();

  pnlAtivo = new QFrame(Panel1);
  pnlAtivo->setObjectName(QStringLiteral("pnlAtivo"));
  chkAtivos = new QCheckBox(QStringLiteral("Ativos"), pnlAtivo);
  chkAtivos->setObjectName(QStringLiteral("chkAtivos"));
  chkAtivos->setChecked(true);
  chkInativos = new QCheckBox(QStringLiteral("Inativos"), pnlAtivo);
  chkInativos->setObjectName(QStringLiteral("chkInativos"));
  auto* ativoRow = new QHBoxLayout(pnlAtivo);
  ativoRow->setContentsMargins(0, 0, 0, 0);
  ativoRow->addWidget(chkAtivos);
  ativoRow->addWidget(chkInativos);
  ativoRow->addStretch();
  // The cast holds because layPanel gave Panel1 a QVBoxLayout in the parent constructor.
  static_cast<QVBoxLayout*>(Panel1->layout())->addWidget(pnlAtivo);

  pnlMultiplasSelecao = new QFrame(this);
  pnlMultiplasSelecao->setObjectName(QStringLiteral("pnlMultiplasSelecao"));
  pnlMultiplasSelecao->setFrameShape(QFrame::StyledPanel);
  b_SelecionarTodos = botaoPainel(pnlMultiplasSelecao, "b_SelecionarTodos", QStringLiteral("Todos"),
                                  QStringLiteral("Selecionar Todos"));
  b_DesmarcarTodos = botaoPainel(pnlMultiplasSelecao, "b_DesmarcarTodos", QStringLiteral("Nenhum"),
                                 QStringLiteral("Desmarcar Todos"));
  b_InverterSelecao = botaoPainel(pnlMultiplasSelecao, "b_InverterSelecao", QStringLiteral("Inverter"),
                                  QStringLiteral("Inverter Seleção"));
  auto* multiRow = new QHBoxLayout(pnlMultiplasSelecao);
  multiRow->setContentsMargins(4, 2, 4, 2);
  multiRow->addWidget(b_SelecionarTodos);
  multiRow->addWidget(b_DesmarcarTodos);
  multiRow->addWidget(b_InverterSelecao);
  multiRow->addStretch();
  // Goes to the end of the dialog's own vertical layout, so the selection buttons sit below the
  // grid.
  layout()->addWidget(pnlMultiplasSelecao);

  // Ticks stay in the query's cache: the update object has no statements to send.
  UPD_Query = new UpdateSql(this);
  UPD_Query->setObjectName(QStringLiteral("UPD_Query"));
  Query->setCachedUpdates(true);
  Query->setUpdateObject(UPD_Query);
  DBGrid1->setCellColorHook([this](const GridCell& cell, GridCellStyle& style) { pintaCelula(cell, style); });

  connect(B_Localiza, &QToolButton::clicked, this, guarded([this] { B_LocalizaClick(); }));
  connect(Word_Search, &QLineEdit::textChanged, this, guarded([this] { Word_SearchChange(); }));
  connect(chkAtivos, &QCheckBox::clicked, this, guarded([this] { chkAtivosClick(); }));
  connect(chkInativos, &QCheckBox::clicked, this, guarded([this] { chkInativosClick(); }));
  // The base's double click accepts; here it ticks the row first.
  disconnect(DBGrid1, &DbGrid::cellDoubleClicked, this, nullptr);
  connect(DBGrid1, &DbGrid::cellDoubleClicked, this, guarded([this] { cxGrid1DBTableView1DblClick(); }));
  connect(b_SelecionarTodos, &QToolButton::clicked, this, guarded([this] { b_SelecionarTodosClick(); }));
  connect(b_DesmarcarTodos, &QToolButton::clicked, this, guarded([this] { b_DesmarcarTodosClick(); }));
  connect(b_InverterSelecao, &QToolButton::clicked, this, guarded([this] { b_InverterSelecaoClick(); }));
  // The parent constructor watches just the controls it made itself; these two boxes came later
  // and need the same key handling.
  for (QWidget* w : {static_cast<QWidget*>(chkAtivos), static_cast<QWidget*>(chkInativos)}) watchKeys(w);
  // Makes the same call as the exits of Open, so the first caller finds the parameters in the same
  // state as later ones.
  lookup::LimpaParametros(parametrosPesquisa);
}

TF_PesquisaGlobal5Report::~TF_PesquisaGlobal5Report() {
  if (F_PesquisaGlobal5Report == this) F_PesquisaGlobal5Report = nullptr;
}

TF_PesquisaGlobal5Report* TF_PesquisaGlobal5Report::createGlobal() {
  return F_PesquisaGlobal5Report = new TF_PesquisaGlobal5Report();
}

// Runs the caller's statement without search conditions. Changing the text needs a closed query
// first, and opening it triggers QueryAfterOpen.
void TF_PesquisaGlobal5Report::AbreConsulta() {
  Query->close();
  Query->setSql(lookup::textoConsultaMulti(parametrosPesquisa.Sql));
  Query->open();
}

// Uses up parametrosPesquisa: after a result, a cancel or an exception it is passed to
// LimpaParametros, so the caller must fill it anew for each opening.
std::unique_ptr<QStringList> TF_PesquisaGlobal5Report::Open() {
  // Stands outside the try block, so the query is still open while the result is collected and is
  // closed after the catch block too.
  const lookup::FechaConsulta fecha(*Query);
  try {
    // multi_ and campoAtivo_ must be set before AbreConsulta, because QueryAfterOpen uses both to
    // decide which columns are which.
    multi_ = parametrosPesquisa.utilizaMultiplasSelecao;
    pnlMultiplasSelecao->setVisible(multi_);
    campoAtivo_ = lookup::campoAtivo(parametrosPesquisa);
    parametrosPesquisa.nomeCampoAtivo = campoAtivo_;
    pnlAtivo->setVisible(!campoAtivo_.isEmpty());
    colunas_ = {};
    AbreConsulta();
    mostraPesquisa(true);
    Pesquisar1->setEnabled(true);
    ComboBox1->clear();
    // Possible only after the open, since QueryAfterOpen is what fills colunas_.
    ComboBox1->addItems(colunas_.pesquisa);
    // The field counts from 1, and a missing one means 2, so index 1. With three columns a 5
    // becomes index 4, which is out of range and falls back to the first.
    const int field = inteiro(parametrosPesquisa.DefaultField, 2) - 1;
    ComboBox1->setCurrentIndex(field >= 0 && field < ComboBox1->count() ? field : 0);
    // A missing operator means 3, so index 2; a number outside the list selects "Contendo" by its
    // text.
    const int op = inteiro(parametrosPesquisa.DefaultOperator, 3) - 1;
    ComboBox2->setCurrentIndex(op >= 0 && op < ComboBox2->count() ? op : ComboBox2->findText(QStringLiteral("Contendo")));
    Tag = 1;
    setResult(QDialog::Rejected);
    runModal(*this);
    if (result() != QDialog::Accepted) {
      lookup::LimpaParametros(parametrosPesquisa);
      return nullptr;
    }
    // Built before the parameters are reset, as it still needs ResultField, and before fecha
    // closes the query that holds the ticks.
    auto list = std::make_unique<QStringList>(
        lookup::resultadoMulti(*Query, multi_, colunas_.sel, inteiro(parametrosPesquisa.ResultField, 1)));
    lookup::LimpaParametros(parametrosPesquisa);
    return list;
  } catch (...) {
    // The caller learns of a failure by getting no list.
    lookup::LimpaParametros(parametrosPesquisa);
    // The failure may have come while the window was on screen; it must not stay there once Open
    // has returned.
    if (isVisible()) hide();
    return nullptr;
  }
}

// Takes the place of the shared column builder, because here the order and visibility follow the
// role of a column. The grid columns are rebuilt at each open, also between the two opens of one
// search.
void TF_PesquisaGlobal5Report::QueryAfterOpen() {
  QStringList names;
  for (const Field* f : Query->fields()) names << f->columnName();
  colunas_ = lookup::colunasMulti(names, campoAtivo_, multi_);
  // Check column, data columns, then the flag column hidden.
  QList<GridColumn> columns;
  const QFontMetrics fm(DBGrid1->font());
  // Appends one column, sized from its caption and up to 50 rows. A 10 pixel caption over no rows
  // gives 34, raised to the minimum of 40.
  auto column = [&](int field, const QString& caption, bool visible) {
    GridColumn c;
    c.fieldName = Query->field(field).fieldName();
    c.caption = caption;
    c.visible = visible;
    int width = fm.horizontalAdvance(caption) + 24;
    const Field& f = Query->field(field);
    for (int r = 0; r < std::min(Query->recordCount(), 50); ++r)
      width = std::max(width, fm.horizontalAdvance(f.displayTextOf(Query->valueAt(r, field))) + 12);
    c.width = std::clamp(width, 40, 320);
    columns << c;
  };
  if (colunas_.sel >= 0) {
    column(colunas_.sel, QString(), true);
    // Overrides the width measured from the raw values, since this column draws a box and no text.
    columns.back().width = 41;
  }
  for (int k : colunas_.dados) column(k, names[k], true);
  // The flag column stays in the query for pintaCelula and the search, although the user does not
  // see it.
  if (colunas_.ativo >= 0) column(colunas_.ativo, names[colunas_.ativo], false);
  DBGrid1->columns() = columns;
  DBGrid1->updateColumns();
  QHeaderView* header = DBGrid1->horizontalHeader();
  // Columns keep the width of their content; with a few, the widest (the description) takes
  // what the dialog has left.
  int stretch = -1;
  // With more than three data columns stretch stays -1, and no column is stretched.
  if (colunas_.dados.size() <= 3) {
    const int first = colunas_.sel >= 0 ? 1 : 0;
    // Skips the check column and stops before the hidden one. Widths 41, 80, 200, 120 select index
    // 2; on a tie the leftmost wins, because the comparison is strict.
    for (int c = first; c < first + static_cast<int>(colunas_.dados.size()) && c < columns.size(); ++c)
      if (stretch < 0 || columns[c].width > columns[stretch].width) stretch = c;
  }
  for (int c = 0; c < DBGrid1->columnCountInGrid(); ++c) {
    const bool check = c == 0 && colunas_.sel >= 0;
    // Section modes outlast a rebuild, so each grid column is set again and not just the one that
    // stretches.
    header->setSectionResizeMode(c, check ? QHeaderView::Fixed : c == stretch ? QHeaderView::Stretch : QHeaderView::Interactive);
    // A null delegate gives the column back to the grid's default one, so column 0 loses its box
    // when a later opening has no ticks.
    DBGrid1->setItemDelegateForColumn(c, check ? new CheckDelegate(this, DBGrid1) : nullptr);
  }
}

// Runs inside runGuarded from showEvent. The focus is set first because a search below that finds
// several rows throws and skips what is left.
void TF_PesquisaGlobal5Report::FormShow() {
  Word_Search->setFocus();
  Word_Search->selectAll();
  // Each box change searches as a click does; a search that ends silently ends the show.
  // A single match closes the dialog: nothing of the show is left to do then.
  if (defineCaixa(chkInativos, false)) chkInativosClick();
  if (!isVisible()) return;
  if (defineCaixa(chkAtivos, true)) chkAtivosClick();
  if (!isVisible()) return;
  // Reached when neither call above closed the window or threw, so the dialog also searches when
  // both boxes already stood as wanted.
  B_LocalizaClick();
}

void TF_PesquisaGlobal5Report::mostraPesquisa(bool visible) {
  B_Localiza->setVisible(visible);
  Panel1->setVisible(visible);
}

void TF_PesquisaGlobal5Report::Word_SearchChange() { B_Localiza->setEnabled(!Word_Search->text().isEmpty()); }

// Searches in two passes: the plain statement is opened to learn the columns and their types, then
// its lines are changed and opened again. One row closes the dialog with OK, none leaves it open,
// and more throw Abort.
void TF_PesquisaGlobal5Report::B_LocalizaClick() {
  const bool flag = !campoAtivo_.isEmpty();
  // With a flag column, leaving both boxes clear is refused before the query is touched, so the
  // rows on screen stay. Without one the boxes are hidden and not consulted.
  if (flag && !chkAtivos->isChecked() && !chkInativos->isChecked()) {
    dialogs().information(QStringLiteral("Informe uma das situações, \"Ativo\" ou \"Inativo\" !"));
    return;
  }
  // Starts over from the caller's text, so the conditions of the previous search do not pile up.
  AbreConsulta();
  lookup::WaitCursor wait;
  const QString column = ComboBox1->currentText();
  const Field* f = Query->findField(column);
  // The type decides how whereLine builds the comparison; a column that cannot be found is treated
  // as text.
  const bool textual = !f || f->dataType() == FieldType::String || f->dataType() == FieldType::Clob;
  QStringList lines = Query->sql();
  lookup::replaceWhereLine(lines, lookup::whereLine(column, textual, caixa(), ComboBox2->currentText(), Word_Search->text()));
  if (flag) {
    // The field lookup needs the open query, so it comes before the close below.
    const Field* ativo = Query->findField(campoAtivo_);
    lines << lookup::linhaAtivo(ativo ? ativo->columnName() : campoAtivo_, chkAtivos->isChecked(), chkInativos->isChecked());
  }
  Query->close();
  Query->setSql(lines);
  Query->open();
  if (Query->isEmpty()) return;
  Query->first();
  if (Query->recordCount() == 1) return B_OKClick();
  // Two or more rows: stays on the first; whatever was to follow is skipped.
  throw Abort();
}

// Sets the tick to 1 where a click in the check column toggles it, so double-clicking a row that
// is already ticked keeps it in the result. Without multiple selection the row is just accepted.
void TF_PesquisaGlobal5Report::cxGrid1DBTableView1DblClick() {
  if (!Query->isActive() || Query->isEmpty()) return;
  if (multi_ && colunas_.sel >= 0) {
    Query->edit();
    Query->field(colunas_.sel).setValue(1);
    Query->post();
  }
  B_OKClick();
}

void TF_PesquisaGlobal5Report::alternaMarca(int row) {
  if (!multi_ || !Query->isActive()) return;
  lookup::alterna(*Query, colunas_.sel, row);
}

// Common path of the buttons that act on the whole list; without multiple selection, or with no
// rows, there is nothing to mark.
void TF_PesquisaGlobal5Report::marca(lookup::Marcacao m) {
  if (!multi_ || !Query->isActive() || Query->isEmpty()) return;
  lookup::marca(*Query, colunas_.sel, m);
}

void TF_PesquisaGlobal5Report::pintaCelula(const GridCell& cell, GridCellStyle& style) const {
  // Selection wins over the flag: the early return keeps an inactive row white on dark blue while
  // it is selected, and it turns red again afterwards.
  if (cell.selected) {
    style.text = Qt::white;
    style.background = kSelecionado;
    return;
  }
  style.text = Qt::black;
  // A flag other than 1 paints the row's text red; a null converts to 0 and so counts as inactive
  // as well.
  if (!campoAtivo_.isEmpty() && colunas_.ativo >= 0 && cell.dataSet &&
      cell.dataSet->valueAt(cell.row, colunas_.ativo).toLongLong() != 1)
    style.text = Qt::red;
}

// Without multiple selection, Space falls through to the inherited filter, which takes only Enter,
// Esc and F3 and lets it go on to the grid.
bool TF_PesquisaGlobal5Report::eventFilter(QObject* watched, QEvent* event) {
  // Space in the grid ticks the current row, as a click in the check column does.
  if (watched == DBGrid1 && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space && multi_) {
    runGuarded([this] { alternaMarca(Query->recNo()); });
    return true;
  }
  return TPesquisaDialogo::eventFilter(watched, event);
}

}  // namespace pi
