#pragma once

// The texts of the operations on a batch.
// Texts the user reads, shown word for word.

#include <QString>

namespace pi::import::msg {

// Title of the box of a failure the operation reports.
inline const QString kTituloErro = QStringLiteral("Erro");
inline const QString kEmpresaNaoLocalizada = QStringLiteral("ATENÇÃO! Empresa não localizada. Por favor verifique.");
inline const QString kFornecedorNaoLocalizado =
    QStringLiteral("ATENÇÃO! Fornecedor não localizado. Por favor verifique.");
inline const QString kCancelamentoStatus = QStringLiteral(
    "ATENÇÃO! O Cancelamento poderá ser feita somente para registros \"Pendentes\" e \"Divergentes\". Por favor "
    "verifique.");
inline const QString kExclusaoStatus = QStringLiteral(
    "ATENÇÃO! A Exclusão poderá ser feita somente para registros \"Pendentes\" e \"Divergentes\". Por favor "
    "verifique.");

}  // namespace pi::import::msg
