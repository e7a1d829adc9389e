#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "import/layouts/inconsistency.h"
#include "import/layouts/layout.h"
#include "import/layouts/textfile.h"
#include "platform/dataset/decimal.h"
#include "base/apperror.h"

namespace pi::import {

// ---- Fields of a line -----------------------------------------------------------------

// The text without leading and trailing blanks and control characters (every character up
// to the blank), as the plants' files are trimmed.
QString Apara(QStringView text);
// The same, as a view of the text.
inline QStringView Aparada(QStringView text) {
  qsizetype b = 0;
  qsizetype e = text.size();
  while (b < e && text[b].unicode() <= 0x20) ++b;
  while (e > b && text[e - 1].unicode() <= 0x20) --e;
  return text.mid(b, e - b);
}

// Columns `first` to `first + length - 1` (1-based) of a line: the part that exists, possibly
// empty; never fails.
QStringView Colunas(QStringView linha, int first, int length);
// trim(a–b): the trimmed text of columns a to b.
inline QString CampoAparado(QStringView linha, int a, int b) { return Apara(Colunas(linha, a, b - a + 1)); }
// "a a b", the position label of a column range.
QString Posicao(int a, int b);
// A value as a message quotes it: up to 60 characters, then "…", so that a damaged field of
// megabytes stays a readable message of a few lines.
QString Citacao(QStringView valor);

// Where in a line a value stands: a column range or a field name. The label is written only
// when a message needs it, so checking a clean line formats no text.
class Onde {
 public:
  Onde(int a, int b) : a_(a), b_(b) {}
  // Holds its own (shared) copy of the name, so a temporary name cannot dangle.
  Onde(const QString& nome) : nome_(nome) {}  // NOLINT: a field name is a place
  // A field of a layout: its label, or its columns. The descriptors live as long as the
  // program, so the label is not copied.
  explicit Onde(const Campo& c) : a_(c.a), b_(c.b), campo_(c.posicao.isNull() ? nullptr : &c.posicao) {}
  QString texto() const { return campo_ ? *campo_ : nome_.isNull() ? Posicao(a_, b_) : nome_; }

 private:
  int a_ = 0;
  int b_ = 0;
  const QString* campo_ = nullptr;
  QString nome_;
};

// Whether the untrimmed text of a field differs both from the all-zeros text and from the
// empty text (a field of blanks counts as informed).
bool CampoInformado(QStringView linha, int primeiraColuna, const QString& zeros, int tamanho);
// A required field is not informed when its trimmed text is empty or the all-zeros text.
inline bool NaoInformado(QStringView aparado, QStringView zeros) { return aparado.isEmpty() || aparado == zeros; }
// The text without its leading "0" characters; a text of zeros only (or empty) comes back as it is.
QString RemoveZerosEsquerda(const QString& texto);
// Field n (from 1; below 1 counts as 1) between delimiters; a line with fewer than n−1
// delimiters gives its last field.
QString ExtraiCampo(int n, QStringView linha, QChar delimitador);
// Field i (0 to 9) of a CSV line; the first field for any other i.
QString CampoCSV(int i, QStringView linha);
// Position of the n-th delimiter within what follows the (n−1)-th one; 0 when the line has
// fewer than n delimiters.
int LocalizaDelimitador(int n, QStringView linha, QChar delimitador);

// ---- Conversions ----------------------------------------------------------------------

// A number or date of a file that does not convert. The message names the value, the line
// and the position; it ends the reading.
class ConversionError : public AppError {
 public:
  using AppError::AppError;
};

// Conversions with the workstation's regional settings. Only the locale's decimal separator
// is accepted (pt_BR: "12,5"); group separators are refused, so "1.500" is never taken for
// one and a half nor for fifteen hundred.
class Conversor {
 public:
  explicit Conversor(const QString& locale = kDefaultLocale);
  QChar separadorDecimal() const { return sep_; }

  // number(): the trimmed text as a decimal number.
  Decimal3 numero(QStringView texto, int linha, const Onde& onde) const;
  // number() × 0.001, exact in thousandths ("053500" gives 53.5).
  Decimal3 milesimos(QStringView texto, int linha, const Onde& onde) const;
  // The trimmed text as a whole number.
  qint64 inteiro(QStringView texto, int linha, const Onde& onde) const;
  // An identifier of up to 20 digits (a pallet id), kept exactly: its digits without the
  // leading zeros ("0" for zero). Anything but digits fails as a number would.
  QString identificador(QStringView texto, int linha, const Onde& onde) const;
  // DDMMYYYY read as day, month and year whatever the locale: characters 1–2 the day, 3–4
  // the month and 5–8 the year (month and year trimmed); an impossible date fails.
  QDate data(QStringView texto, int linha, const Onde& onde) const;

 private:
  QChar sep_;
};

// ---- Readers --------------------------------------------------------------------------


// One item row's values by column; an invalid QVariant is a null (a column left out).
class ItemRow {
 public:
  QVariant& operator[](Coluna c) { return v_[static_cast<int>(c)]; }
  const QVariant& operator[](Coluna c) const { return v_[static_cast<int>(c)]; }
  void clear() { v_.fill(QVariant()); }

 private:
  std::array<QVariant, static_cast<int>(Coluna::Count)> v_;
};

class LinhaVerificada;

// What the content checks ask of the database. The pipeline answers with statements
// prepared once per reading.
class Consultas {
 public:
  virtual ~Consultas() = default;
  // NOME_ARQUIVO of an earlier import of the box that is still in stock at the batch's
  // company; nullopt when there is none.
  virtual std::optional<QString> caixaImportada(const QString& numeroCaixa) = 0;
  // The ERP product of the supplier's product code; nullopt when not configured.
  virtual std::optional<qint64> produto(const QString& codigo) = 0;
  // Supplier integration of the ERP layout: whether a row exists.
  virtual bool fornecedorIntegracao(const QString& cnpj) = 0;
  virtual bool especieIntegracao(const QString& cnpj, Decimal3 especie) = 0;
  virtual bool idadeIntegracao(const QString& cnpj, Decimal3 idade) = 0;
  // The duplicate-box rule of one line: `busca` is looked up, `mostrada` is named in the
  // message. Asks caixaImportada at once; a pipeline may instead answer many lines with one
  // statement later, putting each problem where this call would have put it.
  virtual void verificaCaixa(LinhaVerificada& linha, const Onde& onde, const QString& mostrada, const QString& busca);
};

// One line under check and where its problems go.
class LinhaVerificada {
 public:
  LinhaVerificada(QStringView texto, int numero, const QString& arquivo, InconsistencyList& lista, Consultas& consultas,
                  const Conversor& conversor)
      : texto(texto), numero(numero), consultas(consultas), conversor(conversor), arquivo_(arquivo), lista_(lista) {}

  QStringView texto;
  int numero;
  Consultas& consultas;
  const Conversor& conversor;

  QString campo(int a, int b) const { return CampoAparado(texto, a, b); }
  void registra(const Onde& onde, const QString& conteudo, const QString& erro);
  // Records `erro` when the value is not informed; returns whether it is informed.
  bool requerido(QStringView valor, const QString& zeros, const Onde& onde, const QString& erro);
  // The same on columns a to b, with the position "a a b".
  bool requerido(int a, int b, const QString& zeros, const QString& erro) {
    return requerido(Aparada(Colunas(texto, a, b - a + 1)), zeros, Onde(a, b), erro);
  }
  // The duplicate-box rule: `busca` is looked up, `mostrada` is named in the message.
  void verificaCaixa(const Onde& onde, const QString& mostrada, const QString& busca);
  // The product resolution of the content pass.
  void verificaProduto(const Onde& onde, const QString& codigo);

 private:
  const QString& arquivo_;
  InconsistencyList& lista_;
};

// Texts shared by the layouts.
namespace msg {
inline const QString kCaixaNaoInformada = QStringLiteral("Número da Caixa não informado");
inline const QString kProducaoNaoInformada = QStringLiteral("Data Produção não informado");
inline const QString kProdutoNaoInformado = QStringLiteral("Código do Produto não informado");
inline const QString kLiquidoNaoInformado = QStringLiteral("Peso Líquido não informado");
inline const QString kBrutoNaoInformado = QStringLiteral("Peso Bruto não informado");
inline const QString kQuantidadeNaoInformada = QStringLiteral("Quantidade não informada ou deve ser maior do que ZERO");
inline const QString kValidadeNaoInformada = QStringLiteral("Data Validade não informada");
inline const QString kDocumentoNaoInformado = QStringLiteral("Número Documento não informado");
inline const QString kSerieNaoInformada = QStringLiteral("Série Nota não informado");
inline const QString kTaraZerada = QStringLiteral("Soma de Tara Embalagem com Tara Total ficando zerada");
inline const QString kMinimo = QStringLiteral("Não possui a quantidade mínima de caracteres necessários.");
QString caixaImportada(const QString& caixa, const QString& arquivo);
// A box on an earlier line of the same file (the check without a database).
QString caixaRepetida(const QString& caixa, int linhaAnterior);
QString produtoNaoConfigurado(const QString& codigo, int linha);
// The storing pass's failure of an item insert.
QString falhaGravarItens(const QString& databaseMessage);
}  // namespace msg

// A layout reader: the structure check, the field checks and the item row of one layout.
// The pipeline (ingest.h) runs the passes, the transaction and the storing.
class LayoutReader {
 public:
  virtual ~LayoutReader() = default;
  // The file row's LAYOUT; empty for the ERP's own layout, whose file row has no LAYOUT.
  virtual QString layoutArquivo() const = 0;
  // The longest line the layout reads field by field (0: any, a fixed-width layout reads its
  // columns and no further); a longer one is one problem of that line.
  virtual qsizetype linhaMaxima() const { return 0; }
  // The item columns after the common four, in statement order.
  virtual const std::vector<Coluna>& colunas() const = 0;
  // Start of a reading (lookup caches).
  virtual void inicia() {}
  virtual void verificaEstrutura(LinhaVerificada& linha) const = 0;
  virtual void verificaConteudo(LinhaVerificada& linha) = 0;
  // The product code as stored and resolved in the storing pass (trimmed).
  virtual QString codigoProduto(QStringView linha) const = 0;
  // The item row's values of the layout's columns; conversions fail with ConversionError.
  virtual void valores(QStringView linha, int numero, const Conversor& conversor, ItemRow& row) const = 0;
};

// Header values of the detail window that the 218-position reader stores in every box.
struct CabecalhoDocumento {
  QString documento;
  QString serie;
};

// The fields of one line as a layout's table names them: a fixed-width line by its
// columns, a delimited one split once into views of its fields, each as ExtraiCampo gives it
// (a line with fewer fields repeats its last one, one with more ends the last field at the
// next delimiter).
class CamposDaLinha {
 public:
  CamposDaLinha(const Leiaute& leiaute, QStringView linha);
  // The field's text as it stands.
  QStringView bruto(const Campo& c) const {
    return divisao_ ? divisao_->bruto[c.a - 1] : Colunas(linha_, c.a, c.b - c.a + 1);
  }
  QStringView aparado(const Campo& c) const { return divisao_ ? divisao_->aparado[c.a - 1] : Aparada(bruto(c)); }

 private:
  static constexpr int kMaxCampos = 10;
  struct Divisao {
    QStringView bruto[kMaxCampos];
    QStringView aparado[kMaxCampos];
  };
  QStringView linha_;
  std::optional<Divisao> divisao_;  // a fixed-width line is not split
};

// What a reading keeps from line to line for a layout's rules.
struct EstadoLeitura {
  std::array<QString, 3> memoria;
};

// The content check of one line, as a layout's rule sees it.
class Verificacao {
 public:
  Verificacao(LinhaVerificada& linha, const Leiaute& leiaute, const CamposDaLinha& campos, EstadoLeitura& estado)
      : linha(linha), leiaute(leiaute), campos(campos), estado(estado) {}

  LinhaVerificada& linha;
  const Leiaute& leiaute;
  const CamposDaLinha& campos;
  EstadoLeitura& estado;

  // The field stored in `c` (the layout must have it).
  const Campo& campo(Coluna c) const { return *leiaute.campo(c); }
  QStringView bruto(Coluna c) const { return campos.bruto(campo(c)); }
  QStringView aparado(Coluna c) const { return campos.aparado(campo(c)); }
  Onde onde(Coluna c) const { return Onde(campo(c)); }
  // The field's number as it is stored (Numero or Milesimos); fails with ConversionError.
  Decimal3 numero(Coluna c) const;
  // "a e b", the position of a problem of two fields.
  QString posicoes(Coluna a, Coluna b) const { return onde(a).texto() + QStringLiteral(" e ") + onde(b).texto(); }
};

// The storing pass's values of one line.
class ValoresDaLinha {
 public:
  ValoresDaLinha(ItemRow& row, int numero, const Conversor& conversor, const CabecalhoDocumento& cabecalho)
      : row(row), numero(numero), conversor(conversor), cabecalho(cabecalho) {}
  ItemRow& row;
  int numero;
  const Conversor& conversor;
  const CabecalhoDocumento& cabecalho;
  // A number stored earlier in the line's statement.
  Decimal3 decimal(Coluna c) const { return decimais_[static_cast<size_t>(c)]; }
  void setDecimal(Coluna c, Decimal3 v) {
    decimais_[static_cast<size_t>(c)] = v;
    row[c] = QVariant::fromValue(v);
  }

 private:
  std::array<Decimal3, static_cast<size_t>(Coluna::Count)> decimais_{};
};

// The zero-tare rule of the ERP's own layout and of CSV: both tares zero, and gross and net
// of equal value but written differently. Each number is converted as its field is stored.
void regraTaraZerada(Verificacao& v);

// The reader of a layout: its descriptor run over the lines.
std::unique_ptr<LayoutReader> readerFor(const Leiaute& leiaute, const CabecalhoDocumento& cabecalho = {});
// The reader of a layout combo position; null for any other position.
std::unique_ptr<LayoutReader> readerFor(int leiaute, const CabecalhoDocumento& cabecalho = {});

}  // namespace pi::import
