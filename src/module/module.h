#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSqlDatabase>
#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "forms/moduleservices.h"
#include "session/settings.h"

namespace pi {

// The module's life between load and unload: start-up, DBSync, opening the import
// screen and LibExit. The global forms of the other areas are registered as factories
// by the shared library's start-up, so this stays testable without them.
class Module {
 public:
  struct Global {
    QString name;
    std::function<QObject*()> create;
    bool freedByLibExit;
    QPointer<QObject> instance;
  };

  // The module's one instance; tests build their own.
  static Module& instance();
  Module() = default;

  // Global forms in creation order (before start-up).
  void addGlobal(const QString& name, std::function<QObject*()> create, bool freedByLibExit);
  // Creates the list screen for Ex_F_ImportacaoProduto (owned by the application object).
  void setListFactory(std::function<QWidget*(const ModuleServices&)> factory) { listFactory_ = std::move(factory); }
  // Assembles the services DBSync hands to the screens: its dialogs and exception handler
  // take over (DBSync step 2).
  void setServicesFactory(std::function<ModuleServices()> factory) { servicesFactory_ = std::move(factory); }
  // The services of the last DBSync (empty before); one object for the module's life, so
  // global forms built at start-up may keep a reference.
  const ModuleServices& services() const { return services_; }

  // Start-up at load: needs the host's QApplication; throws AppError without one.
  void startup(const ModuleSettings& settings, const QString& hostDir);
  bool started() const { return started_; }
  void DBSync(QSqlDatabase* handle);
  // With `modal`, the clock check and a modal screen freed afterwards; else shown at once.
  void Ex_F_ImportacaoProduto(bool modal);
  void LibExit();
  // The host's application is being destroyed: every window and object of the module goes
  // now, while widgets still work, never later. The module starts again only with a new one.
  void applicationGone();

  QObject* global(const QString& name) const;
  QWidget* lastList() const { return lastList_; }

 private:
  std::vector<Global> globals_;
  std::function<QWidget*(const ModuleServices&)> listFactory_;
  std::function<ModuleServices()> servicesFactory_;
  ModuleServices services_;
  QPointer<QWidget> lastList_;
  bool started_ = false;
};

}  // namespace pi
