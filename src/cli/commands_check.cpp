// check: the reading of a supplier file without storing it, against the database (rolled
// back) or with no database at all.
#include <QFileInfo>

#include "cli/commands.h"
#include "cli/exitcode.h"
#include "import/ingest/ingest.h"
#include "import/operations/operations.h"
#include "platform/ui/dialogs.h"

namespace pi::cli {

namespace {

using import::IngestOutcome;

// How one file's check ended, worst first: the run's exit code is that of its worst file.
int exitCodeOf(const IngestOutcome& out) {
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
int severity(int code) {
  switch (code) {
    case ExitDone: return 0;
    case ExitInconsistent: return 1;
    case ExitRefused: return 2;
    default: return 3;
  }
}

QString resultado(const IngestOutcome& out) {
  switch (exitCodeOf(out)) {
    case ExitDone: return QStringLiteral("ok");
    case ExitInconsistent: return QStringLiteral("inconsistente");
    case ExitRefused: return QStringLiteral("recusado");
    default: return QStringLiteral("falha");
  }
}

// The heading of a file in the text output.
QString heading(const QString& nome, const IngestOutcome& out, qsizetype problems) {
  switch (exitCodeOf(out)) {
    case ExitDone: return QStringLiteral("%1: no inconsistencies in %2 lines\n").arg(nome).arg(out.linhas);
    case ExitInconsistent:
      return QStringLiteral("%1: %2 inconsistencies in %3 lines\n").arg(nome).arg(problems).arg(out.linhas);
    case ExitRefused: return QStringLiteral("%1: not checked\n").arg(nome);
    default: return QStringLiteral("%1: the reading failed\n").arg(nome);
  }
}

}  // namespace

int cmdCheck(Context& c) {
  const int layout = layoutArgument(c);
  const bool offline = c.inv.has(QStringLiteral("offline"));
  const qint64 supplier = c.numberOption(QStringLiteral("supplier"), 0, 1);
  if (!offline && supplier == 0) c.usageError(QStringLiteral("option --supplier is required (unless --offline)"));
  const bool header = c.inv.has(QStringLiteral("document")) || c.inv.has(QStringLiteral("series"));
  if (header && layout == import::LayoutERP)
    c.usageError(QStringLiteral("--document and --series do not apply to layout 206 (Tervanox ERP): its lines carry "
                                "them"));
  for (const QString& path : c.inv.arguments)
    if (path.trimmed().isEmpty()) c.usageError(QStringLiteral("FILE must name a file"));

  import::IngestOptions options;
  options.codePage = c.settings.codePage;
  options.locale = c.settings.locale;
  options.cabecalho = {c.inv.value(QStringLiteral("document")), c.inv.value(QStringLiteral("series"))};
  options.mode = offline ? import::ReadingMode::Offline : import::ReadingMode::Check;

  // The company and supplier checks of the detail screen, with their messages.
  import::LoteVerificado batch;
  if (!offline) {
    const qint64 company = c.options.company;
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
  for (const QString& path : c.inv.arguments) {
    const QString nome = QFileInfo(path).fileName();
    import::InconsistencyList lista;
    IngestOutcome out;
    {
      std::unique_ptr<TerminalProgress> progress = TerminalProgress::forStderr();
      import::AddFile request;
      request.path = path;
      request.layout = layout;
      request.options = options;
      request.progress = progress.get();
      out = import::checkFile(offline ? nullptr : &c.db(), batch, lista, request);
    }
    // The reading's own message, as "+" shows it (an inconsistent file's list says it all).
    if (out.result != IngestOutcome::Inconsistent && !out.message.isEmpty())
      writeErr(terminalText(nome + QStringLiteral(": ") + out.message) + QLatin1Char('\n'));
    const int code = exitCodeOf(out);
    if (severity(code) > severity(worst)) worst = code;

    const Table rows = inconsistencyTable(lista);
    switch (c.format) {
      case Format::Text:
        writeOut(heading(nome, out, lista.size()) + renderTable(rows, Format::Text) + QLatin1Char('\n'));
        break;
      case Format::Csv:
        for (qsizetype r = 0; r < rows.rowCount(); ++r) csv.addRow(rows.values(r), rows.display(r));
        break;
      case Format::Json: {
        Table record({{QStringLiteral("arquivo"), QStringLiteral("Arquivo")},
                      {QStringLiteral("caminho"), QStringLiteral("Caminho")},
                      {QStringLiteral("resultado"), QStringLiteral("Resultado")},
                      {QStringLiteral("linhas"), QStringLiteral("Linhas"), true},
                      {QStringLiteral("mensagem"), QStringLiteral("Mensagem")}});
        record.addRow({nome, path, resultado(out), static_cast<qint64>(out.linhas),
                       out.result == IngestOutcome::Inconsistent || out.message.isEmpty() ? QVariant()
                                                                                         : QVariant(out.message)});
        json << renderRecord(record, Format::Json, {{QStringLiteral("inconsistencias"),
                                                    renderTable(rows, Format::Json).trimmed()}})
                    .trimmed();
        break;
      }
    }
  }
  if (c.format == Format::Csv) writeOut(renderTable(csv, Format::Csv));
  if (c.format == Format::Json) writeOut(QStringLiteral("[\n  ") + json.join(QStringLiteral(",\n  ")) + QStringLiteral("\n]\n"));
  return worst;
}

}  // namespace pi::cli
