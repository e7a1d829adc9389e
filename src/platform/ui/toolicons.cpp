/*
 * Looks a command up by exact name in a fixed table and turns the matching row into an icon.
 * setToolIcon relies on toolIcon, which asks the icon theme first and the widget style second, so
 * the style is consulted only when the theme has no such picture. The theme fallback is prepared
 * at the first match, not at program start. A null icon is the signal for an unknown command.
 */
#include "platform/ui/toolicons.h"

#include <QApplication>
#include <QStyle>
#include <QToolButton>

namespace pi {

namespace {

struct CommandIcon {
  const char* command;
  const char* themeName;
  QStyle::StandardPixmap fallback;
};

// One picture per command across the module.
constexpr CommandIcon kIcons[] = {
    {"B_Novo", "document-new", QStyle::SP_FileIcon},
    {"B_Altera", "document-properties", QStyle::SP_FileDialogDetailedView},
    {"B_Exclui", "edit-delete", QStyle::SP_TrashIcon},
    {"B_Localiza", "edit-find", QStyle::SP_FileDialogContentsView},
    {"B_Pesquisa_Principal", "system-search", QStyle::SP_FileDialogContentsView},
    {"B_Filtro", "view-sort-ascending", QStyle::SP_FileDialogListView},
    {"B_Cancelar", "process-stop", QStyle::SP_DialogCancelButton},
    {"B_Print", "document-print", QStyle::SP_FileDialogDetailedView},
    {"btnImprimir", "document-print", QStyle::SP_FileDialogDetailedView},
    {"B_Grava", "document-save", QStyle::SP_DialogSaveButton},
    {"B_Sair", "application-exit", QStyle::SP_DialogCloseButton},
    {"B_Layout", "accessories-text-editor", QStyle::SP_FileDialogInfoView},
    {"B_Inconsistencia", "dialog-warning", QStyle::SP_MessageBoxWarning},
    {"B_Importar", "go-down", QStyle::SP_ArrowDown},
    {"B_Desfazer", "edit-undo", QStyle::SP_ArrowBack},
    {"B_OK", "emblem-default", QStyle::SP_DialogOkButton},
    {"B_Cancela", "process-stop", QStyle::SP_DialogCancelButton},
    {"B_Imprime", "document-print", QStyle::SP_FileDialogDetailedView},
    {"B_Pdf", "document-save-as", QStyle::SP_DialogSaveButton},
    {"B_Primeira", "go-first", QStyle::SP_MediaSkipBackward},
    {"B_Anterior", "go-previous", QStyle::SP_MediaSeekBackward},
    {"B_Proxima", "go-next", QStyle::SP_MediaSeekForward},
    {"B_Ultima", "go-last", QStyle::SP_MediaSkipForward},
};

// The flag is set before the work, so the body runs once per process and a fallback theme chosen
// later by other code is left alone.
void useInstalledTheme() {
  static bool done = false;
  if (done) return;
  done = true;
  // A session without a desktop theme still finds the installed one.
  const QString fallback = QIcon::fallbackThemeName();
  // hicolor is only the base theme icons are installed into, so it counts as no choice; another
  // fallback already set is kept.
  if (fallback.isEmpty() || fallback == QLatin1String("hicolor")) QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
}

}  // namespace

QIcon toolIcon(const QString& command) {
  for (const CommandIcon& i : kIcons) {
    if (command != QLatin1String(i.command)) continue;
    useInstalledTheme();
    QIcon icon = QIcon::fromTheme(QLatin1String(i.themeName));
    // fromTheme gives a null icon when no theme holds the name.
    if (icon.isNull()) icon = QApplication::style()->standardIcon(i.fallback);
    return icon;
  }
  return {};
}

void setToolIcon(QToolButton* button, const QString& command) {
  const QIcon icon = toolIcon(command);
  button->setIcon(icon);
  // Without this switch a button lacking a picture would still be styled for one.
  button->setToolButtonStyle(icon.isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
}

}  // namespace pi
