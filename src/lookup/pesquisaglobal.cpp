/*
 * Runs a modal search over a statement already placed in the query, where searching means filling
 * one parameter and reopening. Showing the window does the first open: FormShow clears the text,
 * sets the parameter if WordSearch is on and runs the query. The button, F3 in the grid and Enter
 * in the panel all lead to B_PesquisaClick, which repeats this with the current text. After OK,
 * Open copies the row into Results, so GetResults still works once the query has been closed.
 */
#include "lookup/pesquisaglobal.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScreen>

#include "lookup/pesquisasql.h"
#include "platform/ui/guarded.h"
#include "platform/ui/modal.h"

namespace pi {

TF_PesquisaGlobal* F_PesquisaGlobal = nullptr;

void OrdenaPeloTitulo(DbGrid* grid, int column) {
  lookup::WaitCursor wait;
  // A missing grid and a data set of another type both end up as a null query, which the next
  // check turns into a quiet return.
  auto* query = grid ? qobject_cast<pi::Query*>(grid->dataSet()) : nullptr;
  if (!query || column < 0 || column >= grid->columns().size()) return;
  const QString fieldName = grid->columns()[column].fieldName;
  // The grid column holds the fieldName, while the sort is given the columnName. The lookup
  // translates one into the other, and the grid's own name stands in when no field is found.
  const Field* f = query->findField(fieldName);
  lookup::OrdenaPeloTitulo(*query, f ? f->columnName() : fieldName);
}

TF_PesquisaGlobal::TF_PesquisaGlobal(QWidget* parent)
    : TPesquisaBase(QStringLiteral("F_PesquisaGlobal"), QSize(426, 336), QStringLiteral("&Pesquisar"), parent) {
  Label1 = new QLabel(QStringLiteral("Modo de Pesquisa:"), Panel1);
  Label1->setObjectName(QStringLiteral("Label1"));
  Word_Search = new QLineEdit(Panel1);
  Word_Search->setObjectName(QStringLiteral("Word_Search"));
  const auto radio = [this](const QString& name, const QString& caption, const QString& hint) {
    auto* r = new QRadioButton(caption, Panel1);
    r->setObjectName(name);
    r->setToolTip(hint);
    return r;
  };
  RadioButton1 = radio(QStringLiteral("RadioButton1"), QStringLiteral("Conteúdo"),
                       QStringLiteral("Considera o conteúdo do campo para executar a pesquisa"));
  RadioButton1->setChecked(true);
  RadioButton2 = radio(QStringLiteral("RadioButton2"), QStringLiteral("Iniciado por"),
                       QStringLiteral("Considera o início do campo para executar a pesquisa"));
  RadioButton3 = radio(QStringLiteral("RadioButton3"), QStringLiteral("Finalizado por"),
                       QStringLiteral("Considera o final do campo para executar a pesquisa"));
  B_Pesquisa = new QPushButton(QStringLiteral("&Pesquisar"), Panel1);
  B_Pesquisa->setObjectName(QStringLiteral("B_Pesquisa"));
  // A push button in a QDialog is auto-default unless told otherwise, and Enter could then press
  // it from elsewhere. Here the filters decide what Enter does.
  B_Pesquisa->setAutoDefault(false);
  auto* searchRow = new QHBoxLayout;
  searchRow->addWidget(Word_Search, 1);
  searchRow->addWidget(B_Pesquisa);
  auto* modeRow = new QHBoxLayout;
  modeRow->addWidget(Label1);
  modeRow->addWidget(RadioButton1);
  modeRow->addWidget(RadioButton2);
  modeRow->addWidget(RadioButton3);
  modeRow->addStretch();
  layPanel(modeRow, searchRow);

  Pesquisar2 = addPanelMenuItem(QStringLiteral("Pesquisar2"), QStringLiteral("&Localizar"));
  lookup::useContextMenu(Panel1, PopupMenu2);
  lookup::useContextMenu(Word_Search, PopupMenu2);

  connect(B_Pesquisa, &QPushButton::clicked, this, guarded([this] { B_PesquisaClick(); }));
  connect(Pesquisar1, &QAction::triggered, this, guarded([this] {
            if (Pesquisar1->isEnabled()) B_PesquisaClick();
          }));
  connect(Pesquisar2, &QAction::triggered, this, guarded([this] { Pesquisar2Click(); }));
  Query->events.afterOpen = [this](DataSet&) { lookup::gerarColunas(*DBGrid1, *Query, false); };

  for (QWidget* w : {static_cast<QWidget*>(Word_Search), static_cast<QWidget*>(RadioButton1),
                     static_cast<QWidget*>(RadioButton2), static_cast<QWidget*>(RadioButton3),
                     static_cast<QWidget*>(B_Pesquisa), static_cast<QWidget*>(DBGrid1)})
    w->installEventFilter(this);
  // Puts the middle of the window on the middle of the free screen area. With an area of 1920 by
  // 1040 at 0,0 and a client size of 426 by 336, that is (959, 519) - (212, 167) = (747, 352).
  if (QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

TF_PesquisaGlobal::~TF_PesquisaGlobal() {
  // A later createGlobal may have put another dialog in the global pointer, so it is cleared only
  // if it still names this one.
  if (F_PesquisaGlobal == this) F_PesquisaGlobal = nullptr;
}

TF_PesquisaGlobal* TF_PesquisaGlobal::createGlobal() { return F_PesquisaGlobal = new TF_PesquisaGlobal(); }

QVariant TF_PesquisaGlobal::Open() {
  const lookup::FechaConsulta fecha(*Query);
  setResult(QDialog::Rejected);
  runModal(*this);
  // OK on an empty or closed query has no row to give and returns the same null value as a cancel.
  if (result() != QDialog::Accepted || !Query->isActive() || Query->isEmpty()) return QVariant();
  // ResultField counts from 1 and is checked only after acceptance: 3 on a query of two fields
  // throws here, while a cancelled search returns before this test.
  if (ResultField < 1 || ResultField > Query->fieldCount())
    throw AppError(QStringLiteral("Pesquisa: a coluna de resultado %1 não existe na consulta.").arg(ResultField));
  // Replaced only when a row is accepted; after a cancel, GetResults still answers from the
  // previous one.
  Results.clear();
  for (const Field* f : Query->fields()) Results << f->value();
  return Results.value(ResultField - 1);
}

// Shifts the 1-based index to the list: 1 reads Results[0], while 0 or size + 1 gives a null
// value.
QVariant TF_PesquisaGlobal::GetResults(int index) const {
  return index >= 1 && index <= Results.size() ? Results[index - 1] : QVariant();
}

// A statement without the parameter is left as it is, so a search then simply runs it again. When
// neither RadioButton2 nor RadioButton3 is checked, the mode is Conteudo.
void TF_PesquisaGlobal::setWordSearchParam() {
  if (!Query->hasParam(QStringLiteral("WordSearch"))) return;
  const lookup::ModoPesquisa modo = RadioButton2->isChecked()   ? lookup::ModoPesquisa::IniciadoPor
                                    : RadioButton3->isChecked() ? lookup::ModoPesquisa::FinalizadoPor
                                                                : lookup::ModoPesquisa::Conteudo;
  Query->param(QStringLiteral("WordSearch")).setAsString(lookup::wordSearchPattern(Word_Search->text(), modo));
}

void TF_PesquisaGlobal::FormShow() {
  Pesquisar1->setEnabled(WordSearch);
  // Cleared before setWordSearchParam, so the first run is built from an empty search text and not
  // from that of the last use.
  Word_Search->clear();
  if (WordSearch) {
    Panel1->show();
    Word_Search->setFocus();
    setWordSearchParam();
  } else {
    Panel1->hide();
  }
  // The parameter has to be set before this point, because open is what runs the statement with
  // it.
  Query->close();
  Query->open();
}

void TF_PesquisaGlobal::B_PesquisaClick() {
  lookup::WaitCursor wait;
  setWordSearchParam();
  Query->close();
  Query->open();
}

// The focus moves after the search, so a following Enter goes to the grid, where it accepts the
// row.
void TF_PesquisaGlobal::Pesquisar2Click() {
  B_PesquisaClick();
  DBGrid1->setFocus();
}

void TF_PesquisaGlobal::DBGrid1TitleClick(int column) { OrdenaPeloTitulo(DBGrid1, column); }

// What a key does depends on the watched control: on the grid Enter accepts, on the panel's
// controls it searches. Keys outside the handled set go on to QDialog.
bool TF_PesquisaGlobal::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
  if (watched == DBGrid1) {
    // The grid's pop-up menu: Enter accepts, Esc cancels, F3 searches.
    if (enter) runGuarded([this] { B_OKClick(); });
    else if (key == Qt::Key_Escape) runGuarded([this] { B_CancelaClick(); });
    else if (key == Qt::Key_F3) runGuarded([this] { if (Pesquisar1->isEnabled()) B_PesquisaClick(); });
    else return QDialog::eventFilter(watched, event);
    return true;
  }
  // The search panel's menu: Enter searches; Esc and F3 belong to the grid only.
  if (enter) runGuarded([this] { Pesquisar2Click(); });
  else if (key != Qt::Key_Escape && key != Qt::Key_F3) return QDialog::eventFilter(watched, event);
  // Besides a handled Enter, this is where Esc and F3 from the panel end: consumed, with no
  // action.
  return true;
}

void TF_PesquisaGlobal::keyPressEvent(QKeyEvent* event) {
  // No form-wide menu: Enter and Esc elsewhere do nothing.
  const int key = event->key();
  // Without this, QDialog would act by itself, pressing a default button on Enter and rejecting
  // the dialog on Esc.
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace pi
