#pragma once

#include <QString>
#include <vector>

namespace pi::server {

// Logical column types, mapped to each backend's DDL.
enum class ColType {
  Key,      // integer key or code
  Number,   // number of free scale (document, series, ids from files)
  Qty,      // exact, three decimals
  Ident,    // whole number of up to 20 digits kept exactly (text on SQLite, whose numbers stop at 64 bits)
  Text,     // short text, `size` characters
  Date,     // date only
  DateTime, // date and time
  Clob,     // large text
  Blob,     // binary large object
};

struct ColumnDef {
  const char* name;
  ColType type;
  int size = 0;
  const char* defaultValue = nullptr;  // SQL literal
  bool notNull = false;
};

struct IndexDef {
  const char* name;
  const char* columns;  // comma separated
  bool onPostgres = true;  // false: SQLite only
};

struct TableDef {
  const char* schema;
  const char* name;
  std::vector<ColumnDef> columns;
  const char* primaryKey = nullptr;  // comma separated, or null
  std::vector<IndexDef> indexes;
  // PostgreSQL's storage parameters of the table (null: the defaults).
  const char* pgStorage = nullptr;
};

const std::vector<TableDef>& erpTables();
// Schema-qualified names of the sequences.
const std::vector<QString>& erpSequences();

}  // namespace pi::server
