// file add, list, remove, import, undo: the batch detail screen's actions.
#include <QObject>

#include "cli/commands.h"
#include "cli/exitcode.h"
#include "cli/screens.h"
#include "import/reception.h"
#include "import/undo.h"
#include "platform/dataset/query.h"
#include "platform/dataset/sql.h"
#include "platform/ui/apperror.h"

namespace pi::cli {

namespace {

using import::BatchDetailController;

// The batch found and opened in the detail window, ready for an action that changes it.
// False when the command must stop; the refusal is printed.
bool openForChange(Context& c, Screens& s, qint64 id) {
  if (!s.locate(id)) return false;
  if (s.flags.noUpdate) {
    c.refuse(QStringLiteral("This user may not change batches (the detail window is locked)."));
    return false;
  }
  s.openDetail();
  return true;
}

// --document and --series typed into the header edits, which only the layouts with a header
// document (CSV, 218, 251) let the user type into.
void applyHeader(Context& c, Screens& s) {
  const bool documento = c.inv.has(QStringLiteral("document"));
  const bool serie = c.inv.has(QStringLiteral("series"));
  if (!documento && !serie) return;
  if (s.detail.documentoSerie().readOnly)
    c.usageError(QStringLiteral("--document and --series do not apply to a batch of layout Tervanox ERP: its lines "
                                "carry them"));
  Query& t = s.list.mainTable();
  if (documento) t.field(QStringLiteral("NUMERO_DOCUMENTO")).setValue(c.inv.value(QStringLiteral("document")));
  if (serie) t.field(QStringLiteral("SERIE")).setValue(c.inv.value(QStringLiteral("series")));
}

Table inconsistencyTable(const import::InconsistencyList& list) {
  Table t({{QStringLiteral("arquivo"), QStringLiteral("Arquivo")},
           {QStringLiteral("linha"), QStringLiteral("Linha"), true},
           {QStringLiteral("posicao"), QStringLiteral("Posição")},
           {QStringLiteral("conteudo"), QStringLiteral("Conteúdo")},
           {QStringLiteral("erro"), QStringLiteral("Erro")}});
  for (const import::Inconsistencia& row : list.rows())
    t.addRow({row.arquivo, row.linha, row.posicao, row.conteudo, row.erro});
  return t;
}

// The detail's inconsistency report for the length of one command.
struct ReportScope {
  explicit ReportScope(BatchDetailController::Report report) {
    BatchDetailController::setInconsistencyReport(std::move(report));
  }
  ~ReportScope() { BatchDetailController::setInconsistencyReport({}); }
};

}  // namespace

int cmdFileAdd(Context& c) {
  const qint64 id = c.idArgument(0);
  const QString path = c.inv.arguments.at(1);
  if (path.trimmed().isEmpty()) c.usageError(QStringLiteral("PATH must name a file"));
  Screens s(c);
  if (!openForChange(c, s, id)) return ExitRefused;
  applyHeader(c, s);
  if (!s.detail.controls().fileButtonsEnabled) {
    // "+" is disabled for an imported or cancelled batch.
    dialogs().error(import::msg::kFalhaImportar + import::msg::kInclusaoStatus);
    return ExitRefused;
  }

  // The reading's progress panel, on a terminal.
  std::unique_ptr<TerminalProgress> progress = TerminalProgress::forStderr();
  if (progress) {
    QObject::connect(&s.detail, &BatchDetailController::progressCaptionChanged,
                     [&](const QString& caption) { progress->setCaption(caption); });
    QObject::connect(&s.detail, &BatchDetailController::progressMaximumChanged,
                     [&](int maximum) { progress->setMaximum(maximum); });
    QObject::connect(&s.detail, &BatchDetailController::progressValueChanged, [&](int value) { progress->setValue(value); });
  }
  // The inconsistency report a rejected file opens: the list, on stdout.
  bool reported = false;
  ReportScope report([&](BatchDetailController& d) {
    progress.reset();
    reported = true;
    writeOut(renderTable(inconsistencyTable(d.inconsistencias()), c.format));
  });

  s.detail.setCaminhoArquivo(path);
  const qsizetype mark = c.console.shown().size();
  s.detail.btnAdicionaArquivoClick();
  progress.reset();
  if (reported) return ExitInconsistent;
  // A reading that fails reports in a box titled "Erro" and leaves the batch "D"; a
  // precondition refuses in a "Falha ao importar o arquivo." box before anything is read.
  bool refused = false;
  for (qsizetype i = mark; i < c.console.shown().size(); ++i) {
    const ConsoleDialogs::Shown& box = c.console.shown().at(i);
    if (box.kind != Dialogs::Kind::Error) continue;
    if (box.title == import::msg::kTituloErro) return ExitFailure;
    refused = true;
  }
  return refused ? ExitRefused : ExitDone;
}

int cmdFileList(Context& c) {
  const qint64 id = c.idArgument(0);
  Screens s(c);
  if (!s.locate(id)) return ExitRefused;
  // The statement of the "-" button's search.
  Sql q(c.db(), import::sqlPesquisaArquivos(id));
  q.exec();
  Table t({{QStringLiteral("id_importacao_produto_arquivo"), QStringLiteral("Código"), true},
           {QStringLiteral("nome_arquivo"), QStringLiteral("Arquivo")}});
  while (q.next()) t.addRow({q.value(0).toLongLong(), q.value(1).toString()});
  writeOut(renderTable(t, c.format));
  return ExitDone;
}

int cmdFileRemove(Context& c) {
  const qint64 id = c.idArgument(0);
  const qint64 fileId = c.idArgument(1);
  Screens s(c);
  if (!openForChange(c, s, id)) return ExitRefused;
  if (!s.detail.controls().fileButtonsEnabled) {
    // "-" is disabled for an imported or cancelled batch.
    dialogs().warning(import::msg::kRemocaoStatus);
    return ExitRefused;
  }
  // The search dialog of "-" returns the file the command names.
  s.detail.setLookup([fileId](const import::LookupRequest&) { return QVariant(fileId); });
  const qsizetype mark = c.console.shown().size();
  s.detail.btnRemoveArquivoClick();
  // The removal warns when it refuses and shows an error box when it fails.
  if (c.console.countSince(mark, Dialogs::Kind::Error) > 0) return ExitFailure;
  if (c.console.countSince(mark, Dialogs::Kind::Warning) > 0) return ExitRefused;
  return ExitDone;
}

namespace {

// Importar and "Desfaz Importação" are one button whose caption the status decides.
int runImportarButton(Screens& s, const QString& caption, const QString& refusal,
                      const QString& statusAfter) {
  const import::StatusControls& controls = s.detail.controls();
  if (!controls.importarEnabled || controls.importarCaption != caption) {
    dialogs().error(refusal);
    return ExitRefused;
  }
  const bool hadItems = s.detail.hasItems();
  try {
    s.detail.B_ImportarClick();
  } catch (const DbError&) {
    throw;
  } catch (const AppError& e) {
    // Importar raises its header checks before anything starts.
    dialogs().error(e.message());
    return ExitRefused;
  }
  if (s.status() == statusAfter) return ExitDone;
  // Without boxes the button refuses at once; otherwise the operation failed and said why.
  return hadItems ? ExitFailure : ExitRefused;
}

}  // namespace

int cmdImport(Context& c) {
  const qint64 id = c.idArgument(0);
  Screens s(c);
  if (!openForChange(c, s, id)) return ExitRefused;
  applyHeader(c, s);
  return runImportarButton(s, import::kCaptionImportar, import::msg::kStatusImportar, import::kImportado);
}

int cmdUndo(Context& c) {
  const qint64 id = c.idArgument(0);
  Screens s(c);
  if (!openForChange(c, s, id)) return ExitRefused;
  return runImportarButton(s, import::kCaptionDesfazer, import::msg::kDesfazerSomenteImportado, import::kPendente);
}

}  // namespace pi::cli
