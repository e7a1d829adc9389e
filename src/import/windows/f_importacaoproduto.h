#pragma once

// The batch list window "Importação de Produtos": the browse form with the filter panel,
// the batches grid coloured by status, and the entry to the detail window.

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "forms/entrygrid5.h"
#include "import/screens/batchlist.h"
#include "platform/dataset/datacontrols.h"

namespace pi::import {

class TF_ImportacaoProdutoDetalhe;

class TF_ImportacaoProduto : public TF_EntryGrid5 {
  Q_OBJECT
 public:
  // Besides the browse form's services, the detail window's search dialog (lookup).
  explicit TF_ImportacaoProduto(const pi::ModuleServices& services, QWidget* owner = nullptr);
  ~TF_ImportacaoProduto() override;

  // --- components
  QFrame* pnlFiltro;
  DbLookupComboBox* cmbEmpresa;
  QCheckBox* ckbPendentes;
  QCheckBox* ckbImportado;
  QCheckBox* ckbDivergente;
  QCheckBox* ckbCancelados;
  QComboBox* cmbCampo;
  QComboBox* cmbOperador;
  QLineEdit* edtConteudo;
  DbGrid* cxGridPrincipal;  // the table view cxGridPrincipalDBTableView
  DataSource* DsQ_Empresa;
  TF_ImportacaoProdutoDetalhe* F_ImportacaoProdutoDetalhe = nullptr;

  BatchListController& controller() { return controller_; }

  // --- handlers
  void FormCreate() override;
  void FormShow(QObject* sender) override;
  void B_LocalizaClick() override;
  void B_NovoClick() override;
  void B_AlteraClick() override;
  void B_ExcluiClick() override;
  void B_FiltroClick() override;
  void cxGridPrincipalDBTableViewCellDblClick();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* filtroEmpresa_;
  QWidget* filtroBusca_;
  QBoxLayout* filtroLayout_;
  // Copies the filter panel into the controller's filter.
  void readFilter();
  BatchListController controller_;
};

}  // namespace pi::import

// Creates the list window for Ex_F_ImportacaoProduto (Module::setListFactory), on the
// registered "Data_Base" database, with the module's services.
QWidget* createImportacaoProdutoList(const pi::ModuleServices& services);
