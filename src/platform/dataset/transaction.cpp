/*
 * Joins the transaction already open or starts one; only a started one is committed or, if left
 * uncommitted, rolled back, and only while its serial is current.
 */
#include "platform/dataset/transaction.h"

namespace pi {

Transaction::Transaction(Database& db) : db_(db) {
  if (!db_.inTransaction()) {
    db_.startTransaction();
    started_ = true;
  }
  serial_ = db_.transactionSerial();
}

Transaction::~Transaction() {
  if (started_ && !done_ && current()) db_.rollback();
}

bool Transaction::current() const { return db_.inTransaction() && db_.transactionSerial() == serial_; }

void Transaction::commit() {
  if (!started_) return;
  done_ = true;
  if (current()) db_.commit();
}

}  // namespace pi
