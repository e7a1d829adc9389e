#pragma once

#include "platform/ui/dialogs.h"

namespace pi {

// GUI implementation: modal QMessageBox with the icon of the kind and button texts in the
// current language.
class MessageBoxDialogs : public Dialogs {
 public:
  Answer show(Kind kind, const QString& title, const QString& text, Buttons buttons) override;
};

}  // namespace pi
