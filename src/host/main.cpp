// erp-host: the stand-in host ERP. Opens the ERP database, leaves the connection
// parameters in the session table, loads the module and calls its exports in order.
#include <dlfcn.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QRandomGenerator>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>
#include <optional>

#include "host/hostdoc.h"
#include "program/language.h"
#include "host/toolsmenu.h"
#include "host/tour.h"
#include "program/version.h"
#include "server/connection.h"
#include "server/debuglog.h"
#include "server/schema.h"
#include "server/settings.h"

namespace {

// The message goes to stderr in both modes; the box is added when there are windows. The constant
// 1 lets callers write return fail(...). The box needs a QApplication, so parseOptions, which runs
// before one exists, prints its errors itself.
int fail(const QString& message, bool gui) {
  std::fprintf(stderr, "erp-host: %s\n", qPrintable(message));
  if (gui) QMessageBox::critical(nullptr, QStringLiteral("erp-host"), message);
  return 1;
}

// The alphabet has 26 letters and 10 digits, hence bounded(36), which gives 0 to 35: 0 picks 'A',
// 26 picks '0' and 35 picks '9'. Alphabet and bound must change together.
// QRandomGenerator::system() draws on the operating system's generator, as fits a password.
QString generatedRolePassword() {
  // Upper-case letters and digits, 29 characters, as the server expects.
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  QString s;
  for (int i = 0; i < 29; ++i) s += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(36)]);
  return s;
}

// Replaces the connection parameters of an earlier run. The only wildcard in the LIKE pattern is
// %, so the asterisks match themselves and session rows with other names stay. A failed statement
// throws ConnectionError, which main turns into exit code 1.
void writeSessionRows(QSqlDatabase& db, const QStringList& params) {
  QSqlQuery del(db);
  if (!del.exec(QStringLiteral("DELETE FROM velta.velta_session WHERE name LIKE '*BDE*%'")))
    throw pi::server::ConnectionError(QStringLiteral("Tabela de sessão velta.velta_session indisponível: ") +
                                      del.lastError().text());
  int n = 0;
  for (const QString& p : params) {
    QSqlQuery ins(db);
    ins.prepare(QStringLiteral("INSERT INTO velta.velta_session (name, c_value, n_value) VALUES (:name, :value, :n)"));
    // Splits at the first equals sign only: "SERVER NAME=x?a=b" becomes the name "*BDE*SERVER
    // NAME" and the value "x?a=b". The prefix is what the DELETE above looks for, so the two must
    // stay alike.
    ins.bindValue(QStringLiteral(":name"), QStringLiteral("*BDE*") + p.section(QLatin1Char('='), 0, 0));
    ins.bindValue(QStringLiteral(":value"), p.section(QLatin1Char('='), 1));
    ins.bindValue(QStringLiteral(":n"), ++n);
    if (!ins.exec()) throw pi::server::ConnectionError(ins.lastError().text());
  }
}

// libprodimport.so beside erp-host (a build folder), else in the library folder the two
// were installed with, found from where erp-host is (so an unpacked package works too).
QString defaultModulePath() {
  const QDir here(QCoreApplication::applicationDirPath());
  const QString beside = here.filePath(QStringLiteral("libprodimport.so"));
  if (QFileInfo::exists(beside)) return beside;
  // Existence is not checked here: a missing module is reported when dlopen fails. cleanPath folds
  // the way up and down again, so /opt/erp/bin with ../lib would give
  // /opt/erp/lib/libprodimport.so.
  return QDir::cleanPath(here.filePath(QStringLiteral(PI_MODULE_DIR_FROM_BIN "/libprodimport.so")));
}

// The options, parsed before any application object exists so that --help and --no-gui
// need no display.
struct HostOptions {
  QCommandLineParser parser;
  bool gui = true;
  bool smokeTest = false;
};

// Only --language has a parser default, so its value is "1" when not given, while db, user and
// company come back empty and let main fall back to the settings.
void declareOptions(QCommandLineParser& parser, const pi::program::ProgramDoc& doc) {
  for (const pi::program::DocOption& o : doc.options) {
    QStringList names{o.name};
    if (!o.shortName.isEmpty()) names.prepend(o.shortName);
    parser.addOption({names, o.help, o.valueName, o.name == QLatin1String("language") ? QStringLiteral("1") : QString()});
  }
}

// Returns an exit code when the options alone end the run (help, version, a bad option).
std::optional<int> parseOptions(int argc, char** argv, HostOptions& o) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  // The help speaks --language's language, else the environment's, as prodimport's does.
  const pi::program::ProgramDoc doc = erphost::hostDoc(pi::program::languageOf(args.mid(1)));
  // The build writes the manual page (in each language, --language N) and the bash
  // completion from the help texts.
  if (args.value(1) == QLatin1String("--man-page")) {
    std::fputs(pi::program::manPage(doc, pi::program::commitDate(), pi::program::versionLine(doc.name)).toUtf8(), stdout);
    return 0;
  }
  // Matches only as the sole argument, whereas --man-page may be followed by --language N. Neither
  // is among the document's options, so the parser would reject both; they have to be tested
  // before it runs.
  if (args.mid(1) == QStringList{QStringLiteral("--bash-completion")}) {
    std::fputs(pi::program::bashCompletion(doc).toUtf8(), stdout);
    return 0;
  }
  declareOptions(o.parser, doc);
  if (!o.parser.parse(args)) {
    std::fprintf(stderr, "erp-host: %s\n", qPrintable(o.parser.errorText()));
    return 1;
  }
  if (o.parser.isSet(QStringLiteral("help"))) {
    std::fputs(pi::program::helpText(doc).toUtf8(), stdout);
    return 0;
  }
  if (o.parser.isSet(QStringLiteral("version"))) {
    std::fputs((pi::program::versionLine(doc.name) + QLatin1Char('\n')).toUtf8(), stdout);
    return 0;
  }
  o.smokeTest = o.parser.isSet(QStringLiteral("smoke-test"));
  // A smoke test counts as having no windows, so an error raises no message box that would wait
  // for someone to close it.
  o.gui = !o.parser.isSet(QStringLiteral("no-gui")) && !o.smokeTest;
  return std::nullopt;
}

// The smoke test: the list window must open and show; then it is closed.
int smokeTest(void (*open)(void*, unsigned char)) {
  open(nullptr, 0);
  QCoreApplication::processEvents();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->objectName() == QLatin1String("F_ImportacaoProduto") && w->isVisible()) {
      std::printf("erp-host: list window \"%s\" opened\n", qPrintable(w->windowTitle()));
      w->close();
      QCoreApplication::processEvents();
      return 0;
    }
  }
  std::fprintf(stderr, "erp-host: the list window did not open\n");
  return 1;
}

}  // namespace

// Parses, connects, fills the session table, loads the module, runs it in one mode and unloads it.
// Options come first because QT_QPA_PLATFORM is read when QApplication is constructed; setting it
// later has no effect. Failures up to the lookup of the exports return through fail(); exceptions
// after that set rc, so that LibExit still runs.
int main(int argc, char** argv) {
  HostOptions options;
  if (const std::optional<int> done = parseOptions(argc, argv, options)) return *done;
  // Without windows the module still needs its QApplication: on the offscreen display.
  if (options.smokeTest || (!options.gui && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  pi::server::routeQtDiagnostics();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("erp-host"));
  const QCommandLineParser& parser = options.parser;

  const bool gui = options.gui;
  pi::ModuleSettings settings = pi::ModuleSettings::load();
  QString location = parser.value(QStringLiteral("db"));
  // The command line comes first, then the settings, then a fixed value. User is settled in the
  // same order: with neither --user nor a stored user it is DEMO.
  if (location.isEmpty()) location = settings.serverAlias;
  if (location.isEmpty()) location = QDir::current().filePath(QStringLiteral("prodimport-data"));
  QString user = parser.value(QStringLiteral("user"));
  if (user.isEmpty()) user = settings.user.isEmpty() ? QStringLiteral("DEMO") : settings.user;
  QString company = parser.value(QStringLiteral("company"));
  if (company.isEmpty()) company = QString::number(settings.defaultCompany);

  pi::server::ConnectionOptions connection;
  connection.location = location;
  connection.user = user;
  connection.password = settings.password;
  connection.connectionName = QStringLiteral("erp-host");
  connection.create = parser.isSet(QStringLiteral("init-demo"));
  connection.busyTimeoutSeconds = settings.busyTimeoutSeconds;
  connection.lockTimeoutSeconds = settings.lockTimeoutSeconds;
  // Beside an embedded database; for a server, in the current folder.
  const QString samples = pi::server::isServerLocation(location)
                              ? QDir::current().absoluteFilePath(QStringLiteral("prodimport-samples"))
                              : QDir(location).absoluteFilePath(QStringLiteral("samples"));
  QSqlDatabase db;
  try {
    db = pi::server::openErpDatabase(connection);
    if (parser.isSet(QStringLiteral("init-demo"))) {
      pi::server::installSchema(db);
      QSqlQuery who(db);
      who.exec(QStringLiteral("SELECT velta_user() FROM dual"));
      const QString demoUser = who.next() ? who.value(0).toString() : user;
      pi::server::installDemoData(db, demoUser);
      // A stored password is kept, so repeating --init-demo does not change it. A new one goes
      // into the settings and onto the role, so both hold the same value.
      if (settings.rolePassword.isEmpty()) {
        settings.rolePassword = generatedRolePassword();
        pi::ModuleSettings::store(QStringLiteral("database/rolePassword"), settings.rolePassword);
      }
      pi::server::setRolePassword(db, QStringLiteral("VELTA_USER"), settings.rolePassword);
      pi::server::installDemoBatches(db, demoUser);
      pi::server::writeSampleFiles(samples);
      std::printf("erp-host: demo database ready at %s\n", qPrintable(pi::server::locationWithoutPassword(location)));
      std::printf("erp-host: sample supplier files in %s\n", qPrintable(QDir::toNativeSeparators(samples)));
      // With --no-gui, building the database is the whole job. A smoke test also has gui false,
      // but goes on to open the window.
      if (!gui && !options.smokeTest) return 0;
    }
    QSqlQuery setCompany(db);
    setCompany.prepare(QStringLiteral("SELECT velta_set_empresa(:c) FROM dual"));
    setCompany.bindValue(QStringLiteral(":c"), company.toDouble());
    if (!setCompany.exec()) throw pi::server::ConnectionError(setCompany.lastError().text());
    // Becomes four rows numbered 1 to 4 in this order. The location is written without its
    // password.
    writeSessionRows(db, {QStringLiteral("LANGUAGE=") + parser.value(QStringLiteral("language")),
                          QStringLiteral("DEFAULT COMPANY=") + company, QStringLiteral("USER NAME=") + user,
                          QStringLiteral("SERVER NAME=") + pi::server::locationWithoutPassword(location)});
  } catch (const pi::server::ConnectionError& e) {
    return fail(e.fullText(), gui);
  }

  QString modulePath = parser.value(QStringLiteral("module"));
  if (modulePath.isEmpty()) modulePath = defaultModulePath();
  // RTLD_NOW resolves the module's undefined functions at once, so an unresolved one fails here
  // with a message, not in the middle of the run. RTLD_LOCAL keeps its symbols from serving
  // libraries loaded later.
  void* lib = dlopen(qPrintable(modulePath), RTLD_NOW | RTLD_LOCAL);
  if (!lib) return fail(QStringLiteral("não foi possível carregar %1: %2").arg(modulePath, QString::fromLocal8Bit(dlerror())), gui);
  using DBSyncFn = void (*)(void*, void*, void*);
  using OpenFn = void (*)(void*, unsigned char);
  using ExitFn = void (*)();
  // Neither the compiler nor dlsym checks these casts: the three signatures above have to match
  // the module's exports exactly. The three are looked up before any is called.
  auto dbSync = reinterpret_cast<DBSyncFn>(dlsym(lib, "DBSync"));
  auto open = reinterpret_cast<OpenFn>(dlsym(lib, "Ex_F_ImportacaoProduto"));
  auto libExit = reinterpret_cast<ExitFn>(dlsym(lib, "LibExit"));
  if (!dbSync || !open || !libExit) return fail(QStringLiteral("%1 não exporta DBSync, Ex_F_ImportacaoProduto e LibExit.").arg(modulePath), gui);

  int rc = 0;
  try {
    dbSync(nullptr, &db, nullptr);
    if (options.smokeTest) {
      rc = smokeTest(open);
    } else if (parser.isSet(QStringLiteral("tour"))) {
      rc = erphost::runTour(open, QDir::current().absoluteFilePath(parser.value(QStringLiteral("tour"))), samples);
    } else if (gui) {
      const bool modeless = parser.isSet(QStringLiteral("modeless"));
      // Modal (1) leaves control with the module's window; modeless (0) returns, and the host runs
      // the event loop itself. With plain --no-gui no branch applies and DBSync is the whole
      // exchange.
      open(nullptr, modeless ? 0 : 1);
      if (modeless) rc = erphost::execWithToolsWindow(app);
    }
  } catch (const std::exception& e) {
    rc = fail(QString::fromUtf8(e.what()), gui);
  }
  // Reached after a caught exception too. The module lets go first, then the connection closes,
  // then this handle to it is dropped.
  libExit();
  db.close();
  db = QSqlDatabase();
  // The module's objects are gone with LibExit; unloading it is safe now.
  dlclose(lib);
  return rc;
}
