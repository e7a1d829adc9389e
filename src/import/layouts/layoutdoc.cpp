/*
 * Turns a layout's descriptor into documentation pages made of heading texts, table columns, rows
 * and at times a note. layoutDocumentation looks the descriptor up and picks the page builder: one
 * page for a delimited layout, one or two for a fixed-width one, followed by the pages of an
 * attached layout. Both builders take their rows from documentados, so a field's description
 * decides whether it is shown. Pages are built anew on each call and nothing is kept between
 * calls.
 */
#include "import/layouts/layoutdoc.h"

#include <algorithm>
#include <vector>

#include "import/layouts/layout.h"
#include "import/layouts/reader.h"

namespace pi::import {

namespace {

using K = LayoutDocText::Kind;

const QString kAlfa = QStringLiteral("Alfa-Numérico");
const QString kNum = QStringLiteral("Numérico");
const QString kInformacoesGerais = QStringLiteral("Informações gerais sobre o arquivo.");
const QString kEstrutura = QStringLiteral("Estrutura lógica do arquivo.");
const QString kExtensaoTxt = QStringLiteral("O arquivo deverá possuir a extensão txt.");

// The texts above the table of the three fixed-width layouts.
QList<LayoutDocText> fixedWidthTexts(const QString& tamanho) {
  return {{K::Title, QStringLiteral("Leiaute Importação de Produtos")},
          {K::Heading, kInformacoesGerais},
          {K::Text, QStringLiteral("As informações  do tipo  numérica deverão  ser  preenchidas com zeros à esquerda e "
                                   "as informações")},
          {K::Text, QStringLiteral("alfa-numéricas deverão ser alinhadas à esquerda, preenchida com espaços  em branco "
                                   "à direita.")},
          {K::Text, kExtensaoTxt},
          {K::Heading, kEstrutura},
          {K::Text, tamanho}};
}

// The widths add up to 190, as in the other two tables; the variant with a size column takes its
// 21 from the description, 117 to 96.
QList<LayoutDocColumn> fixedWidthColumns() {
  return {{QStringLiteral("Posição"), 21},
          {QStringLiteral("Tipo"), 28},
          {QStringLiteral("Descrição"), 117},
          {QStringLiteral("Restrição"), 24}};
}

QString tipo(TipoDoc t) {
  switch (t) {
    case TipoDoc::AlfaNumerico: return kAlfa;
    case TipoDoc::Numerico: return kNum;
    case TipoDoc::Data: return QStringLiteral("Data");
    case TipoDoc::String: return QStringLiteral("String");
  }
  return {};
}

// The documented fields of a layout from column `de` up to, not including, `ate`, in the
// order the documentation gives them.
std::vector<const Campo*> documentados(const Leiaute& d, int de, int ate) {
  // The pointers refer into d.campos, so they are good only as long as the descriptor lives.
  std::vector<const Campo*> campos;
  for (const Campo& c : d.campos)
    if (!c.descricao.isEmpty() && c.a >= de && (ate == 0 || c.a < ate)) campos.push_back(&c);
  // A stable sort keeps fields that start at the same column in their descriptor order.
  if (!d.documentacaoNaOrdem)
    std::stable_sort(campos.begin(), campos.end(), [](const Campo* x, const Campo* y) { return x->a < y->a; });
  return campos;
}

LayoutDocPage csvPage(const Leiaute& d) {
  LayoutDocPage p;
  p.texts = {{K::Title, QStringLiteral("Lay-Out Importação de Produtos - Padrão CSV")},
             {K::Heading, kInformacoesGerais},
             {K::Text, QStringLiteral("As informações  devem ser separadas por \"") + d.estrutura.delimitador +
                           QLatin1Char('"')},
             {K::Text, QStringLiteral("Não precisa de tamanho fixo de campos")},
             {K::Text, QStringLiteral("As informações precisam seguir a ordem dos campos descritos abaixo")},
             {K::Text, kExtensaoTxt},
             {K::Heading, kEstrutura}};
  p.columns = {{QStringLiteral("Campo"), 45}, {QStringLiteral("Descrição"), 121}, {QStringLiteral("Restrição"), 24}};
  // Sorted by position, the SIF field, second in the descriptor but tenth in the line, becomes the
  // last row, as the text about field order needs. A null label falls back to the position name.
  for (const Campo* c : documentados(d, 0, 0))
    p.rows.append({c->rotuloDoc.isNull() ? c->posicao : c->rotuloDoc, c->descricao,
                   c->obrigatorioDoc ? kObrigatorio : QString()});
  return p;
}

// A page of a fixed-width layout: its fields from column `de` up to `ate`.
LayoutDocPage fixedWidthPage(const Leiaute& d, int de, int ate) {
  LayoutDocPage p;
  p.texts = fixedWidthTexts(d.tamanhoDoc);
  if (d.documentaTamanho)
    p.columns = {{QStringLiteral("Posição"), 21},
                 {QStringLiteral("Tamanho"), 21},
                 {QStringLiteral("Tipo"), 28},
                 {QStringLiteral("Descrição"), 96},
                 {QStringLiteral("Restrição"), 24}};
  else
    p.columns = fixedWidthColumns();
  int primeiraAbate = -1;
  int ultimaAbate = -1;
  for (const Campo* c : documentados(d, de, ate)) {
    const QString obrigatorio = c->obrigatorioDoc ? kObrigatorio : QString();
    if (c->bloco == Bloco::Abate) {
      // Taken before the append, the row count is the index of the row about to be added.
      if (primeiraAbate < 0) primeiraAbate = static_cast<int>(p.rows.size());
      ultimaAbate = static_cast<int>(p.rows.size());
    }
    if (d.documentaTamanho) {
      const QLatin1Char zero('0');
      // Columns 7 to 12 become "007 a 012" with size "06", both ends included.
      p.rows.append({QStringLiteral("%1 a %2").arg(c->a, 3, 10, zero).arg(c->b, 3, 10, zero),
                     QStringLiteral("%1").arg(c->b - c->a + 1, 2, 10, zero), tipo(c->tipoDoc), c->descricao,
                     obrigatorio});
    } else {
      p.rows.append({Posicao(c->a, c->b), tipo(c->tipoDoc), c->descricao, obrigatorio});
    }
  }
  // The note goes to the last column, the restriction. On the second ERP page rows 0 to 4 are the
  // pallet block, so it spans rows 5 to 13.
  if (primeiraAbate >= 0 && !d.notaAbate.isEmpty())
    p.note = LayoutDocNote{static_cast<int>(p.columns.size()) - 1, primeiraAbate, ultimaAbate, d.notaAbate};
  return p;
}

}  // namespace

QList<LayoutDocPage> layoutDocumentation(int layoutIndex) {
  const Leiaute* d = leiaute(layoutIndex);
  if (!d) return {};
  QList<LayoutDocPage> pages;
  if (d->delimitado()) {
    pages << csvPage(*d);
  } else {
    // Without a split paginaDoc is 0, which documentados takes as no upper bound, so this page
    // holds all the fields.
    pages << fixedWidthPage(*d, 0, d->paginaDoc);
    if (d->paginaDoc > 0) pages << fixedWidthPage(*d, d->paginaDoc, 0);
  }
  // Calls itself for the attached layout, so attachments must not form a circle.
  if (d->anexoDoc >= 0) pages << layoutDocumentation(d->anexoDoc);
  return pages;
}

QString layoutReportName(int layoutIndex) {
  const Leiaute* d = leiaute(layoutIndex);
  return d ? d->relatorio : QString();
}

}  // namespace pi::import
