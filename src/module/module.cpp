/*
 * Carries the module from start-up to shutdown around one list of registered factories and the
 * shared application object that takes ownership of what they build. Start-up must come first,
 * since it creates the data module that DBSync and the import screen check for. DBSync then
 * installs the services, takes over the host's connection and sets the language. LibExit and
 * applicationGone both tear down, the first in part, the second ready for another start-up.
 */
#include "module/module.h"

#include <QApplication>

#include "platform/dataset/sql.h"
#include "platform/language/language.h"
#include "platform/language/qttranslations.h"
#include "base/apperror.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guarded.h"
#include "platform/ui/modal.h"
#include "server/schema.h"
#include "session/datamodule.h"
#include "session/helpers.h"

namespace pi {

// Built on the first call, so it is ready even when the library's load-time constructor asks for
// it.
Module& Module::instance() {
  static Module m;
  return m;
}

void Module::addGlobal(const QString& name, std::function<QObject*()> create, bool freedByLibExit) {
  globals_.push_back({name, std::move(create), freedByLibExit, nullptr});
}

void Module::startup(const ModuleSettings& settings, const QString& hostDir) {
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    throw AppError(QStringLiteral("prodimport: o programa hospedeiro precisa criar a QApplication antes de carregar o módulo."));
  ModuleApp& app = ModuleApp::instance();
  // The factories run before the data module below is created, so on a first start-up they can't
  // use DataModule_Library.
  for (Global& g : globals_) {
    g.instance = g.create ? g.create() : nullptr;
    if (g.instance) app.adopt(g.instance);
  }
  DataModule_Library = app.own(new TDataModule_Library(settings, hostDir));
  // Qt's own dialogs and menus speak the module's language too.
  app.own(new QtTranslations);
  // Dates of the module read and show as dd/MM/yyyy.
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  // Set last: if a factory or the data module throws, started() stays false and start-up can be
  // tried again.
  started_ = true;
}

void Module::DBSync(QSqlDatabase* handle) {
  if (!started_ || !DataModule_Library) throw AppError(QStringLiteral("Módulo não iniciado."));
  // Step 1: the application object exists; step 2: the error dialog takes every exception.
  ModuleApp::instance();
  services_ = requireService(servicesFactory_, "services factory")();
  installDialogs(requireService(services_.dialogs, "dialogs"));
  setExceptionHandler(requireService(services_.exceptionHandler, "exceptionHandler"));
  Database& db = *DataModule_Library->Database1;
  db.close();
  // Checked after the dialogs and the exception handler are installed, so those stay in place when
  // a null handle throws.
  if (!handle) throw AppError(QStringLiteral("DBSync: conexão do hospedeiro não informada."));
  // A host of another make opens the database itself: an older schema is brought up to this
  // module's version here, a newer one refused.
  server::upgradeSchema(*handle);
  db.adopt(*handle);
  // The session parameters are read over the adopted connection, set while it is detached, and
  // only then is the connection adopted again.
  const QString text = DataModule_Library->SincronizaParametrosSessao();
  db.detach();
  db.setParams(text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts));
  db.adopt(*handle);
  bool ok = false;
  int language = db.param(QStringLiteral("LANGUAGE")).trimmed().toInt(&ok);
  // Text that is missing or not a number falls back to 1; " 2 " gives 2, and "0" parses, so it
  // stays 0.
  if (!ok) language = 1;
  LanguageDispatcher::instance().setLanguage(language);
}

void Module::Ex_F_ImportacaoProduto(bool modal) {
  if (!started_ || !DataModule_Library) throw AppError(QStringLiteral("Módulo não iniciado."));
  QWidget* list = listFactory_ ? listFactory_(services_) : nullptr;
  if (list) ModuleApp::instance().adopt(list);
  lastList_ = list;
  const QDateTime server = DataHoraServidor(*DataModule_Library->Database1);
  const QDateTime local = QDateTime::currentDateTime();
  if (!modal) {
    if (list) list->show();
    return;
  }
  // The list already exists here, so a refused clock still reaches the release below without the
  // screen having been shown.
  if (!clockWithinTolerance(server, local)) {
    dialogs().warning(QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
  } else if (list) {
    runModal(*list);
  }
  if (list) ModuleApp::instance().release(list);
}

void Module::LibExit() {
  // The global dialogs and the data module go now; the rest with the application object.
  for (Global& g : globals_) {
    if (!g.freedByLibExit) continue;
    QObject* o = g.instance;
    // Cleared before the release, so global() no longer returns an object that is on its way out.
    g.instance = nullptr;
    if (o) ModuleApp::instance().release(o);
  }
  TDataModule_Library* dm = DataModule_Library;
  // started_ stays true, so this null is what makes a later DBSync or screen call throw.
  DataModule_Library = nullptr;
  if (dm) ModuleApp::instance().release(dm);
}

void Module::applicationGone() {
  if (ModuleApp::exists()) ModuleApp::destroy();
  for (Global& g : globals_) g.instance = nullptr;
  lastList_ = nullptr;
  started_ = false;
}

QObject* Module::global(const QString& name) const {
  for (const Global& g : globals_)
    if (g.name == name) return g.instance;
  return nullptr;
}

}  // namespace pi
