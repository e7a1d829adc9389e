// file add, list, remove, import, undo: the batch detail screen's actions.
#include <QDir>
#include <QFileInfo>
#include <QObject>

#include "cli/commands.h"
#include "cli/texts.h"
#include "cli/exitcode.h"
#include "cli/screens.h"
#include "import/reception/reception.h"
#include "import/reports/reports.h"
#include "import/reception/undo.h"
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
    c.refuse(L("Este usuário não pode alterar lotes (a janela de detalhe está bloqueada).", "Este usuario no puede modificar lotes (la ventana de detalle está bloqueada).", "This user may not change batches (the detail window is locked)."));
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
    c.usageError(L("--document e --series não se aplicam a um lote do leiaute Tervanox ERP: as suas linhas os trazem", "--document y --series no se aplican a un lote del formato Tervanox ERP: sus líneas los traen", "--document and --series do not apply to a batch of layout Tervanox ERP: its lines carry them"));
  Query& t = s.list.mainTable();
  if (documento) t.field(QStringLiteral("NUMERO_DOCUMENTO")).setValue(c.inv.value(QStringLiteral("document")));
  if (serie) t.field(QStringLiteral("SERIE")).setValue(c.inv.value(QStringLiteral("series")));
}

// What "+" came to, as an exit code; its boxes already told the user why.
int exitCodeOf(const import::AddFileOutcome& out) {
  using A = import::AddFileOutcome;
  using I = import::IngestOutcome;
  switch (out.result) {
    case A::Read:
      switch (out.ingest.result) {
        case I::Stored:
        case I::Clean: return ExitDone;
        case I::Inconsistent: return ExitInconsistent;
        case I::Failed: return ExitFailure;
        // A precondition of the reading (status, company, supplier, file), a layout
        // without a reader, or a delivery loaded before: nothing was stored.
        case I::Refused:
        case I::Duplicate:
        case I::NoReader: return ExitRefused;
      }
      return ExitFailure;
    case A::Refused:
    // With a typed path and every question answered Yes, nothing ran only when a rule kept
    // the button from running.
    case A::NotRun: return ExitRefused;
    case A::SaveFailed:
    case A::Failed: return ExitFailure;
  }
  return ExitFailure;
}

}  // namespace

Table inconsistencyTable(const import::InconsistencyList& list) {
  Table t({{QStringLiteral("arquivo"), QStringLiteral("Arquivo")},
           {QStringLiteral("linha"), QStringLiteral("Linha"), true},
           {QStringLiteral("posicao"), QStringLiteral("Posição")},
           {QStringLiteral("conteudo"), QStringLiteral("Conteúdo")},
           {QStringLiteral("erro"), QStringLiteral("Erro")}});
  for (const import::Inconsistencia& row : list.rows())
    t.addRow({row.arquivo, row.linha, row.posicao, row.conteudo, plainLines(row.erro)});
  return t;
}

int cmdFileAdd(Context& c) {
  const qint64 id = c.idArgument(0);
  if (c.inv.arguments.at(1).trimmed().isEmpty()) c.usageError(L("PATH deve nomear um arquivo", "PATH debe nombrar un archivo", "PATH must name a file"));
  std::unique_ptr<QTemporaryDir> stdinCopy;
  const QString path = inputPath(c.inv.arguments.at(1), stdinCopy);
  const QString reportPath = c.inv.has(QStringLiteral("report")) ? pdfPathOption(c, QStringLiteral("report")) : QString();
  Screens s(c);
  if (!openForChange(c, s, id)) return ExitRefused;
  applyHeader(c, s);
  // The answer Sim to the question a delivery loaded before asks.
  s.detail.ingestOptions().allowDuplicate = c.inv.has(QStringLiteral("allow-duplicate"));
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
  // The inconsistency report a rejected file opens: the list, on stdout once the reading
  // ended, and with --report the printed report.
  import::InconsistencyList problems;
  s.detail.setInconsistencyReport([&](BatchDetailController& d) {
    progress.reset();
    problems = d.inconsistencias();
    if (!reportPath.isEmpty()) {
      const int pages = import::writeInconsistencyPdf(d.inconsistencias(), reportPath);
      writeInfo(L("%1: %2 página(s)\n", "%1: %2 página(s)\n", "%1: %2 page(s)\n").arg(QDir::toNativeSeparators(reportPath)).arg(pages));
    }
  });

  s.detail.setCaminhoArquivo(path);
  const import::AddFileOutcome out = s.detail.btnAdicionaArquivoClick();
  progress.reset();
  const int code = exitCodeOf(out);
  // What a reading came to: the stored file, or the problems of a rejected one.
  if (out.result != import::AddFileOutcome::Read || (code != ExitDone && code != ExitInconsistent)) return code;
  FileReport file{QFileInfo(path).fileName(), c.inv.arguments.at(1), code, static_cast<qint64>(out.ingest.linhas), {}, {}, {}, {}};
  if (code == ExitDone) {
    Sql boxes(c.db(), QStringLiteral("SELECT COUNT(*) FROM VELTA_VEN.IMPORTACAO_PRODUTO_ITEM\n"
                                     " WHERE ID_IMPORTACAO_PRODUTO_ARQUIVO = :ID_IMPORTACAO_PRODUTO_ARQUIVO"));
    boxes.bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO_ARQUIVO"), out.ingest.idArquivo);
    file.caixas = boxes.first() ? boxes.value(0).toLongLong() : 0;
    boxes.query().finish();
    file.lote = id;
    file.arquivo = out.ingest.idArquivo;
  }
  const Table rows = inconsistencyTable(problems);
  switch (c.format) {
    case Format::Text:
      writeOut(escapeControls(fileHeading(file, rows.rowCount()), QStringLiteral("\n")));
      if (code == ExitInconsistent) {
        TableRows list(rows);
        writeRows(list, Format::Text, Out::standard(),
                  {L("inconsistência", "inconsistencia", "inconsistency"), L("inconsistências", "inconsistencias", "inconsistencies")});
      }
      break;
    case Format::Csv:
      writeOut(code == ExitDone ? renderRecord(fileRecord(file), Format::Csv) : renderTable(rows, Format::Csv));
      break;
    case Format::Json:
      writeOut(fileJson(file, rows) + QLatin1Char('\n'));
      break;
  }
  return code;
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
  TableRows rows(t);
  writeRows(rows, c.format, Out::standard(), {L("arquivo", "archivo", "file"), L("arquivos", "archivos", "files")});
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
  // The search dialog of "-" offers only files that exist; another batch's file is refused
  // by the removal itself.
  Sql exists(c.db(), QStringLiteral("SELECT 1 FROM VELTA_VEN.IMPORTACAO_PRODUTO_ARQUIVO\n"
                                    " WHERE ID_IMPORTACAO_PRODUTO_ARQUIVO = :ID_IMPORTACAO_PRODUTO_ARQUIVO"));
  exists.bind(QStringLiteral(":ID_IMPORTACAO_PRODUTO_ARQUIVO"), fileId);
  const bool found = exists.first();
  exists.query().finish();
  if (!found) return c.refuse(L("Arquivo %1 não encontrado (veja 'prodimport file list %2').", "Archivo %1 no encontrado (vea 'prodimport file list %2').", "File %1 not found (see 'prodimport file list %2').").arg(fileId).arg(id));
  // The search dialog of "-" returns the file the command names.
  s.detail.setLookup([fileId](const import::LookupRequest&) { return QVariant(fileId); });
  // The removal warns when it refuses and shows an error box when it fails.
  switch (s.detail.btnRemoveArquivoClick().result) {
    case import::RemoveFileOutcome::Removed: {
      Table gone({{QStringLiteral("id_importacao_produto"), QStringLiteral("Lote"), true},
                  {QStringLiteral("id_importacao_produto_arquivo"), QStringLiteral("Arquivo"), true},
                  {QStringLiteral("removido"), QStringLiteral("Removido")}});
      gone.addRow({id, fileId, true});
      writeRecord(c, gone, false);
      return ExitDone;
    }
    case import::RemoveFileOutcome::Refused:
    case import::RemoveFileOutcome::NotRun: return ExitRefused;
    case import::RemoveFileOutcome::Failed: return ExitFailure;
  }
  return ExitFailure;
}

namespace {

// Importar and "Desfaz Importação" are one button whose mode the status decides.
int runImportarButton(Context& c, Screens& s, import::ImportarMode mode, const QString& refusal) {
  const import::StatusControls& controls = s.detail.controls();
  if (!controls.importarEnabled || controls.importarMode != mode) {
    dialogs().error(refusal);
    return ExitRefused;
  }
  import::OperationResult result;
  try {
    result = s.detail.B_ImportarClick();
  } catch (const AppError& e) {
    // Importar raises its header checks before anything starts; the screen's error dialog
    // shows the text.
    if (!s.detail.lastImport().refused) throw;
    dialogs().error(e.message());
    return ExitRefused;
  }
  if (!result.ok) return result.refused ? ExitRefused : ExitFailure;
  writeRecord(c, batchState(c, s.detail.batch().id()), false);
  return ExitDone;
}

}  // namespace

int cmdImport(Context& c) {
  const qint64 id = c.idArgument(0);
  Screens s(c);
  if (!openForChange(c, s, id)) return ExitRefused;
  applyHeader(c, s);
  return runImportarButton(c, s, import::ImportarMode::Importar, import::msg::kStatusImportar);
}

int cmdUndo(Context& c) {
  const qint64 id = c.idArgument(0);
  Screens s(c);
  if (!openForChange(c, s, id)) return ExitRefused;
  return runImportarButton(c, s, import::ImportarMode::Desfazer, import::msg::kDesfazerSomenteImportado);
}

}  // namespace pi::cli
