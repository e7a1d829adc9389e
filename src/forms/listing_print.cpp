/*
 * Builds a TF_Listagem5 report from a DbGrid's columns and hands the prepared report to the
 * preview window, with listingGridOf() translating the grid into the widget-free form the report
 * reads.
 */
#include "forms/listing_print.h"

#include "forms/preview.h"
#include "platform/grid/dbgrid.h"
#include "session/helpers.h"

namespace pi {

ListingGrid listingGridOf(const DbGrid& grid, GridKind kind) {
  ListingGrid g;
  g.kind = kind;
  g.dataSet = grid.dataSet();
  for (int i = 0; i < grid.columnCountInGrid(); ++i) {
    const GridColumn& c = grid.columns()[i];
    const int shownWidth = grid.isColumnHidden(i) ? 0 : grid.columnWidth(i);
    g.columns.append({c.caption, c.fieldName, shownWidth > 0 ? shownWidth : c.width, c.visible});
  }
  return g;
}

void printListing(Database& db, const DbGrid& grid, GridKind kind, const QString& title) {
  auto listing = std::make_unique<TF_Listagem5>();  // F_Listagem5
  // Installed before prepared(), which runs it through CarregaLogotipo(); `db` is captured by
  // reference, so it must still exist then.
  listing->setLogoReader([&db] { return LogotipoEmpresa(db); });
  listing->CriaRelatorio(listingGridOf(grid, kind));
  listing->setTitle(title);
  TF_Preview::preview(listing->prepared());
}

}  // namespace pi
