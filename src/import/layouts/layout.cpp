/*
 * Turns the layout descriptors into lookup tables and answers questions about them by combo
 * position or batch code. indexa derives from the field table the column index, the list of fields
 * to check and the storing plan, and throws when the table contradicts itself. The free functions
 * go through leiaute, whose null for an unknown position each caller turns into its own default.
 */
#include "import/layouts/layout.h"

#include <stdexcept>

namespace pi::import {

QString nomeColuna(Coluna c) {
  static const char* const names[] = {
      "SEQUENCIA_PESAGEM", "NUMERO_CAIXA", "DATA_PRODUCAO",     "DATA_VALIDADE",   "QUANTIDADE", "PESO_BRUTO",
      "PESO_LIQUIDO",      "TARA_INTERNA", "TARA_EXTERNA",      "TARA_TOTAL",      "SERIE",      "NUMERO_DOCUMENTO",
      "CODIGO_SIF",        "BANDA",        "SEQUENCIA_ABATE",   "DATA_ABATE",      "ID_ESPECIE", "SEXO",
      "ID_IDADE",          "DIA",          "ID_REGISTRO_ABATE", "CNPJ_FORNECEDOR", "ID_PALLET",  "TARA_PALLET",
      "TARA_RACK",         "TARA_STRECH",  "TARA_CANTONEIRA"};
  // Only the number of names is checked here; their order must follow Coluna by hand, or a value
  // lands under another column's name.
  static_assert(std::size(names) == static_cast<size_t>(Coluna::Count));
  return QLatin1String(names[static_cast<int>(c)]);
}

void Leiaute::indexa() {
  // The array has one slot more than there are columns, so campo(Coluna::Count) also finds -1 and
  // returns null.
  porColuna_.fill(-1);
  verificados_.clear();
  for (size_t i = 0; i < campos.size(); ++i) {
    const Campo& c = campos[i];
    if (c.coluna != Coluna::Count) {
      // One field a column: the table is wrong otherwise, and nothing may read it.
      if (porColuna_[static_cast<size_t>(c.coluna)] >= 0)
        throw std::logic_error("layout " + codigo.toStdString() + ": two fields store " + nomeColuna(c.coluna).toStdString());
      porColuna_[static_cast<size_t>(c.coluna)] = static_cast<int>(i);
    }
    if (c.papel == Papel::Produto) produto_ = static_cast<int>(i);
    if (c.requerido() || c.largura > 0 || c.regra) verificados_.push_back(static_cast<int>(i));
  }
  if (produto_ < 0) throw std::logic_error("layout " + codigo.toStdString() + ": no product field");
  plano_.clear();
  for (const Coluna c : colunas) {
    const int i = porColuna_[static_cast<size_t>(c)];
    // A column no field stores is accepted only if the layout has a derivation; its step then
    // carries index -1 and no format.
    if (i < 0 && !deriva)
      throw std::logic_error("layout " + codigo.toStdString() + ": nothing gives " + nomeColuna(c).toStdString());
    const Campo* f = i < 0 ? nullptr : &campos[static_cast<size_t>(i)];
    plano_.push_back({c, f ? f->leitura : Formato::Nenhuma, f ? f->bloco : Bloco::Sempre, i});
  }
}

const Leiaute* leiaute(int indice) {
  switch (indice) {
    case LayoutERP: return &leiauteERP();
    case LayoutCSV: return &leiauteCSV();
    case Layout218: return &leiaute218();
    case Layout251: return &leiaute251();
    default: return nullptr;
  }
}

const Leiaute* leiautePorCodigo(const QString& codigo) {
  // Dereferences without a null test, so the switch in leiaute must cover every position from 0 to
  // kLayoutCount - 1.
  for (int i = 0; i < kLayoutCount; ++i)
    if (leiaute(i)->codigo == codigo) return leiaute(i);
  return nullptr;
}

QString layoutCode(int index) {
  const Leiaute* l = leiaute(index);
  return l ? l->codigo : QString();
}

int layoutIndex(const QVariant& code) {
  const Leiaute* l = code.isNull() ? nullptr : leiautePorCodigo(code.toString());
  return l ? l->indice : LayoutERP;
}

QStringList layoutNames() {
  QStringList names;
  for (int i = 0; i < kLayoutCount; ++i) names << leiaute(i)->nome;
  return names;
}

bool documentoNoCabecalho(int indice) {
  const Leiaute* l = leiaute(indice);
  return !l || l->documentoNoCabecalho;
}

// An unknown position gives false here, but true in documentoNoCabecalho.
bool documentoDasCaixas(int indice) {
  const Leiaute* l = leiaute(indice);
  return l && l->documentoDasCaixas;
}

bool leituraComCabecalho(int indice) {
  const Leiaute* l = leiaute(indice);
  return l && l->leituraComCabecalho;
}

}  // namespace pi::import
