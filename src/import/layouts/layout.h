#pragma once

// The four supplier-file layouts as data: one descriptor each, read alike by the readers
// (reader.h), the layout documentation (layoutdoc.h), the screens, Importar and the tests.

#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <vector>

namespace pi::import {

// Positions of the layout combo ("Padrão Leiaute"), which choose the reader.
enum LayoutIndex { LayoutERP = 0, LayoutCSV = 1, Layout218 = 2, Layout251 = 3 };
inline constexpr int kLayoutCount = 4;

// Item columns a layout writes besides the four every reader writes first
// (ID_IMPORTACAO_PRODUTO_ITEM, ID_IMPORTACAO_PRODUTO_ARQUIVO, CODIGO_PRODUTO_ARQUIVO,
// SEQUENCIAL_PRODUTO).
enum class Coluna {
  SequenciaPesagem,
  NumeroCaixa,
  DataProducao,
  DataValidade,
  Quantidade,
  PesoBruto,
  PesoLiquido,
  TaraInterna,
  TaraExterna,
  TaraTotal,
  Serie,
  NumeroDocumento,
  CodigoSif,
  Banda,
  SequenciaAbate,
  DataAbate,
  IdEspecie,
  Sexo,
  IdIdade,
  Dia,
  IdRegistroAbate,
  CnpjFornecedor,
  IdPallet,
  TaraPallet,
  TaraRack,
  TaraStrech,
  TaraCantoneira,
  Count
};
QString nomeColuna(Coluna c);

// How a field's text becomes its item column's value.
enum class Formato : quint8 {
  Nenhuma,        // documented only, or read by a rule of the layout
  Texto,          // the trimmed text; an empty one stores null
  TextoSemZeros,  // the trimmed text without its leading zeros
  Numero,         // a decimal number
  Milesimos,      // a number × 0.001 (three implied decimals)
  Data,           // DDMMYYYY
  Identificador,  // up to 20 digits, kept exactly
};

// The part of a line a field belongs to.
enum class Bloco : quint8 {
  Sempre,
  // Stored when the block's first field is informed, each field only when informed itself
  // (its untrimmed text neither empty nor `ausente`).
  Pallet,
  // Checked and stored only in a line of the layout's slaughter length.
  Abate,
};

// What a field is to the rules every layout shares.
enum class Papel : quint8 {
  Nenhum,
  Caixa,    // the duplicate-box rule, looked up as stored (TextoSemZeros: without the zeros)
  Produto,  // the product resolution; the code stored in CODIGO_PRODUTO_ARQUIVO
};

// The type the documentation gives a field.
enum class TipoDoc : quint8 { AlfaNumerico, Numerico, Data, String };

class Verificacao;
class ValoresDaLinha;
// A layout's own rule, run right after the check of the field that carries it.
using Regra = void (*)(Verificacao&);
// The values of the statement's columns that no field holds (totals, constants, header).
using Deriva = void (*)(ValoresDaLinha&, Coluna);

// One field of a layout: where it stands, how it is checked, where it is stored and how it
// is documented.
struct Campo {
  int a = 0;  // first column; in a delimited layout the field's number, from 1
  int b = 0;  // last column (a delimited layout: a)
  Formato leitura = Formato::Nenhuma;
  Coluna coluna = Coluna::Count;  // the item column it is stored in; Count: none
  Papel papel = Papel::Nenhum;
  Bloco bloco = Bloco::Sempre;
  // A required field: the message of a field not informed (empty text, or `zeros`); empty
  // for a field that is not required.
  QString mensagem{};
  QString zeros{};
  QString posicao{};  // the position label; null: "a a b"
  QString ausente{};  // Pallet block: the text of a field left out
  // The widest value its item column takes as the field stands (0: any); a wider one is the
  // field's problem instead of its other checks.
  int largura = 0;
  QString mensagemLargura{};
  Regra regra = nullptr;
  // Its row of the documentation; no description: not documented.
  TipoDoc tipoDoc = TipoDoc::AlfaNumerico;
  QString descricao{};
  bool obrigatorioDoc = false;
  QString rotuloDoc{};  // the documented name where it is not the position label

  bool requerido() const { return !mensagem.isEmpty(); }
  bool lido() const { return leitura != Formato::Nenhuma || requerido() || largura > 0 || regra != nullptr; }
};

// The check of a line's shape, the structure pass.
struct Estrutura {
  enum Medida : quint8 {
    Comprimento,         // characters of the line as read
    ComprimentoAparado,  // characters without the outer blanks (a line ending in blanks is short)
    Delimitadores,       // delimiters in the line
  };
  Medida medida = Comprimento;
  int minimo = 0;
  int maximo = 0;  // 0: none
  QString posicao;  // of a line too short (and of any problem of a delimited line)
  QString posicaoMaximo;
  QString mensagemMinimo;
  QString mensagemMaximo;
  QString mensagemSemDelimitador;  // a delimited line without any delimiter
  QChar delimitador;
};

struct Leiaute {
  LayoutIndex indice = LayoutERP;
  QString nome;     // the combo's text
  QString codigo;   // the batch's LAYOUT
  QString arquivo;  // the file row's LAYOUT; empty: the row has none
  // Documento and Série are typed in the header (writable there, required by Importar, which
  // writes them into the boxes), not carried by the lines.
  bool documentoNoCabecalho = true;
  // The reception's consistency rows take document and series from the boxes, not the header.
  bool documentoDasCaixas = false;
  // The reading writes the header's Documento and Série into each box, so it needs the header.
  bool leituraComCabecalho = false;
  Estrutura estrutura;
  // The longest line read field by field (0: any); a longer one is one problem of that line.
  qsizetype linhaMaxima = 0;
  int comprimentoAbate = 0;  // the length of a line that carries the slaughter block; 0: none
  // The fields in the order of their checks; the documentation orders them by column unless
  // `documentacaoNaOrdem`.
  std::vector<Campo> campos;
  // The item statement's columns after the common four, in order.
  std::vector<Coluna> colunas;
  Deriva deriva = nullptr;

  // The documentation (ppRel… report).
  QString relatorio;
  QString tamanhoDoc;  // "* tamanho … bytes" of a fixed-width layout
  bool documentacaoNaOrdem = false;
  bool documentaTamanho = false;  // a "Tamanho" column; positions written with three digits
  int paginaDoc = 0;              // the first column of a second page (0: one page)
  QString notaAbate;              // beside the slaughter block's rows
  int anexoDoc = -1;              // a layout whose page follows (-1: none)

  bool delimitado() const { return estrutura.medida == Estrutura::Delimitadores; }
  // The field stored in `c`; null when none is.
  const Campo* campo(Coluna c) const {
    const int i = porColuna_[static_cast<size_t>(c)];
    return i < 0 ? nullptr : &campos[static_cast<size_t>(i)];
  }
  const Campo& produto() const { return campos[static_cast<size_t>(produto_)]; }
  // The fields a line's content check runs, in order (indexes of `campos`).
  const std::vector<int>& verificados() const { return verificados_; }
  // One column of the item statement: the field it is read from (index of `campos`), or
  // -1 for the layout's derivation.
  struct Passo {
    Coluna coluna;
    Formato leitura;
    Bloco bloco;
    int campo;
  };
  const std::vector<Passo>& plano() const { return plano_; }
  // Indexes the fields; called once the table is filled.
  void indexa();

 private:
  std::vector<Passo> plano_;
  std::array<int, static_cast<size_t>(Coluna::Count) + 1> porColuna_{};
  std::vector<int> verificados_;
  int produto_ = -1;
};

// The descriptor of a combo position; null for any other position.
const Leiaute* leiaute(int indice);
// The descriptor of a batch LAYOUT code; null for an unknown code.
const Leiaute* leiautePorCodigo(const QString& codigo);

// Batch LAYOUT code for a combo position; empty for any other position.
QString layoutCode(int index);
// Combo position for a batch LAYOUT code: "CSV" 1, "218" 2, "251" 3, anything else 0.
int layoutIndex(const QVariant& code);
// Combo texts in order.
QStringList layoutNames();
// Whether Documento and Série are the header's for a combo position: every layout's but the
// ERP's own, and any text typed into the combo.
bool documentoNoCabecalho(int indice);
// Whether the consistency rows take document and series from the boxes.
bool documentoDasCaixas(int indice);
// Whether the reading of a file needs the batch's header (Documento and Série).
bool leituraComCabecalho(int indice);

// The layouts' own descriptors (layout_*.cpp).
const Leiaute& leiauteERP();
const Leiaute& leiauteCSV();
const Leiaute& leiaute218();
const Leiaute& leiaute251();

}  // namespace pi::import
