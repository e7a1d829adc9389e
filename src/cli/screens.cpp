/*
 * Drives the batch list and detail controllers without a window: the constructor links them,
 * locate() narrows the list to one batch, and openDetail() then edits the record the list stands
 * on.
 */
#include "cli/screens.h"
#include "cli/texts.h"

#include "cli/commands.h"
#include "platform/dataset/query.h"

namespace pi::cli {

namespace {
QString captionOf(const QString& field) {
  for (const import::ListColumn& c : import::listColumns())
    if (c.field == field) return c.caption;
  return QString();
}
}  // namespace

// The detail is built on the list's main table, so `list` must stay declared before `detail`.
Screens::Screens(Context& context)
    : list(context.db()), detail(context.db(), list.mainTable()), flags(readPermissionFlags(context.db())),
      context_(context) {
  list.setDetail(&detail);
  // No grid shows the boxes: a command loads them only when it prints them.
  detail.setItemsShown(false);
  detail.ingestOptions().codePage = context.settings.codePage;
  detail.ingestOptions().locale = context.settings.locale;
  list.FormShow();
}

bool Screens::locate(qint64 id) {
  import::ListFilter& f = list.filter();
  // Replaces the company FormShow put in the filter; 0 restricts to none. The changed filter stays
  // in the list afterwards.
  f.empresa = 0;
  f.pendentes = f.importados = f.divergentes = f.cancelados = true;
  // The search field is chosen by its caption, not its name.
  f.campo = captionOf(QStringLiteral("ID_IMPORTACAO_PRODUTO"));
  f.operador = import::SearchOperator::Igual;
  f.conteudo = QString::number(id);
  list.B_LocalizaClick();
  if (!list.mainTable().isEmpty()) return true;
  context_.refuse(
      L("Lote %1 não encontrado: não existe, ou a sua empresa não é permitida a este usuário.", "Lote %1 no encontrado: no existe, o su empresa no está permitida a este usuario.", "Batch %1 not found: it does not exist, or its company is not permitted to this user.").arg(id));
  return false;
}

void Screens::openDetail() {
  // Needs a current record, so call after locate() returned true.
  list.mainTable().edit();
  detail.FormShow();
}

}  // namespace pi::cli
