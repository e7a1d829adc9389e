#pragma once

// erp-host's options and help, from which its parser, --help, manual page and bash
// completion are all made.

#include "program/doc.h"

namespace erphost {

pi::program::ProgramDoc hostDoc();

}  // namespace erphost
