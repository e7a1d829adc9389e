#pragma once

// For tests of windows: the module's services as its entry code assembles them (the real
// filter dialog, listing and search dialog), speaking through the test's dialogs.

#include "module/services.h"
#include "platform/ui/dialogs.h"

namespace pi::test {

inline ModuleServices windowServices(Dialogs& dialogs) {
  ModuleServices s = moduleServices();
  s.dialogs = &dialogs;
  return s;
}

}  // namespace pi::test
