#pragma once

// prodimport's manual page and bash completion, built from the help texts of its command
// line.

#include "program/doc.h"

namespace pi::cli {

program::ProgramDoc programDoc();

}  // namespace pi::cli
