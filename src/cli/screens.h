#pragma once

// The batch list and detail controllers as the two windows hold them, for one command:
// the detail edits the list's current record, and the list's rules see the detail's layout.

#include <QString>

#include "forms/formlogic.h"
#include "import/screens/batchdetail.h"
#include "import/screens/batchlist.h"
#include "import/operations/operations.h"
#include <memory>

namespace pi::cli {

class Context;

class Screens {
 public:
  // The list as its window shows it (FormShow: the current company in the filter), with
  // the workstation's code page and locale for readings.
  explicit Screens(Context& context);

  import::BatchListController list;
  import::BatchDetailController detail;
  // The user's denial flags, read as the base forms read them when they show.
  const PermissionFlags flags;

  // The list's search for one batch: every permitted company, every status, "Código" = id.
  // False when the list does not show it; the refusal is then printed.
  bool locate(qint64 id);

 private:
  Context& context_;
};

// The batch a command names, as stored, among those of the companies permitted to the user;
// null when there is none, the refusal then printed.
std::unique_ptr<import::StoredBatch> findBatch(Context& context, qint64 id);
// The same for a command that changes the batch: refused too for a user who may not change
// batches (the detail window is locked for them).
std::unique_ptr<import::StoredBatch> batchToChange(Context& context, qint64 id);

}  // namespace pi::cli
