#pragma once

// The reading of a supplier file into an import batch, shared by the detail window and the
// command-line front end: preconditions, the three passes (structure, content, storing)
// over the file read once, the inconsistency list, one transaction, and the batch's move to
// "D" on any failure. Also the removal of a stored file.

#include <QDateTime>
#include <QString>

#include "import/ingest/messages.h"
#include "import/store/batch.h"
#include "import/layouts/inconsistency.h"
#include "import/layouts/reader.h"
#include "import/layouts/textfile.h"

namespace pi {
class Database;
}

namespace pi::import {

// What a reading does once its passes found nothing wrong.
enum class ReadingMode {
  // "+": stores the file and its boxes; a failure saves the batch "D".
  Store,
  // Every pass, the storing pass's product lookups and conversions included, inside a
  // transaction that is always rolled back: nothing stored, no sequence value taken, the
  // batch neither saved nor changed.
  Check,
  // The check without a database: the readers' questions to the database are not asked (no
  // product cross-reference, no box against stock, no supplier integration) and a box
  // repeated within the file is reported in their stead. Needs no company or supplier.
  Offline,
};

// Workstation settings and header values a reading needs.
struct IngestOptions {
  QString codePage = kDefaultCodePage;  // decoding of the file's bytes
  QString locale = kDefaultLocale;      // decimal separator of the CSV layout
  CabecalhoDocumento cabecalho;         // header document and series (218 layout)
  ReadingMode mode = ReadingMode::Store;
  // Store a file whose very bytes a batch that is not cancelled already holds.
  bool allowDuplicate = false;
};

// What a reading left for its caller to show.
struct [[nodiscard]] IngestOutcome {
  enum Result {
    Stored,        // file and items committed; caption "Importação do Arquivo Concluída!"
    Refused,       // a precondition failed: nothing read, status unchanged
    Inconsistent,  // the list holds the problems; nothing stored, batch saved "D"
    Failed,        // any other failure; nothing stored, batch saved "D"
    NoReader,      // a layout position without a reader: nothing happened
    Clean,         // a check found nothing wrong (nothing stored all the same)
    Duplicate,     // the same bytes are stored in a batch that is not cancelled: nothing
                   // stored, status unchanged; `message` is the question to ask
  };
  Result result = NoReader;
  // The exact text to show: for Refused the whole error box text ("Falha ao importar o
  // arquivo.\r" + reason, "Falha ao verificar..." for a check); for Inconsistent and Failed
  // the text of the box titled "Erro".
  QString message;
  // The reading reached its inconsistency step: enable B_Inconsistencia (it then stays
  // enabled until the window is shown again) and show the report.
  bool enableInconsistencies = false;
  // Saving the batch as "D" failed too: this is that failure's message, to be shown after
  // `message`.
  QString statusSaveError;
  qint64 idArquivo = 0;  // the stored file's id
  qsizetype linhas = 0;  // lines of the file (0 when it was not read)

  bool stored() const { return result == Stored; }
  // The batch was saved as "D" (Inconsistent and Failed of a reading that stores).
  bool divergent() const { return !checked && (result == Inconsistent || result == Failed); }
  bool checked = false;  // the reading was a check: the batch was left as it was
};

// The batch record of a check made without a batch (prodimport check): the company and
// supplier it is given, never saved.
class LoteVerificado final : public BatchRecord {
 public:
  explicit LoteVerificado(QVariantMap values = {}) : values_(std::move(values)) {}
  QVariant value(const QString& field) const override { return values_.value(field); }
  // A check never saves: throws std::logic_error.
  void save(const QVariantMap& changes) override;
  void refresh(const QVariantMap& stored) override { values_.insert(stored); }

 private:
  QVariantMap values_;
};

// The "+" of the detail window without its widgets. One object per reading or per window:
// it holds the inconsistency list it fills (`lista`), emptied at each ImportaArquivo.
//
// The caller saves a batch in edit or insert state before calling (so that a new batch has
// its id), shows the confirmation, and afterwards shows `message` (error box titled "Erro"
// for a failed reading; "Falha ao importar..." error box for Refused), enables the
// inconsistencies button when told, reloads the items and runs habilitaControles.
class FileIngestion {
 public:
  FileIngestion(Database& db, BatchRecord& batch, InconsistencyList& lista, IngestOptions options = {},
                Progress* progress = nullptr);

  // Empties the list, checks the preconditions and runs the reader of `leiaute` (the layout
  // combo's position). Never throws.
  IngestOutcome ImportaArquivo(const QString& caminho, int leiaute);

  // A check without a database (ReadingMode::Offline) of one file: no batch, company or
  // supplier. Never throws.
  static IngestOutcome VerificaSemBanco(const QString& caminho, int leiaute, InconsistencyList& lista,
                                        IngestOptions options, Progress* progress = nullptr);

  // The four readers: the whole reading of one layout, the "D" save included. Never throw.
  IngestOutcome LerArquivoLayoutERP(const QString& caminho);
  IngestOutcome LerArquivoLayout218(const QString& caminho);
  IngestOutcome LerArquivoLayout251(const QString& caminho);
  IngestOutcome LerArquivoLayoutCSV(const QString& caminho);

  // The reading with any reader (tests and benchmarks use it with their own).
  IngestOutcome lerArquivo(const QString& caminho, LayoutReader& reader);

 private:
  Database& db_;
  BatchRecord& batch_;
  InconsistencyList& lista_;
  IngestOptions options_;
  Progress* progress_;
};

// The removal of a stored file ("-"), without its widgets: the file's items and the file row
// deleted together or not at all.
struct [[nodiscard]] RemovalOutcome {
  enum Result { Removed, Refused, Failed, Missing };  // Missing: no file has the id
  Result result = Removed;
  // Refused: the warning's text (box with OK). Failed: the text of the box titled "Erro".
  QString message;
};
// The rule applies to the batch as stored when the removal takes its lock; the record then
// holds the stored values.
RemovalOutcome RemoveArquivo(Database& db, BatchRecord& batch, qint64 idArquivo);

// The search statement of "-": the batch's files, with the id written as a number.
QString sqlPesquisaArquivos(qint64 idImportacao);

}  // namespace pi::import
