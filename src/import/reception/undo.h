#pragma once

#include <QLocale>

#include "import/reception/messages.h"
#include "import/store/batch.h"
#include "import/reception/reception.h"
#include "platform/dataset/database.h"

namespace pi::import {

// "Desfaz Importação": while no product reception uses the batch's manifest, clears the
// boxes' links, deletes the manifest's consistency rows and saves the batch "P" with its
// import date and user emptied; the manifest and the batch's manifest number stay, so the
// next Importar reuses them. One transaction, the batch's save within it.
//
// Never throws: a refusal (`refused`: the batch is not imported, or a reception uses the
// manifest) or a failure rolls everything back and comes back as the message for the
// "Erro" box; nothing is changed in the database. When the batch's save was the
// step that failed, `reloadBatch` is set: the record then holds the undone values unsaved.
// Dates and numbers of the message follow `locale` (short date).
OperationResult DesfazerImportacao(Database& db, BatchRecord& batch, const QLocale& locale = defaultWorkstationLocale());

// The refusal while a product reception works on the manifest `romaneio`, for an undo or,
// with `deleting`, for deleting the batch; empty when none does (or there is no manifest).
QString receptionRefusal(Database& db, const QVariant& romaneio, const QLocale& locale, bool deleting = false);

}  // namespace pi::import
