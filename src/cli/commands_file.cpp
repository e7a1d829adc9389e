// file add, list, remove, import, undo: the batch detail screen's actions.
#include <QDir>
#include <QFileInfo>
#include <QObject>

#include "cli/commands.h"
#include "cli/texts.h"
#include "cli/exitcode.h"
#include "cli/screens.h"
#include "import/operations/operations.h"
#include "import/reception/reception.h"
#include "import/reception/undo.h"
#include "import/reports/reports.h"
#include "platform/dataset/query.h"
#include "platform/dataset/sql.h"
#include "base/apperror.h"
#include "base/savefile.h"

namespace pi::cli {

namespace {

// --document and --series: the header edits, which only the layouts with a header document
// (CSV, 218, 251) let the user type into. Without them, the header the batch's files carry,
// read only when `needed`.
import::CabecalhoDocumento headerOf(Context& c, const import::StoredBatch& batch, int layout, bool needed) {
  const bool documento = c.inv.has(QStringLiteral("document"));
  const bool serie = c.inv.has(QStringLiteral("series"));
  if ((documento || serie) && !import::documentoNoCabecalho(layout))
    c.usageError(L("--document e --series não se aplicam a um lote do leiaute Tervanox ERP: as suas linhas os trazem", "--document y --series no se aplican a un lote del formato Tervanox ERP: sus líneas los traen", "--document and --series do not apply to a batch of layout Tervanox ERP: its lines carry them"));
  import::CabecalhoDocumento header;
  if (!import::documentoNoCabecalho(layout)) return header;
  if (needed && (!documento || !serie)) header = import::storedHeader(c.db(), batch.id());
  if (documento) header.documento = c.inv.value(QStringLiteral("document"));
  if (serie) header.serie = c.inv.value(QStringLiteral("series"));
  return header;
}

// An imported or cancelled batch: its file buttons and Importar are disabled.
bool closed(import::BatchStatus s) { return s == import::BatchStatus::Importado || s == import::BatchStatus::Cancelado; }

// What "+" came to, as an exit code; the messages already told the user why.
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
  const std::unique_ptr<import::StoredBatch> batch = batchToChange(c, id);
  if (!batch) return ExitRefused;
  import::AddFile request;
  request.path = path;
  request.layout = import::layoutIndex(batch->value(import::col::kLayout));
  request.options.cabecalho = headerOf(c, *batch, request.layout, import::leituraComCabecalho(request.layout));
  if (closed(batch->status())) {
    // "+" is disabled for an imported or cancelled batch.
    dialogs().error(import::msg::kFalhaImportar + import::msg::kInclusaoStatus);
    return ExitRefused;
  }
  request.options.codePage = c.settings.codePage;
  request.options.locale = c.settings.locale;
  // The answer Sim to the question a delivery loaded before asks.
  request.options.allowDuplicate = c.inv.has(QStringLiteral("allow-duplicate"));

  import::InconsistencyList problems;
  import::AddFileOutcome out;
  {
    // The reading's progress panel, on a terminal.
    const std::unique_ptr<TerminalProgress> progress = TerminalProgress::forStderr();
    request.progress = progress.get();
    out = import::addFile(c.db(), *batch, problems, request);
  }
  if (out.result != import::AddFileOutcome::Read) {
    dialogs().error(out.message);
    return exitCodeOf(out);
  }
  const import::IngestOutcome& read = out.ingest;
  bool reportOnStdout = false;
  switch (read.result) {
    case import::IngestOutcome::Refused: dialogs().error(read.message); break;
    // The question "+" asks, answered No: --allow-duplicate answers Sim beforehand.
    case import::IngestOutcome::Duplicate: (void)dialogs().confirmDefaultNo(read.message); break;
    case import::IngestOutcome::Inconsistent:
    case import::IngestOutcome::Failed:
      dialogs().error(read.message, import::msg::kTituloErro);
      if (!read.statusSaveError.isEmpty()) dialogs().error(read.statusSaveError, import::msg::kTituloErro);
      // The inconsistency report a rejected file opens: the list, on stdout once the reading
      // ended, and with --report the printed report.
      if (read.enableInconsistencies && !reportPath.isEmpty()) {
        const int pages = import::writeInconsistencyPdf(problems, reportPath);
        reportOnStdout = isStandardOutput(reportPath);
        writeInfo(L("%1: %2 página(s)\n", "%1: %2 página(s)\n", "%1: %2 page(s)\n").arg(shownPath(reportPath)).arg(pages));
      }
      break;
    case import::IngestOutcome::Stored:
    case import::IngestOutcome::NoReader:
    case import::IngestOutcome::Clean: break;
  }
  const int code = exitCodeOf(out);
  // What a reading came to: the stored file, or the problems of a rejected one.
  if (code != ExitDone && code != ExitInconsistent) return code;
  // --report -: standard output is the report's.
  if (reportOnStdout) return code;
  FileReport file{QFileInfo(path).fileName(), c.inv.arguments.at(1), code, static_cast<qint64>(out.ingest.linhas), {}, {}, {}, {}};
  if (code == ExitDone) {
    // A stored file holds one box a line.
    file.caixas = static_cast<qint64>(out.ingest.linhas);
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
  const std::unique_ptr<import::StoredBatch> batch = batchToChange(c, id);
  if (!batch) return ExitRefused;
  if (closed(batch->status())) {
    // "-" is disabled for an imported or cancelled batch.
    dialogs().warning(import::msg::kRemocaoStatus);
    return ExitRefused;
  }
  const import::RemoveFileOutcome out = import::removeFile(c.db(), *batch, fileId);
  switch (out.result) {
    case import::RemoveFileOutcome::Removed: {
      Table gone({{QStringLiteral("id_importacao_produto"), QStringLiteral("Lote"), true},
                  {QStringLiteral("id_importacao_produto_arquivo"), QStringLiteral("Arquivo"), true},
                  {QStringLiteral("removido"), QStringLiteral("Removido")}});
      gone.addRow({id, fileId, true});
      writeRecord(c, gone, false);
      return ExitDone;
    }
    case import::RemoveFileOutcome::Missing:
      return c.refuse(L("Arquivo %1 não encontrado (veja 'prodimport file list %2').", "Archivo %1 no encontrado (vea 'prodimport file list %2').", "File %1 not found (see 'prodimport file list %2').").arg(fileId).arg(id));
    case import::RemoveFileOutcome::Refused: dialogs().warning(out.message); return ExitRefused;
    case import::RemoveFileOutcome::Failed: dialogs().error(out.message, import::msg::kTituloErro); return ExitFailure;
    case import::RemoveFileOutcome::NotRun: return ExitRefused;
  }
  return ExitFailure;
}

namespace {

// How Importar or its undo ended, shown as the screen shows it; the batch as it stands after.
int outcomeOf(Context& c, qint64 id, const import::OperationResult& result) {
  if (result.ok) {
    writeRecord(c, batchState(c, id), false);
    return ExitDone;
  }
  // No boxes or an incomplete header: the screen's error dialog.
  if (result.precondition)
    dialogs().error(result.message);
  else
    dialogs().error(result.message, import::msg::kTituloErro);
  return result.refused ? ExitRefused : ExitFailure;
}

}  // namespace

int cmdImport(Context& c) {
  const qint64 id = c.idArgument(0);
  const std::unique_ptr<import::StoredBatch> batch = batchToChange(c, id);
  if (!batch) return ExitRefused;
  import::ImportRequest request;
  request.layout = import::layoutIndex(batch->value(import::col::kLayout));
  const import::CabecalhoDocumento header = headerOf(c, *batch, request.layout, true);
  // Importar and "Desfaz Importação" are one button whose mode the status decides.
  if (closed(batch->status())) {
    dialogs().error(import::msg::kStatusImportar);
    return ExitRefused;
  }
  request.documento = header.documento;
  request.serie = header.serie;
  request.locale = QLocale(c.settings.locale);
  return outcomeOf(c, id, import::importBatch(c.db(), *batch, request));
}

int cmdUndo(Context& c) {
  const qint64 id = c.idArgument(0);
  const std::unique_ptr<import::StoredBatch> batch = batchToChange(c, id);
  if (!batch) return ExitRefused;
  if (batch->status() != import::BatchStatus::Importado) {
    dialogs().error(import::msg::kDesfazerSomenteImportado);
    return ExitRefused;
  }
  return outcomeOf(c, id, import::undoImport(c.db(), *batch, QLocale(c.settings.locale)));
}

}  // namespace pi::cli
