/*
 * Sets up the module's database connection and loads the translated grid texts. The constructor
 * fills the parameter list and installs two callbacks: one opens the connection from that list,
 * the other prepares the session afterwards with role, national settings and company. Both read
 * the list when they run, so parameters replaced before connecting are the ones used. Parameters
 * left by the host in the session table can be collected as text, which also removes them from the
 * table.
 */
#include "session/datamodule.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "platform/dataset/sql.h"
#include "server/connection.h"

namespace pi {

// Starts null and is not set by the constructor; whoever creates the module assigns it. The
// destructor resets it only if it still points to the object being destroyed.
TDataModule_Library* DataModule_Library = nullptr;

QStringList TDataModule_Library::defaultParams(const ModuleSettings& s) {
  // Entries have the form NAME=VALUE, and the names must match those looked up later: SERVER NAME,
  // USER NAME and PASSWORD when opening, DEFAULT COMPANY after connecting.
  return {
      QStringLiteral("SERVER NAME=") + s.serverAlias,
      QStringLiteral("NET PROTOCOL=TNS"),
      QStringLiteral("OPEN MODE=READ/WRITE"),
      QStringLiteral("SCHEMA CACHE SIZE=8"),
      QStringLiteral("LANGDRIVER=BLLT1PT0"),
      QStringLiteral("SQLQRYMODE=SERVER"),
      QStringLiteral("SQLPASSTHRU MODE=SHARED AUTOCOMMIT"),
      QStringLiteral("SCHEMA CACHE TIME=-1"),
      QStringLiteral("MAX ROWS=-1"),
      QStringLiteral("BATCH COUNT=200"),
      QStringLiteral("ENABLE SCHEMA CACHE=FALSE"),
      QStringLiteral("SCHEMA CACHE DIR="),
      QStringLiteral("ENABLE BCD=FALSE"),
      QStringLiteral("ENABLE INTEGERS=FALSE"),
      QStringLiteral("LIST SYNONYMS=NONE"),
      QStringLiteral("ROWSET SIZE=20"),
      QStringLiteral("BLOBS TO CACHE=6144"),
      QStringLiteral("BLOB SIZE=8192"),
      QStringLiteral("USER NAME=") + s.user,
      QStringLiteral("PASSWORD=") + s.password,
      QStringLiteral("DEFAULT COMPANY=%1").arg(s.defaultCompany),
  };
}

TDataModule_Library::TDataModule_Library(const ModuleSettings& settings, const QString& hostExecutableDir,
                                         QObject* parent)
    : QObject(parent), Database1(new Database(QStringLiteral("Data_Base"), this)), settings_(settings),
      hostDir_(hostExecutableDir) {
  Database1->setParams(defaultParams(settings));
  // Connecting by itself opens the location named by SERVER NAME with the user and
  // password of the parameter list.
  Database1->setOpener([this](Database& db) {
    server::ConnectionOptions o;
    // Timeouts come from the stored settings, not from the parameter list, so replacing the
    // parameters does not change them.
    o.busyTimeoutSeconds = settings_.busyTimeoutSeconds;
    o.lockTimeoutSeconds = settings_.lockTimeoutSeconds;
    o.location = db.param(QStringLiteral("SERVER NAME"));
    o.user = db.param(QStringLiteral("USER NAME"));
    o.password = db.param(QStringLiteral("PASSWORD"));
    o.connectionName = QStringLiteral("prodimport-own");
    try {
      return server::openErpDatabase(o);
    } catch (const server::ConnectionError& e) {
      // Callers of the database layer then handle one error type, and a busy database can still be
      // told apart from other failures.
      throw DbError(e.message(), e.busy() ? DbError::Kind::Busy : DbError::Kind::Other, e.technical());
    }
  });
  Database1->setAfterConnect([this](Database& db) { Database1AfterConnect(db); });
  DataModuleCreate();
}

TDataModule_Library::~TDataModule_Library() {
  if (DataModule_Library == this) DataModule_Library = nullptr;
  // Closing an adopted connection only lets go of it.
  Database1->close();
}

QString TDataModule_Library::SincronizaParametrosSessao() {
  QStringList lines;
  {
    // In LIKE the asterisks are ordinary characters and only the percent sign is a wildcard, so
    // rows whose name starts with *BDE* match. n_value fixes the order of the lines.
    Sql q(*Database1,
          QStringLiteral("select name, c_value, n_value from velta.velta_session where name like '*BDE*%' order by n_value"));
    q.exec();
    while (q.next()) {
      QString name = q.value(0).toString();
      // A row named *BDE*SERVER NAME with c_value X becomes the line SERVER NAME=X.
      name.remove(QStringLiteral("*BDE*"), Qt::CaseSensitive);
      lines << name + QLatin1Char('=') + q.value(1).toString();
    }
  }
  // Deleted only after every row was read.
  Sql::run(*Database1, QStringLiteral("delete from velta.velta_session where name like '*BDE*%'"));
  // With no matching rows the result is an empty string, without a line end.
  QString text;
  for (const QString& l : lines) text += l + QStringLiteral("\r\n");
  return text;
}

void TDataModule_Library::Database1AfterConnect(Database& sender) {
  {
    Sql role(sender, QStringLiteral("SELECT velta_set_role('VELTA_USER', :senha) FROM dual"));
    role.bind(QStringLiteral("senha"), settings_.rolePassword);
    role.exec();
  }
  Sql::run(sender, QStringLiteral("SELECT velta_set_nls_parameters() FROM dual"));
  bool ok = false;
  // Surrounding spaces are ignored. Text that is not a number, or a missing value, selects company
  // 1, but a literal 0 parses and is passed on as 0.
  double empresa = sender.param(QStringLiteral("DEFAULT COMPANY")).trimmed().toDouble(&ok);
  if (!ok) empresa = 1;
  Sql q(sender, QStringLiteral("SELECT velta_set_empresa(:empresa) FROM dual"));
  q.bind(QStringLiteral("empresa"), empresa);
  q.exec();
}

// Changes only the session. The DEFAULT COMPANY parameter keeps its value, so a later run of
// Database1AfterConnect selects that company again.
void TDataModule_Library::SetEmpresa(double codigoEmpresa) {
  Sql q(*Database1, QStringLiteral("SELECT velta_set_empresa(:empresa) FROM dual"));
  q.bind(QStringLiteral("empresa"), codigoEmpresa);
  q.exec();
}

void TDataModule_Library::DataModuleCreate() {
  // The doubled separator of the original path is harmless; QDir builds a clean one.
  const QString path = QDir(hostDir_).filePath(QStringLiteral("traducaodevexpress.ini"));
  if (hostDir_.isEmpty() || !QFileInfo::exists(path)) return;
  // The file holds one section per language; the second one (index 1) is used, or the
  // last one present when there are fewer.
  QSettings ini(path, QSettings::IniFormat);
  QStringList sections = ini.childGroups();
  if (sections.isEmpty()) return;
  // With three sections the index is min(1, 2) = 1; with a single one it is min(1, 0) = 0.
  const QString section = sections.value(std::min<qsizetype>(1, sections.size() - 1));
  ini.beginGroup(section);
  for (const QString& key : ini.childKeys()) gridTexts_.insert(key, ini.value(key).toString());
  ini.endGroup();
  // Reached only when the file exists and has a section; otherwise the flag stays false and the
  // text table empty.
  gridLocalizerActive_ = true;
}

}  // namespace pi
