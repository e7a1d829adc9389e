#pragma once

// The texts of the two screens' controllers.
// Texts the user reads, shown word for word.

#include <QString>

namespace pi::import::msg {

// ---- Detail screen
// What "Verificar" found.
QString verificacaoSemInconsistencia(const QString& arquivo, qsizetype linhas);
QString verificacaoInconsistente(const QString& arquivo, qsizetype inconsistencias);

// ---- List screen
inline const QString kConfirmaCancelar = QStringLiteral("Deseja cancelar o registro selecionado?");
// The longest value the list's search takes: longer than any column it searches, and well
// inside what either engine's LIKE accepts.
inline constexpr int kMaxPesquisa = 1000;
QString pesquisaMuitoLonga(qsizetype caracteres);

}  // namespace pi::import::msg
