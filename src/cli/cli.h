#pragma once

#include <QStringList>

namespace pi::cli {

class CommandLine;

// The language of the program's own texts: --language, else LC_ALL/LC_MESSAGES/LANG. Called
// before anything builds the command line, whose help texts are made in it.
void chooseLanguage(const QStringList& arguments);

// The command line as the program and its help know it.
const CommandLine& commandLine();

// Whether the command line asks for a report drawn to PDF, which needs fonts and so a GUI
// application object (without a display).
bool drawsReports(const QStringList& arguments);

// Runs one command line (the program's arguments without its name); returns the exit code.
int run(const QStringList& arguments);

}  // namespace pi::cli
