/*
 * Drives the module's windows through a scripted queue of steps, saving pictures and PDF reports
 * on the way. run() first queues the steps, then starts a 50 ms timer, opens the list modeless and
 * enters the event loop. On a tick, poll() asks the current step whether it took place: true moves
 * on, false means it is asked again, for up to 60 seconds. Clicks that may open a modal window go
 * through later(), so the step returns before the window's own loop begins. finish() ends success
 * and failure alike.
 */
#include "host/tour.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace erphost {

namespace {

// The module's windows are reached only as an operator reaches them: by what they show and
// by their controls' names.
QWidget* window(const char* name) {
  // Hidden windows do not count, because a closed one may still exist. Null usually means not
  // there yet, which most steps answer by returning false and being polled again.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String(name)) return w;
  return nullptr;
}

template <class T = QWidget>
T* control(QWidget* w, const char* name) {
  return w ? w->findChild<T*>(QLatin1String(name)) : nullptr;
}

// Runs `action` from the event loop, so a modal window it opens does not hold up the tour.
void later(std::function<void()> action) { QTimer::singleShot(0, qApp, std::move(action)); }

// The button of a message box that plays `role` (the module adds its own, in its language).
QAbstractButton* buttonOf(QMessageBox* box, QMessageBox::ButtonRole role) {
  for (QAbstractButton* b : box->buttons())
    if (box->buttonRole(b) == role) return b;
  return nullptr;
}

// The button is held in a QPointer, since it may be destroyed before the queued click runs. A
// missing or disabled button is not reported here: nothing happens, and the step that waits for
// the result times out.
void click(QWidget* w, const char* name) {
  QPointer<QAbstractButton> b = control<QAbstractButton>(w, name);
  later([b] {
    if (b) b->click();
  });
}

class Tour : public QObject {
 public:
  Tour(void (*open)(void*, unsigned char), const QString& folder, const QString& samples)
      : open_(open), folder_(folder), samples_(samples) {}

  int run();

 private:
  struct Step {
    QString what;
    std::function<bool()> done;  // true when the step took place; polled until then
  };
  void then(const QString& what, std::function<bool()> done) { steps_.push_back({what, std::move(done)}); }
  void pause(int ms);
  void shot(const QString& name, std::function<QWidget*()> which);
  void answer(const QString& text, QMessageBox::ButtonRole button, const QString& picture = {});
  void savePdf(const char* preview, const QString& name);
  void openBatch(int id);
  void addFile(const QString& file, bool rejected);
  void poll();
  void finish(int rc);

  void (*open_)(void*, unsigned char);
  QString folder_, samples_;
  std::vector<Step> steps_;
  // Index of the step being waited for; steps_.size() or more means the tour has ended.
  size_t at_ = 0;
  // Invalid until the current step is first polled, so the time limit counts per step.
  QElapsedTimer stepClock_;
  QTimer timer_;
  int rc_ = 0;
  int pictures_ = 0;
};

// The clock is shared because its start must survive between polls, even when the function object
// is copied. It starts at the first poll, not when the pause is queued: pause(400) with a 50 ms
// tick passes at about the ninth poll.
void Tour::pause(int ms) {
  auto started = std::make_shared<QElapsedTimer>();
  then(QString(), [started, ms] {
    if (!started->isValid()) started->start();
    return started->elapsed() >= ms;
  });
}

void Tour::shot(const QString& name, std::function<QWidget*()> which) {
  pause(400);  // painted, and the report laid out
  then(QStringLiteral("picture ") + name, [this, name, which] {
    QWidget* w = which();
    if (!w) return false;
    // The number rises only when the window is there, so repeated polls leave no gaps. The first
    // picture, "lista", becomes 01_lista.png.
    const QString path = QDir(folder_).filePath(QStringLiteral("%1_%2.png").arg(++pictures_, 2, 10, QLatin1Char('0')).arg(name));
    if (!w->grab().save(path)) {
      std::fprintf(stderr, "erp-host: could not write %s\n", qPrintable(path));
      // finish() moves at_ to the end; returning true then makes poll() step one past it, so its
      // test for the last step fails and finish() is not called twice.
      finish(1);
      return true;
    }
    std::printf("%s\n", qPrintable(QDir::toNativeSeparators(path)));
    std::fflush(stdout);
    return true;
  });
}

// Queues up to four steps: the box with this text, the optional pause and picture, and the button.
// The text need only be part of the message. Pressing the button is a step of its own, so the
// picture is taken while the box is still open.
void Tour::answer(const QString& text, QMessageBox::ButtonRole button, const QString& picture) {
  then(QStringLiteral("the message \"%1\"").arg(text), [text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->text().contains(text);
  });
  if (!picture.isEmpty()) shot(picture, [] { return QApplication::activeModalWidget(); });
  then(QString(), [button] {
    QPointer<QMessageBox> box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return false;
    later([box, button] {
      if (!box) return;
      if (QAbstractButton* b = buttonOf(box, button))
        b->click();
      else
        box->reject();
    });
    return true;
  });
}

// "Salvar PDF" on the preview, the file dialog answered with the tour's folder.
void Tour::savePdf(const char* preview, const QString& name) {
  const QString path = QDir(folder_).filePath(name);
  // A PDF left by an earlier run would satisfy the size check in the last step before the new one
  // is written.
  QFile::remove(path);
  then(QStringLiteral("\"Salvar PDF\" of ") + name, [preview] {
    QWidget* p = window(preview);
    if (!p || !control(p, "B_Pdf")) return false;
    click(p, "B_Pdf");
    return true;
  });
  then(QStringLiteral("the file dialog for ") + name, [path] {
    QPointer<QFileDialog> d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!d) return false;
    later([d, path] {
      if (!d) return;
      // As a person does it: the folder, then the name typed into the name field.
      d->setDirectory(QFileInfo(path).absolutePath());
      d->selectFile(QFileInfo(path).fileName());
      if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) name->setText(QFileInfo(path).fileName());
      static_cast<QDialog*>(d.data())->accept();  // QFileDialog::accept, through the public slot
    });
    return true;
  });
  then(QStringLiteral("the file ") + name, [path] {
    if (QFileInfo(path).size() <= 0) return false;
    std::printf("%s\n", qPrintable(QDir::toNativeSeparators(path)));
    std::fflush(stdout);
    return true;
  });
}

// Waits until a cell in some column shows exactly this number, which also covers a list still
// being filled. The row is made current before the click on B_Altera, and that click is queued, so
// a second step waits for the detail window.
void Tour::openBatch(int id) {
  then(QStringLiteral("batch %1 in the list").arg(id), [id] {
    QWidget* list = window("F_ImportacaoProduto");
    auto* grid = control<QAbstractItemView>(list, "cxGridPrincipalDBTableView");
    if (!grid || !grid->model()) return false;
    QAbstractItemModel* m = grid->model();
    for (int r = 0; r < m->rowCount(); ++r)
      for (int c = 0; c < m->columnCount(); ++c)
        if (m->index(r, c).data().toString() == QString::number(id)) {
          grid->setFocus();
          grid->setCurrentIndex(m->index(r, c));
          click(list, "B_Altera");
          return true;
        }
    return false;
  });
  then(QStringLiteral("the detail window"), [] { return window("F_ImportacaoProdutoDetalhe") != nullptr; });
}

// "+" with the file's path typed in, and "Sim" to the question.
void Tour::addFile(const QString& file, bool rejected) {
  const QString path = QDir(samples_).filePath(file);
  then(QStringLiteral("the file ") + file, [path] {
    QWidget* d = window("F_ImportacaoProdutoDetalhe");
    auto* edit = control<QLineEdit>(d, "edtCaminhoArquivo");
    if (!edit || !edit->isEnabled()) return false;
    edit->setText(path);
    click(d, "btnAdicionaArquivo");
    return true;
  });
  answer(QStringLiteral("Deseja importar o arquivo?"), QMessageBox::YesRole);
  // A clean file ends with the question; a rejected one brings up a further message, which is
  // photographed and then accepted.
  if (!rejected) return;
  answer(QStringLiteral("Existem inconsistências no arquivo."), QMessageBox::AcceptRole, QStringLiteral("arquivo_recusado"));
}

// Ticks also arrive inside the event loop of a modal window, which is how the tour goes on while a
// dialog is open. One call advances by at most one step.
void Tour::poll() {
  if (at_ >= steps_.size()) return;
  if (!stepClock_.isValid()) stepClock_.start();
  Step& step = steps_[at_];
  if (step.done()) {
    ++at_;
    stepClock_.invalidate();
    if (at_ == steps_.size()) finish(rc_);
    return;
  }
  // The slowest step, a report of a few pages, takes well under this on a loaded machine.
  if (stepClock_.elapsed() > 60000) {
    QWidget* modal = QApplication::activeModalWidget();
    QString open;
    if (auto* box = qobject_cast<QMessageBox*>(modal))
      open = QStringLiteral(" (open: \"%1\": %2)").arg(box->windowTitle(), box->text());
    else if (modal)
      open = QStringLiteral(" (open: \"%1\")").arg(modal->windowTitle());
    std::fprintf(stderr, "erp-host: the tour stopped waiting for %s%s\n", qPrintable(step.what), qPrintable(open));
    finish(1);
  }
}

// The index and the timer are dealt with first, so no step runs during the closing. The closing is
// queued to let the calling step return, and exit() then ends the loop in run().
void Tour::finish(int rc) {
  rc_ = rc;
  at_ = steps_.size();
  timer_.stop();
  // Whatever is still open closes, the innermost window first, and the loop ends.
  const auto closeAll = [] {
    while (QWidget* m = QApplication::activeModalWidget()) {
      if (auto* d = qobject_cast<QDialog*>(m))
        d->reject();
      else
        m->close();
      // A window that refuses to close would stay the active modal one and keep this loop going;
      // hiding it lets the loop move on.
      if (QApplication::activeModalWidget() == m) m->hide();
    }
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible()) w->close();
  };
  later([closeAll] {
    closeAll();
    QCoreApplication::exit();
  });
}

int Tour::run() {
  if (!QDir().mkpath(folder_)) {
    std::fprintf(stderr, "erp-host: could not create %s\n", qPrintable(folder_));
    return 1;
  }
  const auto list = [] { return window("F_ImportacaoProduto"); };
  const auto detail = [] { return window("F_ImportacaoProdutoDetalhe"); };
  const auto preview = [] { return QApplication::activeModalWidget(); };

  // The list with every status: pending, divergent, imported and cancelled batches.
  then(QStringLiteral("the list window"), [list] {
    QWidget* l = list();
    if (!l) return false;
    // A maximized window would not keep the size set next, so the normal state comes first.
    l->setWindowState(Qt::WindowNoState);
    l->resize(1280, 800);
    for (const char* box : {"ckbPendentes", "ckbImportado", "ckbDivergente", "ckbCancelados"})
      if (auto* c = control<QCheckBox>(l, box)) c->setChecked(true);
    click(l, "B_Localiza");
    return true;
  });
  then(QStringLiteral("the batches in the list"), [list] {
    auto* grid = control<QAbstractItemView>(list(), "cxGridPrincipalDBTableView");
    return grid && grid->model() && grid->model()->rowCount() >= 4;
  });
  shot(QStringLiteral("lista"), list);

  // The divergent batch: its rejected file again, the error and the report of why.
  openBatch(900003);
  shot(QStringLiteral("lote_divergente"), detail);
  addFile(QStringLiteral("bomgado_tervanox_erp_inconsistente.txt"), true);
  then(QStringLiteral("the inconsistency report"), [] {
    QWidget* m = QApplication::activeModalWidget();
    return m && m->objectName() == QLatin1String("F_Preview");
  });
  shot(QStringLiteral("relatorio_inconsistencias"), preview);
  savePdf("F_Preview", QStringLiteral("relatorio_inconsistencias.pdf"));
  then(QStringLiteral("the report closed"), [] {
    QWidget* m = QApplication::activeModalWidget();
    if (m && m->objectName() == QLatin1String("F_Preview")) {
      click(m, "B_Sair");
      return true;
    }
    return false;
  });
  // The next file waits until the detail window is the active modal one again, with the report and
  // the error message gone.
  then(QStringLiteral("the detail window again"), [] {
    QWidget* m = QApplication::activeModalWidget();
    return m && m->objectName() == QLatin1String("F_ImportacaoProdutoDetalhe");
  });

  // The corrected file: its boxes listed, printed, and Importar.
  addFile(QStringLiteral("bomgado_tervanox_erp_ok.txt"), false);
  // Rows alone are not enough: a popup or message box still open would get in the way of the next
  // steps, so both must be gone too.
  then(QStringLiteral("the boxes of the file"), [detail] {
    auto* grid = control<QAbstractItemView>(detail(), "cxGridItens");
    return grid && grid->model() && grid->model()->rowCount() > 0 && !QApplication::activePopupWidget() &&
           qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) == nullptr;
  });
  shot(QStringLiteral("arquivo_aceito"), detail);
  then(QStringLiteral("Imprimir"), [detail] {
    click(detail(), "btnImprimir");
    return true;
  });
  then(QStringLiteral("the item printout"), [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->objectName() == QLatin1String("F_Preview")) return true;
    return false;
  });
  shot(QStringLiteral("impressao_itens"), [] { return window("F_Preview"); });
  savePdf("F_Preview", QStringLiteral("impressao_itens.pdf"));
  // Closes and checks in the same step; if the window is still visible, the next poll tries again.
  then(QStringLiteral("the printout closed"), [] {
    QWidget* p = window("F_Preview");
    if (p) p->close();
    return window("F_Preview") == nullptr;
  });
  then(QStringLiteral("Importar"), [detail] {
    QWidget* d = detail();
    auto* b = control<QAbstractButton>(d, "B_Importar");
    if (!b || !b->isEnabled()) return false;
    click(d, "B_Importar");
    return true;
  });
  then(QStringLiteral("the import's result"), [detail] {
    auto* l = control<QLabel>(detail(), "lblResultado");
    return l && !l->text().isEmpty();
  });
  shot(QStringLiteral("importado"), detail);

  // Back to the list: the batch now imported.
  then(QStringLiteral("leaving the detail window"), [detail] {
    QPointer<QWidget> d = detail();
    if (!d) return false;
    later([d] {
      if (d) d->close();
    });
    return true;
  });
  // While a message box is open, its Yes button is pressed and the step stays unfinished; it ends
  // once no box is open and the detail window is gone.
  then(QStringLiteral("the list again"), [] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      // Keep what was done.
      if (QAbstractButton* b = buttonOf(box, QMessageBox::YesRole)) {
        QPointer<QAbstractButton> yes(b);
        later([yes] {
          if (yes) yes->click();
        });
      }
      return false;
    }
    return window("F_ImportacaoProdutoDetalhe") == nullptr;
  });
  then(QStringLiteral("Localiza"), [list] {
    click(list(), "B_Localiza");
    return true;
  });
  shot(QStringLiteral("lista_final"), list);

  // Comes after the queue is filled, because poll() takes the end of the queue for the end of the
  // tour. open_ gets 0, modeless, so it returns and exec() can start; finish() has set rc_ by the
  // time a completed or failed tour leaves that loop.
  connect(&timer_, &QTimer::timeout, this, [this] { poll(); });
  timer_.start(50);
  open_(nullptr, 0);
  QCoreApplication::exec();
  return rc_;
}

}  // namespace

// run() does not return before the event loop ends, so the local Tour outlives the steps that
// refer to it.
int runTour(void (*open)(void*, unsigned char), const QString& folder, const QString& samples) {
  Tour tour(open, folder, samples);
  return tour.run();
}

}  // namespace erphost
