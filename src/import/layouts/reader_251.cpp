// The 251-position layout: exactly 251 characters once the line's outer blanks are
// dropped, a 25-column box number used without its leading zeros, no gross weight.
#include "import/layouts/reader_common.h"

namespace pi::import {

namespace {

constexpr int kLength = 251;

class Reader251 final : public LayoutReader {
 public:
  QString layoutArquivo() const override { return QStringLiteral("251"); }

  const std::vector<Coluna>& colunas() const override {
    using C = Coluna;
    static const std::vector<Coluna> cols = {C::NumeroCaixa, C::DataProducao,   C::DataValidade, C::Quantidade,
                                             C::PesoLiquido, C::TaraInterna,    C::TaraExterna,  C::TaraTotal,
                                             C::Serie,       C::NumeroDocumento};
    return cols;
  }

  void verificaEstrutura(LinhaVerificada& l) const override {
    // A line that ends in blanks counts as short.
    const qsizetype length = Apara(l.texto).size();
    if (length < kLength)
      l.registra(QStringLiteral("1 a 251"), {}, msg::kMinimo);
    else if (length > kLength)
      l.registra(QStringLiteral("1 a 251"), {},
                 QStringLiteral("Excedeu a quantidade máxima de caracteres permitidos."));
  }

  void verificaConteudo(LinhaVerificada& l) override {
    // The box number is looked up without its leading zeros and named with them.
    static const CamposCaixaDocumento campos{.caixa = {179, 203},
                                             .caixaZeros = QStringLiteral("000000000000"),
                                             .caixaSemZerosEsquerda = true,
                                             .producao = {50, 57},
                                             .produto = {34, 45},
                                             .liquido = {82, 87},
                                             .quantidade = {138, 140},
                                             .quantidadeZeros = QStringLiteral("000"),
                                             .validade = {58, 65},
                                             .documento = {7, 12},
                                             .documentoZeros = QStringLiteral("000000")};
    verificaCaixaDocumento(l, campos);
    verificaTara(l);
  }

  QString codigoProduto(QStringView linha) const override { return CampoAparado(linha, 34, 45); }

  void valores(QStringView linha, int numero, const Conversor& c, ItemRow& row) const override {
    const Campos f{linha, numero, c};
    using C = Coluna;
    row[C::NumeroCaixa] = texto(RemoveZerosEsquerda(f.campo(179, 203)));
    row[C::DataProducao] = f.data(50, 57);
    row[C::DataValidade] = f.data(58, 65);
    row[C::Quantidade] = f.milesimos(138, 140);
    row[C::PesoLiquido] = f.milesimos(82, 87);
    const Decimal3 interna = c.milesimos(f.colunas(88, 93), numero, Onde(88, 93));
    const Decimal3 externa = c.milesimos(f.colunas(94, 99), numero, Onde(94, 99));
    row[C::TaraInterna] = QVariant::fromValue(interna);
    row[C::TaraExterna] = QVariant::fromValue(externa);
    row[C::TaraTotal] = QVariant::fromValue(interna + externa);
    row[C::Serie] = f.numero(4, 6);
    row[C::NumeroDocumento] = f.numero(7, 12);
  }

 private:
  // Both tares zero and the net weight zero as well.
  static void verificaTara(LinhaVerificada& l) {
    const Conversor& c = l.conversor;
    const QString interna = l.campo(88, 93);
    const QString externa = l.campo(94, 99);
    // One conversion a statement: the first field that fails is the one reported.
    const Decimal3 ti = c.milesimos(interna, l.numero, Onde(88, 93));
    const Decimal3 te = c.milesimos(externa, l.numero, Onde(94, 99));
    Decimal3 total = ti + te;
    if (total.isZero()) total = c.milesimos(l.campo(82, 87), l.numero, Onde(82, 87));
    if (total.isZero())
      l.registra(QStringLiteral("88 a 93 e 94 a 99"), interna + QLatin1Char('e') + externa, msg::kTaraZerada);
  }
};

}  // namespace

std::unique_ptr<LayoutReader> reader251() { return std::make_unique<Reader251>(); }

}  // namespace pi::import
