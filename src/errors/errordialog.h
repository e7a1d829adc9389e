#pragma once

#include <QDialog>
#include <QString>
#include <exception>

class QPlainTextEdit;
class QPushButton;

namespace pi {

class Database;

// The server's wording of a raw exception message (unchanged when it is no database error).
QString mensagemErro(Database& db, const QString& message);
// Clipboard text of "Copiar informações técnicas".
QString technicalInformation(const QString& shown, const QString& technical);
// Messages raised by the server's online accounting carry this marker.
bool isAccountingMessage(const QString& message);

// The error dialog: shows every exception that escapes a window, in the server's words.
class TF_Erro : public QDialog {
  Q_OBJECT
 public:
  explicit TF_Erro(QWidget* parent = nullptr);
  ~TF_Erro() override;

  // The application's exception handler.
  void Translate(std::exception_ptr error);
  void Translate(const QString& message);

  QString shownText() const;
  QString sMensagemTecnica;

  void SpeedButton1Click();
  void Copiarinformaestcnicas1Click();

 private:
  void showAccountingInconsistencies();
  QPlainTextEdit* Memo1;
  QPushButton* SpeedButton1;
};

extern TF_Erro* F_Erro;

}  // namespace pi
