#include "import/layouts/reader.h"

#include <QLocale>

#include <algorithm>

namespace pi::import {

// ---- Fields ---------------------------------------------------------------------------

QStringView Colunas(QStringView linha, int first, int length) {
  const qsizetype start = std::max(first, 1) - 1;
  if (start >= linha.size() || length <= 0) return {};
  return linha.mid(start, std::min<qsizetype>(length, linha.size() - start));
}

QString Posicao(int a, int b) { return QStringLiteral("%1 a %2").arg(a).arg(b); }

QString Citacao(QStringView valor) {
  constexpr qsizetype kMaximo = 60;
  if (valor.size() <= kMaximo) return valor.toString();
  return valor.left(kMaximo).toString() + QChar(0x2026);
}

bool CampoInformado(QStringView linha, int primeiraColuna, const QString& zeros, int tamanho) {
  const QStringView campo = Colunas(linha, primeiraColuna, tamanho);
  return campo != zeros && !campo.isEmpty();
}

QString RemoveZerosEsquerda(const QString& texto) {
  qsizetype i = 0;
  while (i < texto.size() && texto[i] == QLatin1Char('0')) ++i;
  return i == texto.size() ? texto : texto.mid(i);
}

QString ExtraiCampo(int n, QStringView linha, QChar delimitador) {
  n = std::max(n, 1);
  qsizetype start = 0;
  for (int k = 1; k < n; ++k) {
    const qsizetype p = linha.indexOf(delimitador, start);
    if (p < 0) break;  // fewer delimiters: the last field
    start = p + 1;
  }
  qsizetype end = linha.indexOf(delimitador, start);
  if (end < 0) end = linha.size();
  return linha.mid(start, end - start).toString();
}

QString CampoCSV(int i, QStringView linha) {
  return ExtraiCampo(i >= 0 && i <= 9 ? i + 1 : 1, linha, QLatin1Char(';'));
}

int LocalizaDelimitador(int n, QStringView linha, QChar delimitador) {
  qsizetype start = 0;
  for (int k = 1; k <= n; ++k) {
    const qsizetype p = linha.indexOf(delimitador, start);
    if (p < 0) return 0;
    if (k == n) return static_cast<int>(p - start + 1);
    start = p + 1;
  }
  return 0;
}

// ---- Conversions ----------------------------------------------------------------------

namespace {

QString local(int linha, const Onde& onde) {
  return linha > 0 ? QStringLiteral(" (linha %1, posição %2).").arg(linha).arg(onde.texto())
                   : QStringLiteral(" (%1).").arg(onde.texto());
}

// Up to 15 digits and nothing else, the form of every fixed-width number: read without
// allocating.
std::optional<qint64> plainDigits(QStringView s) {
  if (s.isEmpty() || s.size() > 15) return std::nullopt;
  qint64 v = 0;
  for (QChar c : s) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    v = v * 10 + (c.unicode() - '0');
  }
  return v;
}

QStringView aparada(QStringView text) { return Aparada(text); }

// The value of a text of ASCII digits (digitsOnly()).
int digitsValue(QStringView s) {
  int v = 0;
  for (QChar c : s) v = v * 10 + (c.unicode() - '0');
  return v;
}

bool digitsOnly(QStringView s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

}  // namespace

QString Apara(QStringView text) { return aparada(text).toString(); }

Conversor::Conversor(const QString& locale) {
  const QString point = QLocale(locale).decimalPoint();
  sep_ = point.isEmpty() ? QLatin1Char(',') : point.at(0);
}

Decimal3 Conversor::numero(QStringView texto, int linha, const Onde& onde) const {
  const QStringView aparado = aparada(texto);
  if (const auto v = plainDigits(aparado)) return Decimal3::fromUnits(*v);
  if (const auto d = Decimal3::parse(aparado, sep_)) return *d;
  const QString t = aparado.toString();
  // Digits that parse but do not fit are named as such, not as "not a number".
  QString digits = t;
  if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) digits.remove(0, 1);
  digits.remove(sep_);
  if (digitsOnly(digits) && t.count(sep_) <= 1)
    throw ConversionError(QStringLiteral("'%1' excede o maior número aceito").arg(Citacao(t)) + local(linha, onde));
  throw ConversionError(QStringLiteral("'%1' não é um número válido").arg(Citacao(t)) + local(linha, onde));
}

Decimal3 Conversor::milesimos(QStringView texto, int linha, const Onde& onde) const {
  const std::int64_t m = numero(texto, linha, onde).milli();
  // Thousandths of thousandths: round half away from zero to the nearest thousandth.
  const std::int64_t q = m / 1000;
  const std::int64_t r = m % 1000;
  return Decimal3::fromMilli(q + (r >= 500 ? 1 : r <= -500 ? -1 : 0));
}

qint64 Conversor::inteiro(QStringView texto, int linha, const Onde& onde) const {
  if (const auto v = plainDigits(aparada(texto))) return *v;
  const QString t = Apara(texto);
  bool ok = false;
  const qint64 v = t.toLongLong(&ok, 10);
  const QStringView digits =
      QStringView(t).mid(t.startsWith(QLatin1Char('-')) || t.startsWith(QLatin1Char('+')) ? 1 : 0);
  if (!ok || !digitsOnly(digits))
    throw ConversionError(QStringLiteral("'%1' não é um número inteiro válido").arg(Citacao(t)) + local(linha, onde));
  return v;
}

QString Conversor::identificador(QStringView texto, int linha, const Onde& onde) const {
  const QStringView t = aparada(texto);
  if (!digitsOnly(t) || t.size() > 20)
    throw ConversionError(QStringLiteral("'%1' não é um número válido").arg(Citacao(t)) + local(linha, onde));
  qsizetype zeros = 0;
  while (zeros + 1 < t.size() && t[zeros] == QLatin1Char('0')) ++zeros;
  return t.mid(zeros).toString();
}

QDate Conversor::data(QStringView texto, int linha, const Onde& onde) const {
  const QStringView dia = texto.mid(0, 2);
  const QStringView mes = aparada(texto.mid(2, 2));
  const QStringView ano = aparada(texto.mid(4, 4));
  if (digitsOnly(dia) && digitsOnly(mes) && digitsOnly(ano) && ano.size() == 4) {
    const QDate d(digitsValue(ano), digitsValue(mes), digitsValue(dia));
    if (d.isValid()) return d;
  }
  throw ConversionError(QStringLiteral("'%1' não é uma data válida").arg(Citacao(texto)) + local(linha, onde));
}

// ---- Readers --------------------------------------------------------------------------

void LinhaVerificada::registra(const Onde& onde, const QString& conteudo, const QString& erro) {
  lista_.RegistraInconsistencia(0, numero, arquivo_, onde.texto(), conteudo, erro);
}

bool LinhaVerificada::requerido(QStringView valor, const QString& zeros, const Onde& onde, const QString& erro) {
  if (!NaoInformado(valor, zeros)) return true;
  registra(onde, valor.toString(), erro);
  return false;
}

void LinhaVerificada::verificaCaixa(const Onde& onde, const QString& mostrada, const QString& busca) {
  consultas.verificaCaixa(*this, onde, mostrada, busca);
}

void Consultas::verificaCaixa(LinhaVerificada& linha, const Onde& onde, const QString& mostrada, const QString& busca) {
  if (const auto anterior = caixaImportada(busca))
    linha.registra(onde, mostrada, msg::caixaImportada(mostrada, *anterior));
}

void LinhaVerificada::verificaProduto(const Onde& onde, const QString& codigo) {
  // A supplier's code has at most 60 characters: a longer one is not looked up (nor kept in
  // the lookup's cache).
  constexpr qsizetype kLarguraCodigo = 60;
  if (codigo.size() > kLarguraCodigo || !consultas.produto(codigo))
    registra(onde, codigo, msg::produtoNaoConfigurado(codigo, numero));
}

namespace msg {
QString caixaImportada(const QString& caixa, const QString& arquivo) {
  return QStringLiteral("A Caixa número (") + Citacao(caixa) + QStringLiteral(") já foi importada no arquivo (") + arquivo +
         QLatin1Char(')');
}
QString caixaRepetida(const QString& caixa, int linhaAnterior) {
  return QStringLiteral("A Caixa número (") + caixa + QStringLiteral(") se repete no arquivo (linha ") +
         QString::number(linhaAnterior) + QLatin1Char(')');
}
QString produtoNaoConfigurado(const QString& codigo, int linha) {
  return QStringLiteral("Produto (") + Citacao(codigo) +
         QStringLiteral(
             ") não configurado para o fornecedor (Cadastro de Materiais -> Aba Compra -> Grupo "
             "Fornecedores)!  Linha (") +
         QString::number(linha) + QLatin1Char(')');
}
QString falhaGravarItens(const QString& databaseMessage) {
  return QStringLiteral("Falha ao gravar os itens do arquivo.\rErro: ") + databaseMessage +
         QStringLiteral("\rProcessamento Cancelado !");
}
}  // namespace msg

// ---- The reader of a descriptor -------------------------------------------------------

CamposDaLinha::CamposDaLinha(const Leiaute& leiaute, QStringView linha) : linha_(linha) {
  if (!leiaute.delimitado()) return;
  Divisao& d = divisao_.emplace();
  const char16_t delimitador = leiaute.estrutura.delimitador.unicode();
  const char16_t* c = linha.utf16();
  const qsizetype tamanho = linha.size();
  int n = 0;
  qsizetype inicio = 0;
  while (n < kMaxCampos) {
    qsizetype p = inicio;
    while (p < tamanho && c[p] != delimitador) ++p;
    d.bruto[n++] = linha.sliced(inicio, p - inicio);
    if (p == tamanho) break;
    inicio = p + 1;
  }
  for (int i = n; i < kMaxCampos; ++i) d.bruto[i] = d.bruto[n - 1];
  for (int i = 0; i < kMaxCampos; ++i) d.aparado[i] = Aparada(d.bruto[i]);
}

Decimal3 Verificacao::numero(Coluna c) const {
  const Campo& f = campo(c);
  const Onde o(f);
  return f.leitura == Formato::Milesimos ? linha.conversor.milesimos(campos.bruto(f), linha.numero, o)
                                         : linha.conversor.numero(campos.bruto(f), linha.numero, o);
}

void regraTaraZerada(Verificacao& v) {
  using C = Coluna;
  // One conversion a statement: the first field that fails is the one reported.
  const Decimal3 interna = v.numero(C::TaraInterna);
  const Decimal3 externa = v.numero(C::TaraExterna);
  if (!(interna + externa).isZero()) return;
  const Decimal3 bruto = v.numero(C::PesoBruto);
  const Decimal3 liquido = v.numero(C::PesoLiquido);
  if ((bruto - liquido).isZero() && v.aparado(C::PesoBruto) != v.aparado(C::PesoLiquido))
    v.linha.registra(v.posicoes(C::TaraInterna, C::TaraExterna),
                     v.aparado(C::TaraInterna).toString() + QLatin1Char('e') + v.aparado(C::TaraExterna).toString(),
                     msg::kTaraZerada);
}

namespace {

// A text column's value: an empty text is stored as null, as the server treats it.
QVariant texto(QString s) { return s.isEmpty() ? QVariant() : QVariant(std::move(s)); }

class LeitorDeTabela final : public LayoutReader {
 public:
  LeitorDeTabela(const Leiaute& leiaute, const CabecalhoDocumento& cabecalho) : d_(leiaute), cabecalho_(cabecalho) {
    // The descriptors live as long as the program.
    for (const Campo& c : d_.campos)
      if (c.bloco == Bloco::Pallet) {
        pallet_ = &c;  // the block's first field tells whether it is there
        break;
      }
  }

  QString layoutArquivo() const override { return d_.arquivo; }
  qsizetype linhaMaxima() const override { return d_.linhaMaxima; }
  const std::vector<Coluna>& colunas() const override { return d_.colunas; }
  void inicia() override { estado_.memoria.fill(QStringLiteral("X")); }

  void verificaEstrutura(LinhaVerificada& l) const override {
    const Estrutura& e = d_.estrutura;
    qsizetype n = 0;
    switch (e.medida) {
      case Estrutura::Comprimento: n = l.texto.size(); break;
      case Estrutura::ComprimentoAparado: n = Aparada(l.texto).size(); break;
      case Estrutura::Delimitadores: {
        const char16_t* c = l.texto.utf16();
        n = std::count(c, c + l.texto.size(), e.delimitador.unicode());
        if (n == 0) {
          l.registra(e.posicao, {}, e.mensagemSemDelimitador);
          return;
        }
        break;
      }
    }
    if (n < e.minimo)
      l.registra(e.posicao, {}, e.mensagemMinimo);
    else if (e.maximo > 0 && n > e.maximo)
      l.registra(e.posicaoMaximo, {}, e.mensagemMaximo);
  }

  void verificaConteudo(LinhaVerificada& l) override {
    const CamposDaLinha campos(d_, l.texto);
    Verificacao v(l, d_, campos, estado_);
    const bool abate = d_.comprimentoAbate > 0 && l.texto.size() == d_.comprimentoAbate;
    for (const int i : d_.verificados()) {
      const Campo* c = &d_.campos[static_cast<size_t>(i)];
      if (c->bloco == Bloco::Abate && !abate) continue;
      const QStringView valor = campos.aparado(*c);
      const Onde onde(*c);
      if (c->largura > 0 && valor.size() > c->largura) {
        l.registra(onde, valor.toString(), c->mensagemLargura);
      } else if (c->requerido() && l.requerido(valor, c->zeros, onde, c->mensagem)) {
        if (c->papel == Papel::Caixa) {
          const QString caixa = valor.toString();
          l.verificaCaixa(onde, caixa, c->leitura == Formato::TextoSemZeros ? RemoveZerosEsquerda(caixa) : caixa);
        } else if (c->papel == Papel::Produto) {
          l.verificaProduto(onde, valor.toString());
        }
      }
      if (c->regra) c->regra(v);
    }
  }

  QString codigoProduto(QStringView linha) const override {
    return CamposDaLinha(d_, linha).aparado(d_.produto()).toString();
  }

  void valores(QStringView linha, int numero, const Conversor& conversor, ItemRow& row) const override {
    const CamposDaLinha campos(d_, linha);
    ValoresDaLinha v(row, numero, conversor, cabecalho_);
    const bool abate = d_.comprimentoAbate > 0 && linha.size() == d_.comprimentoAbate;
    const bool pallet = pallet_ && informado(campos, *pallet_);
    // In the statement's order: of two values that do not convert, the first is reported.
    for (const Leiaute::Passo& p : d_.plano()) {
      const Coluna coluna = p.coluna;
      if (p.campo < 0) {
        d_.deriva(v, coluna);
        continue;
      }
      if (p.bloco != Bloco::Sempre) {
        if (p.bloco == Bloco::Abate ? !abate : !(pallet && informado(campos, d_.campos[p.campo]))) continue;
      }
      const Campo& c = d_.campos[p.campo];
      const QStringView bruto = campos.bruto(c);
      switch (p.leitura) {
        case Formato::Nenhuma: break;
        case Formato::Texto: row[coluna] = texto(campos.aparado(c).toString()); break;
        case Formato::TextoSemZeros: row[coluna] = texto(RemoveZerosEsquerda(campos.aparado(c).toString())); break;
        case Formato::Numero: v.setDecimal(coluna, conversor.numero(bruto, numero, Onde(c))); break;
        case Formato::Milesimos: v.setDecimal(coluna, conversor.milesimos(bruto, numero, Onde(c))); break;
        case Formato::Data: row[coluna] = conversor.data(bruto, numero, Onde(c)); break;
        case Formato::Identificador: row[coluna] = conversor.identificador(bruto, numero, Onde(c)); break;
      }
    }
  }

 private:
  // A field of the pallet block is there when its untrimmed text is neither empty nor its
  // text of a field left out.
  static bool informado(const CamposDaLinha& campos, const Campo& c) {
    const QStringView t = campos.bruto(c);
    return !t.isEmpty() && t != c.ausente;
  }

  const Leiaute& d_;
  CabecalhoDocumento cabecalho_;
  const Campo* pallet_ = nullptr;
  EstadoLeitura estado_;
};

}  // namespace

std::unique_ptr<LayoutReader> readerFor(const Leiaute& leiaute, const CabecalhoDocumento& cabecalho) {
  return std::make_unique<LeitorDeTabela>(leiaute, cabecalho);
}

std::unique_ptr<LayoutReader> readerFor(int indice, const CabecalhoDocumento& cabecalho) {
  const Leiaute* l = leiaute(indice);
  return l ? readerFor(*l, cabecalho) : nullptr;
}

}  // namespace pi::import
