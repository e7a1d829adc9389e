#pragma once

#include <QStringList>

namespace pi::cli {

class CommandLine;

// The command line as the program and its help know it.
const CommandLine& commandLine();

// Whether the command line asks for a report drawn to PDF, which needs fonts and so a GUI
// application object (without a display).
bool drawsReports(const QStringList& arguments);

// Runs one command line (the program's arguments without its name); returns the exit code.
int run(const QStringList& arguments);

}  // namespace pi::cli
