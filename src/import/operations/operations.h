#pragma once

// The import's operations without a window: each takes a batch (by id, or the record a
// screen holds) and its options, asks nothing, shows nothing and returns what came of it.
// A refusal is an outcome with the text the user reads, never an exception. The command
// line calls them directly; the screens' controllers call them and keep the confirmations
// and the boxes.

#include <QLocale>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>

#include "import/ingest/ingest.h"
#include "import/operations/messages.h"
#include "import/reception/reception.h"
#include "import/reception/reception_batch.h"
#include "import/store/batch.h"

namespace pi {
class Database;
}

namespace pi::import {

// ---- The batch ---------------------------------------------------------------------------

// The batch `id` as stored, when its company is one the user may work with; null otherwise.
// Its NO_UPDATE is the user's denial flag of changes (1 when denied).
std::unique_ptr<StoredBatch> findBatch(Database& db, qint64 id);

// The company (permitted to the user) and the supplier by code: RAZAO_SOCIAL, null when
// there is none.
QVariant razaoSocialEmpresa(Database& db, qint64 codigo);
QVariant razaoSocialFornecedor(Database& db, qint64 codigo);

// The header document and series the batch's files carry (the first file's first pair):
// what the screen shows in its header edits; empty when it has no file.
CabecalhoDocumento storedHeader(Database& db, qint64 idImportacaoProduto);

// ---- newBatch ----------------------------------------------------------------------------

struct NewBatch {
  qint64 empresa = 0;  // 0: the session's current company
  qint64 fornecedor = 0;
  int layout = LayoutERP;  // layout combo position
};

struct [[nodiscard]] NewBatchOutcome {
  enum Result { Created, Refused };
  Result result = Refused;
  qint64 id = 0;
  // Refused: the text of the error box (company or supplier not found).
  QString message;
};

// A pending batch of the company and supplier, created with the server's date and the
// database user, in one statement.
NewBatchOutcome newBatch(Database& db, const NewBatch& request);

// ---- cancelBatch, deleteBatch ------------------------------------------------------------

// What a cancellation or a deletion came to. Refused: the warning's text; nothing changed.
struct [[nodiscard]] BatchChange {
  enum Result { Done, Refused, Gone };  // Gone: another workstation deleted the batch
  Result result = Done;
  QString message;
  bool done() const { return result == Done; }
};

// The batch "C" with its manifest number cleared and the manifest deleted, in one
// transaction; refused for a batch that is neither "P" nor "D" as stored. The record's save
// is part of the transaction.
BatchChange cancelBatch(Database& db, BatchRecord& batch);

// Inside an open transaction: why the batch may not be deleted as stored now (locked), empty
// when it may. Gone when another workstation deleted it.
BatchChange deletionRefusal(Database& db, BatchRecord& batch);
// The batch with its files, boxes, pairs and manifest, in one transaction; refused for a
// batch that is neither "P" nor "D", or whose manifest a product reception uses.
BatchChange deleteBatch(Database& db, BatchRecord& batch);

// ---- addFile, checkFile ------------------------------------------------------------------

// What "+" (or "Verificar") came to.
struct [[nodiscard]] AddFileOutcome {
  enum Result {
    NotRun,      // the button is disabled, no file was chosen, or the confirmation was No
    Refused,     // the batch's status, or a typed path that does not exist: nothing read
    SaveFailed,  // saving the batch before the reading failed: nothing read
    Read,        // the reading ran; `ingest` tells how it ended
    Failed,      // any other failure (after the reading, the items reload)
  };
  Result result = NotRun;
  // Read (and Failed after a reading): the reading's own outcome, the stored file's id
  // included.
  IngestOutcome ingest;
  // Refused, SaveFailed and Failed: the text of the box.
  QString message;
};

struct AddFile {
  QString path;
  int layout = LayoutERP;  // layout combo position
  // Code page, locale, header document and series, and whether a delivery loaded before is
  // stored again.
  IngestOptions options;
  Progress* progress = nullptr;
};

// Reads the file into the batch: stored whole, or refused with its problems in `lista`
// (the batch then "D"). Nothing is asked: a delivery loaded before comes back Duplicate
// unless options.allowDuplicate.
AddFileOutcome addFile(Database& db, BatchRecord& batch, InconsistencyList& lista, const AddFile& request);

// The reading of "+" as a check: nothing stored, the batch neither saved nor changed (a
// batch that checks only its company and supplier: LoteVerificado). Without a database (or
// with options.mode Offline) the check asks the database nothing. A path that does not exist
// is refused.
IngestOutcome checkFile(Database* db, BatchRecord& batch, InconsistencyList& lista, const AddFile& request);

// ---- removeFile --------------------------------------------------------------------------

struct [[nodiscard]] RemoveFileOutcome {
  enum Result {
    NotRun,   // the button is disabled, the search was cancelled or the confirmation was No
    Removed,  // the file and its items are gone
    Refused,  // the warning's text; nothing changed
    Failed,   // the text of the box titled "Erro"; nothing changed
    Missing,  // no file has the id
  };
  Result result = NotRun;
  QString message;
};

// The file's boxes, pairs and row, together or not at all; refused unless the batch is "P"
// or "D" as stored, or when the file is another batch's.
RemoveFileOutcome removeFile(Database& db, BatchRecord& batch, qint64 idArquivo);

// ---- importBatch, undoImport -------------------------------------------------------------

// Importar: refused (an outcome, never an exception) when the batch has no boxes, the
// header document or series is blank for a layout that needs them, or the batch is neither
// "P" nor "D"; see GerarConsistenciaItemRecepcao for the rest.
OperationResult importBatch(Database& db, BatchRecord& batch, const ImportRequest& request);
// "Desfaz Importação"; see DesfazerImportacao.
OperationResult undoImport(Database& db, BatchRecord& batch, const QLocale& locale = defaultWorkstationLocale());

}  // namespace pi::import
