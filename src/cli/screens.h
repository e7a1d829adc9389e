#pragma once

// The batch list and detail controllers as the two windows hold them, for one command:
// the detail edits the list's current record, and the list's rules see the detail's layout.

#include <QString>

#include "forms/formlogic.h"
#include "import/ui/batchdetail.h"
#include "import/ui/batchlist.h"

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
  // Altera on the list: the current batch in edit state, the detail window shown.
  void openDetail();
  // First letter of the current batch's STATUS.
  import::BatchStatus status() { return detail.batch().status(); }

 private:
  Context& context_;
};

}  // namespace pi::cli
