/*
 * Shows the recorded inconsistencies in a read-only grid and sends them to print. The constructor
 * builds the chain from query to data source to grid and opens the query; FormCreate then fetches
 * the two header texts the report needs. Printing reads the same query the grid shows, lays the
 * report out and passes the finished document to a replaceable printer function shared by the
 * whole program.
 */
#include "errors/f_processarcontabilizacaoinconsistencia.h"

#include <QApplication>
#include <QVBoxLayout>
#include <algorithm>

#include "errors/accountingreport.h"
#include "forms/preview.h"
#include "platform/dataset/datasource.h"
#include "platform/dataset/format.h"
#include "platform/dataset/query.h"
#include "platform/grid/dbgrid.h"
#include "platform/report/render.h"
#include "base/apperror.h"
#include "platform/ui/guarded.h"
#include "session/helpers.h"

namespace pi {

// The constructor does not set this; the code that creates the window does, and the destructor
// clears it.
TF_ProcessarContabilizacaoInconsistencia* F_ProcessarContabilizacaoInconsistencia = nullptr;

TF_ProcessarContabilizacaoInconsistencia::TF_ProcessarContabilizacaoInconsistencia(QWidget* owner)
    : TF_Single_Form5(owner) {
  setObjectName(QStringLiteral("F_ProcessarContabilizacaoInconsistencia"));
  setWindowTitle(QStringLiteral("Inconsistências Contábeis"));
  setWindowFlags(Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);

  ToolButton1 = ToolBar1->addSeparator();
  ToolButton1->setObjectName(QStringLiteral("ToolButton1"));
  B_Imprime = new SpeedButton(QStringLiteral("B_Imprime"), QStringLiteral("&Imprime"), QStringLiteral("Imprimir o relatório"),
                              this);
  B_Imprime->addTo(ToolBar1);
  connect(B_Imprime, &QToolButton::clicked, this, guarded([this] { B_ImprimeClick(); }));

  Q_Inconsistencia = new Query(this);
  Q_Inconsistencia->setObjectName(QStringLiteral("Q_Inconsistencia"));
  Q_Inconsistencia->setSql(accountingInconsistencySql());
  Q_Inconsistencia->addField(QStringLiteral("CODIGO_EMPRESA"), FieldType::Integer);
  Q_Inconsistencia->addField(QStringLiteral("DATA"), FieldType::DateTime);
  // Both descriptions are declared: the report prints DESCRICAO_ERRO and the grid shows DESCRICAO.
  for (const char* name : {"CHAVE", "ESPECIE", "DOCUMENTO", "DESCRICAO_ERRO", "DESCRICAO"})
    Q_Inconsistencia->addField(QLatin1String(name), FieldType::String);
  DS_Inconsistencia = new DataSource(this, Q_Inconsistencia);

  cxGrid1 = new DbGrid(clientArea());
  cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
  cxGrid1->setDataSource(DS_Inconsistencia);
  for (const AccountingColumn& c : accountingColumns()) cxGrid1->addColumn(c.field, c.caption, c.gridWidth);
  // Column 0 is CODIGO_EMPRESA, the first entry of accountingColumns(); the row count sits in its
  // footer.
  GridColumn& empresa = cxGrid1->column(0);
  empresa.footerCount = true;
  empresa.footerFormat = QStringLiteral("Total:,0");
  // Data holds a date and a time: as wide as they show, never cut to "…".
  GridColumn& data = cxGrid1->column(cxGrid1->columnOf(QStringLiteral("DATA")));
  // The listed width of 130 is a minimum: if the sample text measures 140 pixels in the grid's
  // font, the column becomes 140 + 16 = 156.
  data.width = std::max(data.width, cxGrid1->fontMetrics().horizontalAdvance(QStringLiteral("88/88/8888 88:88:88")) + 16);
  cxGrid1->updateColumns();
  cxGrid1->setReadOnly(true);
  cxGrid1->setRowSelect(true);
  cxGrid1->setFooterVisible(true);
  auto* layout = new QVBoxLayout(clientArea());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(cxGrid1);
  resize(900, 500);

  // Active at design: open as soon as the window exists.
  Q_Inconsistencia->open();
}

TF_ProcessarContabilizacaoInconsistencia::~TF_ProcessarContabilizacaoInconsistencia() {
  // Cleared only if it still points here, so destroying one window does not drop the pointer to
  // another.
  if (F_ProcessarContabilizacaoInconsistencia == this) F_ProcessarContabilizacaoInconsistencia = nullptr;
}

void TF_ProcessarContabilizacaoInconsistencia::FormCreate() {
  TF_Single_Form5::FormCreate();
  Database& db = Q_Inconsistencia->database();
  // Kept as text for the report header, so printing later does not ask the server for the company
  // or the date again.
  sEmpresaContabil = NomeEmpresa(db, EmpresaAtual(db));
  // Both ends of the period are the server's current day.
  const QString inicio = formatDate(QString(), DataHoraServidor(db).date());
  sPeriodoContabil = inicio + QStringLiteral(" a ") + formatDate(QString(), DataHoraServidor(db).date());
}

void TF_ProcessarContabilizacaoInconsistencia::B_ImprimeClick() {
  // RelatorioBeforePrint: the header takes the company and the period.
  printAccountingReport(*Q_Inconsistencia, sEmpresaContabil, sPeriodoContabil);
}

namespace {

// Returns a reference to the one static function object, so setAccountingPrinter can assign
// through it. The static is set up on first use, with the preview as default.
AccountingPrinter& printer() {
  // The preview window, as every other report: paging, the print dialog and "Salvar PDF".
  static AccountingPrinter p = [](const report::Document& doc) {
    // The document is captured by value because the inner function may be called after the
    // reference parameter has ended.
    TF_Preview::preview([doc] { return doc; }, QApplication::activeWindow());
  };
  return p;
}

}  // namespace

// Replaces the printer for every later report in the program, until set again. An empty function
// would make the next print throw std::bad_function_call.
void setAccountingPrinter(AccountingPrinter print) { printer() = std::move(print); }

void printAccountingReport(DataSet& rows, const QString& empresa, const QString& periodo) {
  printer()(report::layout(accountingReport(rows, empresa, periodo)));
}

}  // namespace pi
