#pragma once

// The import's reports in the preview window: the inconsistency report (modal, with
// "Exportar CSV"), the layout documentation (modal) and the item printout (maximised, not
// modal).

#include <QString>
#include <functional>

#include "import/reports/reports.h"

class QWidget;

namespace pi {
class DbGrid;
}

namespace pi::import {

// B_InconsistenciaClick: the report of `list` in a preview window owned by `owner`, shown
// modally and released when it closes. Its tool bar also offers "Exportar CSV".
void showInconsistencyReport(const InconsistencyList& list, QWidget* owner);
// B_LayoutClick: the documentation of the combo's layout (nothing for an index without one).
void showLayoutDocumentation(int layoutIndex);
// btnImprimirClick: the printout of `grid` in a maximised preview that does not block the
// screen behind it.
void showItemsPrintout(const GridPrint& grid, QWidget* owner);

// A grid as displayed: its visible columns in their on-screen order, with their titles,
// widths and footer texts, over `rows` (the grid's rows read on their own, see
// BatchDetailController::printoutItems), read as the printout is laid out.
GridPrint gridPrint(const DbGrid& grid, std::shared_ptr<const DataSet> rows);

// Where "Exportar CSV" writes: asked of the user, starting at `suggested`; empty when
// cancelled. Tests answer it themselves.
using CsvPathChooser = std::function<QString(QWidget* parent, const QString& suggested)>;
void setCsvPathChooser(CsvPathChooser chooser);

}  // namespace pi::import
