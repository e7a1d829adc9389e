// check: the reading of a supplier file without storing it, against the database (rolled
// back) or with no database at all.
#include <QFileInfo>

#include "cli/commands.h"
#include "cli/texts.h"
#include "cli/exitcode.h"
#include "import/ingest/ingest.h"
#include "import/operations/operations.h"
#include "platform/ui/dialogs.h"

namespace pi::cli {

namespace {

using import::IngestOutcome;

// How one file's check ended, worst first: the run's exit code is that of its worst file.
int exitCodeOf(const IngestOutcome& out) {
  // The switch has no default, so a compiler that checks enum switches can point out a new result
  // left unmapped. Stored ends as a failure along with Failed, since a check is not supposed to
  // store.
  switch (out.result) {
    case IngestOutcome::Clean: return ExitDone;
    case IngestOutcome::Inconsistent: return ExitInconsistent;
    case IngestOutcome::Refused:
    case IngestOutcome::NoReader:
    case IngestOutcome::Duplicate: return ExitRefused;
    case IngestOutcome::Stored:
    case IngestOutcome::Failed: break;
  }
  return ExitFailure;
}
// Ranks exit codes by gravity without relying on their numeric order. A code not listed ranks
// worst, so an unexpected one is not hidden by a milder file.
int severity(int code) {
  switch (code) {
    case ExitDone: return 0;
    case ExitInconsistent: return 1;
    case ExitRefused: return 2;
    default: return 3;
  }
}

// These words do not go through L(): they are values of the record and stay the same whatever the
// program's language.
QString resultado(int code) {
  switch (code) {
    case ExitDone: return QStringLiteral("ok");
    case ExitInconsistent: return QStringLiteral("inconsistente");
    case ExitRefused: return QStringLiteral("recusado");
    default: return QStringLiteral("falha");
  }
}

}  // namespace

QString fileHeading(const FileReport& f, qsizetype problems) {
  switch (f.code) {
    case ExitDone:
      // A valid stored-file id tells a file that was added from one that was only checked;
      // cmdCheck leaves the id empty and gets the shorter heading below.
      if (f.arquivo.isValid())
        return L("%1: gravado como arquivo %2 do lote %3: %4 linhas, %5 caixas\n", "%1: grabado como archivo %2 del lote %3: %4 líneas, %5 cajas\n", "%1: stored as file %2 of batch %3: %4 lines, %5 boxes\n")
            .arg(f.nome)
            .arg(f.arquivo.toLongLong())
            .arg(f.lote.toLongLong())
            .arg(f.linhas)
            .arg(f.caixas.toLongLong());
      return L("%1: nenhuma inconsistência em %2 linhas\n", "%1: ninguna inconsistencia en %2 líneas\n", "%1: no inconsistencies in %2 lines\n").arg(f.nome).arg(f.linhas);
    case ExitInconsistent:
      // The only heading that uses `problems`: 3 of them in 120 lines reads "x.csv: 3
      // inconsistencies in 120 lines".
      return L("%1: %2 inconsistências em %3 linhas\n", "%1: %2 inconsistencias en %3 líneas\n", "%1: %2 inconsistencies in %3 lines\n").arg(f.nome).arg(problems).arg(f.linhas);
    case ExitRefused: return L("%1: não verificado\n", "%1: no verificado\n", "%1: not checked\n").arg(f.nome);
    default: return L("%1: a leitura falhou\n", "%1: la lectura falló\n", "%1: the reading failed\n").arg(f.nome);
  }
}

// Boxes, message, batch and file id are left as empty values when the report has none, so the
// columns are the same for a check and for a file add.
Table fileRecord(const FileReport& f) {
  Table record({{QStringLiteral("arquivo"), QStringLiteral("Arquivo")},
                {QStringLiteral("caminho"), QStringLiteral("Caminho")},
                {QStringLiteral("resultado"), QStringLiteral("Resultado")},
                {QStringLiteral("linhas"), QStringLiteral("Linhas"), true},
                {QStringLiteral("caixas"), QStringLiteral("Caixas"), true},
                {QStringLiteral("mensagem"), QStringLiteral("Mensagem")},
                {QStringLiteral("id_importacao_produto"), QStringLiteral("Lote"), true},
                {QStringLiteral("id_importacao_produto_arquivo"), QStringLiteral("Arquivo Id"), true}});
  record.addRow({f.nome, f.caminho, resultado(f.code), f.linhas, f.caixas,
                 f.mensagem.isValid() ? QVariant(plainLines(f.mensagem.toString())) : QVariant(), f.lote, f.arquivo});
  return record;
}

// The problems are rendered to JSON first and handed over as finished text for the nested member.
// Both results are trimmed so that the caller can set its own separators between objects.
QString fileJson(const FileReport& f, const Table& problems) {
  return renderRecord(fileRecord(f), Format::Json,
                      {{QStringLiteral("inconsistencias"), renderTable(problems, Format::Json).trimmed()}})
      .trimmed();
}

// Checks the options, then the company and supplier, then reads the files one by one, and returns
// the exit code of the worst. Text is written after each file, while CSV and JSON are collected
// and written after the last, so an exception on a later file leaves those two formats without
// output.
int cmdCheck(Context& c) {
  const int layout = layoutArgument(c);
  const bool offline = c.inv.has(QStringLiteral("offline"));
  const qint64 supplier = c.numberOption(QStringLiteral("supplier"), 0, 1);
  // 0 can only mean that the option is absent, because numberOption has already refused a typed 0
  // through its minimum of 1.
  if (!offline && supplier == 0) c.usageError(L("a opção --supplier é obrigatória (sem --offline)", "la opción --supplier es obligatoria (sin --offline)", "option --supplier is required (unless --offline)"));
  const bool header = c.inv.has(QStringLiteral("document")) || c.inv.has(QStringLiteral("series"));
  if (header && !import::documentoNoCabecalho(layout))
    c.usageError(L("--document e --series não se aplicam ao leiaute 206 (Tervanox ERP): as suas linhas os trazem", "--document y --series no se aplican al formato 206 (Tervanox ERP): sus líneas los traen", "--document and --series do not apply to layout 206 (Tervanox ERP): its lines carry them"));
  for (const QString& path : c.inv.arguments)
    if (path.trimmed().isEmpty()) c.usageError(L("FILE deve nomear um arquivo", "FILE debe nombrar un archivo", "FILE must name a file"));

  import::IngestOptions options;
  options.codePage = c.settings.codePage;
  options.locale = c.settings.locale;
  options.cabecalho = {c.inv.value(QStringLiteral("document")), c.inv.value(QStringLiteral("series"))};
  options.mode = offline ? import::ReadingMode::Offline : import::ReadingMode::Check;

  // The company and supplier checks of the detail screen, with their messages.
  import::LoteVerificado batch;
  // Offline never reaches c.db(), so no session is opened and `batch` stays as constructed by
  // default. Otherwise the first lookup below is what opens the session.
  if (!offline) {
    const qint64 company = c.options.company;
    // A null name is what stands for not found, here and for the supplier.
    if (import::razaoSocialEmpresa(c.db(), company).isNull()) {
      dialogs().error(import::msg::kEmpresaNaoLocalizada);
      return ExitRefused;
    }
    if (import::razaoSocialFornecedor(c.db(), supplier).isNull()) {
      dialogs().error(import::msg::kFornecedorNaoLocalizado);
      return ExitRefused;
    }
    batch = import::LoteVerificado({{import::col::kEmpresa, company}, {import::col::kFornecedor, supplier}});
  }

  // CSV: one table for every file, whose name is a column.
  Table csv = inconsistencyTable({});
  QStringList json;
  int worst = ExitDone;
  // inputPath would hand a second "-" the same copy, and one input would be reported as two files.
  if (c.inv.arguments.count(QStringLiteral("-")) > 1) c.usageError(L("a entrada padrão (-) só pode ser lida uma vez", "la entrada estándar (-) solo puede leerse una vez", "standard input (-) can be read once"));
  // Lives outside the loop so that the copy of standard input lasts through the reading.
  std::unique_ptr<QTemporaryDir> stdinCopy;
  for (const QString& argument : c.inv.arguments) {
    const QString path = inputPath(argument, stdinCopy);
    // For "-" this is "stdin", the name of the copy, while the report's path keeps the "-" as
    // typed.
    const QString nome = QFileInfo(path).fileName();
    import::InconsistencyList lista;
    IngestOutcome out;
    {
      // The inner block destroys the progress display before anything below writes to the
      // terminal. The request holds only a raw pointer to it, so it must not outlive the block
      // either.
      std::unique_ptr<TerminalProgress> progress = TerminalProgress::forStderr();
      import::AddFile request;
      request.path = path;
      request.layout = layout;
      request.options = options;
      request.progress = progress.get();
      // The conditional evaluates c.db() only when online; offline gets a null database.
      out = import::checkFile(offline ? nullptr : &c.db(), batch, lista, request);
    }
    // The reading's own message, as "+" shows it (an inconsistent file's list says it all).
    if (out.result != IngestOutcome::Inconsistent && !out.message.isEmpty())
      writeErr(terminalText(nome + QStringLiteral(": ") + out.message) + QLatin1Char('\n'));
    const int code = exitCodeOf(out);
    // Compared by severity and not by code: an inconsistent, a refused and a clean file rank 1, 2
    // and 0, so the run ends with ExitRefused.
    if (severity(code) > severity(worst)) worst = code;

    const Table rows = inconsistencyTable(lista);
    // The four empty values are boxes, message, batch and file id; only the message may be filled
    // in, on the next line.
    FileReport file{nome, argument, code, static_cast<qint64>(out.linhas), {}, {}, {}, {}};
    if (out.result != IngestOutcome::Inconsistent && !out.message.isEmpty()) file.mensagem = out.message;
    switch (c.format) {
      case Format::Text:
        writeOut(escapeControls(fileHeading(file, lista.size()), QStringLiteral("\n")) + renderTable(rows, Format::Text) +
                 QLatin1Char('\n'));
        break;
      case Format::Csv:
        // Each value is copied along with its display form, so the joint table keeps both.
        for (qsizetype r = 0; r < rows.rowCount(); ++r) csv.addRow(rows.values(r), rows.display(r));
        break;
      case Format::Json:
        json << fileJson(file, rows);
        break;
    }
  }
  if (c.format == Format::Csv) writeOut(renderTable(csv, Format::Csv));
  if (c.format == Format::Json) writeOut(QStringLiteral("[\n  ") + json.join(QStringLiteral(",\n  ")) + QStringLiteral("\n]\n"));
  return worst;
}

}  // namespace pi::cli
