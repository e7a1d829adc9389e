// The 218-position layout: at least 218 characters a line (no maximum), a short barcode as
// the box number, net and gross weights and the two dates. Document number and series come
// from the detail window's header.
#include "import/layouts/reader.h"

namespace pi::import {

namespace {

void liquidoMaiorQueBruto(Verificacao& v) {
  using C = Coluna;
  LinhaVerificada& l = v.linha;
  // Whole numbers here: a weight with a separator or an empty one ends the reading.
  const qint64 liquido = l.conversor.inteiro(v.aparado(C::PesoLiquido), l.numero, v.onde(C::PesoLiquido));
  const qint64 bruto = l.conversor.inteiro(v.aparado(C::PesoBruto), l.numero, v.onde(C::PesoBruto));
  if ((bruto > 0 || liquido > 0) && liquido > bruto)
    l.registra(v.posicoes(C::PesoLiquido, C::PesoBruto), v.aparado(C::PesoBruto).toString(),
               QStringLiteral("Peso Liquido maior que o Peso Bruto"));
}

// A header value: empty stores null; anything else must be a number, since the column is
// one. A typed text that is not one fails the item insert as the server would refuse it.
QVariant cabecalho(const QString& valor, const QString& campo, const Conversor& c) {
  const QString t = Apara(valor);
  if (t.isEmpty()) return {};
  try {
    return QVariant::fromValue(c.numero(t, 0, campo));
  } catch (const ConversionError& e) {
    throw ConversionError(msg::falhaGravarItens(e.message()));
  }
}

void deriva(ValoresDaLinha& v, Coluna c) {
  switch (c) {
    case Coluna::SequenciaPesagem: v.setDecimal(c, Decimal3::fromUnits(v.numero)); break;
    case Coluna::Quantidade: v.setDecimal(c, Decimal3::fromUnits(1)); break;
    case Coluna::TaraInterna: v.setDecimal(c, Decimal3()); break;
    // Gross minus net, the whole tare.
    case Coluna::TaraExterna:
    case Coluna::TaraTotal: v.setDecimal(c, v.decimal(Coluna::PesoBruto) - v.decimal(Coluna::PesoLiquido)); break;
    case Coluna::Serie: v.row[c] = cabecalho(v.cabecalho.serie, QStringLiteral("Série"), v.conversor); break;
    case Coluna::NumeroDocumento:
      v.row[c] = cabecalho(v.cabecalho.documento, QStringLiteral("Documento"), v.conversor);
      break;
    default: break;
  }
}

Leiaute descritor() {
  using C = Coluna;
  using L = Formato;
  constexpr TipoDoc N = TipoDoc::Numerico;
  const QString zeros5 = QStringLiteral("00000");
  const QString zeros8 = QStringLiteral("00000000");
  Leiaute d;
  d.indice = Layout218;
  d.nome = QStringLiteral("TXT - 218 Posições");
  d.codigo = QStringLiteral("218");
  d.arquivo = QStringLiteral("218");
  d.documentoNoCabecalho = true;
  d.documentoDasCaixas = false;
  d.leituraComCabecalho = true;
  d.estrutura.medida = Estrutura::Comprimento;
  d.estrutura.minimo = 218;
  d.estrutura.posicao = QStringLiteral("1 a 218");
  d.estrutura.mensagemMinimo = msg::kMinimo;
  d.campos = {
      {.a = 5, .b = 14, .leitura = L::Texto, .coluna = C::NumeroCaixa, .papel = Papel::Caixa,
       .mensagem = QStringLiteral("Código de Barras (Número da Caixa) não informado"), .zeros = QStringLiteral("0000000000"),
       .tipoDoc = N, .descricao = QStringLiteral("Código de Barras Reduzido"), .obrigatorioDoc = true},
      {.a = 173, .b = 180, .leitura = L::Data, .coluna = C::DataProducao,
       .mensagem = QStringLiteral("Data de Fabricação (Produção) não informada"), .zeros = zeros8, .tipoDoc = N,
       .descricao = QStringLiteral("Data de Produção. Exemplo 01/12/2020 = 01122020"), .obrigatorioDoc = true},
      {.a = 48, .b = 52, .papel = Papel::Produto, .mensagem = msg::kProdutoNaoInformado, .zeros = zeros5, .tipoDoc = N,
       .descricao = QStringLiteral("Código do Produto"), .obrigatorioDoc = true},
      {.a = 158, .b = 162, .leitura = L::Milesimos, .coluna = C::PesoLiquido, .mensagem = msg::kLiquidoNaoInformado,
       .zeros = zeros5, .tipoDoc = N, .descricao = QStringLiteral("Peso Líquido, com 3 decimais. Exemplo 21,358 Kg = 21358"),
       .obrigatorioDoc = true},
      {.a = 168, .b = 172, .leitura = L::Milesimos, .coluna = C::PesoBruto, .mensagem = msg::kBrutoNaoInformado,
       .zeros = zeros5, .regra = liquidoMaiorQueBruto, .tipoDoc = N,
       .descricao = QStringLiteral("Peso Bruto, com 3 decimais. Exemplo 21,358 Kg = 21358"), .obrigatorioDoc = true},
      {.a = 181, .b = 188, .leitura = L::Data, .coluna = C::DataValidade, .mensagem = msg::kValidadeNaoInformada,
       .zeros = zeros8, .tipoDoc = N, .descricao = QStringLiteral("Data de Validade. Exemplo 01/12/2021 = 01122021"),
       .obrigatorioDoc = true},
      // Documented, not read.
      {.a = 19, .b = 39, .tipoDoc = N, .descricao = QStringLiteral("Código de Barras Normal")},
      {.a = 103, .b = 142, .tipoDoc = TipoDoc::AlfaNumerico, .descricao = QStringLiteral("Descrição do Produto")},
  };
  d.colunas = {C::SequenciaPesagem, C::NumeroCaixa, C::DataProducao, C::DataValidade, C::Quantidade,      C::PesoBruto,
               C::PesoLiquido,      C::TaraInterna, C::TaraExterna,  C::TaraTotal,    C::Serie,           C::NumeroDocumento};
  d.deriva = deriva;
  d.relatorio = QStringLiteral("ppReport218Posicoes");
  d.tamanhoDoc = QStringLiteral("* tamanho 218 bytes");
  d.indexa();
  return d;
}

}  // namespace

const Leiaute& leiaute218() {
  static const Leiaute d = descritor();
  return d;
}

}  // namespace pi::import
