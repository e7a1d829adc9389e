// The 218-position layout: at least 218 characters a line (no maximum), a short barcode as
// the box number, net and gross weights and the two dates. Document number and series come
// from the detail window's header.
#include "import/layouts/reader_common.h"

namespace pi::import {

namespace {

constexpr int kMinLength = 218;

class Reader218 final : public LayoutReader {
 public:
  explicit Reader218(const CabecalhoDocumento& cabecalho) : cabecalho_(cabecalho) {}

  QString layoutArquivo() const override { return QStringLiteral("218"); }

  const std::vector<Coluna>& colunas() const override {
    using C = Coluna;
    static const std::vector<Coluna> cols = {C::SequenciaPesagem, C::NumeroCaixa, C::DataProducao, C::DataValidade,
                                             C::Quantidade,       C::PesoBruto,   C::PesoLiquido,  C::TaraInterna,
                                             C::TaraExterna,      C::TaraTotal,   C::Serie,        C::NumeroDocumento};
    return cols;
  }

  void verificaEstrutura(LinhaVerificada& l) const override {
    if (l.texto.size() < kMinLength) l.registra(QStringLiteral("1 a 218"), {}, msg::kMinimo);
  }

  void verificaConteudo(LinhaVerificada& l) override {
    const QString caixa = l.campo(5, 14);
    if (l.requerido(caixa, QStringLiteral("0000000000"), Onde(5, 14),
                    QStringLiteral("Código de Barras (Número da Caixa) não informado")))
      l.verificaCaixa(Onde(5, 14), caixa, caixa);
    l.requerido(173, 180, QStringLiteral("00000000"), QStringLiteral("Data de Fabricação (Produção) não informada"));
    const QString produto = l.campo(48, 52);
    if (l.requerido(produto, QStringLiteral("00000"), Onde(48, 52), msg::kProdutoNaoInformado))
      l.verificaProduto(Onde(48, 52), produto);
    l.requerido(158, 162, QStringLiteral("00000"), msg::kLiquidoNaoInformado);
    l.requerido(168, 172, QStringLiteral("00000"), msg::kBrutoNaoInformado);
    // Whole numbers here: a weight with a separator or an empty one ends the reading.
    const qint64 liquido = l.conversor.inteiro(l.campo(158, 162), l.numero, Onde(158, 162));
    const qint64 bruto = l.conversor.inteiro(l.campo(168, 172), l.numero, Onde(168, 172));
    if ((bruto > 0 || liquido > 0) && liquido > bruto)
      l.registra(QStringLiteral("158 a 162 e 168 a 172"), l.campo(168, 172),
                 QStringLiteral("Peso Liquido maior que o Peso Bruto"));
    l.requerido(181, 188, QStringLiteral("00000000"), msg::kValidadeNaoInformada);
  }

  QString codigoProduto(QStringView linha) const override { return CampoAparado(linha, 48, 52); }

  void valores(QStringView linha, int numero, const Conversor& c, ItemRow& row) const override {
    const Campos f{linha, numero, c};
    using C = Coluna;
    row[C::SequenciaPesagem] = QVariant::fromValue(Decimal3::fromUnits(numero));
    row[C::NumeroCaixa] = texto(f.campo(5, 14));
    row[C::DataProducao] = f.data(173, 180);
    row[C::DataValidade] = f.data(181, 188);
    row[C::Quantidade] = QVariant::fromValue(Decimal3::fromUnits(1));
    const Decimal3 bruto = c.milesimos(f.colunas(168, 172), numero, Onde(168, 172));
    const Decimal3 liquido = c.milesimos(f.colunas(158, 162), numero, Onde(158, 162));
    row[C::PesoBruto] = QVariant::fromValue(bruto);
    row[C::PesoLiquido] = QVariant::fromValue(liquido);
    row[C::TaraInterna] = QVariant::fromValue(Decimal3());
    row[C::TaraExterna] = QVariant::fromValue(bruto - liquido);
    row[C::TaraTotal] = QVariant::fromValue(bruto - liquido);
    row[C::Serie] = cabecalho(cabecalho_.serie, QStringLiteral("Série"), c);
    row[C::NumeroDocumento] = cabecalho(cabecalho_.documento, QStringLiteral("Documento"), c);
  }

 private:
  // A header value: empty stores null; anything else must be a number, since the column is
  // one. A typed text that is not one fails the item insert as the server would refuse it.
  static QVariant cabecalho(const QString& valor, const QString& campo, const Conversor& c) {
    const QString t = Apara(valor);
    if (t.isEmpty()) return {};
    try {
      return QVariant::fromValue(c.numero(t, 0, campo));
    } catch (const ConversionError& e) {
      throw ConversionError(msg::falhaGravarItens(e.message()));
    }
  }

  CabecalhoDocumento cabecalho_;
};

}  // namespace

std::unique_ptr<LayoutReader> reader218(const CabecalhoDocumento& cabecalho) {
  return std::make_unique<Reader218>(cabecalho);
}

}  // namespace pi::import
