// The module's boundary with the host: the start-up at load and three C exports.
#include <QApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <cstdio>
#include <cstdlib>

#include "errors/errordialog.h"
#include "import/windows/f_importacaoproduto.h"
#include "lookup/pesquisaglobal.h"
#include "lookup/pesquisaglobal2.h"
#include "lookup/ferramentas.h"
#include "lookup/pesquisaglobal5.h"
#include "lookup/pesquisaglobal5report.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/application.h"
#include "module/module.h"
#include "module/services.h"
#include "session/settings.h"

namespace {

QString hostDirectory() {
  return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

// The host's QApplication is being destroyed: Qt runs its post routines first, while the
// widgets still work, so the module's windows go then and never after it.
void onApplicationGone() { pi::Module::instance().applicationGone(); }

// The process is ending (exit() runs this before the libraries' destructors; a library
// unloaded before that runs it at its own unloading, after onUnload): what is left then is
// left to the system, since the objects it would touch may already be gone.
bool processEnding = false;
void onProcessEnd() { processEnding = true; }

bool startModule() {
  pi::Module& m = pi::Module::instance();
  if (m.started()) return true;
  try {
    // Every message of the module is a message box on the host's screen, from the start.
    pi::installDialogs(pi::moduleServices().dialogs);
    // A module started again under a new application object keeps what it was given.
    static bool configured = false;
    if (!configured) {
      configured = true;
      std::atexit(onProcessEnd);
      // Created hidden, in this order, and reused by every screen.
      m.addGlobal(QStringLiteral("F_PesquisaGlobal"), [] { return pi::TF_PesquisaGlobal::createGlobal(); }, true);
      m.addGlobal(QStringLiteral("F_PesquisaGlobal2"), [] { return pi::TF_PesquisaGlobal2::createGlobal(); }, true);
      m.addGlobal(QStringLiteral("F_PesquisaGlobal5"), [] { return pi::TF_PesquisaGlobal5::createGlobal(); }, true);
      // Goes with the application object at unload, not with LibExit.
      m.addGlobal(QStringLiteral("F_PesquisaGlobal5Report"), [] { return pi::TF_PesquisaGlobal5Report::createGlobal(); },
                  false);
      m.addGlobal(QStringLiteral("F_Erro"), [] { return pi::F_Erro = new pi::TF_Erro; }, true);
      // The tools the host may show in its own menu (found by object name).
      m.addGlobal(QLatin1String(pi::kFerramentasObjectName), [&m] { return pi::criaFerramentas(m.services()); }, true);
      m.setListFactory([](const pi::ModuleServices& services) { return ::createImportacaoProdutoList(services); });
      m.setServicesFactory(pi::moduleServices);
    }
    m.startup(pi::ModuleSettings::load(), hostDirectory());
    qAddPostRoutine(onApplicationGone);
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return false;
  }
}

// Runs when the host loads the library.
__attribute__((constructor)) void onLoad() { startModule(); }

// Runs when the host unloads it, or at the process's exit when it never did: what is left
// (modeless screens) goes with the application object while the host's application lives and
// the process goes on; without it nothing of the module is touched (it went with it).
__attribute__((destructor)) void onUnload() {
  qRemovePostRoutine(onApplicationGone);
  if (!processEnding && QCoreApplication::instance() && pi::ModuleApp::exists()) pi::ModuleApp::destroy();
}

void requireStarted() {
  if (!pi::Module::instance().started() && !startModule())
    throw pi::AppError(QStringLiteral("prodimport: módulo não iniciado (sem QApplication no hospedeiro)."));
}

}  // namespace

extern "C" {

// DatabaseHandle points to the host's open QSqlDatabase.
__attribute__((visibility("default"))) void DBSync(void* /*reserved1*/, void* databaseHandle, void* /*reserved2*/) {
  requireStarted();
  pi::Module::instance().DBSync(static_cast<QSqlDatabase*>(databaseHandle));
}

__attribute__((visibility("default"))) void Ex_F_ImportacaoProduto(void* /*reserved*/, unsigned char modal) {
  requireStarted();
  pi::Module::instance().Ex_F_ImportacaoProduto(modal != 0);
}

__attribute__((visibility("default"))) void LibExit() {
  pi::Module::instance().LibExit();
  pi::F_Erro = nullptr;
}
}
