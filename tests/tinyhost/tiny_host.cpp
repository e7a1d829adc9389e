// A host of another make, as small as one can be: it loads the module with dlopen, hands it a
// connection, opens the list modeless and then ends in one of the ways real hosts end, the
// careless ones included. The test that runs it looks at how the process ends.
//
//   tiny_host MODULE LOCATION ENDING
//   ENDING: orderly          LibExit, unload, then the application destroyed
//           app-first        the application destroyed, then the module unloaded (no LibExit)
//           libexit-app-first LibExit, the application destroyed, the module never unloaded
//           never-unloaded   the application destroyed, the module neither released nor unloaded
//           app-leaked       nothing released: the process just returns from main
#include <QApplication>
#include <QSqlDatabase>
#include <QTimer>
#include <cstdio>
#include <dlfcn.h>

#include "server/connection.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: tiny_host MODULE LOCATION ENDING\n");
    return 2;
  }
  const QString ending = QString::fromLocal8Bit(argv[3]);
  auto* app = new QApplication(argc, argv);
  pi::server::ConnectionOptions o;
  o.location = QString::fromLocal8Bit(argv[2]);
  o.connectionName = QStringLiteral("tiny-host");
  QSqlDatabase db;
  try {
    db = pi::server::openErpDatabase(o);
  } catch (const pi::server::ConnectionError& e) {
    std::fprintf(stderr, "tiny_host: %s\n", qPrintable(e.fullText()));
    return 3;
  }
  void* lib = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    std::fprintf(stderr, "tiny_host: %s\n", dlerror());
    return 3;
  }
  auto dbSync = reinterpret_cast<void (*)(void*, void*, void*)>(dlsym(lib, "DBSync"));
  auto open = reinterpret_cast<void (*)(void*, unsigned char)>(dlsym(lib, "Ex_F_ImportacaoProduto"));
  auto libExit = reinterpret_cast<void (*)()>(dlsym(lib, "LibExit"));
  if (!dbSync || !open || !libExit) return 3;
  dbSync(nullptr, &db, nullptr);
  open(nullptr, 0);
  QTimer::singleShot(300, app, &QCoreApplication::quit);
  app->exec();
  std::printf("tiny_host: list opened, ending %s\n", qPrintable(ending));
  std::fflush(stdout);

  if (ending == QLatin1String("orderly")) {
    libExit();
    dlclose(lib);
    delete app;
  } else if (ending == QLatin1String("app-first")) {
    delete app;
    dlclose(lib);
  } else if (ending == QLatin1String("libexit-app-first")) {
    libExit();
    delete app;
  } else if (ending == QLatin1String("never-unloaded")) {
    delete app;
  } else if (ending != QLatin1String("app-leaked")) {
    return 2;
  }
  return 0;
}
