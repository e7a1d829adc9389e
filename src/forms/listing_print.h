#pragma once

// The browse form's print action: the listing of its grid, shown in the preview window.

#include <QString>

#include "forms/listagem5.h"

namespace pi {

class DbGrid;
class Database;
class TF_EntryGrid5;

// The grid's columns in order as a listing sees them: caption, field, the width the column
// has in the grid now (its designed width while hidden) and whether it is shown.
ListingGrid listingGridOf(const DbGrid& grid, GridKind kind);

// TF_Listagem5 built from the grid, titled, with the company logo of `db`, in the preview
// window owned by the application (modal); the listing is freed afterwards in any case.
void printListing(Database& db, const DbGrid& grid, GridKind kind, const QString& title);

}  // namespace pi
