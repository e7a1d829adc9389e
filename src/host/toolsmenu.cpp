/*
 * Builds the host's small window, whose menu shows the same QAction objects as the module's own
 * tools menu, so choosing one triggers the module's action. createToolsWindow looks for that menu
 * once, so it has to run after DBSync; execWithToolsWindow owns the window until the event loop
 * ends.
 */
#include "host/toolsmenu.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

namespace erphost {

namespace {
// The object name the module gives its tools menu.
const char* const kModuleTools = "prodimport_Ferramentas";

QMenu* moduleTools() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->objectName() == QLatin1String(kModuleTools)) return menu;
  return nullptr;
}
}  // namespace

std::unique_ptr<QMainWindow> createToolsWindow() {
  auto window = std::make_unique<QMainWindow>();
  window->setObjectName(QStringLiteral("erpHostWindow"));
  window->setWindowTitle(QStringLiteral("erp-host"));
  auto* label = new QLabel(QStringLiteral("ERP: módulo de importação de produtos carregado."), window.get());
  label->setMargin(12);
  window->setCentralWidget(label);
  QMenu* tools = window->menuBar()->addMenu(QStringLiteral("&Ferramentas"));
  tools->setObjectName(QStringLiteral("menuFerramentas"));
  // addActions shares the actions without taking ownership of them. A menu that is absent and one
  // that is empty both lead to the disabled placeholder below.
  if (QMenu* offered = moduleTools()) tools->addActions(offered->actions());
  if (tools->actions().isEmpty()) {
    tools->addAction(QStringLiteral("(o módulo não oferece ferramentas)"))->setEnabled(false);
    tools->setEnabled(false);
  }
  window->resize(420, 120);
  return window;
}

}  // namespace erphost

namespace erphost {

int execWithToolsWindow(QApplication& app) {
  const std::unique_ptr<QMainWindow> window = createToolsWindow();
  window->show();
  return app.exec();
}

}  // namespace erphost
