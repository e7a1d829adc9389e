// The 251-position layout: exactly 251 characters once the line's outer blanks are
// dropped, a 25-column box number used without its leading zeros, no gross weight.
#include "import/layouts/reader.h"

namespace pi::import {

namespace {

// Both tares zero and the net weight zero as well.
void taraZerada(Verificacao& v) {
  using C = Coluna;
  // One conversion a statement: the first field that fails is the one reported.
  const Decimal3 interna = v.numero(C::TaraInterna);
  // The sum, not each tare, is tested further down, so one tare above zero is enough for the line
  // to pass: 0.000 inside and 0.250 outside give 0.250.
  const Decimal3 externa = v.numero(C::TaraExterna);
  Decimal3 total = interna + externa;
  // The net weight is converted only when the tares add up to zero, so this rule does not look at
  // it on a line whose tares sum to 0.100.
  if (total.isZero()) total = v.numero(C::PesoLiquido);
  // The entry names the two tare fields alone, although the net weight was tested too; two tares
  // of zeros are shown as 000000e000000.
  if (total.isZero())
    v.linha.registra(v.posicoes(C::TaraInterna, C::TaraExterna),
                     v.aparado(C::TaraInterna).toString() + QLatin1Char('e') + v.aparado(C::TaraExterna).toString(),
                     msg::kTaraZerada);
}

// Of the columns in colunas only the total tare has no field in campos, so it is the one value
// computed here: 0.100 and 0.250 give 0.350. A call for another column changes nothing.
void deriva(ValoresDaLinha& v, Coluna c) {
  if (c == Coluna::TaraTotal) v.setDecimal(c, v.decimal(Coluna::TaraInterna) + v.decimal(Coluna::TaraExterna));
}

// The unnamed namespace keeps this name and deriva local, so the sibling layouts can define their
// own without a clash at link time.
Leiaute descritor() {
  using C = Coluna;
  using L = Formato;
  constexpr TipoDoc N = TipoDoc::Numerico;
  const QString zeros8 = QStringLiteral("00000000");
  Leiaute d;
  d.indice = Layout251;
  d.nome = QStringLiteral("TXT - 251 Posições");
  d.codigo = QStringLiteral("251");
  d.arquivo = QStringLiteral("251");
  d.documentoNoCabecalho = true;
  // Each line brings its own document number and series, at columns 7 to 12 and 4 to 6; the 218
  // and CSV layouts have no such fields and set this to false.
  d.documentoDasCaixas = true;
  // A line that ends in blanks counts as short.
  d.estrutura.medida = Estrutura::ComprimentoAparado;
  d.estrutura.minimo = 251;
  // Equal to the minimum, so a trimmed line of 250 or 252 characters is out. The last field ends
  // at column 203; the other 48 columns count only towards the length.
  d.estrutura.maximo = 251;
  d.estrutura.posicao = QStringLiteral("1 a 251");
  d.estrutura.posicaoMaximo = QStringLiteral("1 a 251");
  d.estrutura.mensagemMinimo = msg::kMinimo;
  d.estrutura.mensagemMaximo = QStringLiteral("Excedeu a quantidade máxima de caracteres permitidos.");
  d.campos = {
      // Looked up and stored without its leading zeros, named with them.
      {.a = 179, .b = 203, .leitura = L::TextoSemZeros, .coluna = C::NumeroCaixa, .papel = Papel::Caixa,
       .mensagem = msg::kCaixaNaoInformada, .zeros = QStringLiteral("000000000000"), .tipoDoc = N,
       .descricao = QStringLiteral("Número Caixa"), .obrigatorioDoc = true},
      {.a = 50, .b = 57, .leitura = L::Data, .coluna = C::DataProducao, .mensagem = msg::kProducaoNaoInformada,
       .zeros = zeros8, .tipoDoc = TipoDoc::Data, .descricao = QStringLiteral("Data Produção DDMMYYYY"), .obrigatorioDoc = true},
      {.a = 34, .b = 45, .papel = Papel::Produto, .mensagem = msg::kProdutoNaoInformado,
       .zeros = QStringLiteral("000000000000"), .tipoDoc = TipoDoc::String,
       .descricao = QStringLiteral("Código do Produto (Alinhado à esquerda com espaços à direita)"), .obrigatorioDoc = true},
      {.a = 82, .b = 87, .leitura = L::Milesimos, .coluna = C::PesoLiquido, .mensagem = msg::kLiquidoNaoInformado,
       .zeros = QStringLiteral("000000"), .tipoDoc = N,
       .descricao = QStringLiteral("Peso Líquido Qte KG com 3 decimais Ex. 53,5 kg ficaria 053500"), .obrigatorioDoc = true},
      // Three implied decimals: "002" is 0.002.
      {.a = 138, .b = 140, .leitura = L::Milesimos, .coluna = C::Quantidade, .mensagem = msg::kQuantidadeNaoInformada,
       .zeros = QStringLiteral("000"), .tipoDoc = N, .descricao = QStringLiteral("Quantidade"), .obrigatorioDoc = true},
      {.a = 58, .b = 65, .leitura = L::Data, .coluna = C::DataValidade, .mensagem = msg::kValidadeNaoInformada,
       .zeros = zeros8, .tipoDoc = TipoDoc::Data, .descricao = QStringLiteral("Data Validade DDMMYYYY"), .obrigatorioDoc = true},
      {.a = 7, .b = 12, .leitura = L::Numero, .coluna = C::NumeroDocumento, .mensagem = msg::kDocumentoNaoInformado,
       .zeros = QStringLiteral("000000"), .tipoDoc = N, .descricao = QStringLiteral("Número Documento"), .obrigatorioDoc = true},
      // Empty only: zeros are a series.
      {.a = 4, .b = 6, .leitura = L::Numero, .coluna = C::Serie, .mensagem = msg::kSerieNaoInformada, .regra = taraZerada,
       .tipoDoc = N, .descricao = QStringLiteral("Série"), .obrigatorioDoc = true},
      // Read by the zero-tare rule; documented in this order.
      {.a = 94, .b = 99, .leitura = L::Milesimos, .coluna = C::TaraExterna, .tipoDoc = N,
       .descricao = QStringLiteral("Tara Caixa  com 3 decimais Ex. 100 g ficaria 000100"), .obrigatorioDoc = true},
      {.a = 88, .b = 93, .leitura = L::Milesimos, .coluna = C::TaraInterna, .tipoDoc = N,
       .descricao = QStringLiteral("Tara Embalagem com 3 decimais Ex. 100 g fcaria 000100"), .obrigatorioDoc = true},
  };
  d.colunas = {C::NumeroCaixa, C::DataProducao, C::DataValidade, C::Quantidade, C::PesoLiquido,
               C::TaraInterna, C::TaraExterna,  C::TaraTotal,    C::Serie,      C::NumeroDocumento};
  d.deriva = deriva;
  d.relatorio = QStringLiteral("ppReport251Posicoes");
  d.tamanhoDoc = QStringLiteral("* tamanho 251 bytes");
  // Keeps documentados from sorting by column: the box number at 179 stays first, and the outer
  // tare at 94 stays ahead of the inner one at 88.
  d.documentacaoNaOrdem = true;
  d.documentaTamanho = true;
  d.indexa();
  return d;
}

}  // namespace

// Built on the first call and kept in a function-local static, whose initialization the language
// makes thread safe. Later calls return the same object, so pointers to its fields stay valid
// while the program runs.
const Leiaute& leiaute251() {
  static const Leiaute d = descritor();
  return d;
}

}  // namespace pi::import
