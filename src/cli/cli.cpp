#include "cli/cli.h"

#include <QElapsedTimer>
#include <QHash>

#include "base/backend.h"
#include "cli/args.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/docs.h"
#include "cli/exitcode.h"
#include "platform/ui/apperror.h"
#include "platform/ui/dialogs.h"
#include "program/version.h"
#include "server/connection.h"

namespace pi::cli {

namespace {

const QString kProgram = QStringLiteral("prodimport");

OptionSpec opt(const QString& name, const QString& valueName, const QString& help, bool required = false,
               const QString& shortName = {}) {
  return OptionSpec{name, valueName, help, required, shortName};
}

const OptionSpec kDocument = opt(QStringLiteral("document"), QStringLiteral("N"),
                                 QStringLiteral("header document number (Documento), as typed on the screen"));
const OptionSpec kSeries =
    opt(QStringLiteral("series"), QStringLiteral("S"), QStringLiteral("header series (Série), as typed on the screen"));

struct Entry {
  CommandSpec command;
  Handler handler;
};

const QList<Entry>& entries() {
  static const QList<Entry> list{
      {{{QStringLiteral("init")},
        {},
        QStringLiteral("create the ERP schema (idempotent); --demo adds demo data and sample files"),
        QStringLiteral("Creates every table, sequence and server function of the ERP schema the module works on.\n"
                       "Running it again on an installed database changes nothing. For the embedded database the\n"
                       "folder is created when missing; a PostgreSQL database must exist already.\n"
                       "With --demo also installs the demo companies, suppliers, products, stock and parameters\n"
                       "(granting every company to the connecting user) and writes the sample supplier files."),
        {opt(QStringLiteral("demo"), {}, QStringLiteral("also install the demo data and write the sample files")),
         opt(QStringLiteral("samples"), QStringLiteral("DIR"),
             QStringLiteral("folder for the sample files (default: LOCATION/samples, or ./prodimport-samples "
                            "for a server)"))}},
       cmdInit},
      {{{QStringLiteral("batch"), QStringLiteral("new")},
        {},
        QStringLiteral("create a batch; prints its id"),
        QStringLiteral("Creates an import batch as Novo then Grava on the batch list: id from the sequence,\n"
                       "creation date and user, status P, the company of --company (the list's company filter;\n"
                       "0 or absent takes the session's current company), the supplier and the layout.\n"
                       "Prints the new batch's id alone on stdout."),
        {opt(QStringLiteral("supplier"), QStringLiteral("CODE"), QStringLiteral("supplier code (Fornecedor)"), true),
         opt(QStringLiteral("layout"), QStringLiteral("LAYOUT"),
             QStringLiteral("206 (Tervanox ERP), CSV, 218 (TXT - 218 Posições) or 251 (TXT - 251 Posições)"), true),
         opt(QStringLiteral("company"), QStringLiteral("CODE"),
             QStringLiteral("company filter of the list (default: the session's current company)"))}},
       cmdBatchNew},
      {{{QStringLiteral("batch"), QStringLiteral("list")},
        {},
        QStringLiteral("search the batches as the list screen does"),
        QStringLiteral("The batch list's search: batches of the permitted companies, by company, status and one\n"
                       "column condition, ordered by id. A batch is listed once per document and series of its\n"
                       "boxes. Without --value there is no column condition."),
        {opt(QStringLiteral("company"), QStringLiteral("CODE"),
             QStringLiteral("company (default: the session's current company; 0 = every permitted company)")),
         opt(QStringLiteral("status"), QStringLiteral("PDIC"),
             QStringLiteral("statuses to list: any of P (Pendentes), D (Divergente), I (Importado), "
                            "C (Cancelados); default PD")),
         opt(QStringLiteral("field"), QStringLiteral("CAPTION"),
             QStringLiteral("column to search, by its caption on the list (default Documento)")),
         opt(QStringLiteral("op"), QStringLiteral("OPERATOR"),
             QStringLiteral("Contendo, Iniciado, Finalizado, =, <, <=, >, >= or <> (default Contendo)")),
         opt(QStringLiteral("value"), QStringLiteral("TEXT"), QStringLiteral("value searched (compared in upper case)")),
         opt(QStringLiteral("pdf"), QStringLiteral("FILE"),
             QStringLiteral("write the list's printed listing (Ctrl+P on the screen) to FILE instead of the rows"))}},
       cmdBatchList},
      {{{QStringLiteral("batch"), QStringLiteral("show")},
        {QStringLiteral("ID")},
        QStringLiteral("show a batch (and its boxes)"),
        QStringLiteral("Shows the batch as the list has it; with --items also its boxes as the detail screen's\n"
                       "items grid lists them (with --format csv only the boxes are printed)."),
        {opt(QStringLiteral("items"), {}, QStringLiteral("also list the batch's boxes")),
         opt(QStringLiteral("pdf"), QStringLiteral("FILE"),
             QStringLiteral("with --items: write the item printout (Imprimir) to this PDF file instead"))}},
       cmdBatchShow},
      {{{QStringLiteral("batch"), QStringLiteral("cancel")},
        {QStringLiteral("ID")},
        QStringLiteral("cancel a pending or divergent batch"),
        QStringLiteral("Cancelar on the list: the batch becomes C, its manifest number is cleared and that\n"
                       "manifest deleted. Refused (exit 4) unless the batch is P or D."),
        {}},
       cmdBatchCancel},
      {{{QStringLiteral("batch"), QStringLiteral("delete")},
        {QStringLiteral("ID")},
        QStringLiteral("delete a pending or divergent batch"),
        QStringLiteral("Exclui on the list: deletes the batch with its files, boxes and manifest. Refused (exit 4)\n"
                       "unless the batch is P or D, or while a product reception uses its manifest."),
        {}},
       cmdBatchDelete},
      {{{QStringLiteral("file"), QStringLiteral("add")},
        {QStringLiteral("ID"), QStringLiteral("PATH")},
        QStringLiteral("read a supplier file into a batch"),
        QStringLiteral("The \"+\" of the detail screen: reads the file with the batch's layout, checks every line\n"
                       "and stores the file whole or nothing at all. A file with\n"
                       "inconsistencies is rejected (exit 3): the list of problems is printed on stdout and the\n"
                       "batch becomes D. Any other failure of the reading also leaves the batch D (exit 1); a\n"
                       "failed save of the batch before the reading reads nothing (exit 1).\n"
                       "The 218-position layout takes the header document and series of the boxes from\n"
                       "--document and --series. A file whose very bytes a batch that is not cancelled already\n"
                       "holds is refused (exit 4, saying which batch and file) unless --allow-duplicate is given."),
        {kDocument, kSeries,
         opt(QStringLiteral("allow-duplicate"), {},
             QStringLiteral("store the file even when a batch that is not cancelled holds the same file")),
         opt(QStringLiteral("report"), QStringLiteral("FILE.pdf"),
             QStringLiteral("when the file is rejected, also write the inconsistency report (Inconsistências) to "
                            "this PDF file"))}},
       cmdFileAdd},
      {{{QStringLiteral("file"), QStringLiteral("list")},
        {QStringLiteral("ID")},
        QStringLiteral("list the files of a batch"),
        QStringLiteral("The files of the batch, as the search of the detail screen's \"-\" offers them."),
        {}},
       cmdFileList},
      {{{QStringLiteral("file"), QStringLiteral("remove")},
        {QStringLiteral("ID"), QStringLiteral("FILE_ID")},
        QStringLiteral("remove a stored file and its boxes"),
        QStringLiteral("The \"-\" of the detail screen: deletes the file and its boxes together. Refused (exit 4)\n"
                       "unless the batch is P or D."),
        {}},
       cmdFileRemove},
      {{{QStringLiteral("import")},
        {QStringLiteral("ID")},
        QStringLiteral("import a batch (manifest and reception-consistency rows)"),
        QStringLiteral("Importar on the detail screen: writes the shipping manifest (when the batch has none yet)\n"
                       "and one reception-consistency row per box, and sets the batch to I. Layouts other than\n"
                       "Tervanox ERP need --document and --series. Refused (exit 4) when the batch is not P or D,\n"
                       "has no boxes, or lacks the document or series; any later failure leaves the batch D\n"
                       "(exit 1)."),
        {kDocument, kSeries}},
       cmdImport},
      {{{QStringLiteral("undo")},
        {QStringLiteral("ID")},
        QStringLiteral("undo the import of a batch"),
        QStringLiteral("Desfaz Importação on the detail screen: deletes the batch's reception-consistency rows\n"
                       "and sets it back to P, keeping its manifest. Refused (exit 4) when the batch is not I or\n"
                       "while a product reception uses its manifest; a database failure changes nothing (exit 1)."),
        {}},
       cmdUndo},
      {{{QStringLiteral("layout")},
        {QStringLiteral("LAYOUT")},
        QStringLiteral("the documentation of a file layout (Leiaute)"),
        QStringLiteral("The documentation handed to suppliers for a layout: 206 (Tervanox ERP, three pages, the\n"
                       "third documenting CSV), CSV, 218 or 251. Prints the table of fields; with --pdf writes\n"
                       "the printed documentation to a PDF file instead."),
        {opt(QStringLiteral("pdf"), QStringLiteral("FILE"), QStringLiteral("write the documentation to this PDF file"))}},
       cmdLayout},
      {{{QStringLiteral("check")},
        {QStringLiteral("FILE...")},
        QStringLiteral("check supplier files without storing anything (--offline: without a database)"),
        QStringLiteral(
            "Runs the very reading of \"+\" on each FILE with the layout given: the structure of every line,\n"
            "the content checks, the product cross-reference of --supplier, the boxes against the stock of\n"
            "the session's company (--company), and the conversions of the storing pass. Nothing is stored:\n"
            "the reading runs in a transaction that is always rolled back, takes no sequence value, and no\n"
            "batch is created or changed. Each file is listed under its own name: with --format text a\n"
            "heading and its inconsistencies, csv the inconsistencies of every file in one table, json one\n"
            "object per file. Exit 0 when every file is clean, 3 when a file has inconsistencies, 4 when a\n"
            "file, the company or the supplier is not found, 1 when a reading fails (its message on\n"
            "stderr, as \"+\" shows it); the worst file decides.\n"
            "\n"
            "With --offline no database is opened, so a plant can check the files it generates. Checked:\n"
            "line lengths and delimiters, required fields (blanks and zeros), numbers, dates, tares and\n"
            "weights, and a box number repeated within the file. Skipped: the product cross-reference\n"
            "(\"Produto ... não configurado para o fornecedor\"), the box already imported and still in\n"
            "stock (\"A Caixa número ... já foi importada\"), and, for layout 206 at 447 columns, the\n"
            "supplier integration of CNPJ, species and age. A box repeated within the file is reported only\n"
            "offline: with the database, as \"+\", the same box on two lines is stored twice."),
        {opt(QStringLiteral("layout"), QStringLiteral("LAYOUT"),
             QStringLiteral("206 (Tervanox ERP), CSV, 218 (TXT - 218 Posições) or 251 (TXT - 251 Posições)"), true),
         opt(QStringLiteral("supplier"), QStringLiteral("CODE"),
             QStringLiteral("supplier code whose product cross-reference is used (required unless --offline)")),
         opt(QStringLiteral("offline"), {}, QStringLiteral("no database: only the checks that need none")),
         kDocument, kSeries}},
       cmdCheck},
  };
  return list;
}

}  // namespace

const CommandLine& commandLine() {
  static const CommandLine line = [] {
    QList<CommandSpec> commands;
    for (const Entry& e : entries()) commands << e.command;
    return CommandLine(
        kProgram,
        QStringLiteral("Runs the product-import module's operations without a screen, with the behaviour of the\n"
                       "screens: batches, supplier files, import and undo."),
        {opt(QStringLiteral("db"), QStringLiteral("LOCATION"),
             QStringLiteral("embedded database folder or postgresql:// URL (default: $PRODIMPORT_DB, the "
                            "settings' server alias, ./prodimport-data)"),
             false, QStringLiteral("d")),
         opt(QStringLiteral("user"), QStringLiteral("NAME"),
             QStringLiteral("database user (default: the settings' user, else DEMO); on PostgreSQL the login, "
                            "with the password of the settings or PGPASSWORD")),
         opt(QStringLiteral("company"), QStringLiteral("CODE"),
             QStringLiteral("the session's current company (default: DEFAULT COMPANY of the settings, else 1)")),
         opt(QStringLiteral("format"), QStringLiteral("FORMAT"),
             QStringLiteral("text, csv or json for commands that print rows (default text)"), false,
             QStringLiteral("f")),
         opt(QStringLiteral("quiet"), {}, QStringLiteral("only failures and refusals on stderr; no progress"), false,
             QStringLiteral("q")),
         opt(QStringLiteral("verbose"), {}, QStringLiteral("also say on stderr what the run works on and how long it took"),
             false, QStringLiteral("v"))},
        commands,
        QStringLiteral("Messages the screens would show go to stderr word for word; questions the screens ask\n"
                       "are answered Yes (the command is the confirmation). stdout carries data only.\n"
                       "\n"
                       "Environment:\n"
                       "  PRODIMPORT_DB        database location, when --db is not given\n"
                       "  PRODIMPORT_USER      database user, when --user is not given\n"
                       "  PGPASSWORD           the user's password on PostgreSQL\n"
                       "  PRODIMPORT_COMPANY   current company, when --company is not given\n"
                       "  PRODIMPORT_CODEPAGE  code page of supplier files (default Windows-1252)\n"
                       "  PRODIMPORT_LOCALE    numbers and dates of supplier files (default pt_BR)\n"
                       "  PRODIMPORT_SETTINGS  the settings file (default ~/.config/prodimport/prodimport.ini)\n"
                       "\n"
                       "Exit codes:\n"
                       "  0  done\n"
                       "  1  any other failure (a reading that fails leaves the batch D and stores nothing)\n"
                       "  2  usage error: nothing was done\n"
                       "  3  file rejected for inconsistencies: the list is on stdout, the batch is D\n"
                       "  4  refused by a rule or precondition (status, missing company, supplier, document or\n"
                       "     series, file or batch not found): nothing changed\n"
                       "  75 the database is busy: another workstation held the data past the configured wait;\n"
                       "     nothing was changed, try again later\n"));
  }();
  return line;
}

bool drawsReports(const QStringList& arguments) {
  try {
    const Invocation inv = commandLine().parse(arguments);
    return !inv.help && !inv.version && (inv.has(QStringLiteral("pdf")) || inv.has(QStringLiteral("report")));
  } catch (const UsageError&) {
    return false;
  }
}

namespace {

int runCommand(const QStringList& arguments) {
  ConsoleDialogs console;
  DialogsScope scope(console);
  const CommandLine& line = commandLine();
  QStringList words;
  // The build writes the manual page and the bash completion from the help texts.
  if (arguments == QStringList{QStringLiteral("--man-page")}) {
    writeOut(program::manPage(programDoc(), program::commitDate(), program::versionLine(kProgram)));
    return ExitDone;
  }
  if (arguments == QStringList{QStringLiteral("--bash-completion")}) {
    writeOut(program::bashCompletion(programDoc()));
    return ExitDone;
  }
  try {
    const Invocation inv = line.parse(arguments);
    words = inv.words;
    if (inv.help) {
      writeOut(line.help(inv.words));
      return ExitDone;
    }
    if (inv.version) {
      writeOut(program::versionLine(kProgram) + QLatin1Char('\n'));
      return ExitDone;
    }
    if (inv.hasGlobal(QStringLiteral("quiet")) && inv.hasGlobal(QStringLiteral("verbose")))
      throw UsageError(QStringLiteral("--quiet and --verbose exclude each other"), inv.words);
    setVerbosity(inv.hasGlobal(QStringLiteral("quiet")) ? -1 : inv.hasGlobal(QStringLiteral("verbose")) ? 1 : 0);
    Handler handler = nullptr;
    for (const Entry& e : entries())
      if (e.command.words == inv.command->words) handler = e.handler;
    QElapsedTimer clock;
    clock.start();
    Context context(inv, ModuleSettings::load());
    const int code = handler(context);
    // Refused or failed because a lock was held past the wait: the one code to retry on.
    const int exit = (code == ExitFailure || code == ExitRefused) && busyErrorsSeen() > 0 ? int(ExitBusy) : code;
    writeVerbose(QStringLiteral("%1: exit %2 after %3 s\n")
                     .arg(inv.words.join(QLatin1Char(' ')))
                     .arg(exit)
                     .arg(QString::number(clock.elapsed() / 1000.0, 'f', 2)));
    return exit;
  } catch (const UsageError& e) {
    const QStringList hintWords = e.words().isEmpty() ? words : e.words();
    writeErr(QStringLiteral("%1: %2\nRun '%1 %3--help' for usage.\n")
                 .arg(kProgram, e.message(),
                      hintWords.isEmpty() ? QString() : hintWords.join(QLatin1Char(' ')) + QLatin1Char(' ')));
    return ExitUsage;
  } catch (const RefusedError& e) {
    writeErr(terminalText(e.message()) + QLatin1Char('\n'));
    return ExitRefused;
  } catch (const server::ConnectionError& e) {
    writeErr(terminalText(e.message()) + QLatin1Char('\n'));
    return e.busy() || busyErrorsSeen() > 0 ? ExitBusy : ExitFailure;
  } catch (const Abort&) {
    return busyErrorsSeen() > 0 ? ExitBusy : ExitFailure;
  } catch (const std::exception& e) {
    writeErr(terminalText(messageOf(e)) + QLatin1Char('\n'));
    return busyErrorsSeen() > 0 ? ExitBusy : ExitFailure;
  }
}

// Whether the command line asks for JSON, read before it is parsed so that a usage error
// is JSON too: --format json, --format=json, -f json, -fjson, in any case.
bool asksJson(const QStringList& arguments) {
  bool json = false;
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& a = arguments.at(i);
    if (a == QLatin1String("--")) break;
    QString value;
    if (a == QLatin1String("--format") || a == QLatin1String("-f"))
      value = arguments.value(i + 1);
    else if (a.startsWith(QLatin1String("--format=")))
      value = a.mid(9);
    else if (a.startsWith(QLatin1String("-f")) && !a.startsWith(QLatin1String("--")))
      value = a.mid(2);
    else
      continue;
    json = parseFormat(value) == Format::Json;
  }
  return json;
}

}  // namespace

int run(const QStringList& arguments) {
  setJsonMessages(asksJson(arguments));
  int code = runCommand(arguments);
  // Rows not yet written go now; output that could not be written is a failure.
  try {
    Out::standard().flush();
  } catch (const std::exception& e) {
    writeErr(terminalText(messageOf(e)) + QLatin1Char('\n'));
    if (code == ExitDone) code = ExitFailure;
  }
  finishMessages(code);
  return code;
}

}  // namespace pi::cli
