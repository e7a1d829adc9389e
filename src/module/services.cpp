/*
 * Builds the set of services that the module's screens call through: dialogs, error handling,
 * search, filter and printing. The error handler and the search go through global forms that may
 * not exist, and each deals with that case itself.
 */
#include "module/services.h"

#include "errors/errordialog.h"
#include "forms/entrygrid5.h"
#include "forms/listing_print.h"
#include "lookup/filtroglobal2.h"
#include "lookup/pesquisaglobal5.h"
#include "base/apperror.h"
#include "platform/ui/messagebox.h"

namespace pi {

namespace {

void errorDialog(std::exception_ptr e) {
  try {
    if (F_Erro) return F_Erro->Translate(e);
  } catch (...) {
    // A failure while translating replaces the original exception, and the new one is shown below.
    e = std::current_exception();
  }
  // Before the error dialog can reach the server: a plain message.
  try {
    // Rethrown to sort it by type: an Abort ends silently, anything else gets a message.
    std::rethrow_exception(e);
  } catch (const Abort&) {
  } catch (const std::exception& x) {
    dialogs().error(QString::fromStdString(x.what()));
  } catch (...) {
    dialogs().error(QStringLiteral("Erro desconhecido."));
  }
}

QVariant globalSearch(const LookupRequest& r) {
  if (!F_PesquisaGlobal5) throw AppError(QStringLiteral("Pesquisa indisponível."));
  return F_PesquisaGlobal5->Open(r.sql, r.resultField, r.defaultField, r.defaultOperator,
                                 r.wordSearch ? pgWordSearch : pgSingle, r.orderField);
}

}  // namespace

ModuleServices moduleServices() {
  // Static because the returned struct carries only a pointer to it, which must outlive this call.
  static MessageBoxDialogs messageBoxes;
  ModuleServices s;
  s.dialogs = &messageBoxes;
  s.exceptionHandler = errorDialog;
  s.lookup = globalSearch;
  s.filterDialog = TF_FiltroGlobal2::executa;
  s.listing = [](TF_EntryGrid5& form, DbGrid& source, GridKind kind, const QString& title) {
    printListing(form.MainTable->database(), source, kind, title);
  };
  return s;
}

}  // namespace pi
