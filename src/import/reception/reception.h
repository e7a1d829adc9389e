#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

#include "import/reception/messages.h"
#include "import/store/batch.h"
#include "import/store/values.h"
#include "platform/dataset/database.h"

namespace pi::import {

// Outcome of Importar or of its undo, for the caller to show and to refresh the screen.
struct [[nodiscard]] OperationResult {
  bool ok = false;
  // A rule or precondition refused the operation before anything was written: the batch's
  // status, a product reception using the manifest (undo), no boxes, or a missing header
  // document or series. Nothing changed. False for a failure of the operation itself.
  bool refused = false;
  // Refused before anything started: the batch has no boxes, or the header document or
  // series is blank. The screen raises it to its error dialog.
  bool precondition = false;
  // The failure's text, shown in the "Erro" box; empty on success.
  QString message;
  // The batch record holds values that were not stored (a save of it failed): the caller
  // reloads the record so the screen shows what the database holds.
  bool reloadBatch = false;
  // Manifest of the batch after the operation (0 when it has none).
  qint64 manifest = 0;
  // Boxes imported, or unlinked by the undo.
  qint64 boxes = 0;
};

// The workstation's regional settings when the caller gives none.
QLocale defaultWorkstationLocale();

struct ImportRequest {
  // Layout combo position (LayoutIndex; -1 for text that matches no item).
  int layout = LayoutERP;
  // Header document number and series as typed (edtDocumento, edtSerie).
  QString documento;
  QString serie;
  // Numbers in the header are read with these settings.
  QLocale locale = defaultWorkstationLocale();
  // Optional: advanced box by box.
  Progress* progress = nullptr;
};

// Importar's check of the header before anything starts: for layouts other than the ERP's
// own, the document and then the series must not be blank. The refusal's text; empty when
// the header is complete.
QString importHeaderRefusal(const ImportRequest& request);

// Importar: one shipping manifest (created only when the batch has none), one
// reception-consistency row per box, each box linked to its row, and the batch saved "I"
// with the server's date and time, the database user and the manifest, all in one
// transaction, the batch's save within it.
//
// Throws AppError, before anything is written or started, when the batch has no boxes or,
// for layouts other than the ERP's own, the header document or series is blank. A batch that
// is neither pending nor divergent is refused (`refused`) with the status message and left
// unchanged.
// Every later failure is rolled back, the batch is saved "D" (its import columns as they
// were) and the message is returned for the "Erro" box.
OperationResult GerarConsistenciaItemRecepcao(Database& db, BatchRecord& batch, const ImportRequest& request);
// The same with those first refusals as an outcome (`precondition`), never thrown.
OperationResult gerarConsistencia(Database& db, BatchRecord& batch, const ImportRequest& request);

// desmontar_pallet_ler_etq_exp of a company's production parameters; 0 when null or absent.
double ParametroDesmontarPallet(Database& db, double codigoEmpresa);




// The boxes of a batch with their file name and product, as the detail screen lists them;
// parameter :ID_IMPORTACAO_PRODUTO.
QString itensImportadosSql();

}  // namespace pi::import
