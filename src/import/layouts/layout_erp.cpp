// The ERP's own fixed-width layout ("Tervanox ERP", batch layout "206"): 191 to 447
// characters a line, an optional pallet block from column 333 and, at exactly 447
// characters, the slaughter block checked against the supplier-integration tables.
#include "import/layouts/reader.h"

namespace pi::import {

namespace {

// Must stay above the two texts that append it: objects at namespace scope in one source file are
// initialized in the order they are defined, and a later suffix would still be unconstructed when
// they read it.
const QString kSufixoIntegracao =
    QStringLiteral(" parametrizada em Fornecedor Integração - Ex_F_FornecedorIntegracao - Quibrela_KX.Dll");
// Written out in full because its wording before the table name differs from that of the shared
// suffix.
const QString kFornecedorIntegracao =
    QStringLiteral("Fornecedor não localizado em Fornecedor Integração - Ex_F_FornecedorIntegracao - Quibrela_KX.Dll");
// The suffix begins with a blank, so the parts join as "Espécie não parametrizada em Fornecedor
// Integração" and so on; the parts carry no blank at their own end.
const QString kEspecieIntegracao = QStringLiteral("Espécie não") + kSufixoIntegracao;
const QString kIdadeIntegracao = QStringLiteral("Idade  não") + kSufixoIntegracao;

// The supplier, species and age of a slaughter block against the integration tables. Each
// lookup runs only when its untrimmed field differs from the text kept from the last lookup;
// the kept text is replaced first, so a failing value is reported once for a run of equal
// lines.
void integracao(Verificacao& v) {
  // Runs as the rule of the CNPJ field, the last entry of the slaughter block in campos. The three
  // lookups are independent: a supplier that is not found does not keep species and age from being
  // looked up, so one line can register up to three entries.
  LinhaVerificada& l = v.linha;
  // References, not copies: the assignments below write into the reading state, which is how the
  // text of one line is still there for the next. Slot 0 holds the CNPJ, slot 1 the species and
  // slot 2 the age; the numbers are private to this rule and must not be swapped halfway.
  QString& cnpj = v.estado.memoria[0];
  QString& especie = v.estado.memoria[1];
  QString& idade = v.estado.memoria[2];
  // Compares the field as it stands in the line, blanks included, so two spellings of one value
  // that differ only in padding count as different and cause a new lookup.
  if (const QStringView t = v.bruto(Coluna::CnpjFornecedor); t != cnpj) {
    // A string view does not own its characters, so the text is copied to outlast the line it came
    // from.
    cnpj = t.toString();
    // The lookup receives the text with its blanks, while the registered entry shows the trimmed
    // one.
    if (!l.consultas.fornecedorIntegracao(cnpj))
      l.registra(v.onde(Coluna::CnpjFornecedor), v.aparado(Coluna::CnpjFornecedor).toString(), kFornecedorIntegracao);
  }
  // The kept CNPJ is now the line's.
  if (const QStringView t = v.bruto(Coluna::IdEspecie); t != especie) {
    // Only the last text is remembered, not all those seen: species 000000007, 000000007,
    // 000000012, 000000007 on four lines cause three lookups, the last one repeating the first.
    especie = t.toString();
    // The query takes the species as a number and the CNPJ as text. The conversion comes after the
    // slot was replaced and only when a lookup is due, so equal lines that follow skip it as well.
    if (!l.consultas.especieIntegracao(cnpj, v.numero(Coluna::IdEspecie)))
      l.registra(v.onde(Coluna::IdEspecie), v.aparado(Coluna::IdEspecie).toString(), kEspecieIntegracao);
  }
  // Same scheme with slot 2. The age is looked up under the CNPJ alone; the species is not part of
  // the query.
  if (const QStringView t = v.bruto(Coluna::IdIdade); t != idade) {
    idade = t.toString();
    if (!l.consultas.idadeIntegracao(cnpj, v.numero(Coluna::IdIdade)))
      l.registra(v.onde(Coluna::IdIdade), v.aparado(Coluna::IdIdade).toString(), kIdadeIntegracao);
  }
}

// Each other column in colunas has a field of its own in campos, so the total tare is the one
// value computed. Tares of 000100 and 001000 are 0.100 and 1.000 and give 1.100; the pallet, rack,
// strech and cantoneira tares are not added.
void deriva(ValoresDaLinha& v, Coluna c) {
  // Without the gross-minus-net fallback of the zero-tare check.
  if (c == Coluna::TaraTotal) v.setDecimal(c, v.decimal(Coluna::TaraInterna) + v.decimal(Coluna::TaraExterna));
}

// Puts the whole layout in one value: the length limits, the fields with their checks and rules,
// the stored columns and the settings that layoutdoc.cpp reads. A new field therefore needs its
// entry in campos and, when it is stored, its column in colunas.
Leiaute descritor() {
  using C = Coluna;
  using L = Formato;
  // These types fill the type column of the documentation; the reading format is leitura. The two
  // may differ: the production date at 53 to 60 is read as a date and documented as alphanumeric.
  constexpr TipoDoc A = TipoDoc::AlfaNumerico;
  constexpr TipoDoc N = TipoDoc::Numerico;
  // Serves in two roles: as the zeros text of weights and quantity, and as the ausente text of the
  // four pallet tares, all of them six columns wide.
  const QString zeros6 = QStringLiteral("000000");
  const QString zeros8 = QStringLiteral("00000000");
  const QString zeros9 = QStringLiteral("000000000");
  // Filler columns need a description too, since documentados leaves out a field whose descricao
  // is empty and the table would then show a gap.
  const QString brancos = QStringLiteral("Brancos");
  Leiaute d;
  d.indice = LayoutERP;
  d.nome = QStringLiteral("Tervanox ERP");
  d.codigo = QStringLiteral("206");
  d.documentoNoCabecalho = false;
  // Document number and series are read from each line, at columns 7 to 15 and 4 to 6.
  d.documentoDasCaixas = true;
  // The line is measured with its outer blanks, unlike in the 251 layout, so blank padding counts
  // towards the limits.
  d.estrutura.medida = Estrutura::Comprimento;
  // The box number starts at column 182 and takes ten characters, so it ends at 191; the fifteen
  // blanks after it make up the documented 206. A line that lost those closing blanks is still
  // long enough.
  d.estrutura.minimo = 191;  // the documented 206 is named, 191 is accepted
  // The last column of the slaughter block. Lengths between the limits pass as well: a line of 376
  // characters carries the full pallet block, 333 to 376, and no slaughter block.
  d.estrutura.maximo = 447;
  d.estrutura.posicao = QStringLiteral("1 a 206");
  d.estrutura.posicaoMaximo = QStringLiteral("1 a 447");
  d.estrutura.mensagemMinimo = msg::kMinimo;
  d.estrutura.mensagemMaximo = QStringLiteral("Não possui a quantidade máxima de caracteres permitidos.");
  // The length at which the fields marked Bloco::Abate apply. It equals the end of the CNPJ field,
  // so a change to the block's last column has to be made here and in the maximum too.
  d.comprimentoAbate = 447;
  // Positions count from 1 and include both ends: 182 to 206 is 25 columns. Order matters, as the
  // rules hang on the last field of their group: the zero-tare rule on the series, the integration
  // lookups on the CNPJ. Designated initializers must follow the order in which the members are
  // declared, or the entry does not compile.
  d.campos = {
      // The checks, in their order.
      {.a = 182, .b = 206, .leitura = L::Texto, .coluna = C::NumeroCaixa, .papel = Papel::Caixa,
       .mensagem = msg::kCaixaNaoInformada, .zeros = QStringLiteral("0000000000"), .tipoDoc = N,
       .descricao = QStringLiteral("Numero caixa + Brancos (10 Para o numero da caixa + 15 brancos)"), .obrigatorioDoc = true},
      {.a = 53, .b = 60, .leitura = L::Data, .coluna = C::DataProducao, .mensagem = msg::kProducaoNaoInformada,
       .zeros = zeros8, .tipoDoc = A, .descricao = QStringLiteral("Data de produção do volume"), .obrigatorioDoc = true},
      {.a = 37, .b = 48, .papel = Papel::Produto, .mensagem = msg::kProdutoNaoInformado,
       .zeros = QStringLiteral("000000000000"), .tipoDoc = A,
       .descricao = QStringLiteral("Cod. Produto com 12 posições alinhado a esquerda"), .obrigatorioDoc = true},
      {.a = 85, .b = 90, .leitura = L::Milesimos, .coluna = C::PesoLiquido, .mensagem = msg::kLiquidoNaoInformado,
       .zeros = zeros6, .tipoDoc = N,
       .descricao = QStringLiteral("Peso Líquido - Qtde KG com 3 decimais Ex. 53,5 kg ficaria 053500"), .obrigatorioDoc = true},
      {.a = 175, .b = 180, .leitura = L::Milesimos, .coluna = C::Quantidade, .mensagem = msg::kQuantidadeNaoInformada,
       .zeros = zeros6, .tipoDoc = N, .descricao = QStringLiteral("Qtde PC/CX com 3 decimais Ex. 2 PC ficaria 002000"),
       .obrigatorioDoc = true},
      {.a = 61, .b = 68, .leitura = L::Data, .coluna = C::DataValidade, .mensagem = msg::kValidadeNaoInformada,
       .zeros = zeros8, .tipoDoc = A, .descricao = QStringLiteral("Data de Validade do volume"), .obrigatorioDoc = true},
      {.a = 7, .b = 15, .leitura = L::Numero, .coluna = C::NumeroDocumento, .mensagem = msg::kDocumentoNaoInformado,
       .zeros = zeros9, .tipoDoc = N, .descricao = QStringLiteral("Número do documento com 9 posições e zeros a  esquerda"),
       .obrigatorioDoc = true},
      // Empty only: zeros are a series.
      {.a = 4, .b = 6, .leitura = L::Numero, .coluna = C::Serie, .mensagem = msg::kSerieNaoInformada,
       .regra = regraTaraZerada, .tipoDoc = N, .descricao = QStringLiteral("Série do Documento"), .obrigatorioDoc = true},
      // Stored without a check of their own (the tares and weights by the zero-tare rule).
      {.a = 19, .b = 24, .leitura = L::Numero, .coluna = C::SequenciaPesagem, .tipoDoc = N,
       .descricao = QStringLiteral("Seq. de pesagem com 6 posições e zeros a esquerda, não pode se repetir no arquivo")},
      {.a = 150, .b = 155, .leitura = L::Milesimos, .coluna = C::PesoBruto, .tipoDoc = N,
       .descricao = QStringLiteral("Peso Bruto - Qtde KG com 3 decimais Ex. 53,5 kg ficaria 053500"), .obrigatorioDoc = true},
      {.a = 91, .b = 96, .leitura = L::Milesimos, .coluna = C::TaraInterna, .tipoDoc = N,
       .descricao = QStringLiteral("Tara Interna - com 3 decimais Ex. 100 g ficaria 000100"), .obrigatorioDoc = true},
      {.a = 97, .b = 102, .leitura = L::Milesimos, .coluna = C::TaraExterna, .tipoDoc = N,
       .descricao = QStringLiteral("Tara Externa - com 3 decimais Ex. 1 kg ficaria 001000"), .obrigatorioDoc = true},
      {.a = 329, .b = 332, .leitura = L::Texto, .coluna = C::CodigoSif, .tipoDoc = A, .descricao = QStringLiteral("Número SIF")},
      // The pallet block; its tares are stored as written, without implied decimals.
      {.a = 333, .b = 352, .leitura = L::Identificador, .coluna = C::IdPallet, .bloco = Bloco::Pallet,
       .ausente = QStringLiteral("00000000000000000000"), .tipoDoc = N, .descricao = QStringLiteral("ID Pallet")},
      {.a = 353, .b = 358, .leitura = L::Numero, .coluna = C::TaraPallet, .bloco = Bloco::Pallet, .ausente = zeros6,
       .tipoDoc = N, .descricao = QStringLiteral("Tara Pallet")},
      {.a = 359, .b = 364, .leitura = L::Numero, .coluna = C::TaraRack, .bloco = Bloco::Pallet, .ausente = zeros6,
       .tipoDoc = N, .descricao = QStringLiteral("Tara Rack")},
      {.a = 365, .b = 370, .leitura = L::Numero, .coluna = C::TaraStrech, .bloco = Bloco::Pallet, .ausente = zeros6,
       .tipoDoc = N, .descricao = QStringLiteral("Tara Strech")},
      {.a = 371, .b = 376, .leitura = L::Numero, .coluna = C::TaraCantoneira, .bloco = Bloco::Pallet, .ausente = zeros6,
       .tipoDoc = N, .descricao = QStringLiteral("Tara Cantoneira")},
      // The slaughter block: every field required, then the integration lookups.
      {.a = 377, .b = 377, .leitura = L::Numero, .coluna = C::Banda, .bloco = Bloco::Abate,
       .mensagem = QStringLiteral("Banda não informada"), .zeros = QStringLiteral("0"), .tipoDoc = N,
       .descricao = QStringLiteral("Banda (1 ou 2)")},
      {.a = 378, .b = 381, .leitura = L::Numero, .coluna = C::SequenciaAbate, .bloco = Bloco::Abate,
       .mensagem = QStringLiteral("Sequência de Abate não informada"), .zeros = QStringLiteral("0000"), .tipoDoc = N,
       .descricao = QStringLiteral("Sequência Abate Exemplo 0001")},
      {.a = 382, .b = 389, .leitura = L::Data, .coluna = C::DataAbate, .bloco = Bloco::Abate,
       .mensagem = QStringLiteral("Data de Abate não informada"), .zeros = zeros8, .tipoDoc = N,
       .descricao = QStringLiteral("Data de Abate DDMMYYYY")},
      {.a = 390, .b = 398, .leitura = L::Numero, .coluna = C::IdEspecie, .bloco = Bloco::Abate,
       .mensagem = QStringLiteral("Id Espécie Animal não informado"), .zeros = zeros9, .tipoDoc = N,
       .descricao = QStringLiteral("Id Espécie Animal")},
      {.a = 399, .b = 399, .leitura = L::Texto, .coluna = C::Sexo, .bloco = Bloco::Abate,
       .mensagem = QStringLiteral("Sexo não informado"), .zeros = QStringLiteral("0"), .tipoDoc = A,
       .descricao = QStringLiteral("Sexo M ou F")},
      {.a = 400, .b = 408, .leitura = L::Numero, .coluna = C::IdIdade, .bloco = Bloco::Abate,
       .mensagem = QStringLiteral("Idade do Animal não informada"), .zeros = zeros9, .tipoDoc = N,
       .descricao = QStringLiteral("Id Idade Animal")},
      {.a = 409, .b = 424, .leitura = L::Texto, .coluna = C::Dia, .bloco = Bloco::Abate,
       .mensagem = QStringLiteral("D.I.A. do Animal não informado"), .zeros = QStringLiteral("0000000000000000"),
       .tipoDoc = N, .descricao = QStringLiteral("D.I.A")},
      {.a = 425, .b = 433, .leitura = L::Numero, .coluna = C::IdRegistroAbate, .bloco = Bloco::Abate,
       .mensagem = QStringLiteral("ID Registro Abate não informado"), .zeros = zeros9, .tipoDoc = N,
       .descricao = QStringLiteral("Id Registro Abate")},
      // Nine zeros, not fourteen.
      {.a = 434, .b = 447, .leitura = L::Texto, .coluna = C::CnpjFornecedor, .bloco = Bloco::Abate,
       .mensagem = QStringLiteral("CNPJ do Fornecedor não informado"), .zeros = zeros9, .regra = integracao,
       .tipoDoc = N, .descricao = QStringLiteral("CNPJ Fornecedor")},
      // Documented, not read.
      {.a = 1, .b = 3, .tipoDoc = A, .descricao = QStringLiteral("Código da Filial")},
      {.a = 16, .b = 18, .tipoDoc = N, .descricao = QStringLiteral("No. do item do documento com 3 posições e zeros a esquerda")},
      {.a = 25, .b = 36, .tipoDoc = A,
       .descricao = QStringLiteral("Cod Filial + Série Volume + Numero volume (Mandar com 12 zeros)")},
      {.a = 49, .b = 52, .tipoDoc = A, .descricao = QStringLiteral("Cod. Referencia do Produto fixo  0 + mais 3 espaços")},
      {.a = 69, .b = 76, .tipoDoc = A, .descricao = QStringLiteral("Data de congelamento do volume")},
      {.a = 77, .b = 84, .tipoDoc = A, .descricao = brancos},
      {.a = 103, .b = 103, .tipoDoc = A, .descricao = QStringLiteral("E = em estoque, B = Baixado (Mandar com B)")},
      {.a = 104, .b = 130, .tipoDoc = A, .descricao = brancos},
      {.a = 131, .b = 140, .tipoDoc = A, .descricao = QStringLiteral("Preencher com * + 9 espaços em branco")},
      {.a = 141, .b = 143, .tipoDoc = N, .descricao = QStringLiteral("Quant. Interna do Volume")},
      {.a = 144, .b = 146, .tipoDoc = N, .descricao = QStringLiteral("Quant. dentro das embalagens dentro do volume")},
      {.a = 147, .b = 149, .tipoDoc = A, .descricao = brancos},
      {.a = 156, .b = 158, .tipoDoc = A, .descricao = QStringLiteral("Preencher com TMV")},
      {.a = 159, .b = 164, .tipoDoc = N, .descricao = QStringLiteral("Hora de geração do volume Ex. 14h:48m:09s ' 144809")},
      {.a = 165, .b = 171, .tipoDoc = A, .descricao = brancos},
      // As the suppliers were handed it (172–173 would be right).
      {.a = 171, .b = 171, .tipoDoc = A, .descricao = QStringLiteral("Preencger com TMV")},
      {.a = 174, .b = 174, .tipoDoc = A, .descricao = brancos},
      {.a = 181, .b = 181, .tipoDoc = A, .descricao = brancos},
      {.a = 207, .b = 246, .tipoDoc = A, .descricao = QStringLiteral("Codigo de Barras")},
      {.a = 247, .b = 260, .tipoDoc = A, .descricao = QStringLiteral("Número Caixa")},
      {.a = 261, .b = 320, .tipoDoc = A, .descricao = QStringLiteral("Unidade de Produção")},
      {.a = 321, .b = 328, .tipoDoc = A, .descricao = QStringLiteral("Data da Embalagem (formato DDMMYYYY)")},
  };
  // Holds each column that campos names, plus the total tare from deriva. The product code is
  // absent because its field has a role but no column.
  d.colunas = {C::SequenciaPesagem, C::NumeroCaixa,     C::DataProducao, C::DataValidade, C::Quantidade, C::PesoBruto,
               C::PesoLiquido,      C::TaraInterna,     C::TaraExterna,  C::TaraTotal,    C::Serie,      C::Banda,
               C::SequenciaAbate,   C::DataAbate,       C::IdEspecie,    C::Sexo,         C::IdIdade,    C::Dia,
               C::IdRegistroAbate,  C::CnpjFornecedor,  C::IdPallet,     C::TaraPallet,   C::TaraRack,   C::TaraStrech,
               C::TaraCantoneira,   C::NumeroDocumento, C::CodigoSif};
  d.deriva = deriva;
  d.relatorio = QStringLiteral("ppRelLayout");
  // The two lengths are the ends of the optional blocks: 376 closes the pallet block and 447 the
  // slaughter block.
  d.tamanhoDoc = QStringLiteral("* tamanho 376 ou 447 bytes");
  // Splits the documentation by start column: the SIF field at 329 closes the first page and the
  // pallet identifier at 333 opens the second, so neither block is cut in two.
  d.paginaDoc = 333;
  // The slaughter block is required as a whole when a line has 447 characters.
  d.notaAbate = QStringLiteral("Campos obrigatórios na caso o registro do aquivo tenha 447 bytes");
  // The pages of the CSV layout follow this layout's own two pages in its documentation.
  d.anexoDoc = LayoutCSV;
  // Comes last, when fields and columns are complete; entries added after it would not be there
  // when it runs.
  d.indexa();
  return d;
}

}  // namespace

// The first call builds the descriptor and later calls return the same const object. The
// documentation code keeps pointers into its fields, which a copy returned by value would leave
// dangling.
const Leiaute& leiauteERP() {
  static const Leiaute d = descritor();
  return d;
}

}  // namespace pi::import
