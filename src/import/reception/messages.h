#pragma once

// The texts of Importar and of its undo.
// Texts the user reads, shown word for word.

#include <QString>

namespace pi::import::msg {

// ---- Importar
inline const QString kSemItens = QStringLiteral("Não Existem itens a serem importados!");
inline const QString kDocumentoObrigatorio =
    QStringLiteral("ATENÇÃO! O campo \"Documento\" é Obrigatório. \r\nPor favor verifique!");
inline const QString kSerieObrigatoria = QStringLiteral("ATENÇÃO! O campo \"Série\" é Obrigatório. \r\nPor favor verifique!");
inline const QString kStatusImportar = QStringLiteral(
    "ATENÇÃO! Para Gerar Consistencia Item Recepção a importação de produtos\r\n"
    "deverá estar com a situação Pendente ou Divergente. Por favor verifique.");
inline const QString kSemTipoMovimentacao = QStringLiteral(
    "ATENÇÃO! Deverá ser parametrizado o Tipo de Movimentação para Recepção de Importação de Produtos\r\n"
    "Parâmetros Produção, aba Estoque, sub aba Recepção. Por favor verifique.");

// ---- Undo
inline const QString kFalhaDesfazer = QStringLiteral("Falha ao desfazer importação dos produtos. Erro: ");
// Undo asked for a batch that is not imported (the screen offers it only for "I").
inline const QString kDesfazerSomenteImportado =
    QStringLiteral("ATENÇÃO! Somente importações com a situação Importado podem ser desfeitas. Por favor verifique.");

}  // namespace pi::import::msg
