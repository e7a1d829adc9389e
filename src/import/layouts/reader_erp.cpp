// The ERP's own fixed-width layout ("Tervanox ERP", batch layout "206"): 191 to 447
// characters a line, an optional pallet block from column 333 and, at exactly 447
// characters, the slaughter block checked against the supplier-integration tables.
#include "import/layouts/reader_common.h"

namespace pi::import {

namespace {

const QString kMaximo = QStringLiteral("Não possui a quantidade máxima de caracteres permitidos.");
// Must stay above the two texts built from it: objects at namespace scope in one source file are
// initialised in the order they are defined, so kEspecieIntegracao and kIdadeIntegracao would
// otherwise append a string not yet constructed.
const QString kSufixoIntegracao =
    QStringLiteral(" parametrizada em Fornecedor Integração - Ex_F_FornecedorIntegracao - Quibrela_KX.Dll");
const QString kFornecedorIntegracao =
    QStringLiteral("Fornecedor não localizado em Fornecedor Integração - Ex_F_FornecedorIntegracao - Quibrela_KX.Dll");
const QString kEspecieIntegracao = QStringLiteral("Espécie não") + kSufixoIntegracao;
const QString kIdadeIntegracao = QStringLiteral("Idade  não") + kSufixoIntegracao;
// One character can never equal the 14-column or 9-column untrimmed fields it is compared with, so
// the first slaughter line always triggers all three lookups.
const QString kInicioCaches = QStringLiteral("X");

constexpr int kMinLength = 191;
constexpr int kMaxLength = 447;
constexpr int kSlaughterLength = 447;

// The checking and the storing pass name their columns separately: a field that moves has to be
// changed in verificaConteudo or its helpers and again in valores, and the product code in
// codigoProduto too.
class ReaderERP final : public LayoutReader {
 public:
  QString layoutArquivo() const override { return {}; }

  const std::vector<Coluna>& colunas() const override {
    using C = Coluna;
    // Each of these is assigned somewhere in valores; the slaughter and pallet ones stay untouched
    // on a line without those blocks.
    static const std::vector<Coluna> cols = {
        C::SequenciaPesagem, C::NumeroCaixa,     C::DataProducao, C::DataValidade, C::Quantidade, C::PesoBruto,
        C::PesoLiquido,      C::TaraInterna,     C::TaraExterna,  C::TaraTotal,    C::Serie,      C::Banda,
        C::SequenciaAbate,   C::DataAbate,       C::IdEspecie,    C::Sexo,         C::IdIdade,    C::Dia,
        C::IdRegistroAbate,  C::CnpjFornecedor,  C::IdPallet,     C::TaraPallet,   C::TaraRack,   C::TaraStrech,
        C::TaraCantoneira,   C::NumeroDocumento, C::CodigoSif};
    return cols;
  }

  // After this call the next slaughter line repeats its lookups even when its values equal the
  // last ones seen, so a failing value is reported again.
  void inicia() override { cnpj_ = especie_ = idade_ = kInicioCaches; }

  // Both limits are inclusive and the length is taken untrimmed, so trailing blanks count here,
  // unlike in the 251 layout: 190 characters are too few, 191 and 447 pass, 448 are too many.
  void verificaEstrutura(LinhaVerificada& l) const override {
    if (l.texto.size() < kMinLength)
      l.registra(QStringLiteral("1 a 206"), {}, msg::kMinimo);
    else if (l.texto.size() > kMaxLength)
      l.registra(QStringLiteral("1 a 447"), {}, kMaximo);
  }

  void verificaConteudo(LinhaVerificada& l) override {
    // Ranges are 1-based and include both ends, so 182 to 206 is 25 columns. The box number is
    // looked up with its leading zeros, and valores stores it with them as well; the two have to
    // agree.
    static const CamposCaixaDocumento campos{.caixa = {182, 206},
                                             .caixaZeros = QStringLiteral("0000000000"),
                                             .caixaSemZerosEsquerda = false,
                                             .producao = {53, 60},
                                             .produto = {37, 48},
                                             .liquido = {85, 90},
                                             .quantidade = {175, 180},
                                             .quantidadeZeros = QStringLiteral("000000"),
                                             .validade = {61, 68},
                                             .documento = {7, 15},
                                             .documentoZeros = QStringLiteral("000000000")};
    verificaCaixaDocumento(l, campos);
    verificaTara(l);
    // An exact match, not a minimum: a line of 446 characters gets no slaughter checks. valores
    // makes the same test before it fills those columns.
    if (l.texto.size() == kSlaughterLength) verificaAbate(l);
  }

  QString codigoProduto(QStringView linha) const override { return CampoAparado(linha, 37, 48); }

  void valores(QStringView linha, int numero, const Conversor& c, ItemRow& row) const override {
    const Campos f{linha, numero, c};
    using C = Coluna;
    row[C::SequenciaPesagem] = f.numero(19, 24);
    row[C::NumeroCaixa] = texto(f.campo(182, 206));
    row[C::DataProducao] = f.data(53, 60);
    row[C::DataValidade] = f.data(61, 68);
    row[C::Quantidade] = f.milesimos(175, 180);
    row[C::PesoBruto] = f.milesimos(150, 155);
    row[C::PesoLiquido] = f.milesimos(85, 90);
    // Converted to Decimal3 directly, since f.milesimos returns a QVariant and the total needs
    // values it can add: 0.150 and 0.350 give 0.500.
    const Decimal3 interna = c.milesimos(f.colunas(91, 96), numero, Onde(91, 96));
    const Decimal3 externa = c.milesimos(f.colunas(97, 102), numero, Onde(97, 102));
    row[C::TaraInterna] = QVariant::fromValue(interna);
    row[C::TaraExterna] = QVariant::fromValue(externa);
    row[C::TaraTotal] = QVariant::fromValue(interna + externa);
    row[C::Serie] = f.numero(4, 6);
    // The nine fields fill columns 377 to 447 without a gap, so only a line of full length holds
    // the whole block.
    if (linha.size() == kSlaughterLength) {
      row[C::Banda] = f.numero(377, 377);
      row[C::SequenciaAbate] = f.numero(378, 381);
      row[C::DataAbate] = f.data(382, 389);
      row[C::IdEspecie] = f.numero(390, 398);
      row[C::Sexo] = texto(f.campo(399, 399));
      row[C::IdIdade] = f.numero(400, 408);
      row[C::Dia] = texto(f.campo(409, 424));
      row[C::IdRegistroAbate] = f.numero(425, 433);
      row[C::CnpjFornecedor] = texto(f.campo(434, 447));
    }
    // The pallet id decides, not the line's length, so a shorter line can carry a pallet too.
    // Without an informed id the four tares are not looked at.
    if (CampoInformado(linha, 333, QStringLiteral("00000000000000000000"), 20)) {
      row[C::IdPallet] = f.identificador(333, 352);
      // Each tare of a present block only when its own text is informed; pallet tares are
      // stored as written, without implied decimals.
      const std::pair<Coluna, int> tares[] = {
          {C::TaraPallet, 353}, {C::TaraRack, 359}, {C::TaraStrech, 365}, {C::TaraCantoneira, 371}};
      // Each tare is six columns wide, hence first + 5: the rack tare at 359 ends at 364, and the
      // last one, at 371, ends at 376, just before the slaughter block.
      for (const auto& [coluna, first] : tares)
        if (CampoInformado(linha, first, QStringLiteral("000000"), 6)) row[coluna] = f.numero(first, first + 5);
    }
    row[C::NumeroDocumento] = f.numero(7, 15);
    row[C::CodigoSif] = texto(f.campo(329, 332));
  }

 private:
  // Both tares zero, and gross and net of equal value but written differently.
  static void verificaTara(LinhaVerificada& l) {
    const Conversor& c = l.conversor;
    const QString interna = l.campo(91, 96);
    const QString externa = l.campo(97, 102);
    // One conversion a statement: the first field that fails is the one reported.
    const Decimal3 ti = c.milesimos(interna, l.numero, Onde(91, 96));
    const Decimal3 te = c.milesimos(externa, l.numero, Onde(97, 102));
    // Gross and net are converted only past this point, so a line with a tare never has a bad
    // weight reported from here.
    if (!(ti + te).isZero()) return;
    const QString bruto = l.campo(150, 155);
    const QString liquido = l.campo(85, 90);
    const Decimal3 gross = c.milesimos(bruto, l.numero, Onde(150, 155));
    const Decimal3 net = c.milesimos(liquido, l.numero, Onde(85, 90));
    // The values are compared as numbers and the fields as text. Net 001000 against a gross of
    // 1000 padded with two blanks is reported; 001000 in both is not.
    if ((gross - net).isZero() && bruto != liquido)
      l.registra(QStringLiteral("91 a 96 e 97 a 102"), interna + QLatin1Char('e') + externa, msg::kTaraZerada);
  }

  void verificaAbate(LinhaVerificada& l) {
    // The results of these checks are not used: a missing field does not stop the ones after it,
    // nor the lookups below.
    l.requerido(377, 377, QStringLiteral("0"), QStringLiteral("Banda não informada"));
    l.requerido(378, 381, QStringLiteral("0000"), QStringLiteral("Sequência de Abate não informada"));
    l.requerido(382, 389, QStringLiteral("00000000"), QStringLiteral("Data de Abate não informada"));
    l.requerido(390, 398, QStringLiteral("000000000"), QStringLiteral("Id Espécie Animal não informado"));
    l.requerido(399, 399, QStringLiteral("0"), QStringLiteral("Sexo não informado"));
    l.requerido(400, 408, QStringLiteral("000000000"), QStringLiteral("Idade do Animal não informada"));
    l.requerido(409, 424, QStringLiteral("0000000000000000"), QStringLiteral("D.I.A. do Animal não informado"));
    l.requerido(425, 433, QStringLiteral("000000000"), QStringLiteral("ID Registro Abate não informado"));
    l.requerido(434, 447, QStringLiteral("000000000"), QStringLiteral("CNPJ do Fornecedor não informado"));

    // Each lookup runs only when its untrimmed field differs from the text kept from the
    // last lookup; the kept text is replaced first, so a failing value is reported once
    // for a run of equal lines.
    const QString cnpj = Colunas(l.texto, 434, 14).toString();
    // Only the last text is kept, not every one seen: suppliers A, A, B, A on successive slaughter
    // lines cost three lookups, and a failing A is reported twice.
    if (cnpj != cnpj_) {
      cnpj_ = cnpj;
      if (!l.consultas.fornecedorIntegracao(cnpj)) l.registra(Onde(434, 447), l.campo(434, 447), kFornecedorIntegracao);
    }
    const QString especie = Colunas(l.texto, 390, 9).toString();
    // Compared as text before any conversion, so 000000012 followed by 12 padded with blanks is
    // looked up twice, though both convert to 12.
    if (especie != especie_) {
      especie_ = especie;
      const Decimal3 id = l.conversor.numero(especie, l.numero, Onde(390, 398));
      if (!l.consultas.especieIntegracao(cnpj, id)) l.registra(Onde(390, 398), l.campo(390, 398), kEspecieIntegracao);
    }
    const QString idade = Colunas(l.texto, 400, 9).toString();
    if (idade != idade_) {
      idade_ = idade;
      const Decimal3 id = l.conversor.numero(idade, l.numero, Onde(400, 408));
      if (!l.consultas.idadeIntegracao(cnpj, id)) l.registra(Onde(400, 408), l.campo(400, 408), kIdadeIntegracao);
    }
  }

  // State carried from line to line, written only by inicia and verificaAbate. The storing methods
  // are const and leave it alone. The initial values match those of inicia, so a new reader starts
  // in the same state.
  QString cnpj_ = kInicioCaches;
  QString especie_ = kInicioCaches;
  QString idade_ = kInicioCaches;
};

}  // namespace

// The class is local to this source file, so other files get a reader only through here. Each call
// makes a separate one with its own kept texts.
std::unique_ptr<LayoutReader> readerERP() { return std::make_unique<ReaderERP>(); }

}  // namespace pi::import
