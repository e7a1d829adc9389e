#include "import/layouts/layoutdoc.h"

#include "import/layouts/layout.h"

namespace pi::import {

namespace {

using K = LayoutDocText::Kind;

const QString kAlfa = QStringLiteral("Alfa-Numérico");
const QString kNum = QStringLiteral("Numérico");
const QString kInformacoesGerais = QStringLiteral("Informações gerais sobre o arquivo.");
const QString kEstrutura = QStringLiteral("Estrutura lógica do arquivo.");
const QString kExtensaoTxt = QStringLiteral("O arquivo deverá possuir a extensão txt.");

// The texts above the table of the three fixed-width layouts.
QList<LayoutDocText> fixedWidthTexts(const QString& tamanho) {
  return {{K::Title, QStringLiteral("Leiaute Importação de Produtos")},
          {K::Heading, kInformacoesGerais},
          {K::Text, QStringLiteral("As informações  do tipo  numérica deverão  ser  preenchidas com zeros à esquerda e "
                                   "as informações")},
          {K::Text, QStringLiteral("alfa-numéricas deverão ser alinhadas à esquerda, preenchida com espaços  em branco "
                                   "à direita.")},
          {K::Text, kExtensaoTxt},
          {K::Heading, kEstrutura},
          {K::Text, tamanho}};
}

QList<LayoutDocColumn> fixedWidthColumns() {
  return {{QStringLiteral("Posição"), 21},
          {QStringLiteral("Tipo"), 28},
          {QStringLiteral("Descrição"), 117},
          {QStringLiteral("Restrição"), 24}};
}

const QString kTamanhoErp = QStringLiteral("* tamanho 376 ou 447 bytes");

LayoutDocPage erpPage1() {
  LayoutDocPage p;
  p.texts = fixedWidthTexts(kTamanhoErp);
  p.columns = fixedWidthColumns();
  const QString o = kObrigatorio;
  p.rows = {
      {"1 a 3", kAlfa, "Código da Filial", ""},
      {"4 a 6", kNum, "Série do Documento", o},
      {"7 a 15", kNum, "Número do documento com 9 posições e zeros a  esquerda", o},
      {"16 a 18", kNum, "No. do item do documento com 3 posições e zeros a esquerda", ""},
      {"19 a 24", kNum, "Seq. de pesagem com 6 posições e zeros a esquerda, não pode se repetir no arquivo", ""},
      {"25 a 36", kAlfa, "Cod Filial + Série Volume + Numero volume (Mandar com 12 zeros)", ""},
      {"37 a 48", kAlfa, "Cod. Produto com 12 posições alinhado a esquerda", o},
      {"49 a 52", kAlfa, "Cod. Referencia do Produto fixo  0 + mais 3 espaços", ""},
      {"53 a 60", kAlfa, "Data de produção do volume", o},
      {"61 a 68", kAlfa, "Data de Validade do volume", o},
      {"69 a 76", kAlfa, "Data de congelamento do volume", ""},
      {"77 a 84", kAlfa, "Brancos", ""},
      {"85 a 90", kNum, "Peso Líquido - Qtde KG com 3 decimais Ex. 53,5 kg ficaria 053500", o},
      {"91 a 96", kNum, "Tara Interna - com 3 decimais Ex. 100 g ficaria 000100", o},
      {"97 a 102", kNum, "Tara Externa - com 3 decimais Ex. 1 kg ficaria 001000", o},
      {"103 a 103", kAlfa, "E = em estoque, B = Baixado (Mandar com B)", ""},
      {"104 a 130", kAlfa, "Brancos", ""},
      {"131 a 140", kAlfa, "Preencher com * + 9 espaços em branco", ""},
      {"141 a 143", kNum, "Quant. Interna do Volume", ""},
      {"144 a 146", kNum, "Quant. dentro das embalagens dentro do volume", ""},
      {"147 a 149", kAlfa, "Brancos", ""},
      {"150 a 155", kNum, "Peso Bruto - Qtde KG com 3 decimais Ex. 53,5 kg ficaria 053500", o},
      {"156 a 158", kAlfa, "Preencher com TMV", ""},
      {"159 a 164", kNum, "Hora de geração do volume Ex. 14h:48m:09s ' 144809", ""},
      {"165 a 171", kAlfa, "Brancos", ""},
      {"171 a 171", kAlfa, "Preencger com TMV", ""},
      {"174 a 174", kAlfa, "Brancos", ""},
      {"175 a 180", kNum, "Qtde PC/CX com 3 decimais Ex. 2 PC ficaria 002000", o},
      {"181 a 181", kAlfa, "Brancos", ""},
      {"182 a 206", kNum, "Numero caixa + Brancos (10 Para o numero da caixa + 15 brancos)", o},
      {"207 a 246", kAlfa, "Codigo de Barras", ""},
      {"247 a 260", kAlfa, "Número Caixa", ""},
      {"261 a 320", kAlfa, "Unidade de Produção", ""},
      {"321 a 328", kAlfa, "Data da Embalagem (formato DDMMYYYY)", ""},
      {"329 a 332", kAlfa, "Número SIF", ""},
  };
  return p;
}

LayoutDocPage erpPage2() {
  LayoutDocPage p;
  p.texts = fixedWidthTexts(kTamanhoErp);
  p.columns = fixedWidthColumns();
  p.rows = {
      {"333 a 352", kNum, "ID Pallet", ""},
      {"353 a 358", kNum, "Tara Pallet", ""},
      {"359 a 364", kNum, "Tara Rack", ""},
      {"365 a 370", kNum, "Tara Strech", ""},
      {"371 a 376", kNum, "Tara Cantoneira", ""},
      {"377 a 377", kNum, "Banda (1 ou 2)", ""},
      {"378 a 381", kNum, "Sequência Abate Exemplo 0001", ""},
      {"382 a 389", kNum, "Data de Abate DDMMYYYY", ""},
      {"390 a 398", kNum, "Id Espécie Animal", ""},
      {"399 a 399", kAlfa, "Sexo M ou F", ""},
      {"400 a 408", kNum, "Id Idade Animal", ""},
      {"409 a 424", kNum, "D.I.A", ""},
      {"425 a 433", kNum, "Id Registro Abate", ""},
      {"434 a 447", kNum, "CNPJ Fornecedor", ""},
  };
  // The slaughter block is required as a whole when a line has 447 characters.
  p.note = LayoutDocNote{3, 5, 13, QStringLiteral("Campos obrigatórios na caso o registro do aquivo tenha 447 bytes")};
  return p;
}

LayoutDocPage csvPage() {
  LayoutDocPage p;
  p.texts = {{K::Title, QStringLiteral("Lay-Out Importação de Produtos - Padrão CSV")},
             {K::Heading, kInformacoesGerais},
             {K::Text, QStringLiteral("As informações  devem ser separadas por \";\"")},
             {K::Text, QStringLiteral("Não precisa de tamanho fixo de campos")},
             {K::Text, QStringLiteral("As informações precisam seguir a ordem dos campos descritos abaixo")},
             {K::Text, kExtensaoTxt},
             {K::Heading, kEstrutura}};
  p.columns = {{QStringLiteral("Campo"), 45}, {QStringLiteral("Descrição"), 121}, {QStringLiteral("Restrição"), 24}};
  const QString o = kObrigatorio;
  p.rows = {
      {"NúmeroCaixa", "Número da Caixa que esta no código de Barras", o},
      {"Código Produto", "Código do Produto para ser identificado", o},
      {"Data Produção", "Data de produção do volume", o},
      {"Data Validade", "Data de Validade do volume", o},
      {"Peso Líquido", "Peso Líquido do Produto", o},
      {"Embalagem Primária", "Tara Interna com 3 decimais", o},
      {"Embalagem Secundária", "Tara Externa com 3 decimais", o},
      {"Peso Bruto", "Peso Bruto de Qtde KG com 3 decimais", o},
      {"Quantidade Peças", "Qtde PC/CX com 3 decimais", o},
      {"SIF", "SIF", o},
  };
  return p;
}

LayoutDocPage page218() {
  LayoutDocPage p;
  p.texts = fixedWidthTexts(QStringLiteral("* tamanho 218 bytes"));
  p.columns = fixedWidthColumns();
  const QString o = kObrigatorio;
  p.rows = {
      {"5 a 14", kNum, "Código de Barras Reduzido", o},
      {"19 a 39", kNum, "Código de Barras Normal", ""},
      {"48 a 52", kNum, "Código do Produto", o},
      {"103 a 142", kAlfa, "Descrição do Produto", ""},
      {"158 a 162", kNum, "Peso Líquido, com 3 decimais. Exemplo 21,358 Kg = 21358", o},
      {"168 a 172", kNum, "Peso Bruto, com 3 decimais. Exemplo 21,358 Kg = 21358", o},
      {"173 a 180", kNum, "Data de Produção. Exemplo 01/12/2020 = 01122020", o},
      {"181 a 188", kNum, "Data de Validade. Exemplo 01/12/2021 = 01122021", o},
  };
  return p;
}

LayoutDocPage page251() {
  LayoutDocPage p;
  p.texts = fixedWidthTexts(QStringLiteral("* tamanho 251 bytes"));
  p.columns = {{QStringLiteral("Posição"), 21},
               {QStringLiteral("Tamanho"), 21},
               {QStringLiteral("Tipo"), 28},
               {QStringLiteral("Descrição"), 96},
               {QStringLiteral("Restrição"), 24}};
  const QString o = kObrigatorio;
  p.rows = {
      {"179 a 203", "25", kNum, "Número Caixa", o},
      {"050 a 057", "08", "Data", "Data Produção DDMMYYYY", o},
      {"034 a 045", "12", "String", "Código do Produto (Alinhado à esquerda com espaços à direita)", o},
      {"082 a 087", "06", kNum, "Peso Líquido Qte KG com 3 decimais Ex. 53,5 kg ficaria 053500", o},
      {"138 a 140", "03", kNum, "Quantidade", o},
      {"058 a 065", "08", "Data", "Data Validade DDMMYYYY", o},
      {"007 a 012", "06", kNum, "Número Documento", o},
      {"004 a 006", "03", kNum, "Série", o},
      {"094 a 099", "06", kNum, "Tara Caixa  com 3 decimais Ex. 100 g ficaria 000100", o},
      {"088 a 093", "06", kNum, "Tara Embalagem com 3 decimais Ex. 100 g fcaria 000100", o},
  };
  return p;
}

}  // namespace

QList<LayoutDocPage> layoutDocumentation(int layoutIndex) {
  switch (layoutIndex) {
    case LayoutERP: return {erpPage1(), erpPage2(), csvPage()};
    case LayoutCSV: return {csvPage()};
    case Layout218: return {page218()};
    case Layout251: return {page251()};
    default: return {};
  }
}

QString layoutReportName(int layoutIndex) {
  switch (layoutIndex) {
    case LayoutERP: return QStringLiteral("ppRelLayout");
    case LayoutCSV: return QStringLiteral("ppRelLayoutCSV");
    case Layout218: return QStringLiteral("ppReport218Posicoes");
    case Layout251: return QStringLiteral("ppReport251Posicoes");
    default: return {};
  }
}

}  // namespace pi::import
