#pragma once

#include "platform/dataset/dataset.h"

namespace pi {

// An in-memory table with the same field interface as a query: declare the fields,
// open (empty), then append, edit and delete rows. Closing loses the rows; opening again
// starts empty. Used for the inconsistency list and the filter criteria.
class MemTable : public DataSet {
  Q_OBJECT
 public:
  explicit MemTable(QObject* parent = nullptr) : DataSet(parent) {}
  // Removes every row; the table stays open.
  void emptyTable();

 protected:
  void doOpen() override;
};

}  // namespace pi
