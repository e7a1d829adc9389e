/*
 * Holds the database layout as plain data: tables with their columns, keys and indexes, plus the
 * names of the sequences. Small builder functions turn a column name into a ColumnDef of one
 * logical type, and the table list is written with them. Both lists are built on first use and
 * handed out by const reference, so callers share one copy and cannot change it. Nothing here runs
 * SQL; a change takes effect only through code that reads these lists.
 */
#include "server/tables.h"

namespace pi::server {

namespace {
using T = ColType;
// The values go by position into ColumnDef: name, type, size, default, not-null. Size 0 and a null
// default are spelled out only to reach the last member. So key("codigo_material", true) marks the
// column not null, while key("codigo_material") leaves that mark off, as for references such as
// produto's codigo_material.
ColumnDef key(const char* n, bool notNull = false) { return {n, T::Key, 0, nullptr, notNull}; }
// Free scale, with no rounding to three decimals as qty has. It serves document numbers, series
// and ids that come from files, such as id_especie_gado_origem beside the module's own
// id_especie_gado, which is a key.
ColumnDef num(const char* n) { return {n, T::Number}; }
// Weights, tares and amounts use this type, so a value such as 12.345 is kept exactly. A fourth
// decimal does not fit the type.
ColumnDef qty(const char* n) { return {n, T::Qty}; }
// For numbers too long for 64 bits: a signed 64-bit integer ends at 9223372036854775807, which has
// 19 digits, while id_pallet may have 20. Declaring such a column with num or key would lose that
// guarantee.
ColumnDef ident(const char* n) { return {n, T::Ident}; }
// The size counts characters and has no default here, so each short text states its own limit.
// Large text does not go through this builder: the column arquivo is written out as a Clob.
ColumnDef text(const char* n, int size) { return {n, T::Text, size}; }
// Use this only where the time of day carries no meaning. The same column name can differ between
// tables: data_producao is a date in importacao_produto_item but a date and time in
// consistencia_item_recepcao, so check both when copying values across.
ColumnDef date(const char* n) { return {n, T::Date}; }
// Keeps the time as well as the day, as data_recepcao and data_criacao need.
ColumnDef stamp(const char* n) { return {n, T::DateTime}; }
// A yes/no column stored as a key with the SQL literal 0 as its default, so an insert that leaves
// the column out gets 0 and not null. The not-null mark stays off, so an explicit null is not
// ruled out by this definition. Columns such as no_insert are built with key instead and have no
// such default.
ColumnDef flag(const char* n) { return {n, T::Key, 0, "0"}; }
}  // namespace

// The list is a function-local static: the first call builds it, the language makes that safe
// across threads, and later calls return the same object. The names inside are pointers to string
// literals, which live as long as the program, so a copied TableDef stays valid too.
const std::vector<TableDef>& erpTables() {
  // Each entry lists schema, name, columns, primary key, indexes and, optionally, PostgreSQL
  // storage, matched by position; a member inserted in the middle of TableDef would shift them. A
  // nullptr key means the table has none, as for velta_session. Key and index columns are
  // comma-separated text that the compiler cannot compare with the column list, so renaming a
  // column means changing those strings as well. An index with a third value of false is made on
  // SQLite only.
  static const std::vector<TableDef> tables = {
      // Session rows the host leaves for the module (private per connection on PostgreSQL).
      {"velta", "velta_session", {text("name", 200), text("c_value", 2000), num("n_value")}, nullptr, {}},
      // Users and rights of the stand-in server.
      {"velta", "usuario_empresa", {text("usuario", 60), key("codigo_empresa")}, "usuario, codigo_empresa", {}},
      {"velta", "usuario_restricao", {text("usuario", 60), key("no_insert"), key("no_update"), key("no_delete")}, "usuario", {}},
      {"velta", "role_senha", {text("role", 60), text("salt", 64), text("hash", 128)}, "role", {}},
      {"velta", "mensagem_erro", {key("id_mensagem_erro"), text("padrao", 400), text("mensagem", 2000)}, "id_mensagem_erro", {}},
      {"velta", "parametro_servidor", {text("nome", 60), text("valor", 400)}, "nome", {}},

      {"velta_fis", "empresa",
       {key("codigo_empresa", true), text("razao_social", 120), {"logotipo", T::Blob}},
       "codigo_empresa", {}},
      {"velta_fis", "inconsistencia_contabilizacao",
       {key("codigo_empresa"), stamp("data"), text("chave", 60), text("especie", 60), text("documento", 60),
        text("descricao_erro", 4000)},
       nullptr, {}},
      {"velta_fis", "inconsistencia_contabil_pendente",
       {key("codigo_empresa"), stamp("data"), text("chave", 60), text("especie", 60), text("documento", 60),
        text("descricao_erro", 4000)},
       nullptr, {}},

      {"velta_mat", "fornecedor",
       {key("codigo_fornecedor", true), text("razao_social", 120), text("cgc", 20)},
       "codigo_fornecedor", {{"ix_fornecedor_cgc", "cgc"}}},
      {"velta_mat", "material", {key("codigo_material", true), text("descricao", 120)}, "codigo_material", {}},
      {"velta_mat", "material_fornecedor",
       {key("codigo_material"), key("codigo_fornecedor"), text("codigo_material_fornecedor", 60)},
       "codigo_material, codigo_fornecedor, codigo_material_fornecedor",
       {{"ix_material_fornecedor_codigo", "codigo_fornecedor, codigo_material_fornecedor"}}},
      {"velta_mat", "almoxarifado",
       {key("codigo_almoxarifado", true), key("codigo_empresa"), text("descricao", 120)},
       "codigo_almoxarifado", {{"ix_almoxarifado_empresa", "codigo_empresa"}}},
      {"velta_mat", "tipo_movimentacao",
       {key("codigo_tipo_movimentacao", true), text("especie_relacionada", 10), text("descricao", 120)},
       "codigo_tipo_movimentacao", {}},

      {"velta_pcp", "lote_entrada",
       {key("id_lote_entrada", true), text("numero_caixa", 60), flag("expedido"), flag("cancelado"),
        key("codigo_almoxarifado")},
       "id_lote_entrada", {{"ix_lote_entrada_caixa", "numero_caixa"}}},
      {"velta_pcp", "parametros",
       {key("codigo_empresa", true), key("recepcao_importacao_produto"), key("desmontar_pallet_ler_etq_exp")},
       "codigo_empresa", {}},

      {"velta_pec", "especie_gado_integra",
       {key("id_fornecedor_integracao"), num("id_especie_gado_origem"), key("id_especie_gado")},
       nullptr, {{"ix_especie_gado_integra", "id_fornecedor_integracao, id_especie_gado_origem"}}},
      {"velta_pec", "idade_integra",
       {key("id_fornecedor_integracao"), num("id_idade_origem"), key("id_idade")},
       nullptr, {{"ix_idade_integra", "id_fornecedor_integracao, id_idade_origem"}}},

      {"velta_ven", "fornecedor_integracao",
       {key("id_fornecedor_integracao", true), text("cnpj", 20), text("descricao", 120)},
       "id_fornecedor_integracao", {{"ix_fornecedor_integracao_cnpj", "cnpj"}}},
      {"velta_ven", "produto",
       {key("sequencial_produto", true), key("codigo_material"), text("codigo_produto", 30), text("descricao", 120)},
       "sequencial_produto", {{"ix_produto_material", "codigo_material"}}},
      {"velta_ven", "romaneio",
       {key("sequencial_romaneio", true), key("codigo_empresa"), date("data"), date("data_saida"), text("frete", 1),
        qty("km_final"), qty("km_inicial"), qty("vale"), flag("expedido"), qty("sobra"), flag("em_expedicao"),
        flag("impresso_faturamento"), flag("impresso_estoque"), flag("nao_possui_bo"), flag("nao_possui_cheque"),
        flag("liberado"), qty("valor_frete"), flag("pagar_descarga"), flag("pagar_entrega"),
        qty("despesa_adicional_frete"), flag("expedicao_palm")},
       "sequencial_romaneio", {}},
      {"velta_ven", "recepcao_produto",
       {key("id_recepcao_produto", true), stamp("data_recepcao"), key("numero_romaneio")},
       "id_recepcao_produto", {{"ix_recepcao_produto_romaneio", "numero_romaneio"}}},
      {"velta_ven", "importacao_produto",
       {key("id_importacao_produto", true), stamp("data_criacao"), stamp("data_importacao"),
        text("usuario_criacao", 60), text("usuario_processamento", 60), key("codigo_empresa"),
        key("codigo_fornecedor"), key("sequencial_romaneio"), text("status", 1), text("layout", 10),
        text("origem", 1)},
       "id_importacao_produto", {{"ix_importacao_produto_empresa", "codigo_empresa"}}},
      {"velta_ven", "importacao_produto_arquivo",
       {key("id_importacao_produto_arquivo", true), key("id_importacao_produto"), text("nome_arquivo", 260),
        {"arquivo", T::Clob}, text("layout", 10)},
       "id_importacao_produto_arquivo", {{"ix_importacao_arquivo_lote", "id_importacao_produto"}}},
      {"velta_ven", "importacao_produto_item",
       {key("id_importacao_produto_item", true), key("id_importacao_produto_arquivo"),
        key("id_consistencia_item_recepcao"), text("codigo_produto_arquivo", 60), key("sequencial_produto"),
        num("sequencia_pesagem"), text("numero_caixa", 60), date("data_producao"), date("data_validade"),
        qty("quantidade"), qty("peso_bruto"), qty("peso_liquido"), qty("tara_interna"), qty("tara_externa"),
        qty("tara_total"), num("serie"), num("numero_documento"), text("codigo_sif", 20), num("banda"),
        num("sequencia_abate"), date("data_abate"), num("id_especie"), text("sexo", 1), num("id_idade"),
        text("dia", 30), num("id_registro_abate"), text("cnpj_fornecedor", 20), ident("id_pallet"),
        num("tara_pallet"), num("tara_rack"), num("tara_strech"), num("tara_cantoneira")},
       "id_importacao_produto_item",
       {{"ix_importacao_item_arquivo", "id_importacao_produto_arquivo"},
        // A file's distinct document and series in a few steps each: the batch list walks
        // it without reading every box. PostgreSQL keeps the pairs in a table of their own
        // instead, so that setting a box's link, document and series touches no index.
        {"ix_importacao_item_documento", "id_importacao_produto_arquivo, numero_documento, serie", false},
        {"ix_importacao_item_caixa", "numero_caixa"}},
       // Room on each page for a new version of every box (Importar writes each box once
       // more): with no indexed column changed, PostgreSQL updates it in place of its page.
       "fillfactor = 50"},
      {"velta_ven", "consistencia_item_recepcao",
       {key("id_consistencia_item_recepcao", true), key("codigo_empresa_origem"), key("codigo_empresa_destino"),
        key("sequencial_romaneio"), text("numero_caixa", 60), stamp("data_producao"), stamp("data_impressa"),
        key("sequencial_produto"), qty("peso"), key("tipo_movimento"), text("especie_movimento", 10),
        key("estorno"), key("segunda_via"), key("reprocessamento"), key("reimpressao"), qty("quantidade"),
        qty("tara_total"), qty("tara_embalagem"), qty("tara_caixa"), stamp("data_validade"),
        num("numero_documento"), num("numero_nota_saida"), num("serie"), text("banda", 10),
        num("sequencia_abate"), date("data_abate"), num("id_especie"), text("sexo", 1), num("id_idade"),
        text("dia", 30), num("id_registro_abate"), text("cnpj_fornecedor", 20), ident("id_pallet"),
        key("sequencial_produto_pallet"), text("destino_pallet", 10), key("desmontar_automatico_pallet"),
        text("tipo_pallet", 1), num("tara_pallet"), num("tara_rack_pallet"), num("tara_strech_pallet"),
        num("tara_cantoneira_pallet"), text("codigo_sif", 20)},
       "id_consistencia_item_recepcao", {{"ix_consistencia_romaneio", "sequencial_romaneio"}}},
  };
  return tables;
}

// Names carry their schema because the sequence helpers put them into SQL as given. They must also
// fit the pattern those helpers check: letters, digits and underscores, with at most one dot, as
// in velta_ven.sq_romaneio. Like the table list, this one is built once and shared.
const std::vector<QString>& erpSequences() {
  static const std::vector<QString> sequences = {
      QStringLiteral("velta_ven.sq_importacao_produto"),
      QStringLiteral("velta_ven.sq_importacao_produto_arquivo"),
      QStringLiteral("velta_ven.sq_importacao_produto_item"),
      QStringLiteral("velta_ven.sq_romaneio"),
      QStringLiteral("velta_ven.sq_consistencia_item_recepcao"),
  };
  return sequences;
}

}  // namespace pi::server
