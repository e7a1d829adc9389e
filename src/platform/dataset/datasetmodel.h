#pragma once

#include <QAbstractTableModel>
#include <QItemSelectionModel>
#include <QPointer>
#include <QStringList>

#include "platform/dataset/datasource.h"

namespace pi {

// A table model over a data source: one model row per data set row, one model column per
// listed field (every field when the list is empty). DisplayRole gives the field's display
// text, EditRole its edit text, RawValueRole the typed value. Editing a cell edits the
// data set (moving to that row, entering edit state); the post happens when the row changes.
// A windowed data set gives every stored row at once and reads the ones a view shows.
class DataSetModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int RawValueRole = Qt::UserRole + 1;

  explicit DataSetModel(DataSource* source, QObject* parent = nullptr);
  DataSource* dataSource() const { return source_; }
  void setColumns(const QStringList& fieldNames);
  QStringList columns() const { return columns_; }
  Field* fieldAt(int column) const;
  void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool readOnly() const { return readOnly_; }
  // Header captions by model column; the field's display label when none is set.
  void setCaption(int column, const QString& caption);

  // Keeps a selection model and the data set's current row in step, both ways.
  void followCurrentRow(QItemSelectionModel* selection);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  int fieldIndex(int column) const;
  void reset();
  QPointer<DataSource> source_;
  QStringList columns_;
  QMap<int, QString> captions_;
  bool readOnly_ = false;
  bool syncing_ = false;
};

}  // namespace pi
