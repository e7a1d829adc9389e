#pragma once

// What the two programs say of themselves: the version set once in CMake and, when built
// from a git checkout, the commit.

#include <QString>

namespace pi::program {

// "0.1.0", the project's version in CMakeLists.txt.
QString version();
// The commit's short hash ("-dirty" when the tree held changes), or empty.
QString commit();
// The commit's date (yyyy-mm-dd), or empty.
QString commitDate();
// The --version line: "prodimport 0.1.0 (git 074994b1c2d3)".
QString versionLine(const QString& program);

}  // namespace pi::program
