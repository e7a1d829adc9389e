/*
 * Shows a data set in Qt item views as a table and keeps no copy of the rows: a cell is read from
 * the data set when a view asks for it. Signals of the data source become model resets, row
 * inserts, row removals and change notices, while an edit goes back through the field.
 * followCurrentRow ties a view's current row to the data set's in both directions. These paths
 * share the flag syncing_, which stops a move made by one side from being echoed by the other.
 */
#include "platform/dataset/datasetmodel.h"

#include <QScopedValueRollback>

#include "platform/ui/guarded.h"

namespace pi {

DataSetModel::DataSetModel(DataSource* source, QObject* parent) : QAbstractTableModel(parent), source_(source) {
  if (!source) return;
  connect(source, &DataSource::rowsReset, this, &DataSetModel::reset);
  connect(source, &DataSource::dataSetChanged, this, &DataSetModel::reset);
  // A view moves its current row when rows come or go under it; the data set moved its own
  // already and says where next (currentChanged): the view's move is not sent back to it.
  connect(source, &DataSource::rowInserted, this, [this](int row) {
    // The rollback puts back the earlier value, not plain false, so a row signal that arrives
    // during a move leaves the flag set for the rest of that move.
    const QScopedValueRollback<bool> quiet(syncing_, true);
    beginInsertRows({}, row, row);
    endInsertRows();
  });
  connect(source, &DataSource::rowRemoved, this, [this](int row) {
    if (row < 0) return;
    const QScopedValueRollback<bool> quiet(syncing_, true);
    beginRemoveRows({}, row, row);
    endRemoveRows();
  });
  connect(source, &DataSource::rowChanged, this, [this](int row) {
    if (row >= 0 && columnCount() > 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
  });
}

void DataSetModel::reset() {
  beginResetModel();
  endResetModel();
}

void DataSetModel::setColumns(const QStringList& fieldNames) {
  beginResetModel();
  columns_ = fieldNames;
  endResetModel();
}

void DataSetModel::setCaption(int column, const QString& caption) {
  captions_[column] = caption;
  emit headerDataChanged(Qt::Horizontal, column, column);
}

int DataSetModel::fieldIndex(int column) const {
  Field* f = fieldAt(column);
  return f ? f->index() : -1;
}

Field* DataSetModel::fieldAt(int column) const {
  // A closed data set or a column out of range gives nullptr, so callers test the result and not
  // the state. With no listed columns the column number is the field's position; otherwise the
  // listed name is looked up.
  DataSet* ds = source_ ? source_->dataSet() : nullptr;
  if (!ds || !ds->isActive() || column < 0) return nullptr;
  if (columns_.isEmpty()) return column < ds->fieldCount() ? &ds->field(column) : nullptr;
  return column < columns_.size() ? ds->findField(columns_[column]) : nullptr;
}

int DataSetModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid() || !source_ || !source_->dataSet() || !source_->dataSet()->isActive()) return 0;
  return source_->dataSet()->recordCount();
}

int DataSetModel::columnCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // Listed columns count even while the data set is closed, so the headers stay when there are no
  // rows.
  if (!columns_.isEmpty()) return static_cast<int>(columns_.size());
  DataSet* ds = source_ ? source_->dataSet() : nullptr;
  return ds && ds->isActive() ? ds->fieldCount() : 0;
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
  Field* f = fieldAt(index.column());
  if (!f || !index.isValid()) return {};
  // A non-null field from fieldAt means that source_ and its data set are set too.
  const QVariant v = source_->dataSet()->valueAt(index.row(), f->index());
  switch (role) {
    case Qt::DisplayRole:
      return f->displayTextOf(v);
    case Qt::EditRole:
      return f->textOf(v);
    case RawValueRole:
      return v;
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(f->isNumeric() ? (Qt::AlignRight | Qt::AlignVCenter) : (Qt::AlignLeft | Qt::AlignVCenter));
    default:
      return {};
  }
}

bool DataSetModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || readOnly_) return false;
  Field* f = fieldAt(index.column());
  if (!f) return false;
  // Turns true only after the last step, so an exception in the move, the edit or the text
  // conversion makes setData return false. The move comes first because the edit applies to the
  // current row.
  bool ok = false;
  runGuarded([&] {
    DataSet* ds = source_->dataSet();
    ds->moveTo(index.row());
    ds->edit();
    f->setEditText(value.toString());
    ok = true;
  });
  return ok;
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return QAbstractTableModel::headerData(section, orientation, role);
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
  if (role != Qt::DisplayRole) return {};
  // A set caption wins over the field's label; the listed name remains for a column without a
  // field, as when the data set is closed.
  if (captions_.contains(section)) return captions_.value(section);
  if (Field* f = fieldAt(section)) return f->displayLabel();
  return section < columns_.size() ? columns_[section] : QVariant();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags fl = QAbstractTableModel::flags(index);
  if (!readOnly_ && index.isValid()) fl |= Qt::ItemIsEditable;
  return fl;
}

void DataSetModel::followCurrentRow(QItemSelectionModel* selection) {
  if (!selection || !source_) return;
  auto toView = [this, selection](int row) {
    if (syncing_) return;
    syncing_ = true;
    if (row >= 0 && row < rowCount()) {
      // The view keeps its column while the row changes; without a current cell it starts at
      // column 0.
      const int col = selection->currentIndex().isValid() ? selection->currentIndex().column() : 0;
      selection->setCurrentIndex(index(row, std::max(0, col)),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    } else {
      selection->clearCurrentIndex();
    }
    syncing_ = false;
  };
  connect(source_, &DataSource::currentChanged, selection, toView);
  // A model reset drops the view's current index, so it is set again from the data set's record
  // number; -1 takes the branch that clears it.
  connect(this, &QAbstractItemModel::modelReset, selection, [this, toView] {
    DataSet* ds = source_ ? source_->dataSet() : nullptr;
    toView(ds ? ds->recNo() : -1);
  });
  connect(selection, &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& current) {
    if (syncing_ || !current.isValid()) return;
    DataSet* ds = source_ ? source_->dataSet() : nullptr;
    if (!ds || !ds->isActive() || ds->recNo() == current.row()) return;
    syncing_ = true;
    runGuarded([&] { ds->moveTo(current.row()); });
    syncing_ = false;
    // A refused move (a post that failed) puts the view back on the data set's row.
    if (ds->recNo() != current.row()) {
      // With the data set on row 3 and the view on 7, a refused move leaves recNo at 3, and the
      // queued currentChanged(3) selects row 3 again. Queued, it runs after the selection model
      // has finished its own change; the QPointer covers a data set deleted before then.
      QPointer<DataSet> guard(ds);
      QMetaObject::invokeMethod(
          this,
          [this, guard] {
            if (guard && source_) emit source_->currentChanged(guard->recNo());
          },
          Qt::QueuedConnection);
    }
  });
}

}  // namespace pi
