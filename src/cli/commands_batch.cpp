// batch new, list, show, cancel, delete: the batch list screen's actions.
#include <QDir>
#include <algorithm>

#include "cli/commands.h"
#include "cli/texts.h"
#include "cli/exitcode.h"
#include "cli/queryrows.h"
#include "cli/screens.h"
#include "forms/listagem5.h"
#include "import/operations/operations.h"
#include "import/layouts/layout.h"
#include "import/reception/reception.h"
#include "platform/ui/dialogs.h"
#include "platform/dataset/query.h"
#include "platform/report/render.h"
#include "session/helpers.h"
#include "base/apperror.h"

namespace pi::cli {

namespace {

using import::ListColumn;

const QString kStatusField = QStringLiteral("STATUS");
Noun batches() { return {L("lote", "lote", "batch"), L("lotes", "lotes", "batches")}; }
Noun boxes() { return {L("caixa", "caja", "box"), L("caixas", "cajas", "boxes")}; }

// The list grid's columns, the hidden status shown under the filter panel's heading.
QList<std::pair<QString, QString>> listFields() {
  QList<std::pair<QString, QString>> fields;
  for (const ListColumn& col : import::listColumns())
    if (col.visible) fields.append({col.field, col.caption});
  fields.append({kStatusField, QStringLiteral("Situação")});
  return fields;
}

// The detail window's items grid, the file's id included so a file can be named for removal.
QList<std::pair<QString, QString>> itemFields() {
  QList<std::pair<QString, QString>> fields{{QStringLiteral("ID_IMPORTACAO_PRODUTO_ARQUIVO"), QStringLiteral("Arquivo Id")}};
  for (const import::ItemColumn& col : import::itemColumns())
    if (col.visible) fields.append({col.field, col.caption});
  return fields;
}

}  // namespace

int cmdBatchNew(Context& c) {
  const qint64 supplier = c.numberOption(QStringLiteral("supplier"), 0, 1);
  const int layout = layoutArgument(c);
  const qint64 company = c.numberOption(QStringLiteral("company"), -1, 0);
  if (readPermissionFlags(c.db()).noInsert)
    return c.refuse(L("Este usuário não pode criar lotes (Novo está desabilitado).", "Este usuario no puede crear lotes (Novo está deshabilitado).", "This user may not create batches (Novo is disabled)."));
  // Novo and Grava: a company not found (unknown or not permitted) or a supplier not found is
  // named in an error box.
  const import::NewBatchOutcome out = import::newBatch(c.db(), {std::max<qint64>(company, 0), supplier, layout});
  if (out.result != import::NewBatchOutcome::Created) {
    dialogs().error(out.message);
    return ExitRefused;
  }
  const qint64 id = out.id;
  if (c.format == Format::Text) {
    // The id alone, for $(prodimport batch new ...).
    writeOut(QString::number(id) + QLatin1Char('\n'));
    return ExitDone;
  }
  const std::unique_ptr<import::StoredBatch> made = import::findBatch(c.db(), id);
  Table record({{QStringLiteral("id_importacao_produto"), QStringLiteral("Código"), true},
                {QStringLiteral("codigo_empresa"), QStringLiteral("Empresa"), true},
                {QStringLiteral("codigo_fornecedor"), QStringLiteral("Fornecedor"), true},
                {QStringLiteral("layout"), QStringLiteral("Leiaute")},
                {QStringLiteral("status"), QStringLiteral("Situação")}});
  record.addRow({id, made ? made->empresa().toLongLong() : 0, supplier, import::layoutCode(layout),
                 made ? made->value(import::col::kStatus).toString() : import::kPendente});
  writeRecord(c, record);
  return ExitDone;
}

int cmdBatchList(Context& c) {
  const qint64 company = c.numberOption(QStringLiteral("company"), -1, 0);
  const QString statuses = c.inv.has(QStringLiteral("status")) ? c.inv.value(QStringLiteral("status")).toUpper()
                                                               : import::kPendente + import::kDivergente;
  if (statuses.isEmpty() || std::any_of(statuses.begin(), statuses.end(), [](QChar ch) {
        return !QStringLiteral("PDIC").contains(ch);
      }))
    c.usageError(L("--status aceita as letras P, D, I e C, não '%1'", "--status acepta las letras P, D, I y C, no '%1'", "--status takes letters among P, D, I and C, not '%1'").arg(statuses));
  // A PDF that cannot be written is refused before the search runs.
  const QString pdf = c.inv.has(QStringLiteral("pdf")) ? pdfPathOption(c, QStringLiteral("pdf")) : QString();

  const QStringList captions = import::listCaptions();
  const QString campo = c.inv.has(QStringLiteral("field")) ? c.inv.value(QStringLiteral("field"))
                                                           : captions.value(import::kCampoInicial);
  if (campo.isEmpty() || !captions.contains(campo)) {
    QStringList offered;
    for (const QString& caption : captions)
      if (!caption.isEmpty() && !offered.contains(caption)) offered << caption;
    c.usageError(L("--field deve ser um título de coluna da lista: %1", "--field debe ser un título de columna de la lista: %1", "--field must be a column caption of the list: %1").arg(offered.join(QStringLiteral(", "))));
  }
  const QStringList operators = import::operatorNames();
  const QString op = c.inv.has(QStringLiteral("op")) ? c.inv.value(QStringLiteral("op")) : operators.first();
  const auto opIndex = operators.indexOf(op);
  if (opIndex < 0) c.usageError(L("--op deve ser um de: %1", "--op debe ser uno de: %1", "--op must be one of: %1").arg(operators.join(QStringLiteral(", "))));

  Screens s(c);
  import::ListFilter& f = s.list.filter();
  if (company >= 0) f.empresa = company;
  f.pendentes = statuses.contains(QLatin1Char('P'));
  f.divergentes = statuses.contains(QLatin1Char('D'));
  f.importados = statuses.contains(QLatin1Char('I'));
  f.cancelados = statuses.contains(QLatin1Char('C'));
  f.campo = campo;
  f.operador = static_cast<import::SearchOperator>(opIndex);
  f.conteudo = c.inv.value(QStringLiteral("value"));
  if (!pdf.isEmpty()) {
    s.list.B_LocalizaClick();
    // What Ctrl+P on the list prints: the listing of its table view.
    ListingGrid grid{GridKind::TableView, &s.list.mainTable(), {}};
    for (const ListColumn& col : import::listColumns()) grid.columns.append({col.caption, col.field, col.width, col.visible});
    TF_Listagem5 listing;
    listing.setLogoReader([&] { return LogotipoEmpresa(s.list.mainTable().database()); });
    listing.CriaRelatorio(grid);
    listing.setTitle(listingTitle(import::kListCaption, LanguageDispatcher::instance().language()));
    const report::Document doc = report::layout(listing.prepared());
    report::writePdf(doc, pdf);
    writeInfo(L("%1: %2 página(s)\n", "%1: %2 página(s)\n", "%1: %2 page(s)\n").arg(shownPath(pdf)).arg(doc.pageCount()));
    return ExitDone;
  }
  // The rows the search opens, printed as they are read.
  s.list.prepareSearch();
  QueryRows rows(s.list.mainTable(), listFields());
  writeRows(rows, c.format, Out::standard(), batches());
  return ExitDone;
}

int cmdBatchShow(Context& c) {
  const qint64 id = c.idArgument(0);
  if (c.inv.has(QStringLiteral("pdf")) && !c.inv.has(QStringLiteral("items")))
    c.usageError(L("--pdf grava a impressão dos itens: dê também --items", "--pdf graba la impresión de los ítems: dé también --items", "--pdf writes the item printout: give --items too"));
  const QString pdf = c.inv.has(QStringLiteral("pdf")) ? pdfPathOption(c, QStringLiteral("pdf")) : QString();
  Screens s(c);
  if (!s.locate(id)) return ExitRefused;
  QList<std::pair<QString, QString>> fields = listFields();
  fields.append({QStringLiteral("LAYOUT"), QStringLiteral("Leiaute")});
  fields.append({QStringLiteral("SEQUENCIAL_ROMANEIO"), QStringLiteral("Romaneio")});
  // One row per document and series of the batch's boxes, as the list shows it.
  DataSetRows batch(s.list.mainTable(), fields);
  Out& out = Out::standard();
  if (!c.inv.has(QStringLiteral("items"))) {
    writeRows(batch, c.format, out, batches());
    return ExitDone;
  }
  if (!pdf.isEmpty()) {
    return writeItemsPrintout(pdf, s.detail.printoutItems());
  }
  // The boxes as the detail screen's grid lists them, printed as they are read.
  QueryRows items(c.db(), QString(import::itensImportadosSql()).replace(QStringLiteral(":ID_IMPORTACAO_PRODUTO"), QStringLiteral("?1")),
                  {id}, s.detail.itens(), itemFields());
  switch (c.format) {
    case Format::Text:
      writeRows(batch, Format::Text, out, batches());
      out.write("\n");
      writeRows(items, Format::Text, out, boxes());
      break;
    case Format::Csv:
      writeRows(items, Format::Csv, out);
      break;
    case Format::Json:
      out.write("{\"importacao\": ");
      writeJsonArray(batch, out);
      out.write(", \"itens\": ");
      writeJsonArray(items, out);
      out.write("}\n");
      break;
  }
  return ExitDone;
}

int cmdBatchCancel(Context& c) {
  const qint64 id = c.idArgument(0);
  const std::unique_ptr<import::StoredBatch> batch = findBatch(c, id);
  if (!batch) return ExitRefused;
  // Cancelar, the command being the confirmation: a batch that is neither "P" nor "D" is
  // refused with a warning and stays as it was.
  const import::BatchChange change = import::cancelBatch(c.db(), *batch);
  if (!change.done()) {
    dialogs().warning(change.message);
    return ExitRefused;
  }
  writeRecord(c, batchState(c, id), false);
  return ExitDone;
}

int cmdBatchDelete(Context& c) {
  const qint64 id = c.idArgument(0);
  const std::unique_ptr<import::StoredBatch> batch = findBatch(c, id);
  if (!batch) return ExitRefused;
  if (readPermissionFlags(c.db()).noDelete)
    return c.refuse(L("Este usuário não pode excluir lotes (Exclui está desabilitado).", "Este usuario no puede eliminar lotes (Exclui está deshabilitado).", "This user may not delete batches (Exclui is disabled)."));
  // Exclui: refused with a warning for a batch that is neither "P" nor "D", or whose manifest
  // a product reception uses.
  const import::BatchChange change = import::deleteBatch(c.db(), *batch);
  if (!change.done()) {
    dialogs().warning(change.message);
    return ExitRefused;
  }
  Table gone({{QStringLiteral("id_importacao_produto"), QStringLiteral("Código"), true},
              {QStringLiteral("excluido"), QStringLiteral("Excluído")}});
  gone.addRow({id, true});
  writeRecord(c, gone, false);
  return ExitDone;
}

}  // namespace pi::cli
