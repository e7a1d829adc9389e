#include "import/windows/reportwindows.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLayout>
#include <QScopeGuard>
#include <QToolButton>

#include "base/savefile.h"
#include "forms/preview.h"
#include "import/layouts/layoutdoc.h"
#include "platform/grid/dbgrid.h"
#include "base/apperror.h"
#include "platform/ui/guarded.h"

namespace pi::import {

namespace {

CsvPathChooser& csvChooser() {
  static CsvPathChooser chooser = [](QWidget* parent, const QString& suggested) {
    return QFileDialog::getSaveFileName(parent, QStringLiteral("Exportar CSV"), suggested,
                                        QStringLiteral("CSV (*.csv);;Todos os arquivos (*)"));
  };
  return chooser;
}

void exportCsv(const InconsistencyList& list, QWidget* parent) {
  // Where the preview's "Salvar PDF" starts too: the folder either saved into last.
  const QString suggested = QDir(TF_Preview::saveFolder()).filePath(QStringLiteral("Inconsistencias.csv"));
  const QString path = csvChooser()(parent, suggested);
  if (path.isEmpty()) return;
  saveFile(path, inconsistencySpreadsheetCsv(list));
  TF_Preview::rememberSaveFolder(path);
}

}  // namespace

void setCsvPathChooser(CsvPathChooser chooser) { csvChooser() = std::move(chooser); }

void showInconsistencyReport(const InconsistencyList& list, QWidget* owner) {
  // Created for the one report and released when Execute returns, also after a failure.
  std::unique_ptr<TF_Preview> preview(new TF_Preview(owner));
  auto* csv = new QToolButton(preview->ToolBar1);
  csv->setObjectName(QStringLiteral("B_ExportarCsv"));
  csv->setText(QStringLiteral("Exportar &CSV"));
  csv->setToolTip(QStringLiteral("Exportar as inconsistências para um arquivo CSV"));
  csv->setAutoRaise(true);
  preview->ToolBar1->layout()->addWidget(csv);
  QWidget* window = preview.get();
  QObject::connect(csv, &QToolButton::clicked, window, guarded([&list, window] { exportCsv(list, window); }));
  preview->Execute(inconsistencyReport(list));
}

void showLayoutDocumentation(int layoutIndex) {
  if (layoutDocumentation(layoutIndex).isEmpty()) return;
  // Owned by the application, as the module's other global windows.
  std::unique_ptr<TF_Preview> preview(new TF_Preview(nullptr));
  preview->Execute([layoutIndex] { return layoutDocument(layoutIndex); });
}

void showItemsPrintout(const GridPrint& grid, QWidget* owner) {
  auto* preview = new TF_Preview(owner);
  // Laid out in steps: the first page shows at once, the window paints while the rest follows.
  preview->ExecuteModeless(itemsReport(grid));
}

GridPrint gridPrint(const DbGrid& grid, std::shared_ptr<const DataSet> rows) {
  // The rows are counted and the first ones read: a large batch takes a moment.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
  QList<GridPrintColumn> columns;
  const QHeaderView* header = grid.horizontalHeader();
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (logical < 0 || logical >= grid.columnCountInGrid() || header->isSectionHidden(logical)) continue;
    const GridColumn& c = grid.columns().at(logical);
    if (!c.visible) continue;
    columns.append({c.fieldName, c.caption, header->sectionSize(logical), grid.footerText(logical)});
  }
  if (!rows) return {};
  return gridPrint(std::move(rows), columns);
}

}  // namespace pi::import
