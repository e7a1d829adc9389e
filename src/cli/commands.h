#pragma once

// The commands of prodimport. Each drives the controllers and cores the windows use and
// returns an exit code; a wrong value on the command line throws UsageError.

#include <QString>
#include <memory>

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

  // Positional argument `index` as a whole number > 0; UsageError otherwise.
  qint64 idArgument(int index) const;
  // A command option holding a whole number >= `minimum`; `fallback` when absent.
  qint64 numberOption(const QString& name, qint64 fallback, qint64 minimum = 0) const;
  [[noreturn]] void usageError(const QString& message) const;
  // Prints a refusal of the command line's own (the screens' refusals come through their
  // message boxes) and returns ExitRefused.
  int refuse(const QString& message) const;

 private:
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
// The PDF file of --pdf or --report: an absolute path, its folder existing; UsageError
// otherwise.
QString pdfPathOption(const Context& c, const QString& option);
// batch show --items --pdf: the item printout of the items grid to the --pdf file.
int writeItemsPrintout(Context& c, const DataSet& itens);

int cmdCheck(Context& c);

// --layout as a layout combo position: 206, CSV, 218 or 251 (any case); UsageError otherwise.
int layoutArgument(const Context& c);

// The inconsistency list as rows: file, line, position, content, message.
Table inconsistencyTable(const import::InconsistencyList& list);

}  // namespace pi::cli
