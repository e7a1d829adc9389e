#pragma once

// What the module's windows and controllers are given rather than reach for: the entry code
// (src/module/) fills one at DBSync, the command line and the tests fill their own. A
// window that needs a service it was not given fails when it is built, never does nothing.

#include <QString>
#include <QVariant>
#include <functional>
#include <stdexcept>

#include "forms/listagem5.h"
#include "platform/ui/guarded.h"

namespace pi {

class DataSet;
class DbGrid;
class Dialogs;
class Query;
class TF_EntryGrid5;

// One opening of the global search dialog (F_PesquisaGlobal5->Open): the statement, the
// result column, the preselected search column and operator (1-based), word search, and
// the initial order column (empty: none).
struct LookupRequest {
  QString sql;
  int resultField = 1;
  int defaultField = 2;
  int defaultOperator = 3;
  bool wordSearch = true;
  QString orderField;
};
// Returns the chosen value, Null when the user cancelled.
using LookupRunner = std::function<QVariant(const LookupRequest&)>;

struct ModuleServices {
  // Every message box (information, warning, error, questions).
  Dialogs* dialogs = nullptr;
  // Receives what escapes a guarded slot.
  ExceptionHandler exceptionHandler;
  // The global search dialog.
  LookupRunner lookup;
  // The browse forms' filter dialog on `mainTable` with a copy of the criteria; true when it
  // ended with OK (the copy then becomes the screen's criteria).
  std::function<bool(TF_EntryGrid5& form, DataSet& criteria, Query& mainTable)> filterDialog;
  // The browse forms' listing: builds the listing of `source` (a grid of that kind) titled
  // `title` and shows it.
  std::function<void(TF_EntryGrid5& form, DbGrid& source, GridKind kind, const QString& title)> listing;
};

// Thrown when a window or controller is built without a service it needs: a fault of the
// code that builds it, not of the user.
class MissingService : public std::logic_error {
 public:
  explicit MissingService(const char* name) : std::logic_error(std::string("ModuleServices: no ") + name) {}
};

// The service, or MissingService naming it.
template <class T>
const T& requireService(const T& service, const char* name) {
  if (!service) throw MissingService(name);
  return service;
}

}  // namespace pi
