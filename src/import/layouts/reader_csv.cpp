// The semicolon-separated layout: ten fields, nine delimiters, no header line; numbers are
// written out with the workstation's decimal separator and stored as they are.
#include <algorithm>

#include "import/layouts/reader_common.h"

namespace pi::import {

namespace {

constexpr int kDelimitadores = 9;
const QChar kDelimitador = QLatin1Char(';');
const QString kPadrao = QStringLiteral("Padrão");

// Field names, which are the positions of this layout.
const QString kNumeroCaixa = QStringLiteral("Número Caixa");
const QString kCodProduto = QStringLiteral("Cód. Produto");
const QString kDataProducao = QStringLiteral("Data Produção");
const QString kDataValidade = QStringLiteral("Data Validade");
const QString kPesoLiquido = QStringLiteral("Peso Líquido");
const QString kEmbPrimaria = QStringLiteral("Emb. Primária");
const QString kEmbSecundaria = QStringLiteral("Emb. Secundária");
const QString kPesoBruto = QStringLiteral("Peso Bruto");
const QString kQuantidade = QStringLiteral("Quantidade Peças");
const QString kSif = QStringLiteral("SIF");

// Widths of the item columns that take a field of this layout as it stands; the fixed-width
// layouts cannot exceed them.
constexpr int kLarguraCaixa = 60;
constexpr int kLarguraSif = 20;
QString excede(const QString& campo, int largura) {
  return QStringLiteral("%1 excede %2 caracteres").arg(campo).arg(largura);
}

// The ten fields of a line, split in one scan into views of it, each as ExtraiCampo gives it:
// a line with fewer fields repeats its last one, one with more ends field 10 at the tenth
// delimiter.
struct CamposCSV {
  explicit CamposCSV(QStringView linha) {
    const char16_t* c = linha.utf16();
    const qsizetype tamanho = linha.size();
    int n = 0;
    qsizetype inicio = 0;
    while (n < 10) {
      qsizetype p = inicio;
      while (p < tamanho && c[p] != kDelimitador.unicode()) ++p;
      bruto[n++] = linha.sliced(inicio, p - inicio);
      if (p == tamanho) break;
      inicio = p + 1;
    }
    for (int i = n; i < 10; ++i) bruto[i] = bruto[n - 1];
    for (int i = 0; i < 10; ++i) f[i] = Aparada(bruto[i]);
  }
  QStringView bruto[10];  // as split, for the dates
  QStringView f[10];      // trimmed: f[0] is field 1
};

class ReaderCSV final : public LayoutReader {
 public:
  QString layoutArquivo() const override { return QStringLiteral("CSV"); }
  // Ten fields of at most a few dozen characters: a line past this is no line of this
  // layout, and split it would copy the whole line into every field.
  qsizetype linhaMaxima() const override { return 64 * 1024; }

  const std::vector<Coluna>& colunas() const override {
    using C = Coluna;
    static const std::vector<Coluna> cols = {C::SequenciaPesagem, C::NumeroCaixa, C::DataProducao, C::DataValidade,
                                             C::Quantidade,       C::PesoBruto,   C::PesoLiquido,  C::TaraInterna,
                                             C::TaraExterna,      C::TaraTotal,   C::Serie,        C::NumeroDocumento,
                                             C::CodigoSif};
    return cols;
  }

  void verificaEstrutura(LinhaVerificada& l) const override {
    const QString n = QString::number(kDelimitadores);
    const char16_t* c = l.texto.utf16();
    const qsizetype delimitadores = std::count(c, c + l.texto.size(), kDelimitador.unicode());
    if (delimitadores == 0)
      l.registra(kPadrao, {}, QStringLiteral(" Layout fora do Padrão. Náo encontrado Delimitador \";\" "));
    else if (delimitadores < kDelimitadores)
      l.registra(kPadrao, {},
                 QStringLiteral(" Layout fora do Padrão. Quantidade de Delimitador Necessários Não Encontrado (") + n +
                     QStringLiteral(") "));
    else if (delimitadores > kDelimitadores)
      l.registra(kPadrao, {},
                 QStringLiteral(" Layout fora do Padrão. Quantidade de Delimitador Superior ao Necessários (") + n +
                     QStringLiteral(") "));
  }

  void verificaConteudo(LinhaVerificada& l) override {
    const CamposCSV c(l.texto);
    const QStringView* f = c.f;
    // A value the item row cannot hold is reported here, the same on every server.
    if (f[0].size() > kLarguraCaixa) {
      l.registra(kNumeroCaixa, f[0].toString(), excede(QStringLiteral("Número da Caixa"), kLarguraCaixa));
    } else if (l.requerido(f[0], QStringLiteral("0000000000"), kNumeroCaixa, msg::kCaixaNaoInformada)) {
      const QString caixa = f[0].toString();
      l.verificaCaixa(kNumeroCaixa, caixa, caixa);
    }
    if (f[9].size() > kLarguraSif) l.registra(kSif, f[9].toString(), excede(QStringLiteral("Código SIF"), kLarguraSif));
    if (l.requerido(f[1], QStringLiteral("000000000000"), kCodProduto, msg::kProdutoNaoInformado))
      l.verificaProduto(kCodProduto, f[1].toString());
    l.requerido(f[2], QStringLiteral("00000000"), kDataProducao, msg::kProducaoNaoInformada);
    l.requerido(f[3], QStringLiteral("00000000"), kDataValidade, msg::kValidadeNaoInformada);
    l.requerido(f[4], QStringLiteral("000000"), kPesoLiquido, msg::kLiquidoNaoInformado);
    l.requerido(f[7], QStringLiteral("000000"), kPesoBruto, msg::kBrutoNaoInformado);
    l.requerido(f[8], QStringLiteral("000000"), kQuantidade, msg::kQuantidadeNaoInformada);
    // The ERP layout's zero-tare rule in this layout's own units (kilograms): both
    // packagings zero, and gross and net of equal value but written differently.
    const Conversor& cv = l.conversor;
    // One conversion a statement: the first field that fails is the one reported.
    const Decimal3 primaria = cv.numero(f[5], l.numero, kEmbPrimaria);
    const Decimal3 secundaria = cv.numero(f[6], l.numero, kEmbSecundaria);
    if (!(primaria + secundaria).isZero()) return;
    const Decimal3 bruto = cv.numero(f[7], l.numero, kPesoBruto);
    const Decimal3 liquido = cv.numero(f[4], l.numero, kPesoLiquido);
    if ((bruto - liquido).isZero() && f[7] != f[4])
      l.registra(QStringLiteral("Emb. Primária e Emb. Secundária"),
                 f[5].toString() + QLatin1Char('e') + f[6].toString(), msg::kTaraZerada);
  }

  QString codigoProduto(QStringView linha) const override { return CamposCSV(linha).f[1].toString(); }

  void valores(QStringView linha, int numero, const Conversor& cv, ItemRow& row) const override {
    const CamposCSV c(linha);
    const QStringView* f = c.f;
    auto num = [&](int i, const QString& posicao) { return cv.numero(f[i], numero, posicao); };
    using C = Coluna;
    row[C::NumeroCaixa] = texto(f[0]);
    row[C::DataProducao] = cv.data(c.bruto[2], numero, kDataProducao);
    row[C::DataValidade] = cv.data(c.bruto[3], numero, kDataValidade);
    row[C::Quantidade] = QVariant::fromValue(num(8, kQuantidade));
    row[C::PesoBruto] = QVariant::fromValue(num(7, kPesoBruto));
    row[C::PesoLiquido] = QVariant::fromValue(num(4, kPesoLiquido));
    const Decimal3 interna = num(5, kEmbPrimaria);
    const Decimal3 externa = num(6, kEmbSecundaria);
    row[C::TaraInterna] = QVariant::fromValue(interna);
    row[C::TaraExterna] = QVariant::fromValue(externa);
    row[C::TaraTotal] = QVariant::fromValue(interna + externa);
    row[C::CodigoSif] = texto(f[9]);
  }
};

}  // namespace

std::unique_ptr<LayoutReader> readerCSV() { return std::make_unique<ReaderCSV>(); }

}  // namespace pi::import
