/*
 * Turns the command line and settings into connection options, opens the database with them and
 * words the advice for when that fails. sessionOptions() settles each value first; Session then
 * opens the connection, hands it to the module's database and selects the company. Closing undoes
 * this in reverse and rolls back whatever was not committed.
 */
#include "cli/session.h"
#include "cli/texts.h"

#include <QDir>
#include <QScopeGuard>

#include "cli/args.h"
#include "platform/dataset/sql.h"
#include "server/connection.h"

namespace pi::cli {

namespace {
// One fixed name serves for opening and for closing, so sessions are meant to follow one another,
// not overlap.
const QString kConnectionName = QStringLiteral("prodimport-cli");
}

SessionOptions sessionOptions(const Invocation& inv, const ModuleSettings& settings) {
  SessionOptions o;
  o.location = inv.global(QStringLiteral("db"));
  if (o.location.isEmpty()) o.location = settings.serverAlias;
  // The last resort depends on where the command is run: from /srv/erp it is
  // /srv/erp/prodimport-data.
  if (o.location.isEmpty()) o.location = QDir::current().filePath(QStringLiteral("prodimport-data"));
  o.user = inv.global(QStringLiteral("user"));
  if (o.user.isEmpty()) o.user = settings.user.isEmpty() ? QStringLiteral("DEMO") : settings.user;
  // The password comes from the settings alone; no global option is read for it here.
  o.password = settings.password;
  o.company = settings.defaultCompany;
  o.busyTimeoutSeconds = settings.busyTimeoutSeconds;
  o.lockTimeoutSeconds = settings.lockTimeoutSeconds;
  // Tests that the option was given, not that it has text, so an empty --company is refused
  // instead of falling back to the settings. "12a" and "-1" are refused too, while 0 passes.
  if (inv.hasGlobal(QStringLiteral("company"))) {
    bool ok = false;
    o.company = inv.global(QStringLiteral("company")).toInt(&ok);
    if (!ok || o.company < 0)
      throw UsageError(L("--company precisa de um código de empresa (um número inteiro), não '%1'", "--company necesita un código de empresa (un número entero), no '%1'", "--company needs a company code (a whole number), not '%1'")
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

// L() picks the language first and arg() then fills in the place, so each translation must keep
// its %1. The place goes through printableLocation() because these texts are shown to the user.
QString connectionHint(const SessionOptions& o, server::ConnectionCause cause) {
  using C = server::ConnectionCause;
  switch (cause) {
    case C::Locked:
      return L("O banco está bloqueado por outro programa ou estação; tente de novo quando ele terminar.", "La base está bloqueada por otro programa o estación; intente de nuevo cuando termine.", "The database is locked by another program or workstation; try again when it has finished.");
    case C::NotADatabase:
      return L("\"%1\" não contém um banco legível (danificado, ou arquivos de outro programa); restaure-o de uma cópia de segurança.", "\"%1\" no contiene una base legible (dañada, o archivos de otro programa); restáurela de una copia de seguridad.", "\"%1\" does not hold a readable database (damaged, or files of another program); restore it from a backup.")
          .arg(printableLocation(o.location));
    case C::ReadOnly:
      return L("O banco é somente leitura: os comandos de listagem funcionam, as alterações precisam de acesso de escrita a \"%1\".", "La base es de solo lectura: los comandos de listado funcionan, los cambios necesitan acceso de escritura a \"%1\".", "The database is read-only: listing commands work, changes need write access to \"%1\".")
          .arg(printableLocation(o.location));
    case C::Missing:
      return L("Crie o banco com 'prodimport --db \"%1\" init' (acrescente --demo para os dados de demonstração).", "Cree la base con 'prodimport --db \"%1\" init' (agregue --demo para los datos de demostración).", "Create the database with 'prodimport --db \"%1\" init' (add --demo for demo data).")
          .arg(printableLocation(o.location));
    case C::SchemaOutdated:
      return L("Execute 'prodimport --db \"%1\" init' uma vez como dono do esquema do ERP para atualizá-lo.", "Ejecute 'prodimport --db \"%1\" init' una vez como dueño del esquema del ERP para actualizarlo.", "Run 'prodimport --db \"%1\" init' once as the owner of the ERP schema to upgrade it.")
          .arg(printableLocation(o.location));
    case C::SchemaNewer:
      return L("Este prodimport é mais antigo que o banco: use a versão que o atualizou.", "Este prodimport es más antiguo que la base: use la versión que la actualizó.", "This prodimport is older than the database: use the release that upgraded it.");
    // Leaves the switch for the general advice below, which differs for a server and a folder.
    case C::Other: break;
  }
  if (server::isServerLocation(o.location)) return L("Verifique a URL, o servidor, o usuário e PGPASSWORD.", "Verifique la URL, el servidor, el usuario y PGPASSWORD.", "Check the URL, the server, the user and PGPASSWORD.");
  return L("Verifique a pasta \"%1\" e as suas permissões.", "Verifique la carpeta \"%1\" y sus permisos.", "Check the folder \"%1\" and its permissions.").arg(printableLocation(o.location));
}

QString schemaHint(const SessionOptions& o) {
  return L("Instale o esquema do ERP com 'prodimport --db \"%1\" init'.", "Instale el esquema del ERP con 'prodimport --db \"%1\" init'.", "Install the ERP schema with 'prodimport --db \"%1\" init'.").arg(printableLocation(o.location));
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
  // A database being created gets no current company and no statement trace; the caller receives
  // it just opened.
  if (create) return;
  // A constructor that throws never reaches the destructor, so this guard closes the connection if
  // selecting the company fails. `q` is declared after it and is therefore destroyed first, before
  // the database it uses is closed.
  auto closeOnFailure = qScopeGuard([this] { close(); });
  // As the host does before it hands its connection over.
  Sql q(*database_, QStringLiteral("SELECT velta_set_empresa(:c) FROM dual"));
  q.bind(QStringLiteral("c"), options.company);
  q.exec();
  // From here on the destructor does the closing.
  closeOnFailure.dismiss();
  trace_ = server::statementTraceWhenAsked(connection_);
}

Session::~Session() { close(); }

// Runs from the destructor or from the constructor's guard, so the trace and the database may each
// be absent.
void Session::close() {
  if (trace_) {
    // The trace is logged and dropped while the connection it was made from is still open.
    server::logStatements(*trace_);
    trace_.reset();
  }
  if (database_) {
    // Work a command did not commit is given up here, so changes must be committed before the
    // session ends.
    database_->rollback();
    database_->close();
    database_.reset();
  }
  // Qt expects no QSqlDatabase copy to remain in use when a connection is removed by name, so the
  // adopted database and this handle are both released before the last call.
  connection_ = QSqlDatabase();
  server::closeErpDatabase(connectionName_);
}

}  // namespace pi::cli
