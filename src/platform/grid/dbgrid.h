#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QTableView>
#include <functional>

#include "platform/dataset/datasetmodel.h"
#include "platform/dataset/sqlmarkers.h"

class QLabel;
class QTimer;

namespace pi {

// One column of a grid: the field it shows, its caption and width; a footer sum with a
// display format (",#0.000", "#,##0.000") when footerSum is set, or the row count
// ("Total:,0") when footerCount is set.
struct GridColumn {
  QString fieldName;
  QString caption;
  int width = 80;
  bool visible = true;
  bool footerSum = false;
  bool footerCount = false;  // the footer shows the row count in footerFormat instead of a sum
  QString footerFormat;
  sqlmarkers::SortOrder sortOrder = sqlmarkers::SortOrder::None;
};

// What the cell-colouring hook receives and may change.
struct GridCell {
  int row = -1;
  int column = -1;  // grid column index
  QString fieldName;
  bool selected = false;
  DataSet* dataSet = nullptr;  // read other fields of the row with valueAt(row, ...)
};
struct GridCellStyle {
  QColor text;        // invalid: default
  QColor background;  // invalid: default
};
using CellColorHook = std::function<void(const GridCell&, GridCellStyle&)>;

// What a footer shows in place of a total still being computed, and of one that could not be.
inline const QString kFooterCalculando = QStringLiteral("Calculando...");
inline const QString kFooterErro = QStringLiteral("Erro");

// Table view over a data source: columns in a fixed order (captions, widths, hidden ones),
// whole-row selection, centred headers, a footer row of sums, a cell-colouring hook, and
// the current row following the data set both ways. A title click emits titleClicked;
// the form decides what it does (re-sorting on the server).
class DbGrid : public QTableView {
  Q_OBJECT
 public:
  explicit DbGrid(QWidget* parent = nullptr);

  void setDataSource(DataSource* source);
  DataSource* dataSource() const;
  DataSet* dataSet() const;

  // --- columns (in grid order); apply changes with updateColumns()
  GridColumn& addColumn(const QString& fieldName, const QString& caption, int width = 80);
  QList<GridColumn>& columns() { return columns_; }
  const QList<GridColumn>& columns() const { return columns_; }
  int columnCountInGrid() const { return static_cast<int>(columns_.size()); }
  GridColumn& column(int index) { return columns_[index]; }
  int columnOf(const QString& fieldName) const;
  // Captions in column order, hidden columns included.
  QStringList captions() const;
  void updateColumns();

  // The focused column (grid column index), -1 when none.
  int selectedColumn() const;
  void setSelectedColumn(int column);
  // Moves the focused column one to the right, wrapping from the last to the first
  // visible column.
  void selectNextColumn();

  bool readOnly() const { return readOnly_; }
  void setReadOnly(bool readOnly);
  void setRowSelect(bool wholeRow);

  void setFooterVisible(bool visible);
  bool footerVisible() const { return footerVisible_; }
  // Footer text of a grid column (the formatted sum, kFooterCalculando while the data set's
  // totals are pending, or empty).
  QString footerText(int column) const;

  void setCellColorHook(CellColorHook hook);
  // Style the hook gives a cell (for tests and printing).
  GridCellStyle cellStyle(int row, int column) const;

  DataSetModel* dataModel() const { return model_; }

 signals:
  void titleClicked(int column);
  void cellDoubleClicked(int row, int column);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  // The table view resets the viewport margins to its headers; the footer's row is kept.
  void updateGeometries() override;

 private:
  void refreshFooter();
  void fillFooter();
  void layoutFooter();
  DataSetModel* model_ = nullptr;
  QList<GridColumn> columns_;
  bool readOnly_ = false;
  bool footerVisible_ = false;
  QWidget* footer_ = nullptr;
  QList<QLabel*> footerLabels_;
  CellColorHook colorHook_;
  bool inGeometries_ = false;
  bool footerPending_ = false;
  // Totals pending: the footer is blank until the wait runs out, then shows kFooterCalculando.
  QTimer* totalsWait_ = nullptr;
  bool totalsWaitedOut_ = false;
  int focusedColumnWhenEmpty_ = 0;
};

}  // namespace pi
