/*
 * Relays the signals of one replaceable data set, so listeners connect once and stay connected
 * when the data set is swapped or destroyed. setDataSet does all the linking, and the constructor
 * goes through it too.
 */
#include "platform/dataset/datasource.h"

namespace pi {

DataSource::DataSource(QObject* parent, DataSet* dataSet) : QObject(parent) { setDataSet(dataSet); }

void DataSource::setDataSet(DataSet* dataSet) {
  // Without this the former data set would still be heard beside the new one.
  for (const auto& c : links_) disconnect(c);
  links_.clear();
  dataSet_ = dataSet;
  if (dataSet) {
    links_ << connect(dataSet, &DataSet::stateChanged, this, &DataSource::stateChanged)
           << connect(dataSet, &DataSet::currentChanged, this, &DataSource::currentChanged)
           << connect(dataSet, &DataSet::rowsReset, this, &DataSource::rowsReset)
           << connect(dataSet, &DataSet::rowInserted, this, &DataSource::rowInserted)
           << connect(dataSet, &DataSet::rowRemoved, this, &DataSource::rowRemoved)
           << connect(dataSet, &DataSet::rowChanged, this, &DataSource::rowChanged)
           << connect(dataSet, &DataSet::fieldChanged, this, &DataSource::fieldChanged)
           << connect(dataSet, &DataSet::totalsChanged, this, &DataSource::totalsChanged)
           << connect(dataSet, &QObject::destroyed, this, [this] { setDataSet(nullptr); });
  }
  // Sent for a null data set as well, so that listeners let go of the old rows.
  emit dataSetChanged();
  emit rowsReset();
}

Field* DataSource::field(const QString& name) const {
  if (!dataSet_ || !dataSet_->isActive() || name.isEmpty()) return nullptr;
  return dataSet_->findField(name);
}

}  // namespace pi
