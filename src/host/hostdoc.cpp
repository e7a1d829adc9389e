#include "host/hostdoc.h"

namespace erphost {

using pi::program::Completion;
using pi::program::DocOption;

pi::program::ProgramDoc hostDoc() {
  pi::program::ProgramDoc doc;
  doc.name = QStringLiteral("erp-host");
  doc.summary = QStringLiteral("the host ERP stand-in that opens the product-import module");
  doc.synopsis = {QStringLiteral("[OPTION]..."), QStringLiteral("--help"), QStringLiteral("--version")};
  doc.description = QStringLiteral(
      "Host ERP stand-in: opens the ERP database, leaves the connection parameters in the session table,\n"
      "loads the product-import module (libprodimport.so) and opens its batch list, as the ERP does.\n"
      "\n"
      "--help, --version, --no-gui and --smoke-test need no display.");
  doc.options = {
      {QStringLiteral("db"), {}, QStringLiteral("LOCATION"),
       QStringLiteral("embedded database folder or postgresql:// URL (default: $PRODIMPORT_DB, the settings' server "
                      "alias, ./prodimport-data)"),
       Completion::Folders, {}},
      {QStringLiteral("init-demo"), {}, {},
       QStringLiteral("create the ERP schema, the demo data and the sample supplier files first (in LOCATION/samples, "
                      "for a server in ./prodimport-samples; with --no-gui: only that)"),
       Completion::None, {}},
      {QStringLiteral("user"), {}, QStringLiteral("NAME"),
       QStringLiteral("database user (USER NAME; default: the settings' user, else DEMO)"), Completion::None, {}},
      {QStringLiteral("company"), {}, QStringLiteral("CODE"),
       QStringLiteral("current company (DEFAULT COMPANY; default: the settings' company, else 1)"), Completion::None,
       {}},
      {QStringLiteral("language"), {}, QStringLiteral("N"), QStringLiteral("1 Portuguese, 2 Spanish, 3 English (default 1)"),
       Completion::Choices, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}},
      {QStringLiteral("modeless"), {}, {},
       QStringLiteral("open the screen modeless and run the host's event loop, with the host's own tools window"),
       Completion::None, {}},
      {QStringLiteral("no-gui"), {}, {},
       QStringLiteral("no windows: errors go to stderr; with --init-demo build the database and exit, otherwise hand "
                      "the connection to the module (DBSync) and exit without the screen"),
       Completion::None, {}},
      {QStringLiteral("smoke-test"), {}, {},
       QStringLiteral("open the module's list window on an offscreen display, close it and exit (checks that a first "
                      "run works on a machine without a screen)"),
       Completion::None, {}},
      {QStringLiteral("tour"), {}, QStringLiteral("FOLDER"),
       QStringLiteral("run a short scripted tour through the module's windows on the demo database (the list, the "
                      "divergent batch, a rejected and a clean sample file, the inconsistency report, the item "
                      "printout, Importar), saving a picture of each step and the reports as PDF into FOLDER and "
                      "printing their paths; it changes the database, so give it a fresh one (--init-demo)"),
       Completion::Folders, {}},
      {QStringLiteral("module"), {}, QStringLiteral("PATH"),
       QStringLiteral("the module to load (default: libprodimport.so beside erp-host, else in the library folder it "
                      "was installed with)"),
       Completion::Files, {}},
      {QStringLiteral("help"), QStringLiteral("h"), {}, QStringLiteral("show this help and exit"), Completion::None, {}},
      {QStringLiteral("version"), QStringLiteral("V"), {}, QStringLiteral("show the version and exit"), Completion::None,
       {}},
  };
  doc.sections = {
      {QStringLiteral("Environment"),
       QStringLiteral("  PRODIMPORT_DB        database location, when --db is not given\n"
                      "  PRODIMPORT_USER      database user, when --user is not given\n"
                      "  PGPASSWORD           the user's password on PostgreSQL\n"
                      "  PRODIMPORT_COMPANY   current company, when --company is not given\n"
                      "  PRODIMPORT_SETTINGS  the settings file (default ~/.config/prodimport/prodimport.ini)")},
      {QStringLiteral("Exit codes"),
       QStringLiteral("  0  done (with --smoke-test: the list window opened; with --tour: every step was seen)\n"
                      "  1  the database or the module could not be opened, the window did not open, or a step of "
                      "the tour did not come")},
      {QStringLiteral("See also"), QStringLiteral("  prodimport(1)")},
  };
  return doc;
}

}  // namespace erphost
