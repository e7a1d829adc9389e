#pragma once

#include <QStringList>

namespace pi::cli {

class CommandLine;

// The command line as the program and its help know it.
const CommandLine& commandLine();

// Runs one command line (the program's arguments without its name); returns the exit code.
int run(const QStringList& arguments);

}  // namespace pi::cli
