#pragma once

namespace pi::server {

// Qt's own diagnostics (a driver's "Unable to free statement", a plugin's warning) are no
// message for the operator: from here on they go to the file PRODIMPORT_DEBUG_LOG names,
// appended with a time stamp, or nowhere. Fatal ones still reach stderr.
void routeQtDiagnostics();

}  // namespace pi::server
