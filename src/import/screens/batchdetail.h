#pragma once

// The batch detail without its widgets: the company and supplier lookups, the layout
// choice, the status rules of every control (habilitaControles), the items query, adding
// and removing files, and the Importar button's dispatch. The detail window
// (f_importacaoprodutodetalhe.h) mirrors its state through the signals; the command line
// calls the same handlers.

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>

#include "forms/moduleservices.h"
#include "import/store/batch.h"
#include "import/layouts/inconsistency.h"
#include "import/ingest/ingest.h"
#include "import/reception/reception.h"
#include "import/operations/operations.h"
#include "import/screens/messages.h"

namespace pi {
class BackgroundQuery;
class Database;
class DataSet;
class Query;
}  // namespace pi

namespace pi::import {

// ---- The batch record over the list's MainTable ----------------------------------------

// value() reads the current record (the edit buffer while editing); save() puts the record
// into edit state when needed, sets the fields and runs the detail form's Grava, which
// joins a transaction already open on the database (its owner commits it).
class MainTableBatch : public BatchRecord {
 public:
  using Grava = std::function<void()>;
  MainTableBatch(Query& mainTable, Grava grava);
  QVariant value(const QString& field) const override;
  void save(const QVariantMap& changes) override;
  void refresh(const QVariantMap& stored) override;

 private:
  Query& table_;
  Grava grava_;
};

// ---- Lookups -----------------------------------------------------------------------------

// The search dialog's request and answer (the module's lookup service).
using pi::LookupRequest;
using pi::LookupRunner;

// Search statements of the two lookups.
QString sqlPesquisaEmpresa();
QString sqlPesquisaFornecedor();

// ---- Status rules ------------------------------------------------------------------------

enum class Background { Window, ButtonFace, Menu };

// HabilitaDocumentoSerie: writable in black on window colour for the layouts that need a
// header document (CSV, 218, 251), read-only in red on menu colour for "Tervanox ERP".
struct DocumentoSerieLook {
  bool readOnly = true;
  bool redText = true;
  Background background = Background::Menu;
  friend bool operator==(const DocumentoSerieLook&, const DocumentoSerieLook&) = default;
};
DocumentoSerieLook documentoSerieLook(bool editable);

inline const QString kCaptionImportar = QStringLiteral("&Importar");
inline const QString kCaptionDesfazer = QStringLiteral("&Desfaz Importação");

// What the one Importar button does: import the batch's boxes, or undo an import.
enum class ImportarMode { Importar, Desfazer };
inline QString importarCaption(ImportarMode mode) {
  return mode == ImportarMode::Importar ? kCaptionImportar : kCaptionDesfazer;
}

// The controls a status decides. Read-only edits take the button-face colour, writable
// ones the window colour.
struct StatusControls {
  bool empresaFornecedorReadOnly = false;  // edtEmpresa, edtFornecedor
  bool lookupButtonsEnabled = true;        // btnEmpresa, btnFornecedor
  bool layoutEnabled = true;               // cmbPadraoLayout
  bool caminhoReadOnly = false;            // edtCaminhoArquivo
  bool gravaEnabled = true;                // B_Grava, Grava1
  bool importarEnabled = true;             // B_Importar
  ImportarMode importarMode = ImportarMode::Importar;
  QString importarHint = QStringLiteral("Importar Produtos");
  bool fileButtonsEnabled = true;  // btnAdicionaArquivo, btnRemoveArquivo
  friend bool operator==(const StatusControls&, const StatusControls&) = default;
};

// Everything habilitaControles sets. `status` is empty for a status the rules do not know:
// those controls stay as they are.
struct DetailControls {
  bool clearCaminho = true;  // edtCaminhoArquivo is always emptied
  DocumentoSerieLook documentoSerie;
  // edtDocumento and edtSerie take the button-face colour ("I"), read-only state unchanged.
  bool documentoSerieButtonFace = false;
  bool focusEmpresa = false;  // focus edtEmpresa first, if it can take it
  std::optional<StatusControls> status;
  friend bool operator==(const DetailControls&, const DetailControls&) = default;
};

// Pure: the rules for a status, whether the batch has items, and the layout combo's position.
DetailControls habilitaControles(BatchStatus status, bool hasItems, int layoutIndex);

// ---- The items grid ----------------------------------------------------------------------

// One column of cxGridItens, in grid order: the three ids first, hidden and untitled.
struct ItemColumn {
  QString caption;
  QString field;
  bool visible = true;
  int width = 85;
  bool footerSum = false;  // summed in the footer, format ",#0.000"
};
const QList<ItemColumn>& itemColumns();

// The status line after Importar or its undo.
QString outcomeText(const OperationResult& result, bool undo);

// ---- The controller ----------------------------------------------------------------------

class BatchDetailController : public QObject, private Progress {
  Q_OBJECT
 public:
  // Works on the current record of `mainTable` (the list's MainTable).
  BatchDetailController(Database& db, Query& mainTable, QObject* parent = nullptr);
  ~BatchDetailController() override;

  Database& database() const { return db_; }
  Query& mainTable() const { return mainTable_; }
  BatchRecord& batch() { return batch_; }
  // Q_ItensImportados, parameter ID_IMPORTACAO_PRODUTO; quantities formatted "#,##0.000".
  // Shown in a grid, it is windowed (every box counted, a few pages held) and gives totals
  // over all of them; those of a batch larger than a page arrive later (totalsPending,
  // totalsChanged).
  Query& itens() const { return *itens_; }
  bool hasItems() const;
  // The batch's boxes for a printout, as itens() gives them to a grid but read on their own
  // (windowed), so the printout reads them as it is laid out whatever happens to the grid
  // meanwhile; its totals hook sums them on the server (ask it while this controller lives).
  std::shared_ptr<Query> printoutItems();
  // Whether a grid shows the items (the default). Without one, the handlers do not load
  // them after a change: reloadItens() loads them when asked.
  void setItemsShown(bool shown);
  // Q_Inconsistencia: the problems of the latest reading.
  InconsistencyList& inconsistencias() { return inconsistencias_; }
  const InconsistencyList& inconsistencias() const { return inconsistencias_; }

  // --- seams
  // The search dialog: the window gives the module's, the command line and tests their own.
  void setLookup(LookupRunner runner) { lookup_ = std::move(runner); }
  // The detail form's Grava (default: post and apply MainTable in a transaction).
  void setGrava(std::function<void()> grava) { grava_ = std::move(grava); }
  void grava();
  // The open-file dialog of "+" with a blank path: the chosen path, empty when cancelled.
  void setFileChooser(std::function<QString()> chooser) { chooseFile_ = std::move(chooser); }
  // Code page, locale and header values of a reading (the header is taken from the record
  // at each reading).
  IngestOptions& ingestOptions() { return options_; }
  // The reports run by B_Inconsistencia, B_Layout and btnImprimir: the window shows them in
  // its preview, the command line writes files. A button whose report was not given fails.
  using Report = std::function<void(BatchDetailController&)>;
  void setInconsistencyReport(Report report) { inconsistencyReport_ = std::move(report); }
  void setLayoutReport(Report report) { layoutReport_ = std::move(report); }
  void setItemsReport(Report report) { itemsReport_ = std::move(report); }

  // --- state the window mirrors
  int layoutIndex() const { return layoutIndex_; }
  // cmbPadraoLayout changed (or entered, clicked, left): runs HabilitaDocumentoSerie.
  void setLayoutIndex(int index);
  QString caminhoArquivo() const { return caminho_; }
  void setCaminhoArquivo(const QString& path);
  bool inconsistenciaEnabled() const { return inconsistenciaEnabled_; }
  // The state of the status-driven controls as last set (design state before any rule).
  const StatusControls& controls() const { return controls_; }
  const DocumentoSerieLook& documentoSerie() const { return documentoSerie_; }
  // Header document and series as the bound edits show them.
  QString documento() const;
  QString serie() const;

  // --- handlers
  // FormShow after the base's: B_Inconsistencia disabled, items reloaded, list emptied,
  // layout from the batch's LAYOUT, rules for its STATUS, progress caption emptied.
  void FormShow();
  // After the base's B_NovoClick: items of the new record, layout 0, rules for "P",
  // Documento and Série cleared.
  void B_NovoClick();
  void btnEmpresaClick();
  // The company check; false when the code is not found (or not permitted).
  bool edtEmpresaExit();
  void btnFornecedorClick();
  bool edtFornecedorExit();
  void HabilitaDocumentoSerie();
  void habilitaControles(BatchStatus status);
  void reloadItens();
  // The window closed: totals still being computed are abandoned.
  void FormClose();
  // "+": saves the batch, reads the file and shows what came of it. The outcome is also
  // kept until the next click (lastAddition()).
  AddFileOutcome btnAdicionaArquivoClick();
  const AddFileOutcome& lastAddition() const { return lastAddition_; }
  // "Verificar": the reading of "+" on the chosen file as a check (ReadingMode::Check) with
  // the record's company, supplier, layout and header as they stand, saved or not. Nothing
  // is stored and the batch is neither saved nor changed; the list takes the problems and
  // the inconsistency report opens, or a box says the file is clean. Enabled with "+".
  AddFileOutcome btnVerificaArquivoClick();
  RemoveFileOutcome btnRemoveArquivoClick();
  // Importar or its undo, by the button's caption, with the "Erro" box shown as the screen
  // shows it. A missing header document or series still raises (the error dialog shows it,
  // the click ends there) after being kept in lastImport() as refused; a disabled button
  // comes back refused without a message.
  OperationResult B_ImportarClick();
  const OperationResult& lastImport() const { return lastImport_; }
  void B_InconsistenciaClick();
  void B_LayoutClick();
  void btnImprimirClick();

 signals:
  void controlsChanged(const pi::import::DetailControls& controls);
  void documentoSerieChanged(const pi::import::DocumentoSerieLook& look);
  void layoutIndexChanged(int index);
  void caminhoChanged(const QString& path);
  void inconsistenciaEnabledChanged(bool enabled);
  // "edtEmpresa", "edtFornecedor" or "edtCaminhoArquivo".
  void focusRequested(const QString& control);
  // Progress panel: shown by the first reading and never hidden while the window is open.
  void progressPanelShown();
  void progressCaptionChanged(const QString& caption);
  void progressMaximumChanged(int maximum);
  void progressValueChanged(int value);
  // A long operation runs (wait cursor).
  void busyChanged(bool busy);
  // The outcome of the last Importar or undo, for the window's status line (empty clears it).
  void outcomeChanged(const QString& text);

 private:
  void setCaption(const QString& caption) override;
  void setMaximum(int maximum) override;
  void setValue(int value) override;
  void setInconsistenciaEnabled(bool enabled);
  void ensureEditing();
  void reloadBatch();
  // The items again, when a grid shows them.
  void refreshItens();
  QVariant runLookup(const LookupRequest& request);
  bool checkName(const QString& codeField, const QString& nameField, QVariant (*razaoSocial)(Database&, qint64),
                 const QString& notFound, const QString& focus);
  void lookup(const QString& sql, const QString& codeField, bool (BatchDetailController::*exit)());
  // The path typed into edtCaminhoArquivo, or one chosen in the open-file dialog when it is
  // blank; empty when there is nothing to read. A typed path that does not exist runs
  // `naoLocalizado`.
  QString arquivoEscolhido(const std::function<void()>& naoLocalizado);
  // The reading and what the screen shows of it; `outcome` takes the reading's result.
  void readFile(const QString& path, AddFileOutcome& outcome);

  Database& db_;
  Query& mainTable_;
  MainTableBatch batch_;
  Query* itens_;
  // The items' count and quantity sums, by upper-case field name (the count under ""):
  // the one aggregate statement, its row read into sums, and that statement run here.
  QString itemTotalsSql() const;
  QVariantMap itemTotals(const QVariantList& row) const;
  QVariantMap itemTotals(qint64 id) const;
  void totalsArrived(const QVariantList& row);
  // Computes the totals of a large batch off the window's thread.
  BackgroundQuery* totalsQuery_;
  // The totals of the items as loaded last; empty until known.
  std::shared_ptr<std::optional<QVariantMap>> totals_;
  InconsistencyList inconsistencias_;
  LookupRunner lookup_;
  std::function<void()> grava_;
  std::function<QString()> chooseFile_;
  IngestOptions options_;
  int layoutIndex_ = LayoutERP;
  QString caminho_;
  bool inconsistenciaEnabled_ = false;
  bool panelShown_ = false;
  bool itemsShown_ = true;
  StatusControls controls_;
  DocumentoSerieLook documentoSerie_;
  Report inconsistencyReport_, layoutReport_, itemsReport_;
  AddFileOutcome lastAddition_;
  OperationResult lastImport_;
  std::function<void(DataSet&)> refreshedBefore_;
};

}  // namespace pi::import
