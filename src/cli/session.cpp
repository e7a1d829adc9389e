#include "cli/session.h"

#include <QDir>
#include <QScopeGuard>

#include "cli/args.h"
#include "platform/dataset/sql.h"
#include "server/connection.h"

namespace pi::cli {

namespace {
const QString kConnectionName = QStringLiteral("prodimport-cli");
}

SessionOptions sessionOptions(const Invocation& inv, const ModuleSettings& settings) {
  SessionOptions o;
  o.location = inv.global(QStringLiteral("db"));
  if (o.location.isEmpty()) o.location = settings.serverAlias;
  if (o.location.isEmpty()) o.location = QDir::current().filePath(QStringLiteral("prodimport-data"));
  o.user = inv.global(QStringLiteral("user"));
  if (o.user.isEmpty()) o.user = settings.user.isEmpty() ? QStringLiteral("DEMO") : settings.user;
  o.password = settings.password;
  o.company = settings.defaultCompany;
  o.busyTimeoutSeconds = settings.busyTimeoutSeconds;
  o.lockTimeoutSeconds = settings.lockTimeoutSeconds;
  if (inv.hasGlobal(QStringLiteral("company"))) {
    bool ok = false;
    o.company = inv.global(QStringLiteral("company")).toInt(&ok);
    if (!ok || o.company < 0)
      throw UsageError(QStringLiteral("--company needs a company code (a whole number), not '%1'")
                           .arg(inv.global(QStringLiteral("company"))),
                       inv.words);
  }
  return o;
}

QString printableLocation(const QString& location) {
  // A URL of another scheme taken for a folder still loses its password.
  if (!server::isServerLocation(location)) return QDir::toNativeSeparators(server::locationWithoutPassword(location));
  return server::locationWithoutPassword(location);
}

QString connectionHint(const SessionOptions& o, server::ConnectionCause cause) {
  using C = server::ConnectionCause;
  switch (cause) {
    case C::Locked:
      return QStringLiteral("The database is locked by another program or workstation; try again when it has finished.");
    case C::NotADatabase:
      return QStringLiteral("\"%1\" does not hold a readable database (damaged, or files of another program); restore it "
                            "from a backup.")
          .arg(printableLocation(o.location));
    case C::ReadOnly:
      return QStringLiteral("The database is read-only: listing commands work, changes need write access to \"%1\".")
          .arg(printableLocation(o.location));
    case C::Missing:
      return QStringLiteral("Create the database with 'prodimport --db \"%1\" init' (add --demo for demo data).")
          .arg(printableLocation(o.location));
    case C::SchemaOutdated:
      return QStringLiteral("Run 'prodimport --db \"%1\" init' once as the owner of the ERP schema to upgrade it.")
          .arg(printableLocation(o.location));
    case C::SchemaNewer:
      return QStringLiteral("This prodimport is older than the database: use the release that upgraded it.");
    case C::Other: break;
  }
  if (server::isServerLocation(o.location)) return QStringLiteral("Check the URL, the server, the user and PGPASSWORD.");
  return QStringLiteral("Check the folder \"%1\" and its permissions.").arg(printableLocation(o.location));
}

QString schemaHint(const SessionOptions& o) {
  return QStringLiteral("Install the ERP schema with 'prodimport --db \"%1\" init'.").arg(printableLocation(o.location));
}

Session::Session(const SessionOptions& options, bool create) : connectionName_(kConnectionName) {
  server::ConnectionOptions o;
  o.location = options.location;
  o.user = options.user;
  o.password = options.password;
  o.connectionName = connectionName_;
  o.create = create;
  o.busyTimeoutSeconds = options.busyTimeoutSeconds;
  o.lockTimeoutSeconds = options.lockTimeoutSeconds;
  connection_ = server::openErpDatabase(o);
  database_ = std::make_unique<Database>(QStringLiteral("Data_Base"));
  database_->adopt(connection_);
  if (create) return;
  auto closeOnFailure = qScopeGuard([this] { close(); });
  // As the host does before it hands its connection over.
  Sql q(*database_, QStringLiteral("SELECT velta_set_empresa(:c) FROM dual"));
  q.bind(QStringLiteral("c"), options.company);
  q.exec();
  closeOnFailure.dismiss();
}

Session::~Session() { close(); }

void Session::close() {
  if (database_) {
    database_->rollback();
    database_->close();
    database_.reset();
  }
  connection_ = QSqlDatabase();
  server::closeErpDatabase(connectionName_);
}

}  // namespace pi::cli
