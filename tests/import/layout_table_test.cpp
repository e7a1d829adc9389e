// The layout descriptors themselves: what a wrong entry of a field table would break without
// any reader test noticing at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "import/layouts/layout.h"
#include "import/layouts/layoutdoc.h"

using namespace pi::import;

namespace {

QString nome(const Leiaute& d, const Campo& c) {
  return d.codigo + QLatin1Char(' ') + QString::number(c.a) + QLatin1Char('-') + QString::number(c.b);
}

// The documentation rows' first cells, every page of the layout's own.
QStringList documentedPositions(const Leiaute& d) {
  QStringList cells;
  QList<LayoutDocPage> pages = layoutDocumentation(d.indice);
  if (d.anexoDoc >= 0) pages = pages.mid(0, pages.size() - layoutDocumentation(d.anexoDoc).size());
  for (const LayoutDocPage& page : pages)
    for (const QStringList& row : page.rows) cells << row.value(0);
  return cells;
}

TEST(LayoutTable, FieldsAreInsideTheLineAndApart) {
  for (int i = 0; i < kLayoutCount; ++i) {
    const Leiaute& d = *leiaute(i);
    SCOPED_TRACE(d.codigo.toStdString());
    std::vector<const Campo*> lidos;
    for (const Campo& c : d.campos) {
      SCOPED_TRACE(nome(d, c).toStdString());
      ASSERT_GE(c.a, 1);
      ASSERT_LE(c.a, c.b);
      if (d.delimitado()) {
        EXPECT_EQ(c.a, c.b);
        EXPECT_LE(c.b, d.estrutura.maximo + 1);  // n delimiters, n + 1 fields
        EXPECT_FALSE(c.posicao.isEmpty());      // a field's position is its name
      } else if (d.estrutura.maximo > 0) {
        EXPECT_LE(c.b, d.estrutura.maximo);
      }
      if (c.bloco == Bloco::Abate) {
        EXPECT_LE(c.b, d.comprimentoAbate);
      }
      if (c.bloco == Bloco::Pallet) {
        EXPECT_FALSE(c.ausente.isEmpty());
      }
      if (c.lido()) lidos.push_back(&c);
    }
    // Fields the readers read never share a column (documented-only rows may, as handed out).
    std::sort(lidos.begin(), lidos.end(), [](const Campo* x, const Campo* y) { return x->a < y->a; });
    for (size_t k = 1; k < lidos.size(); ++k)
      EXPECT_LT(lidos[k - 1]->b, lidos[k]->a) << nome(d, *lidos[k - 1]).toStdString() << " overlaps "
                                              << nome(d, *lidos[k]).toStdString();
  }
}

TEST(LayoutTable, EveryStatementColumnHasItsValue) {
  for (int i = 0; i < kLayoutCount; ++i) {
    const Leiaute& d = *leiaute(i);
    SCOPED_TRACE(d.codigo.toStdString());
    const std::set<Coluna> colunas(d.colunas.begin(), d.colunas.end());
    EXPECT_EQ(colunas.size(), d.colunas.size()) << "a column twice in the statement";
    for (const Coluna c : d.colunas) {
      const Campo* f = d.campo(c);
      if (!f) {
        EXPECT_NE(d.deriva, nullptr) << nomeColuna(c).toStdString() << " has no field and no derivation";
      }
    }
    // A field that names a column is stored in it.
    for (const Campo& f : d.campos) {
      if (f.coluna == Coluna::Count) continue;
      EXPECT_TRUE(colunas.count(f.coluna)) << nome(d, f).toStdString() << " stores "
                                           << nomeColuna(f.coluna).toStdString() << ", not in the statement";
      EXPECT_NE(f.leitura, Formato::Nenhuma) << nome(d, f).toStdString();
    }
    EXPECT_EQ(d.produto().papel, Papel::Produto);
  }
}

TEST(LayoutTable, DocumentationShowsWhatTheReadersRead) {
  for (int i = 0; i < kLayoutCount; ++i) {
    const Leiaute& d = *leiaute(i);
    SCOPED_TRACE(d.codigo.toStdString());
    const QStringList documented = documentedPositions(d);
    for (const Campo& c : d.campos) {
      if (!c.lido()) continue;
      SCOPED_TRACE(nome(d, c).toStdString());
      // Every field a reader checks or stores is handed to the suppliers...
      ASSERT_FALSE(c.descricao.isEmpty());
      const QString label = d.delimitado()          ? (c.rotuloDoc.isNull() ? c.posicao : c.rotuloDoc)
                            : d.documentaTamanho ? QStringLiteral("%1 a %2").arg(c.a, 3, 10, QLatin1Char('0')).arg(c.b, 3, 10, QLatin1Char('0'))
                                                 : QStringLiteral("%1 a %2").arg(c.a).arg(c.b);
      EXPECT_EQ(documented.count(label), 1) << label.toStdString();
      // ...and one the readers require is documented as required (the slaughter block by its
      // note).
      if (c.requerido() && c.bloco != Bloco::Abate) {
        EXPECT_TRUE(c.obrigatorioDoc);
      }
    }
  }
}

TEST(LayoutTable, CodesNamesAndHeaderDocument) {
  const QStringList names = layoutNames();
  ASSERT_EQ(names.size(), kLayoutCount);
  for (int i = 0; i < kLayoutCount; ++i) {
    const Leiaute& d = *leiaute(i);
    EXPECT_EQ(d.indice, i);
    EXPECT_EQ(names[i], d.nome);
    EXPECT_EQ(layoutIndex(layoutCode(i)), i);
    EXPECT_EQ(leiautePorCodigo(d.codigo), &d);
  }
  EXPECT_EQ(leiaute(-1), nullptr);
  EXPECT_EQ(leiaute(kLayoutCount), nullptr);
  EXPECT_EQ(layoutIndex(QVariant()), LayoutERP);
  EXPECT_EQ(layoutIndex(QStringLiteral("XYZ")), LayoutERP);
  // Text typed into the combo: Documento and Série are the header's, taken from no box.
  EXPECT_TRUE(documentoNoCabecalho(-1));
  EXPECT_FALSE(documentoDasCaixas(-1));
}

}  // namespace
