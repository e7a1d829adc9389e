// The semicolon-separated layout: ten fields, nine delimiters, no header line; numbers are
// written out with the workstation's decimal separator and stored as they are.
#include "import/layouts/reader.h"

namespace pi::import {

namespace {

// The widest values of the item columns that take a field of this layout as it stands; the
// fixed-width layouts cannot exceed them.
QString excede(const QString& campo, int largura) {
  return QStringLiteral("%1 excede %2 caracteres").arg(campo).arg(largura);
}

void deriva(ValoresDaLinha& v, Coluna c) {
  // No weighing sequence, series or document: those columns stay null.
  if (c == Coluna::TaraTotal) v.setDecimal(c, v.decimal(Coluna::TaraInterna) + v.decimal(Coluna::TaraExterna));
}

Leiaute descritor() {
  using C = Coluna;
  using L = Formato;
  const QString zeros6 = QStringLiteral("000000");
  const QString zeros8 = QStringLiteral("00000000");
  const QString padrao = QStringLiteral("Padrão");
  const QString n = QString::number(9);
  Leiaute d;
  d.indice = LayoutCSV;
  d.nome = QStringLiteral("CSV");
  d.codigo = QStringLiteral("CSV");
  d.arquivo = QStringLiteral("CSV");
  d.documentoNoCabecalho = true;
  d.documentoDasCaixas = false;
  d.estrutura.medida = Estrutura::Delimitadores;
  d.estrutura.delimitador = QLatin1Char(';');
  d.estrutura.minimo = 9;
  d.estrutura.maximo = 9;
  d.estrutura.posicao = padrao;
  d.estrutura.posicaoMaximo = padrao;
  d.estrutura.mensagemSemDelimitador = QStringLiteral(" Layout fora do Padrão. Náo encontrado Delimitador \";\" ");
  d.estrutura.mensagemMinimo =
      QStringLiteral(" Layout fora do Padrão. Quantidade de Delimitador Necessários Não Encontrado (") + n +
      QStringLiteral(") ");
  d.estrutura.mensagemMaximo =
      QStringLiteral(" Layout fora do Padrão. Quantidade de Delimitador Superior ao Necessários (") + n +
      QStringLiteral(") ");
  // Ten fields of at most a few dozen characters: a line past this is no line of this
  // layout, and split it would copy the whole line into every field.
  d.linhaMaxima = 64 * 1024;
  // The position of a field is its name.
  d.campos = {
      {.a = 1, .b = 1, .leitura = L::Texto, .coluna = C::NumeroCaixa, .papel = Papel::Caixa,
       .mensagem = msg::kCaixaNaoInformada, .zeros = QStringLiteral("0000000000"), .posicao = QStringLiteral("Número Caixa"),
       .largura = 60, .mensagemLargura = excede(QStringLiteral("Número da Caixa"), 60),
       .descricao = QStringLiteral("Número da Caixa que esta no código de Barras"), .obrigatorioDoc = true,
       .rotuloDoc = QStringLiteral("NúmeroCaixa")},
      // Not checked but for its width.
      {.a = 10, .b = 10, .leitura = L::Texto, .coluna = C::CodigoSif, .posicao = QStringLiteral("SIF"), .largura = 20,
       .mensagemLargura = excede(QStringLiteral("Código SIF"), 20), .descricao = QStringLiteral("SIF"),
       .obrigatorioDoc = true},
      {.a = 2, .b = 2, .papel = Papel::Produto, .mensagem = msg::kProdutoNaoInformado,
       .zeros = QStringLiteral("000000000000"), .posicao = QStringLiteral("Cód. Produto"),
       .descricao = QStringLiteral("Código do Produto para ser identificado"), .obrigatorioDoc = true,
       .rotuloDoc = QStringLiteral("Código Produto")},
      {.a = 3, .b = 3, .leitura = L::Data, .coluna = C::DataProducao, .mensagem = msg::kProducaoNaoInformada,
       .zeros = zeros8, .posicao = QStringLiteral("Data Produção"), .descricao = QStringLiteral("Data de produção do volume"),
       .obrigatorioDoc = true},
      {.a = 4, .b = 4, .leitura = L::Data, .coluna = C::DataValidade, .mensagem = msg::kValidadeNaoInformada,
       .zeros = zeros8, .posicao = QStringLiteral("Data Validade"), .descricao = QStringLiteral("Data de Validade do volume"),
       .obrigatorioDoc = true},
      {.a = 5, .b = 5, .leitura = L::Numero, .coluna = C::PesoLiquido, .mensagem = msg::kLiquidoNaoInformado,
       .zeros = zeros6, .posicao = QStringLiteral("Peso Líquido"), .descricao = QStringLiteral("Peso Líquido do Produto"),
       .obrigatorioDoc = true},
      {.a = 8, .b = 8, .leitura = L::Numero, .coluna = C::PesoBruto, .mensagem = msg::kBrutoNaoInformado, .zeros = zeros6,
       .posicao = QStringLiteral("Peso Bruto"), .descricao = QStringLiteral("Peso Bruto de Qtde KG com 3 decimais"),
       .obrigatorioDoc = true},
      // Then the ERP layout's zero-tare rule in this layout's own units (kilograms).
      {.a = 9, .b = 9, .leitura = L::Numero, .coluna = C::Quantidade, .mensagem = msg::kQuantidadeNaoInformada,
       .zeros = zeros6, .posicao = QStringLiteral("Quantidade Peças"), .regra = regraTaraZerada,
       .descricao = QStringLiteral("Qtde PC/CX com 3 decimais"), .obrigatorioDoc = true},
      {.a = 6, .b = 6, .leitura = L::Numero, .coluna = C::TaraInterna, .posicao = QStringLiteral("Emb. Primária"),
       .descricao = QStringLiteral("Tara Interna com 3 decimais"), .obrigatorioDoc = true,
       .rotuloDoc = QStringLiteral("Embalagem Primária")},
      {.a = 7, .b = 7, .leitura = L::Numero, .coluna = C::TaraExterna, .posicao = QStringLiteral("Emb. Secundária"),
       .descricao = QStringLiteral("Tara Externa com 3 decimais"), .obrigatorioDoc = true,
       .rotuloDoc = QStringLiteral("Embalagem Secundária")},
  };
  d.colunas = {C::SequenciaPesagem, C::NumeroCaixa, C::DataProducao, C::DataValidade, C::Quantidade,
               C::PesoBruto,        C::PesoLiquido, C::TaraInterna,  C::TaraExterna,  C::TaraTotal,
               C::Serie,            C::NumeroDocumento, C::CodigoSif};
  d.deriva = deriva;
  d.relatorio = QStringLiteral("ppRelLayoutCSV");
  d.indexa();
  return d;
}

}  // namespace

const Leiaute& leiauteCSV() {
  static const Leiaute d = descritor();
  return d;
}

}  // namespace pi::import
