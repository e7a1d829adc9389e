#pragma once

// The commands of prodimport. Each drives the controllers and cores the windows use and
// returns an exit code; a wrong value on the command line throws UsageError.

#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <stdexcept>

#include "cli/args.h"
#include "cli/console.h"
#include "cli/output.h"
#include "cli/session.h"
#include "import/layouts/inconsistency.h"
#include "session/settings.h"

namespace pi {
class DataSet;
}

namespace pi::cli {

// A precondition of the command line that the database refutes (exit 4).
class RefusedError : public std::runtime_error {
 public:
  explicit RefusedError(const QString& message) : std::runtime_error(message.toStdString()) {}
  QString message() const { return QString::fromStdString(what()); }
};

class Context {
 public:
  Context(const Invocation& invocation, ModuleSettings settings);

  const Invocation& inv;
  const ModuleSettings settings;
  const Format format;
  const SessionOptions options;

  // The database session, opened on first use.
  Session& session();
  Database& db() { return session().db(); }
  // Whether the database session was opened.
  bool hasSession() const { return session_ != nullptr; }

  // Positional argument `index` as a whole number > 0; UsageError otherwise.
  qint64 idArgument(int index) const;
  // A command option holding a whole number >= `minimum`; `fallback` when absent.
  qint64 numberOption(const QString& name, qint64 fallback, qint64 minimum = 0) const;
  [[noreturn]] void usageError(const QString& message) const;
  // Prints a refusal of the command line's own (the screens' refusals come through their
  // message boxes) and returns ExitRefused.
  int refuse(const QString& message) const;

 private:
  void checkUserAndCompany();
  std::unique_ptr<Session> session_;
};

using Handler = int (*)(Context&);

int cmdInit(Context& c);
int cmdBatchNew(Context& c);
int cmdBatchList(Context& c);
int cmdBatchShow(Context& c);
int cmdBatchCancel(Context& c);
int cmdBatchDelete(Context& c);
int cmdFileAdd(Context& c);
int cmdFileList(Context& c);
int cmdFileRemove(Context& c);
int cmdImport(Context& c);
int cmdUndo(Context& c);
int cmdLayout(Context& c);
// The PDF file of --pdf or --report: an absolute path, its folder existing, or "-" for
// standard output when that is no terminal; UsageError otherwise.
QString pdfPathOption(const Context& c, const QString& option);
// A PDF's path as messages name it.
QString shownPath(const QString& path);
// batch show --items --pdf: the item printout of the items grid to `path`.
int writeItemsPrintout(const QString& path, std::shared_ptr<const DataSet> itens);

int cmdCheck(Context& c);

// A file argument, with "-" standing for standard input: that is copied whole into a file
// named "stdin" in a temporary folder (a reading goes over its file more than once), which
// `holder` keeps until the command ends.
QString inputPath(const QString& argument, std::unique_ptr<QTemporaryDir>& holder);

// --layout as a layout combo position: 206, CSV, 218 or 251 (any case); UsageError otherwise.
int layoutArgument(const Context& c);

// The inconsistency list as rows: file, line, position, content, message (line breaks as LF).
Table inconsistencyTable(const import::InconsistencyList& list);

// One file read by check or file add, as both print it.
struct FileReport {
  QString nome;     // without folder
  QString caminho;  // as given
  int code = 0;     // the exit code the file alone gives
  qint64 linhas = 0;
  QVariant caixas;    // boxes stored
  QVariant mensagem;  // the reading's own message, when it had one
  QVariant lote;      // the batch and the stored file's id (file add)
  QVariant arquivo;
};
// Its text heading ("x.csv: 3 inconsistencies in 120 lines").
QString fileHeading(const FileReport& file, qsizetype problems);
// Its JSON object, the problems nested as "inconsistencias".
QString fileJson(const FileReport& file, const Table& problems);
// The file's own record (CSV of a clean file add).
Table fileRecord(const FileReport& file);

// What a command made or changed, as one record: a JSON object, CSV with a header line; in
// text "Caption: value" lines, or nothing when `text` is false (a change that succeeds
// says nothing).
void writeRecord(const Context& c, const Table& record, bool text = true);
// The batch's id, status and manifest after a change.
Table batchState(Context& c, qint64 id);

}  // namespace pi::cli
