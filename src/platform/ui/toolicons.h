#pragma once

#include <QIcon>
#include <QString>

class QToolButton;

namespace pi {

// The icon of a tool-bar command, named by the button's object name (B_Novo, B_Grava,
// B_Importar, ...): from the installed icon theme, else the style's standard icon, so every
// screen of the module shows the same picture for the same command. Null for a name it does
// not know.
QIcon toolIcon(const QString& command);

// Puts toolIcon(command) on `button`, text beside it; a command without icon keeps its text only.
void setToolIcon(QToolButton* button, const QString& command);

}  // namespace pi
