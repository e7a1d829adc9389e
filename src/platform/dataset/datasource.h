#pragma once

#include <QObject>
#include <QPointer>

#include "platform/dataset/dataset.h"

namespace pi {

// Links bound controls, models and grids to a data set; the data set behind it may change
// (or be none) without rebinding the controls. Forwards the data set's signals.
class DataSource : public QObject {
  Q_OBJECT
 public:
  explicit DataSource(QObject* parent = nullptr, DataSet* dataSet = nullptr);
  DataSet* dataSet() const { return dataSet_; }
  void setDataSet(DataSet* dataSet);
  // Typing into a bound control of a data set in browse state puts it into edit state.
  bool autoEdit() const { return autoEdit_; }
  void setAutoEdit(bool on) { autoEdit_ = on; }
  // The bound field of that name, or nullptr when the data set is missing, closed or has none.
  Field* field(const QString& name) const;

 signals:
  void dataSetChanged();
  void stateChanged();
  void currentChanged(int row);
  void rowsReset();
  void rowInserted(int row);
  void rowRemoved(int row);
  void rowChanged(int row);
  void fieldChanged(pi::Field* field);
  void totalsChanged();

 private:
  QPointer<DataSet> dataSet_;
  QList<QMetaObject::Connection> links_;
  bool autoEdit_ = true;
};

}  // namespace pi
