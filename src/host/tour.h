#pragma once

#include <QString>

namespace erphost {

// A short scripted tour through the module's real windows, as a newcomer would take it on the
// demo database: the list with every status, the divergent batch opened, the rejected sample
// file added (its error and its inconsistency report), the clean sample file added, the item
// printout, Importar, and the list again. Each step's window is saved as a numbered PNG and
// each report as a PDF in `folder`; each saved path is printed on stdout. `samples` is the
// folder of the sample supplier files. Runs the event loop until the tour ends; returns 0
// when every step was seen, 1 after printing the step that did not come.
int runTour(void (*open)(void*, unsigned char), const QString& folder, const QString& samples);

}  // namespace erphost
