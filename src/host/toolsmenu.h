#pragma once

#include <QApplication>
#include <QMainWindow>
#include <memory>

namespace erphost {

// The host's own small window with a "Ferramentas" menu listing the tools the module
// offered after DBSync (its QMenu found by object name among the top-level widgets; no
// export beyond the three). The menu is disabled when the module offers none; the
// module's actions leave it by themselves when LibExit frees them.
std::unique_ptr<QMainWindow> createToolsWindow();

// Shows that window beside the module's modeless screen and runs the host's event loop.
int execWithToolsWindow(QApplication& app);

}  // namespace erphost
