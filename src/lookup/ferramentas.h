#pragma once

#include <QMenu>
#include <QString>

#include "forms/entrygrid5.h"

namespace pi {

// Object name of the tools menu the module offers its host: the host finds it among the
// application's top-level widgets after DBSync and shows its actions in a menu of its own.
// A plain array: the module's start-up may run before the library's other initialisers.
inline constexpr char kFerramentasObjectName[] = "prodimport_Ferramentas";

// Statement of the multi-select supplier search: SEL, code, name, CNPJ and ATIVO (a
// supplier with products is active).
QString sqlPesquisaFornecedoresMulti();

// Suppliers as a browse screen, so the filter dialog can be used on them.
class TF_Fornecedores : public TF_EntryGrid5 {
  Q_OBJECT
 public:
  explicit TF_Fornecedores(const ModuleServices& services, QWidget* owner = nullptr);
  DbGrid* cxGridFornecedores;
};

// The tools menu: "Pesquisa de fornecedores (seleção múltipla)" and "Fornecedores (filtro)".
// Owned by the module's application object, freed by LibExit. `services` is the module's,
// filled at DBSync; it must outlive the menu.
QMenu* criaFerramentas(const ModuleServices& services);

}  // namespace pi
