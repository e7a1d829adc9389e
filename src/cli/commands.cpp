/*
 * Holds what commands share: the context they run with, the checks on options and positional
 * arguments, the copy of standard input, and the command that installs the schema. A Context
 * settles format, settings, locale and session options when built, but opens the database only on
 * the first session() or db() call, so a command that checks its arguments first rejects a wrong
 * one without connecting. Failures travel as exceptions: UsageError for the command line's
 * wording, RefusedError for a locale, user or company that is not known, ConnectionError with a
 * hint for a session that cannot be opened.
 */
#include "cli/commands.h"
#include "cli/texts.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>

#include "cli/console.h"
#include "cli/exitcode.h"
#include "import/store/batch.h"
#include "import/screens/batchdetail.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/sql.h"
#include "base/apperror.h"
#include "server/connection.h"
#include "server/schema.h"

namespace pi::cli {

namespace {
// Without --format the answer is Text; a name parseFormat does not know ends in UsageError. It
// runs in Context's initializer list, so no Context ever exists with an invalid format.
Format formatOf(const Invocation& inv) {
  if (!inv.hasGlobal(QStringLiteral("format"))) return Format::Text;
  const std::optional<Format> f = parseFormat(inv.global(QStringLiteral("format")));
  if (!f)
    throw UsageError(L("--format deve ser text, csv ou json, não '%1'", "--format debe ser text, csv o json, no '%1'", "--format must be text, csv or json, not '%1'").arg(inv.global(QStringLiteral("format"))),
                     inv.words);
  return *f;
}
}  // namespace

// Members are initialized in the order the class declares them, and sessionOptions reads the
// member `settings`, already moved from `s`. Keep `settings` declared before `options`, or that
// call would read an unconstructed object. `inv` is a reference, so the invocation must outlive
// the context.
Context::Context(const Invocation& invocation, ModuleSettings s)
    : inv(invocation), settings(std::move(s)), format(formatOf(invocation)), options(sessionOptions(invocation, settings)) {
  // Numbers and dates read and shown as on the workstation. A locale Qt does not know would
  // silently read "21,358" as nothing: refused.
  const QLocale locale(settings.locale);
  const QString name = settings.locale.trimmed();
  // QLocale falls back to the C locale for a name it cannot match, so a C result counts as an
  // error unless C or POSIX was asked for by name.
  if (locale.language() == QLocale::C && name != QLatin1String("C") && name != QLatin1String("POSIX"))
    throw RefusedError(L("Locale desconhecido '%1' (PRODIMPORT_LOCALE ou workstation/locale das configurações): use um nome como pt_BR, es_ES ou en_US.", "Locale desconocido '%1' (PRODIMPORT_LOCALE o workstation/locale de la configuración): use un nombre como pt_BR, es_ES o en_US.", "Unknown locale '%1' (PRODIMPORT_LOCALE or the settings' workstation/locale): use a name such as pt_BR, es_ES or en_US.")
                           .arg(settings.locale));
  // This default is process-wide: each QLocale built without a name afterwards follows it.
  QLocale::setDefault(locale);
}

// Opens the session on the first call and returns the same one afterwards. When the Session
// constructor throws, session_ stays empty, so hasSession() remains false and a later call tries
// again.
Session& Context::session() {
  if (!session_) {
    try {
      session_ = std::make_unique<Session>(options);
    } catch (const server::ConnectionError& e) {
      // A database another workstation keeps busy is there: nothing to install.
      if (e.busy()) throw;
      // The new error keeps the original cause and technical detail; only the message grows, by a
      // line with the hint.
      throw server::ConnectionError(e.message() + QLatin1Char('\n') + connectionHint(options, e.cause()), e.cause(),
                                    e.technical());
    } catch (const DbError& e) {
      // A busy database passes through unchanged here too, since a hint about a missing schema
      // would mislead.
      if (e.busy()) throw;
      // A server without the ERP schema lacks the session functions.
      throw server::ConnectionError(e.message() + QLatin1Char('\n') + schemaHint(options), server::ConnectionCause::Other,
                                    e.technical());
    }
    writeVerbose(L("banco %1, usuário %2, empresa %3\n", "base %1, usuario %2, empresa %3\n", "database %1, user %2, company %3\n")
                     .arg(printableLocation(options.location), options.user)
                     .arg(options.company));
    // Has to follow the assignment of session_, which the check uses directly. It runs only on the
    // call that opens the session.
    checkUserAndCompany();
  }
  return *session_;
}

// Only a user or company given as a global option is checked; values that reached the options
// another way are not questioned here.
void Context::checkUserAndCompany() {
  // A user or company named on the command line that the database does not know would only
  // give empty results: say so instead.
  if (inv.hasGlobal(QStringLiteral("user"))) {
    // The database says who is connected, through velta_user(), and the comparison ignores case.
    // One granted company is enough.
    Sql q(session_->db(), QStringLiteral("SELECT COUNT(*) FROM VELTA.USUARIO_EMPRESA WHERE UPPER(USUARIO) = UPPER(velta_user())"));
    const bool known = q.first() && q.value(0).toLongLong() > 0;
    // Ends the statement before a possible throw, so it does not stay active on the connection.
    q.query().finish();
    if (!known)
      throw RefusedError(L("O usuário %1 não tem nenhuma empresa neste banco de dados (nenhuma concedida em velta.usuario_empresa).", "El usuario %1 no tiene ninguna empresa en esta base de datos (ninguna otorgada en velta.usuario_empresa).", "The user %1 has no company in this database (none granted in velta.usuario_empresa).")
                             .arg(options.user));
  }
  // A company of 0 or less is not looked up, even when it was given on the command line.
  if (inv.hasGlobal(QStringLiteral("company")) && options.company > 0) {
    Sql q(session_->db(), QStringLiteral("SELECT COUNT(*) FROM VELTA_FIS.EMPRESA WHERE CODIGO_EMPRESA = :C"));
    q.bind(QStringLiteral("C"), options.company);
    const bool known = q.first() && q.value(0).toLongLong() > 0;
    q.query().finish();
    // The screens' own message for a company that is not there.
    if (!known) throw RefusedError(import::msg::kEmpresaNaoLocalizada);
  }
}

void Context::usageError(const QString& message) const { throw UsageError(message, inv.words); }

// Returns the code instead of throwing, so the caller has to return it itself, as in `return
// c.refuse(...)`.
int Context::refuse(const QString& message) const {
  writeErr(message + QLatin1Char('\n'));
  return ExitRefused;
}

// A missing argument reads as an empty string, which fails the conversion like any other
// non-number. So "12" gives 12, while "", "0", "-3", "1.5" and a number too large for 64 bits all
// end in UsageError.
qint64 Context::idArgument(int index) const {
  bool ok = false;
  const qint64 id = inv.arguments.value(index).toLongLong(&ok);
  if (!ok || id <= 0)
    usageError(L("%1 deve ser um número inteiro maior que 0, não '%2'", "%1 debe ser un número entero mayor que 0, no '%2'", "%1 must be a whole number greater than 0, not '%2'")
                   .arg(inv.command->arguments.value(index), inv.arguments.value(index)));
  return id;
}

// The fallback is not held against `minimum`, so a caller can pass an impossible value to
// recognize an absent option: cmdBatchNew uses -1 with a minimum of 0, and a typed -1 is still
// refused.
qint64 Context::numberOption(const QString& name, qint64 fallback, qint64 minimum) const {
  if (!inv.has(name)) return fallback;
  bool ok = false;
  const qint64 n = inv.value(name).toLongLong(&ok);
  if (!ok || n < minimum)
    usageError(L("--%1 deve ser um número inteiro de no mínimo %2, não '%3'", "--%1 debe ser un número entero de al menos %2, no '%3'", "--%1 must be a whole number of at least %2, not '%3'").arg(name).arg(minimum).arg(inv.value(name)));
  return n;
}

// `text` matters only in the text format: with false, CSV and JSON still get their record.
void writeRecord(const Context& c, const Table& record, bool text) {
  if (c.format == Format::Text && !text) return;
  writeOut(renderRecord(record, c.format));
}

// Reads the row back from the database, so the record shows what is stored after the change and
// not what the command expected.
Table batchState(Context& c, qint64 id) {
  Sql q(c.db(), QStringLiteral("SELECT STATUS, SEQUENCIAL_ROMANEIO FROM VELTA_VEN.IMPORTACAO_PRODUTO "
                               "WHERE ID_IMPORTACAO_PRODUTO = :ID"));
  q.bind(QStringLiteral("ID"), id);
  Table t({{QStringLiteral("id_importacao_produto"), QStringLiteral("Código"), true},
           {QStringLiteral("status"), QStringLiteral("Situação")},
           {QStringLiteral("sequencial_romaneio"), QStringLiteral("Romaneio"), true}});
  // There is one row in either case: a batch that is not found keeps its id with empty status and
  // manifest. A NULL manifest stays empty and does not turn into 0.
  if (q.first())
    t.addRow({id, q.value(0).toString(), q.value(1).isNull() ? QVariant() : QVariant(q.value(1).toLongLong())});
  else
    t.addRow({id, QVariant(), QVariant()});
  return t;
}

// The first "-" copies standard input; a later call with the same holder returns the existing
// copy, as the stream cannot be read again. The path is good only while the holder lives, because
// QTemporaryDir removes its folder when destroyed.
QString inputPath(const QString& argument, std::unique_ptr<QTemporaryDir>& holder) {
  if (argument != QLatin1String("-")) return argument;
  if (!holder) {
    holder = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("prodimport-XXXXXX")));
    if (!holder->isValid())
      throw AppError(L("Não foi possível criar uma pasta temporária em \"%1\".", "No se pudo crear una carpeta temporal en \"%1\".", "Could not create a temporary folder in \"%1\".").arg(QDir::tempPath()));
    QFile in;
    QFile out(holder->filePath(QStringLiteral("stdin")));
    if (!in.open(stdin, QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly))
      throw AppError(L("Não foi possível copiar a entrada padrão para \"%1\".", "No se pudo copiar la entrada estándar a \"%1\".", "Could not copy standard input to \"%1\".").arg(out.fileName()));
    while (!in.atEnd()) {
      // Blocks of 1 MiB (1 << 20 bytes) keep memory use independent of the input's size.
      const QByteArray block = in.read(1 << 20);
      // An empty block alone may just be the end of the input; only together with a stream error
      // is it a failure.
      if (block.isEmpty() && in.error() != QFileDevice::NoError)
        throw AppError(L("Não foi possível ler a entrada padrão: %1", "No se pudo leer la entrada estándar: %1", "Could not read standard input: %1").arg(in.errorString()));
      if (out.write(block) != block.size())
        throw AppError(L("Não foi possível copiar a entrada padrão para \"%1\".", "No se pudo copiar la entrada estándar a \"%1\".", "Could not copy standard input to \"%1\".").arg(out.fileName()));
    }
    // QFile buffers its writes, so a full disk may show up only at this flush.
    if (!out.flush()) throw AppError(L("Não foi possível copiar a entrada padrão para \"%1\".", "No se pudo copiar la entrada estándar a \"%1\".", "Could not copy standard input to \"%1\".").arg(out.fileName()));
    out.close();
  }
  return holder->filePath(QStringLiteral("stdin"));
}

// The index in layoutNames() is the combo position returned. Case and outer blanks do not matter:
// " csv " is compared as "CSV". usageError never returns, hence no value after the loop.
int layoutArgument(const Context& c) {
  const QString code = c.inv.value(QStringLiteral("layout")).trimmed().toUpper();
  for (int i = 0; i < import::layoutNames().size(); ++i)
    if (import::layoutCode(i) == code) return i;
  c.usageError(L("--layout deve ser 206, CSV, 218 ou 251, não '%1'", "--layout debe ser 206, CSV, 218 o 251, no '%1'", "--layout must be 206, CSV, 218 or 251, not '%1'").arg(c.inv.value(QStringLiteral("layout"))));
}

// Opens a session of its own and leaves c.session() alone, since that one would query the user and
// company tables before they need exist. The schema goes in first, then the demo data, then the
// sample files.
int cmdInit(Context& c) {
  // The schema may not exist yet: no current company is set.
  Session session(c.options, /*create=*/true);
  server::installSchema(session.connection());
  Table done({{QStringLiteral("local"), QStringLiteral("Local")},
              {QStringLiteral("usuario"), QStringLiteral("Usuário")},
              {QStringLiteral("demo"), QStringLiteral("Demo")},
              {QStringLiteral("amostras"), QStringLiteral("Amostras")}});
  // Without --demo the command ends here, the record's samples column left empty.
  if (!c.inv.has(QStringLiteral("demo"))) {
    writeInfo(L("Esquema do ERP pronto em %1\n", "Esquema del ERP listo en %1\n", "ERP schema ready at %1\n").arg(printableLocation(c.options.location)));
    done.addRow({printableLocation(c.options.location), c.options.user, false, QVariant()});
    writeRecord(c, done, false);
    return ExitDone;
  }
  // The connected user (the URL's login on PostgreSQL) is the one granted every company.
  QSqlQuery who(session.connection());
  // If the query fails or gives no row, the user of the session options is taken instead.
  const QString user = who.exec(QStringLiteral("SELECT velta_user() FROM dual")) && who.next() ? who.value(0).toString()
                                                                                              : c.options.user;
  server::installDemoData(session.connection(), user);
  QString samples = c.inv.value(QStringLiteral("samples"));
  // A server location is no folder to write into, so the samples go to prodimport-samples under
  // the current directory; otherwise they go to a samples folder inside the database location.
  if (samples.isEmpty())
    samples = server::isServerLocation(c.options.location) ? QDir::current().filePath(QStringLiteral("prodimport-samples"))
                                                           : QDir(c.options.location).filePath(QStringLiteral("samples"));
  server::writeSampleFiles(samples);
  writeInfo(L("Esquema do ERP e dados de demonstração prontos em %1 para o usuário %2; arquivos de exemplo em %3\n", "Esquema del ERP y datos de demostración listos en %1 para el usuario %2; archivos de ejemplo en %3\n", "ERP schema and demo data ready at %1 for user %2; sample files in %3\n")
               .arg(printableLocation(c.options.location), user, QDir::toNativeSeparators(samples)));
  done.addRow({printableLocation(c.options.location), user, true, QDir::toNativeSeparators(samples)});
  // The line above has already told a text user the outcome, so the record is for CSV and JSON
  // only.
  writeRecord(c, done, false);
  return ExitDone;
}

}  // namespace pi::cli
