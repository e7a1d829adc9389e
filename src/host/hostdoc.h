#pragma once

// erp-host's options and help, from which its parser, --help, manual page and bash
// completion are all made.

#include "program/doc.h"

namespace erphost {

// In `language`: 1 Portuguese, 2 Spanish, 3 English.
pi::program::ProgramDoc hostDoc(int language);

}  // namespace erphost
