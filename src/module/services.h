#pragma once

#include "forms/moduleservices.h"

namespace pi {

// The module's services on the host's screen: message boxes, the error dialog for what
// escapes a slot, the global search dialog, the filter dialog and the listing in the preview.
ModuleServices moduleServices();

}  // namespace pi
