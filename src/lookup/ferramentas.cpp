/*
 * Provides the "Ferramentas" menu with two supplier tools that only read the database. The first
 * entry hands a fixed query to the shared search dialog and reports the chosen suppliers in a
 * message. The second opens a browse window modally, where the supplier list can be filtered, and
 * destroys it when it closes.
 */
#include "lookup/ferramentas.h"

#include <QVBoxLayout>
#include <memory>

#include "lookup/pesquisaglobal5report.h"
#include "base/apperror.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guarded.h"

namespace pi {

// EXISTS keeps one row per supplier: three linked products still give a single row with ATIVO 1,
// and none gives 0, where a join would repeat the supplier three times. SEL is 0 in every row.
QString sqlPesquisaFornecedoresMulti() {
  return QStringLiteral(
      "SELECT 0 AS SEL, f.codigo_fornecedor AS \"Código\", f.razao_social AS \"Razão social\", f.cgc AS \"CNPJ\",\n"
      "  CASE WHEN EXISTS (SELECT 1 FROM velta_mat.material_fornecedor m\n"
      "                    WHERE m.codigo_fornecedor = f.codigo_fornecedor) THEN 1 ELSE 0 END AS ATIVO\n"
      "  FROM velta_mat.fornecedor f\n"
      " ORDER BY f.codigo_fornecedor");
}

// Reuses the browse form for a read-only list: it hides the record commands, sets the query and
// adds the grid.
TF_Fornecedores::TF_Fornecedores(const ModuleServices& services, QWidget* owner) : TF_EntryGrid5(services, owner) {
  setObjectName(QStringLiteral("F_Fornecedores"));
  setWindowTitle(QStringLiteral("Fornecedores"));
  resize(720, 420);
  // A list to look at and filter: the record commands have nothing to do here.
  for (SpeedButton* b : {B_Novo, B_Altera, B_Exclui, B_Localiza, B_Print}) b->setShown(false);

  // The inner query is wrapped as T so that a condition can use the computed columns by name; SQL
  // does not allow PRODUTOS > 5 in the WHERE of the select that defines PRODUTOS. A supplier
  // without products or delivery lists still appears, with PRODUTOS 0 and a null ULTIMO_ROMANEIO.
  // ORDER BY 1 sorts by CODIGO.
  MainTable->setSql(QStringList{
      QStringLiteral("SELECT * FROM ("),
      QStringLiteral("SELECT f.codigo_fornecedor AS CODIGO, f.razao_social AS RAZAO_SOCIAL, f.cgc AS CNPJ,"),
      QStringLiteral("  (SELECT COUNT(*) FROM velta_mat.material_fornecedor m"),
      QStringLiteral("    WHERE m.codigo_fornecedor = f.codigo_fornecedor) AS PRODUTOS,"),
      QStringLiteral("  (SELECT MAX(r.data) FROM velta_ven.importacao_produto i, velta_ven.romaneio r"),
      QStringLiteral("    WHERE i.codigo_fornecedor = f.codigo_fornecedor"),
      QStringLiteral("      AND r.sequencial_romaneio = i.sequencial_romaneio) AS ULTIMO_ROMANEIO"),
      QStringLiteral("  FROM velta_mat.fornecedor f"),
      QStringLiteral(") T"),
      sqlmarkers::kWhere,
      sqlmarkers::kOrderBy,
      QStringLiteral("ORDER BY 1"),
  });
  // The same types on both backends, so the filter writes dates and numbers alike.
  MainTable->addField(QStringLiteral("CODIGO"), FieldType::Integer);
  MainTable->addField(QStringLiteral("PRODUTOS"), FieldType::Integer);
  MainTable->addField(QStringLiteral("ULTIMO_ROMANEIO"), FieldType::Date).setDisplayFormat(QStringLiteral("dd/mm/yyyy"));

  cxGridFornecedores = new DbGrid(clientArea());
  cxGridFornecedores->setObjectName(QStringLiteral("cxGridFornecedores"));
  cxGridFornecedores->setReadOnly(true);
  cxGridFornecedores->setDataSource(DS_MainTable);
  cxGridFornecedores->addColumn(QStringLiteral("CODIGO"), QStringLiteral("Código"), 70);
  cxGridFornecedores->addColumn(QStringLiteral("RAZAO_SOCIAL"), QStringLiteral("Razão social"), 260);
  cxGridFornecedores->addColumn(QStringLiteral("CNPJ"), QStringLiteral("CNPJ"), 130);
  cxGridFornecedores->addColumn(QStringLiteral("PRODUTOS"), QStringLiteral("Produtos"), 70);
  cxGridFornecedores->addColumn(QStringLiteral("ULTIMO_ROMANEIO"), QStringLiteral("Último romaneio"), 110);
  cxGridFornecedores->updateColumns();
  // Hands the grid to the inherited form through its own member.
  cxGridTV = cxGridFornecedores;
  auto* layout = new QVBoxLayout(clientArea());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(cxGridFornecedores);
  connect(cxGridFornecedores, &DbGrid::titleClicked, this,
          guarded([this](int column) { CliqueTituloCxGrid(cxGridFornecedores, column); }));
}

namespace {

// The search dialog is a shared global that may not exist, which is reported as an error before
// anything is set. Query and selection mode must be in place before Open.
void pesquisaFornecedoresMulti() {
  TF_PesquisaGlobal5Report* d = F_PesquisaGlobal5Report;
  if (!d) throw AppError(QStringLiteral("Pesquisa de seleção múltipla indisponível."));
  d->parametrosPesquisa.Sql = sqlPesquisaFornecedoresMulti();
  d->parametrosPesquisa.utilizaMultiplasSelecao = true;
  const std::unique_ptr<QStringList> escolhidos = d->Open();
  // Null and empty differ: null ends without a message, while an empty list says that nothing was
  // selected. The entries 12 and 40 would read "Fornecedores selecionados: 12, 40".
  if (!escolhidos) return;
  dialogs().information(escolhidos->isEmpty() ? QStringLiteral("Nenhum fornecedor selecionado.")
                                              : QStringLiteral("Fornecedores selecionados: ") + escolhidos->join(QStringLiteral(", ")));
}

void abreFornecedores(const ModuleServices& services) {
  const std::unique_ptr<TF_Fornecedores> w(Form::create<TF_Fornecedores>(services));
  // Does not return until the window closes; the unique_ptr then frees it, also when an exception
  // leaves this function.
  w->showModal();
}

}  // namespace

QMenu* criaFerramentas(const ModuleServices& services) {
  // Created without a parent, so the caller takes ownership.
  auto* menu = new QMenu(QStringLiteral("&Ferramentas"));
  menu->setObjectName(QLatin1String(kFerramentasObjectName));
  QAction* multi = menu->addAction(QStringLiteral("&Pesquisa de fornecedores (seleção múltipla)..."));
  multi->setObjectName(QStringLiteral("PesquisaFornecedoresMulti"));
  QObject::connect(multi, &QAction::triggered, menu, guarded([] { pesquisaFornecedoresMulti(); }));
  QAction* filtro = menu->addAction(QStringLiteral("&Fornecedores (filtro)..."));
  filtro->setObjectName(QStringLiteral("FornecedoresFiltro"));
  // The services are captured by reference and used at each click, so they must outlive the menu.
  QObject::connect(filtro, &QAction::triggered, menu, guarded([&services] { abreFornecedores(services); }));
  return menu;
}

}  // namespace pi
