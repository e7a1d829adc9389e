#pragma once

#include <QCheckBox>
#include <memory>

#include "lookup/pesquisadialog.h"
#include "lookup/pesquisamulti.h"

namespace pi {

// The search dialog that returns several codes: rows are ticked in a check column (the
// ticks edit the query's local cache only), can be narrowed by an active/inactive flag,
// and OK returns the chosen column of every ticked row.
class TF_PesquisaGlobal5Report : public TPesquisaDialogo {
  Q_OBJECT
 public:
  explicit TF_PesquisaGlobal5Report(QWidget* parent = nullptr);
  ~TF_PesquisaGlobal5Report() override;
  // Creates the dialog and makes it the global F_PesquisaGlobal5Report.
  static TF_PesquisaGlobal5Report* createGlobal();

  // --- components
  QToolButton* B_Localiza;
  QToolButton* B_Tabela;  // hidden
  QFrame* pnlAtivo;
  QCheckBox* chkAtivos;
  QCheckBox* chkInativos;
  QFrame* pnlMultiplasSelecao;
  QToolButton* b_SelecionarTodos;
  QToolButton* b_DesmarcarTodos;
  QToolButton* b_InverterSelecao;
  UpdateSql* UPD_Query;

  // Filled by the caller before every Open; reset after it.
  TParametrosPesquisa parametrosPesquisa;

  // Shows the rows of parametrosPesquisa.Sql. OK gives a list owned by the caller (empty
  // when nothing was ticked); cancel, or any failure inside, gives none, without a message.
  std::unique_ptr<QStringList> Open();

  // --- handlers
  void B_LocalizaClick();
  void Word_SearchChange();
  void chkAtivosClick() { B_LocalizaClick(); }
  void chkInativosClick() { B_LocalizaClick(); }
  void cxGrid1DBTableView1DblClick();
  void b_SelecionarTodosClick() { marca(lookup::Marcacao::Todos); }
  void b_DesmarcarTodosClick() { marca(lookup::Marcacao::Nenhum); }
  void b_InverterSelecaoClick() { marca(lookup::Marcacao::Inverte); }
  void pesquisa() override { B_LocalizaClick(); }

  // Ticks the row (0-based) or takes its tick away; what a click in the check column does.
  void alternaMarca(int row);
  // Column of the flag and of the check column in the query (-1: none).
  int campoSel() const { return colunas_.sel; }
  int campoAtivoIndex() const { return colunas_.ativo; }
  // The colours of a cell, as the grid paints it.
  GridCellStyle estiloCelula(int row, int column) const { return DBGrid1->cellStyle(row, column); }

 protected:
  void QueryAfterOpen() override;
  void FormShow() override;
  void mostraPesquisa(bool visible) override;
  bool enterPesquisa(QObject* control) const override { return control == Word_Search; }
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void AbreConsulta();
  void marca(lookup::Marcacao m);
  void pintaCelula(const GridCell& cell, GridCellStyle& style) const;
  bool multi_ = false;
  QString campoAtivo_;
  lookup::ColunasMulti colunas_;
};

extern TF_PesquisaGlobal5Report* F_PesquisaGlobal5Report;

}  // namespace pi
