/*
 * Cuts supplier-file lines into fields, converts those fields to typed values, records the
 * problems found in them and picks the reader for a layout position. Fields are taken by column or
 * by delimiter, mostly as views that stay valid only while the line's text lives. Bad content has
 * two outcomes: the checks of LinhaVerificada record a problem and carry on, while the conversions
 * of Conversor throw ConversionError. Box and product lookups go through Consultas, and the shared
 * document check makes them only once the field has passed its required test.
 */
#include "import/layouts/reader.h"

#include <QLocale>

#include "import/layouts/layout.h"
#include "import/layouts/reader_common.h"

namespace pi::import {

// ---- Fields ---------------------------------------------------------------------------

QStringView Colunas(QStringView linha, int first, int length) {
  // Columns are 1-based and the view is 0-based. On a line of 160 characters, columns 158 to 162
  // start at index 157 and give the 3 characters that exist.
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

// The comparison is of exact text, so a line cut off inside the field leaves fewer zeros than
// `zeros` has and counts as informed.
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
    // Counted from the start of the n-th field, not of the line: in "ab;cd;" the second delimiter
    // is at index 5 and its field starts at 3, which gives 3.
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
  // Fifteen digits stay below 10^15, so neither the loop nor a later scaling to thousandths can
  // overflow 64 bits. Signs, separators and longer numbers take the callers' slower paths.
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
  // Has no overflow check of its own; data() passes at most four characters, already checked as
  // digits.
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
  // Only the first character of the locale's decimal point is kept, with the comma as fallback.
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
  // With sign and separator gone, only digits remain if the text was a well-formed number, so the
  // parse must have failed on size. Two separators, or no digit at all, fall through to the "not a
  // number" message.
  digits.remove(sep_);
  if (digitsOnly(digits) && t.count(sep_) <= 1)
    throw ConversionError(QStringLiteral("'%1' excede o maior número aceito").arg(Citacao(t)) + local(linha, onde));
  throw ConversionError(QStringLiteral("'%1' não é um número válido").arg(Citacao(t)) + local(linha, onde));
}

Decimal3 Conversor::milesimos(QStringView texto, int linha, const Onde& onde) const {
  const std::int64_t m = numero(texto, linha, onde).milli();
  // Thousandths of thousandths: round half away from zero to the nearest thousandth.
  const std::int64_t q = m / 1000;
  // The remainder takes the sign of the dividend, hence the two comparisons. "12,5" is 12500
  // thousandths: quotient 12, remainder 500, stored as 0.013; "-12,5" gives -0.013. "053500"
  // divides evenly into 53500 thousandths, which is 53.5.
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
  // Both tests are needed: `ok` turns false when the value does not fit 64 bits, and digitsOnly()
  // admits nothing but digits after one optional sign.
  if (!ok || !digitsOnly(digits))
    throw ConversionError(QStringLiteral("'%1' não é um número inteiro válido").arg(Citacao(t)) + local(linha, onde));
  return v;
}

QString Conversor::identificador(QStringView texto, int linha, const Onde& onde) const {
  const QStringView t = aparada(texto);
  // Twenty digits can exceed a qint64, so the value stays text throughout. The limit counts
  // leading zeros too.
  if (!digitsOnly(t) || t.size() > 20)
    throw ConversionError(QStringLiteral("'%1' não é um número válido").arg(Citacao(t)) + local(linha, onde));
  // Stops before the last character so that "000" becomes "0" and not an empty text.
  qsizetype zeros = 0;
  while (zeros + 1 < t.size() && t[zeros] == QLatin1Char('0')) ++zeros;
  return t.mid(zeros).toString();
}

// The text is cut by position before any trimming, so a leading blank shifts nothing and makes the
// day fail. "051 2024" reads as 5 January 2024 because the month is trimmed; characters after the
// eighth are ignored.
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

QString nomeColuna(Coluna c) {
  // Indexed by the value of Coluna, so the names must stand in the order of the enum.
  static const char* const names[] = {
      "SEQUENCIA_PESAGEM", "NUMERO_CAIXA", "DATA_PRODUCAO",     "DATA_VALIDADE",   "QUANTIDADE", "PESO_BRUTO",
      "PESO_LIQUIDO",      "TARA_INTERNA", "TARA_EXTERNA",      "TARA_TOTAL",      "SERIE",      "NUMERO_DOCUMENTO",
      "CODIGO_SIF",        "BANDA",        "SEQUENCIA_ABATE",   "DATA_ABATE",      "ID_ESPECIE", "SEXO",
      "ID_IDADE",          "DIA",          "ID_REGISTRO_ABATE", "CNPJ_FORNECEDOR", "ID_PALLET",  "TARA_PALLET",
      "TARA_RACK",         "TARA_STRECH",  "TARA_CANTONEIRA"};
  // Compares only the number of entries; two swapped names would still compile and label the wrong
  // columns.
  static_assert(std::size(names) == static_cast<size_t>(Coluna::Count));
  return QLatin1String(names[static_cast<int>(c)]);
}

void LinhaVerificada::registra(const Onde& onde, const QString& conteudo, const QString& erro) {
  lista_.RegistraInconsistencia(0, numero, arquivo_, onde.texto(), conteudo, erro);
}

// Expects `valor` already trimmed. The result lets the caller skip a lookup that makes no sense
// for a missing value.
bool LinhaVerificada::requerido(QStringView valor, const QString& zeros, const Onde& onde, const QString& erro) {
  if (!NaoInformado(valor, zeros)) return true;
  registra(onde, valor.toString(), erro);
  return false;
}

// Goes through the virtual method, passing this line along, so that an implementation can postpone
// the lookup and still record the problem here.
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
  // The length test comes first, so an overlong code is reported as not configured without
  // reaching the lookup.
  if (codigo.size() > kLarguraCodigo || !consultas.produto(codigo))
    registra(onde, codigo, msg::produtoNaoConfigurado(codigo, numero));
}

// Each test is independent, so one line can yield several problems, recorded in the order of the
// calls. Positions come from `c`, except the series, fixed at columns 4 to 6.
void verificaCaixaDocumento(LinhaVerificada& l, const CamposCaixaDocumento& c) {
  const QString caixa = l.campo(c.caixa.a, c.caixa.b);
  const Onde ondeCaixa(c.caixa.a, c.caixa.b);
  // The message shows the box as the file has it, while the search may drop its zeros: "000123" is
  // looked up as "123" when the flag is set.
  if (l.requerido(caixa, c.caixaZeros, ondeCaixa, msg::kCaixaNaoInformada))
    l.verificaCaixa(ondeCaixa, caixa, c.caixaSemZerosEsquerda ? RemoveZerosEsquerda(caixa) : caixa);
  const QString zeros8 = QStringLiteral("00000000");
  l.requerido(c.producao.a, c.producao.b, zeros8, msg::kProducaoNaoInformada);
  const QString produto = l.campo(c.produto.a, c.produto.b);
  const Onde ondeProduto(c.produto.a, c.produto.b);
  if (l.requerido(produto, QStringLiteral("000000000000"), ondeProduto, msg::kProdutoNaoInformado))
    l.verificaProduto(ondeProduto, produto);
  // The zeros text must be as wide as the field, since a run of zeros of any other length counts
  // as informed.
  l.requerido(c.liquido.a, c.liquido.b, QStringLiteral("000000"), msg::kLiquidoNaoInformado);
  l.requerido(c.quantidade.a, c.quantidade.b, c.quantidadeZeros, msg::kQuantidadeNaoInformada);
  l.requerido(c.validade.a, c.validade.b, zeros8, msg::kValidadeNaoInformada);
  l.requerido(c.documento.a, c.documento.b, c.documentoZeros, msg::kDocumentoNaoInformado);
  l.requerido(4, 6, QString(), msg::kSerieNaoInformada);  // empty only: zeros are a series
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
// The 218 reader also wraps a header value that does not convert in this text, so it reads like a
// failed insert.
QString falhaGravarItens(const QString& databaseMessage) {
  return QStringLiteral("Falha ao gravar os itens do arquivo.\rErro: ") + databaseMessage +
         QStringLiteral("\rProcessamento Cancelado !");
}
}  // namespace msg

// Builds a new reader on each call, owned by the caller, who must handle null. Only the 218 reader
// receives the header, and it keeps its own copy.
std::unique_ptr<LayoutReader> readerFor(int leiaute, const CabecalhoDocumento& cabecalho) {
  switch (leiaute) {
    case LayoutERP: return readerERP();
    case LayoutCSV: return readerCSV();
    case Layout218: return reader218(cabecalho);
    case Layout251: return reader251();
    default: return nullptr;
  }
}

}  // namespace pi::import
