#pragma once

// A data set's rows as a report's data source, in the text its grid shows (display formats).

#include "platform/report/report.h"

namespace pi {
class DataSet;
}

namespace pi::report {

// Reads the data set's rows in their order at layout time; the data set must stay open
// until the report is laid out. The current row is not moved.
class DataSetSource : public DataSource {
 public:
  explicit DataSetSource(const DataSet& dataSet) : dataSet_(dataSet) {}
  int rowCount() const override;
  int fieldIndex(const QString& name) const override;
  QString text(int row, int field) const override;

 private:
  const DataSet& dataSet_;
};

}  // namespace pi::report
