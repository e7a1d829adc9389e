#include "cli/commands.h"

#include <QDir>
#include <QSqlQuery>

#include "cli/console.h"
#include "cli/exitcode.h"
#include "import/store/batch.h"
#include "platform/dataset/dberror.h"
#include "server/connection.h"
#include "server/schema.h"

namespace pi::cli {

namespace {
Format formatOf(const Invocation& inv) {
  if (!inv.hasGlobal(QStringLiteral("format"))) return Format::Text;
  const std::optional<Format> f = parseFormat(inv.global(QStringLiteral("format")));
  if (!f)
    throw UsageError(QStringLiteral("--format must be text, csv or json, not '%1'").arg(inv.global(QStringLiteral("format"))),
                     inv.words);
  return *f;
}
}  // namespace

Context::Context(const Invocation& invocation, ModuleSettings s)
    : inv(invocation), settings(std::move(s)), format(formatOf(invocation)), options(sessionOptions(invocation, settings)) {
  // Numbers and dates read and shown as on the workstation.
  QLocale::setDefault(QLocale(settings.locale));
}

Session& Context::session() {
  if (!session_) {
    try {
      session_ = std::make_unique<Session>(options);
    } catch (const server::ConnectionError& e) {
      // A database another workstation keeps busy is there: nothing to install.
      if (e.busy()) throw;
      throw server::ConnectionError(e.message() + QLatin1Char('\n') + connectionHint(options, e.cause()), e.cause());
    } catch (const DbError& e) {
      if (e.busy()) throw;
      // A server without the ERP schema lacks the session functions.
      throw server::ConnectionError(e.message() + QLatin1Char('\n') + schemaHint(options));
    }
  }
  return *session_;
}

void Context::usageError(const QString& message) const { throw UsageError(message, inv.words); }

int Context::refuse(const QString& message) const {
  writeErr(message + QLatin1Char('\n'));
  return ExitRefused;
}

qint64 Context::idArgument(int index) const {
  bool ok = false;
  const qint64 id = inv.arguments.value(index).toLongLong(&ok);
  if (!ok || id <= 0)
    usageError(QStringLiteral("%1 must be a whole number greater than 0, not '%2'")
                   .arg(inv.command->arguments.value(index), inv.arguments.value(index)));
  return id;
}

qint64 Context::numberOption(const QString& name, qint64 fallback, qint64 minimum) const {
  if (!inv.has(name)) return fallback;
  bool ok = false;
  const qint64 n = inv.value(name).toLongLong(&ok);
  if (!ok || n < minimum)
    usageError(QStringLiteral("--%1 must be a whole number of at least %2, not '%3'").arg(name).arg(minimum).arg(inv.value(name)));
  return n;
}

int layoutArgument(const Context& c) {
  const QString code = c.inv.value(QStringLiteral("layout")).trimmed().toUpper();
  for (int i = 0; i < import::layoutNames().size(); ++i)
    if (import::layoutCode(i) == code) return i;
  c.usageError(QStringLiteral("--layout must be 206, CSV, 218 or 251, not '%1'").arg(c.inv.value(QStringLiteral("layout"))));
}

int cmdInit(Context& c) {
  // The schema may not exist yet: no current company is set.
  Session session(c.options, /*create=*/true);
  server::installSchema(session.connection());
  if (!c.inv.has(QStringLiteral("demo"))) {
    writeErr(QStringLiteral("ERP schema ready at %1\n").arg(printableLocation(c.options.location)));
    return ExitDone;
  }
  // The connected user (the URL's login on PostgreSQL) is the one granted every company.
  QSqlQuery who(session.connection());
  const QString user = who.exec(QStringLiteral("SELECT velta_user() FROM dual")) && who.next() ? who.value(0).toString()
                                                                                              : c.options.user;
  server::installDemoData(session.connection(), user);
  QString samples = c.inv.value(QStringLiteral("samples"));
  if (samples.isEmpty())
    samples = server::isServerLocation(c.options.location) ? QDir::current().filePath(QStringLiteral("prodimport-samples"))
                                                           : QDir(c.options.location).filePath(QStringLiteral("samples"));
  server::writeSampleFiles(samples);
  writeErr(QStringLiteral("ERP schema and demo data ready at %1 for user %2; sample files in %3\n")
               .arg(printableLocation(c.options.location), user, QDir::toNativeSeparators(samples)));
  return ExitDone;
}

}  // namespace pi::cli
