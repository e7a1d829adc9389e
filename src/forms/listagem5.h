#pragma once

// The default report layout and the listing a browse form prints of its grid. Widget-free:
// the grid arrives as a ListingGrid (forms/listagem5_grid.h turns a DbGrid into one).

#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

#include "platform/language/language.h"
#include "platform/report/report.h"

namespace pi {

class DataSet;

// The default band report: A4 portrait, 10 mm margins, Arial 10; page header with the
// company logo (QRImage1), the title (QRLabel1) and a rule (QRShape2); page footer with
// " VELTA - Sistemas Corporativos" (QRLabel4), "Emissão:" (QRLabel5) and the date and time
// (QRSysData1), "Página:" (QRLabel6) and the page number (QRSysData2), and a rule (ShapeRodape).
class TF_Relatorio_Default5 {
 public:
  TF_Relatorio_Default5();
  virtual ~TF_Relatorio_Default5() = default;

  report::Report& report() { return report_; }
  const report::Report& report() const { return report_; }
  report::Element& element(const QString& name);

  // The title label's caption.
  void setTitle(const QString& title);
  QString title() const;

  // Reads the company logo; nothing when the company has none. Installed by the caller.
  using LogoReader = std::function<std::optional<QImage>()>;
  void setLogoReader(LogoReader reader) { logoReader_ = std::move(reader); }
  // Puts the company logo into QRImage1 the first time it runs (Tag 0 -> 1); a missing logo
  // empties the picture and any error is ignored.
  void CarregaLogotipo();
  int QRImage1Tag() const { return logoTag_; }

  // The report ready to lay out (runs CarregaLogotipo).
  const report::Report& prepared();

 protected:
  report::Report report_;

 private:
  LogoReader logoReader_;
  int logoTag_ = 0;
};

// How the grid a listing is built from behaves.
enum class GridKind { Plain, TableView, BandedView };

struct ListingColumn {
  QString caption;
  QString field;
  int width = 80;  // in the grid, pixels (printed as layout units)
  bool visible = true;
};

struct ListingGrid {
  GridKind kind = GridKind::Plain;
  const DataSet* dataSet = nullptr;  // none: header and footer only
  QList<ListingColumn> columns;
};

class TF_Listagem5 : public TF_Relatorio_Default5 {
 public:
  TF_Listagem5();

  // Builds the column header and detail bands from the grid's visible columns (see the .cpp
  // for the rules: alignment by field type, the switch to landscape, narrowing to fit).
  void CriaRelatorio(const ListingGrid& grid);

  // Footer elements moved to the right when the page turns to landscape.
  static constexpr double kLandscapeShift = 328;
};

// IDS_0 of the browse form: the listing title's start ("Listagem " with its trailing blank,
// "Listado", "Report").
Translation listingTitleText();
// The title of a browse form's listing in a language: IDS_0 followed by the form's caption.
QString listingTitle(const QString& caption, int language);

}  // namespace pi
