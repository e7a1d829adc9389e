#pragma once

// "Inconsistências Contábeis": the accounting inconsistencies the server's online accounting
// recorded, in a grid with a row count, printable as the report "Relação Inconsistências
// Contabilização".

#include <QString>
#include <functional>

#include "forms/single_form5.h"
#include "platform/report/layout.h"

namespace pi {

class DataSet;
class DataSource;
class DbGrid;
class Query;

class TF_ProcessarContabilizacaoInconsistencia : public TF_Single_Form5 {
  Q_OBJECT
 public:
  explicit TF_ProcessarContabilizacaoInconsistencia(QWidget* owner = nullptr);
  ~TF_ProcessarContabilizacaoInconsistencia() override;

  QAction* ToolButton1;  // divider after Sair
  SpeedButton* B_Imprime;
  Query* Q_Inconsistencia;
  DataSource* DS_Inconsistencia;
  DbGrid* cxGrid1;
  // Header texts of the report, filled at creation.
  QString sEmpresaContabil;
  QString sPeriodoContabil;

  void FormCreate() override;
  // Shows the report in the preview window.
  void B_ImprimeClick();
};

extern TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia;

// Shows the report of `rows` in the preview window.
void printAccountingReport(DataSet& rows, const QString& empresa, const QString& periodo);
// Where the laid-out report goes: the preview window; tests put a file in its place.
using AccountingPrinter = std::function<void(const report::Document&)>;
void setAccountingPrinter(AccountingPrinter print);

}  // namespace pi
