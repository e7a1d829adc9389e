#include "errors/errordialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "errors/f_processarcontabilizacaoinconsistencia.h"
#include "platform/dataset/query.h"
#include "platform/dataset/dberror.h"
#include "platform/dataset/sql.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guarded.h"
#include "platform/ui/modal.h"

namespace pi {

TF_Erro* F_Erro = nullptr;

QString mensagemErro(Database& db, const QString& message) {
  Sql q(db, QStringLiteral("select velta_mensagem_erro(:1) mensagem from dual"));
  q.bind(QStringLiteral("1"), message);
  q.first();
  return q.value(0).toString();
}

QString technicalInformation(const QString& shown, const QString& technical) {
  // The memo's text is one entry that keeps its own line breaks and ends with one; every
  // entry is then followed by CR LF, so two blank lines part the memo from the next heading.
  QString memo = shown;
  memo.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  if (!memo.endsWith(QStringLiteral("\r\n"))) memo += QStringLiteral("\r\n");
  const QStringList lines{QStringLiteral("****** Mensagem Exibida ******"), memo, QString(),
                          QStringLiteral("****** Mensagem Técnica ******"), technical};
  QString text;
  for (const QString& l : lines) text += l + QStringLiteral("\r\n");
  return text;
}

bool isAccountingMessage(const QString& message) { return message.contains(QStringLiteral("CTB_ONLINE")); }

TF_Erro::~TF_Erro() {
  if (F_Erro == this) F_Erro = nullptr;
}

TF_Erro::TF_Erro(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("F_Erro"));
  setWindowTitle(QStringLiteral("Mensagem"));
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setStyleSheet(QStringLiteral("TF_Erro { background: white; border: 1px solid #888; }"));
  auto* layout = new QVBoxLayout(this);
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
  layout->addWidget(icon, 0, Qt::AlignHCenter);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setContextMenuPolicy(Qt::ActionsContextMenu);
  auto* copy = new QAction(QStringLiteral("Copiar informações técnicas"), Memo1);
  auto* close = new QAction(QStringLiteral("Fechar"), Memo1);
  close->setShortcut(Qt::Key_Return);
  Memo1->addAction(copy);
  Memo1->addAction(close);
  layout->addWidget(Memo1);
  SpeedButton1 = new QPushButton(QStringLiteral("&OK"), this);
  SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
  SpeedButton1->setFlat(true);
  SpeedButton1->setCursor(Qt::PointingHandCursor);
  SpeedButton1->setDefault(true);
  layout->addWidget(SpeedButton1, 0, Qt::AlignHCenter);
  connect(SpeedButton1, &QPushButton::clicked, this, guarded([this] { SpeedButton1Click(); }));
  connect(close, &QAction::triggered, this, guarded([this] { SpeedButton1Click(); }));
  connect(copy, &QAction::triggered, this, guarded([this] { Copiarinformaestcnicas1Click(); }));
  resize(460, 220);
}

QString TF_Erro::shownText() const { return Memo1->toPlainText(); }

void TF_Erro::SpeedButton1Click() {
  setResult(QDialog::Accepted);
  hide();
}

void TF_Erro::Copiarinformaestcnicas1Click() {
  QApplication::clipboard()->setText(technicalInformation(Memo1->toPlainText(), sMensagemTecnica));
}

void TF_Erro::Translate(std::exception_ptr error) {
  QString message;
  try {
    std::rethrow_exception(error);
  } catch (const Abort&) {
    return;
  } catch (const DbError& e) {
    // Already in the operator's words (an engine's failure translated): shown as it is, the
    // engine's text kept for the technical information; the server is not asked, it may be
    // the one that is gone.
    if (!e.technical().isEmpty()) {
      sMensagemTecnica = e.technical();
      Memo1->setPlainText(e.message());
      runModal(*this);
      return;
    }
    message = e.message();
  } catch (const std::exception& e) {
    message = QString::fromStdString(e.what());
  } catch (...) {
    message = QStringLiteral("Erro desconhecido.");
  }
  Translate(message);
}

void TF_Erro::Translate(const QString& message) {
  Database* db = Database::find(QStringLiteral("Data_Base"));
  if (isAccountingMessage(message)) {
    if (db) showAccountingInconsistencies();
    return;
  }
  sMensagemTecnica = message;
  // Without a database the raw text is all there is to show; a database that cannot answer
  // (the connection lost) says so once, with the raw text kept as the technical information.
  QString shown = message;
  if (db) {
    try {
      shown = mensagemErro(*db, message);
    } catch (const DbError& e) {
      if (e.connectionLost()) shown = e.message();
    } catch (const std::exception&) {
    }
  }
  Memo1->setPlainText(shown);
  runModal(*this);
}

void TF_Erro::showAccountingInconsistencies() {
  Database& db = *Database::find(QStringLiteral("Data_Base"));
  auto reset = [&db] {
    Sql::run(db, QStringLiteral("SELECT velta_fis_zera_inconsistencia() FROM dual"));
    Sql::run(db, QStringLiteral("DELETE FROM velta_fis.inconsistencia_contabilizacao"));
  };
  try {
    Sql::run(db, QStringLiteral("SELECT velta_fis_grava_inconsistencia() FROM dual"));
    // Created for this one message and released afterwards, also after a failure.
    std::unique_ptr<TF_ProcessarContabilizacaoInconsistencia> window(
        Form::create<TF_ProcessarContabilizacaoInconsistencia>(nullptr));
    F_ProcessarContabilizacaoInconsistencia = window.get();
    window->Q_Inconsistencia->close();
    window->Q_Inconsistencia->open();
    if (!window->Q_Inconsistencia->isEmpty()) window->showModal();
  } catch (...) {
    reset();
    throw;
  }
  reset();
}

}  // namespace pi
