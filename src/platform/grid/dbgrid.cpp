/*
 * Shows a data set as a table and keeps a strip of footer labels below the viewport. The grid's
 * column list is the source: updateColumns() copies it to the model and the header and ends by
 * refreshing the footer, so it has to run after a change to the list. Footer work has two steps:
 * refreshFooter() makes and places the labels, then fillFooter() writes their texts, put off to
 * the event loop when the data set supplies its own totals. Scrolling sideways and resizing move
 * the labels without computing the texts again.
 */
#include "platform/grid/dbgrid.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

#include "platform/dataset/format.h"
#include "platform/ui/guarded.h"

namespace pi {

namespace {

// How long a footer stays blank for totals being computed before it says so.
constexpr int kTotalsWaitMs = 200;

// Paints cells with the colours the grid's hook gives them.
class ColourDelegate : public QStyledItemDelegate {
 public:
  explicit ColourDelegate(DbGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    // The base call fills the option from the model, so it comes first; the hook's valid colours
    // then replace what it set.
    QStyledItemDelegate::initStyleOption(option, index);
    const GridCellStyle style = grid_->cellStyle(index.row(), index.column());
    const bool selected = option->state & QStyle::State_Selected;
    if (style.background.isValid()) {
      option->backgroundBrush = style.background;
      // A selected cell is painted with the Highlight colour, so without this the hook's
      // background would disappear under the selection.
      if (selected) option->palette.setColor(QPalette::Highlight, style.background);
    }
    if (style.text.isValid()) {
      option->palette.setColor(QPalette::Text, style.text);
      option->palette.setColor(QPalette::HighlightedText, style.text);
    }
  }

 private:
  DbGrid* grid_;
};

}  // namespace

DbGrid::DbGrid(QWidget* parent) : QTableView(parent) {
  setItemDelegate(new ColourDelegate(this));
  horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setRowSelect(true);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  // A title click focuses its column, so the focused column is the one the user chose.
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    setSelectedColumn(section);
    emit titleClicked(section);
  });
  connect(this, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { emit cellDoubleClicked(index.row(), index.column()); });
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] { layoutFooter(); });
  // The wait before the placeholder. When it runs out the flag is set first, so the fill that
  // refreshFooter() queues goes past its blank branch and writes kFooterCalculando.
  totalsWait_ = new QTimer(this);
  totalsWait_->setSingleShot(true);
  totalsWait_->setInterval(kTotalsWaitMs);
  connect(totalsWait_, &QTimer::timeout, this, [this] {
    totalsWaitedOut_ = true;
    refreshFooter();
  });
}

void DbGrid::setDataSource(DataSource* source) {
  // The old model is taken off the view before it is deleted. With a null source the grid stays
  // without a model, but columns_ is kept and a later source shows the same columns.
  if (model_) {
    setModel(nullptr);
    delete model_;
    model_ = nullptr;
  }
  if (!source) return;
  model_ = new DataSetModel(source, this);
  model_->setReadOnly(readOnly_);
  setModel(model_);
  // setModel() gives the view a new selection model, so the model can be told to follow it only
  // after that call.
  model_->followCurrentRow(selectionModel());
  // A reset clears the view's current index; updateColumns() sets it again from the data set's
  // record.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    updateColumns();
  });
  connect(model_, &QAbstractItemModel::dataChanged, this, &DbGrid::refreshFooter);
  // Rows read as they are scrolled to change no total.
  connect(model_, &QAbstractItemModel::rowsInserted, this, [this] {
    if (DataSet* ds = dataSet(); !ds || !ds->totals) refreshFooter();
  });
  connect(model_, &QAbstractItemModel::rowsRemoved, this, &DbGrid::refreshFooter);
  // The model is the context object, so this connection ends when the model is deleted and a
  // replaced source no longer refreshes the footer.
  connect(source, &DataSource::totalsChanged, model_, [this] { refreshFooter(); });
  updateColumns();
}

DataSource* DbGrid::dataSource() const { return model_ ? model_->dataSource() : nullptr; }
DataSet* DbGrid::dataSet() const { return dataSource() ? dataSource()->dataSet() : nullptr; }

GridColumn& DbGrid::addColumn(const QString& fieldName, const QString& caption, int width) {
  GridColumn c;
  c.fieldName = fieldName;
  c.caption = caption;
  c.width = width;
  // The reference returned below points into columns_: another addColumn() may move the list and
  // leave it dangling. Changes made through it come after this update, so they need an
  // updateColumns() of their own.
  columns_.append(c);
  updateColumns();
  return columns_.last();
}

int DbGrid::columnOf(const QString& fieldName) const {
  // Names match without regard to case, and the first match wins when two columns show the same
  // field.
  for (int i = 0; i < columns_.size(); ++i)
    if (columns_[i].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

QStringList DbGrid::captions() const {
  QStringList out;
  for (const GridColumn& c : columns_) out << c.caption;
  return out;
}

void DbGrid::updateColumns() {
  if (!model_) return;
  QStringList names;
  for (const GridColumn& c : columns_) names << c.fieldName;
  // Setting the columns resets the model, which calls this again with nothing to change.
  if (model_->columns() != names) model_->setColumns(names);
  // Widths come from columns_ again, replacing one the user dragged or fillFooter() widened; the
  // refresh at the end widens for the totals once more.
  for (int i = 0; i < columns_.size(); ++i) {
    model_->setCaption(i, columns_[i].caption);
    setColumnWidth(i, columns_[i].width);
    setColumnHidden(i, !columns_[i].visible);
  }
  QHeaderView* h = horizontalHeader();
  h->setSortIndicatorShown(false);
  // The header has one sort indicator, so when several columns carry a sort order the last of them
  // shows it.
  for (int i = 0; i < columns_.size(); ++i)
    if (columns_[i].sortOrder != sqlmarkers::SortOrder::None) {
      h->setSortIndicatorShown(true);
      h->setSortIndicator(i, columns_[i].sortOrder == sqlmarkers::SortOrder::Ascending ? Qt::AscendingOrder
                                                                                       : Qt::DescendingOrder);
    }
  // The record number is checked against the model's rows because the index must exist there.
  // After a reset the current column is -1, which max() turns into column 0; otherwise the focused
  // column is kept.
  if (DataSet* ds = dataSet(); ds && ds->recNo() >= 0 && ds->recNo() < model_->rowCount()) {
    const int col = std::max(0, currentIndex().column());
    selectionModel()->setCurrentIndex(model_->index(ds->recNo(), col),
                                      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }
  refreshFooter();
}

int DbGrid::selectedColumn() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.column() : -1;
}

void DbGrid::setSelectedColumn(int column) {
  if (!model_ || column < 0 || column >= model_->columnCount()) return;
  int row = currentIndex().isValid() ? currentIndex().row() : 0;
  // The data set's record is preferred to the view's own current row, so moving the focus sideways
  // does not also move the record.
  if (DataSet* ds = dataSet(); ds && ds->recNo() >= 0) row = ds->recNo();
  if (row >= model_->rowCount()) {
    // An empty grid still remembers the focused column.
    focusedColumnWhenEmpty_ = column;
    return;
  }
  selectionModel()->setCurrentIndex(model_->index(row, column), QItemSelectionModel::ClearAndSelect |
                                                                    QItemSelectionModel::Rows);
}

void DbGrid::selectNextColumn() {
  const int n = static_cast<int>(columns_.size());
  if (n == 0) return;
  int c = selectedColumn();
  // An empty grid has no current index, so the remembered column stands in for it.
  if (c < 0) c = focusedColumnWhenEmpty_;
  // At most n steps, so the loop ends even with all columns hidden. With three columns and the
  // middle one hidden, 0 goes past 1 to 2, and 2 wraps to (2 + 1) % 3 = 0.
  for (int step = 0; step < n; ++step) {
    c = (c + 1) % n;
    if (columns_[c].visible) break;
  }
  setSelectedColumn(c);
  if (model_ && model_->rowCount() == 0) focusedColumnWhenEmpty_ = c;
}

void DbGrid::setReadOnly(bool readOnly) {
  // Kept here as well as in the model, because setDataSource() hands it to a model made later.
  readOnly_ = readOnly;
  if (model_) model_->setReadOnly(readOnly);
}

void DbGrid::setRowSelect(bool wholeRow) {
  setSelectionBehavior(wholeRow ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void DbGrid::setFooterVisible(bool visible) {
  footerVisible_ = visible;
  if (visible && !footer_) footer_ = new QWidget(this);
  if (footer_) footer_->setVisible(visible);
  // Room for the footer below the rows. updateGeometries() and layoutFooter() use the same font
  // height plus 8; the three must agree, or the footer covers rows or leaves a gap.
  setViewportMargins(0, 0, 0, visible ? fontMetrics().height() + 8 : 0);
  refreshFooter();
}

QString DbGrid::footerText(int column) const {
  if (column < 0 || column >= columns_.size() || !(columns_[column].footerSum || columns_[column].footerCount))
    return QString();
  DataSet* ds = dataSet();
  if (!ds || !ds->isActive()) return QString();
  // Checked before any total is read, so a pending column gives the placeholder. Below, a column
  // with both footer flags set shows its count and not its sum.
  if (ds->totals && ds->totalsPending()) return kFooterCalculando;
  // A data set holding only its first rows gives its totals over every stored row.
  if (columns_[column].footerCount)
    return formatNumber(columns_[column].footerFormat,
                        ds->totals ? ds->totals(QString()).toDouble() : double(ds->recordCount()));
  Field* f = ds->findField(columns_[column].fieldName);
  if (!f) return QString();
  const QString& format = columns_[column].footerFormat.isEmpty() ? f->displayFormat() : columns_[column].footerFormat;
  if (ds->totals) {
    const QVariant total = ds->totals(f->fieldName());
    // A null total of a decimal field shows as zero in the column's format, not as blank.
    if (f->dataType() == FieldType::Decimal) return formatNumber(format, total.isNull() ? Decimal3() : total.value<Decimal3>());
    return formatNumber(format, total.toDouble());
  }
  // Decimal values are added as Decimal3 and do not pass through double; null cells are skipped.
  if (f->dataType() == FieldType::Decimal) {
    Decimal3 sum;
    for (int r = 0; r < ds->recordCount(); ++r) {
      const QVariant v = ds->valueAt(r, f->index());
      if (v.isValid() && !v.isNull()) sum = sum + v.value<Decimal3>();
    }
    return formatNumber(format, sum);
  }
  double sum = 0;
  for (int r = 0; r < ds->recordCount(); ++r) sum += ds->valueAt(r, f->index()).toDouble();
  return formatNumber(format, sum);
}

void DbGrid::refreshFooter() {
  if (!footer_ || !footerVisible_) return;
  // Labels are added but not removed; layoutFooter() hides those beyond the last column.
  while (footerLabels_.size() < columns_.size()) {
    auto* l = new QLabel(footer_);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    footerLabels_ << l;
  }
  layoutFooter();
  // Totals asked of the server come after the first rows are on screen.
  if (DataSet* ds = dataSet(); ds && ds->totals) {
    // Several changes in one turn of the event loop share a single fill.
    if (footerPending_) return;
    footerPending_ = true;
    QTimer::singleShot(0, this, [this] {
      // Cleared before the fill, so a refresh asked for while it runs, or after it throws, is
      // queued again.
      footerPending_ = false;
      // fillFooter() rethrows a failure, and from the event loop there is no caller here to catch
      // it.
      runGuarded([this] { fillFooter(); });
    });
    return;
  }
  fillFooter();
}

void DbGrid::fillFooter() {
  // Asked again because the footer may have been hidden between the queuing and this call.
  if (!footer_ || !footerVisible_) return;
  DataSet* ds = dataSet();
  // Nothing is pending: the wait ends and its flag is cleared, so the next pending totals start
  // blank again.
  if (!ds || !ds->totals || !ds->totalsPending()) {
    totalsWait_->stop();
    totalsWaitedOut_ = false;
  } else if (!totalsWaitedOut_) {
    // Totals that come at once (most batches) show without a placeholder flashing first.
    if (!totalsWait_->isActive()) totalsWait_->start();
    for (QLabel* l : footerLabels_) l->clear();
    return;
  }
  // The texts are gathered before a label is touched, so a failure halfway does not leave new
  // totals beside old ones.
  QStringList texts;
  try {
    for (int i = 0; i < footerLabels_.size(); ++i) texts << footerText(i);
  } catch (...) {
    // Totals that could not be had are not left showing as numbers of other data.
    for (int i = 0; i < footerLabels_.size(); ++i)
      footerLabels_[i]->setText(i < columns_.size() && (columns_[i].footerSum || columns_[i].footerCount) ? kFooterErro
                                                                                                         : QString());
    throw;
  }
  for (int i = 0; i < footerLabels_.size(); ++i) {
    footerLabels_[i]->setText(texts[i]);
    // A total cut on the left would read as another number: its column widens to show it.
    if (texts[i].isEmpty() || i >= columns_.size() || isColumnHidden(i)) continue;
    const QLabel* l = footerLabels_[i];
    // Text width, both sides of the frame and 6 pixels of air. A text of 70 with a frame of 1
    // needs 70 + 2 + 6 = 78: a column of 60 grows to 78, one of 80 stays. The resize signal then
    // places the labels again.
    const int needed = l->fontMetrics().horizontalAdvance(texts[i]) + 2 * l->frameWidth() + 6;
    if (needed > columnWidth(i)) setColumnWidth(i, needed);
  }
}

void DbGrid::layoutFooter() {
  if (!footer_ || !footerVisible_) return;
  // The viewport's geometry is in the grid's coordinates, as is the footer's. Sharing its left
  // edge lets columnViewportPosition() serve as the label's x inside the footer.
  const QRect vp = viewport()->geometry();
  const int h = fontMetrics().height() + 8;
  footer_->setGeometry(vp.left(), vp.bottom() + 1 + (horizontalScrollBar()->isVisible() ? 0 : 0), vp.width(), h);
  for (int i = 0; i < footerLabels_.size(); ++i) {
    QLabel* l = footerLabels_[i];
    if (i >= columns_.size() || isColumnHidden(i)) {
      l->hide();
      continue;
    }
    l->setGeometry(columnViewportPosition(i), 0, columnWidth(i), h);
    l->show();
  }
}

void DbGrid::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  layoutFooter();
}

void DbGrid::updateGeometries() {
  // Setting the margins resizes the viewport, which asks for the geometries again: that
  // nested call would put the table view's own margins back, so it is skipped.
  if (inGeometries_) return;
  inGeometries_ = true;
  QTableView::updateGeometries();
  if (footerVisible_) {
    const QMargins m = viewportMargins();
    setViewportMargins(m.left(), m.top(), m.right(), fontMetrics().height() + 8);
    // The base call sized the row header before the margin shortened the viewport; without this
    // the header would run down beside the footer.
    QRect rows = verticalHeader()->geometry();
    rows.setHeight(viewport()->height());
    verticalHeader()->setGeometry(rows);
    layoutFooter();
  }
  inGeometries_ = false;
}

void DbGrid::scrollContentsBy(int dx, int dy) {
  QTableView::scrollContentsBy(dx, dy);
  // Only a sideways scroll moves the columns, and the labels with them.
  if (dx) layoutFooter();
}

void DbGrid::setCellColorHook(CellColorHook hook) {
  colorHook_ = std::move(hook);
  // Styles are asked for at painting and not stored, so a repaint is enough to show the new hook's
  // colours.
  viewport()->update();
}

GridCellStyle DbGrid::cellStyle(int row, int column) const {
  GridCellStyle style;
  if (!colorHook_) return style;
  GridCell cell;
  cell.row = row;
  cell.column = column;
  cell.fieldName = column >= 0 && column < columns_.size() ? columns_[column].fieldName : QString();
  // isRowSelected() asks for the whole row, so when cells are selected singly this stays false in
  // a grid of several columns.
  cell.selected = selectionModel() && selectionModel()->isRowSelected(row, QModelIndex());
  cell.dataSet = dataSet();
  colorHook_(cell, style);
  return style;
}

}  // namespace pi
