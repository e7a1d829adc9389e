/*
 * Answers a report's questions straight from the data set: no rows while it is closed, -1 for an
 * unknown field, and cell texts in display format.
 */
#include "platform/report/datasetsource.h"

#include "platform/dataset/dataset.h"

namespace pi::report {

int DataSetSource::rowCount() const { return dataSet_.isActive() ? dataSet_.recordCount() : 0; }

int DataSetSource::fieldIndex(const QString& name) const {
  const Field* f = dataSet_.findField(name);
  return f ? f->index() : -1;
}

QString DataSetSource::text(int row, int field) const {
  return dataSet_.field(field).displayTextOf(dataSet_.valueAt(row, field));
}

}  // namespace pi::report
