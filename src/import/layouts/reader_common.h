#pragma once

// Helpers the layout readers share for their item rows.
#include "import/layouts/reader.h"

namespace pi::import {

// A text column's value: an empty text is stored as null, as the server treats it.
inline QVariant texto(const QString& s) { return s.isEmpty() ? QVariant() : QVariant(s); }
inline QVariant texto(QStringView s) { return s.isEmpty() ? QVariant() : QVariant(s.toString()); }

// The storing pass's conversions of one fixed-width line, by column range.
struct Campos {
  QStringView linha;
  int numeroLinha;
  const Conversor& c;

  QString campo(int a, int b) const { return CampoAparado(linha, a, b); }
  // Columns a to b untrimmed; the conversions trim them themselves.
  QStringView colunas(int a, int b) const { return Colunas(linha, a, b - a + 1); }
  QVariant numero(int a, int b) const { return QVariant::fromValue(c.numero(colunas(a, b), numeroLinha, Onde(a, b))); }
  QVariant milesimos(int a, int b) const {
    return QVariant::fromValue(c.milesimos(colunas(a, b), numeroLinha, Onde(a, b)));
  }
  QVariant data(int a, int b) const { return c.data(colunas(a, b), numeroLinha, Onde(a, b)); }
  QVariant identificador(int a, int b) const { return c.identificador(colunas(a, b), numeroLinha, Onde(a, b)); }
};

// Columns a to b of a fixed-width field.
struct Faixa {
  int a;
  int b;
};

// The box and document fields that the ERP's own layout and the 251 layout check alike, in
// the same order and with the same messages, each at its own columns: box number (and the
// duplicate-box rule), production date, product code (and its resolution), net weight,
// quantity, expiry date, document number and series (4 to 6 in both).
struct CamposCaixaDocumento {
  Faixa caixa;
  QString caixaZeros;
  bool caixaSemZerosEsquerda;  // the box is looked up without its leading zeros
  Faixa producao;
  Faixa produto;
  Faixa liquido;
  Faixa quantidade;
  QString quantidadeZeros;
  Faixa validade;
  Faixa documento;
  QString documentoZeros;
};
void verificaCaixaDocumento(LinhaVerificada& l, const CamposCaixaDocumento& c);

}  // namespace pi::import
