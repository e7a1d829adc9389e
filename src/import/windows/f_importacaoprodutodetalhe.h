#pragma once

// The batch detail window "Detalhe Importação de Produtos": edits the list's current batch
// in place (controls bound to the list's DS_MainTable), shows its boxes, adds and removes
// files, imports the batch or undoes the import. Every rule is the controller's.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QToolButton>

#include "forms/detailgrid5.h"
#include "import/screens/batchdetail.h"
#include "platform/dataset/datacontrols.h"

namespace pi::import {

class TF_ImportacaoProduto;

class TF_ImportacaoProdutoDetalhe : public TF_DetailGrid5 {
  Q_OBJECT
 public:
  // `list` owns the window; its DS_MainTable is the data source of the bound controls.
  explicit TF_ImportacaoProdutoDetalhe(TF_ImportacaoProduto* list);
  ~TF_ImportacaoProdutoDetalhe() override;

  // --- components
  SpeedButton* B_Layout;
  SpeedButton* B_Inconsistencia;
  SpeedButton* B_Importar;
  QAction* ToolButton1;
  SpeedButton* btnImprimir;
  QFrame* pnlDados;
  DbEdit* edtEmpresa;
  QToolButton* btnEmpresa;
  DbText* txtEmpresa;
  QComboBox* cmbPadraoLayout;
  DbEdit* edtFornecedor;
  QToolButton* btnFornecedor;
  DbText* txtFornecedor;
  QLineEdit* edtCaminhoArquivo;
  QToolButton* btnAdicionaArquivo;
  QToolButton* btnVerificaArquivo;
  QToolButton* btnRemoveArquivo;
  DbEdit* edtDocumento;
  DbEdit* edtSerie;
  DbGrid* cxGridItens;
  DataSource* DS_ItensImportados;
  QFrame* pnlProcessoImportacao;
  QLabel* lblStatusImportacao;
  QProgressBar* ProgressBar;
  QLabel* lblResultado;  // outcome of the last Importar or undo

  BatchDetailController& controller() { return *controller_; }

  // --- handlers
  void FormCreate() override;
  void FormShow(QObject* sender) override;
  void B_NovoClick() override;
  void btnEmpresaClick();
  void edtEmpresaExit();
  void btnFornecedorClick();
  void edtFornecedorExit();
  void cmbPadraoLayoutPropertiesChange();
  void B_ImportarClick();
  void btnAdicionaArquivoClick();
  void btnVerificaArquivoClick();
  void btnRemoveArquivoClick();
  void B_InconsistenciaClick();
  void B_LayoutClick();
  void btnImprimirClick();
  // The status rules for `status` (its first character), as the list calls them.
  void habilitaControles(BatchStatus status);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildDataPanel(DataSource* ds);
  void buildToolBar();
  void bindController();
  void applyControls(const DetailControls& controls);
  void applyDocumentoSerie(const DocumentoSerieLook& look, bool buttonFace);
  void focusControl(const QString& name);
  // The header edits hand their typed text to the record before it is read.
  void commitHeader();

  BatchDetailController* controller_;
};

}  // namespace pi::import
