#pragma once

#include "platform/dataset/database.h"

namespace pi {

// A hold on the database's transaction for one scope. The outermost hold owns the
// transaction: it starts it, its commit() commits it, and when it goes out of scope without
// a commit everything is rolled back. A hold taken while a transaction is open joins it and
// is inert: its commit() does nothing and its scope's end ends nothing; a failure inside it
// goes up to the owner, which rolls back. The destructor never throws.
class Transaction {
 public:
  explicit Transaction(Database& db);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Commits when this hold owns the transaction; nothing for a joined hold.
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
