#pragma once

// The texts of the stored batch: its lock and the values read and written.
// Texts the user reads, shown word for word.

#include <QString>

namespace pi::import::msg {

// ---- Two workstations on one batch
inline const QString kLoteAlterado = QStringLiteral(
    "ATENÇÃO! Esta importação foi alterada por outra estação de trabalho. O registro foi recarregado; por favor "
    "verifique e repita a operação.");
inline const QString kLoteExcluido =
    QStringLiteral("ATENÇÃO! Esta importação foi excluída por outra estação de trabalho. Por favor verifique.");

// ---- Values
// A header number that does not convert: %1 is the text as typed.
inline const QString kNumeroInvalido = QStringLiteral("'%1' não é um valor numérico válido.");

}  // namespace pi::import::msg
