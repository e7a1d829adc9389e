#pragma once

#include "platform/dataset/database.h"

namespace pi {

// A hold on the database's transaction for one scope: it starts a transaction, or joins
// the one already open. commit() commits the open transaction (its own or the joined one,
// as the detail form's save does); when the hold goes out of scope without a commit and its
// transaction is still open, everything is rolled back. The destructor never throws.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  void commit();
  // Whether this hold started the transaction (false: it joined an open one).
  bool started() const { return started_; }
  Database& database() const { return db_; }

 private:
  // The transaction this hold started or joined is the one open now.
  bool current() const;

  Database& db_;
  quint64 serial_ = 0;
  bool started_ = false;
  bool done_ = false;
};

}  // namespace pi
