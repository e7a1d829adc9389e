#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>

#include "platform/language/languagecomponent.h"
#include "platform/language/qttranslations.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/modal.h"

using namespace pi;

namespace {
// TearDown runs even after a fatal assertion, so a test that stops halfway cannot leave its
// language to the tests that follow. Some of those expect Portuguese titles without setting a
// language themselves.
struct LanguageReset : ::testing::Test {
  void TearDown() override { LanguageDispatcher::instance().setLanguage(Portuguese); }
};
}  // namespace

TEST_F(LanguageReset, ComponentsFollowTheDispatcherAndEmptyCellsKeepPortuguese) {
  QWidget form;
  // Table entries are matched to widgets and actions by object name, the form included, so these
  // names must equal the keys given to the table below.
  form.setObjectName(QStringLiteral("F_Teste"));
  auto* novo = new QPushButton(QStringLiteral("&Novo"), &form);
  novo->setObjectName(QStringLiteral("B_Novo"));
  auto* pesquisa = new QAction(QStringLiteral("&Pesquisa"), &form);
  pesquisa->setObjectName(QStringLiteral("B_Pesquisa_Principal"));
  LanguageComponent lang(&form);
  lang.table().caption(QStringLiteral("B_Novo"), QStringLiteral("&Novo"), QStringLiteral("&Nuevo"), QStringLiteral("&New"));
  // With only the Portuguese cell given, English has to fall back to "&Pesquisa". The form's
  // caption below has just its Spanish cell empty, so it reads "Test" in English and "Teste" in
  // Spanish.
  lang.table().caption(QStringLiteral("B_Pesquisa_Principal"), QStringLiteral("&Pesquisa"));
  lang.table().caption(QStringLiteral("F_Teste"), QStringLiteral("Teste"), QString(), QStringLiteral("Test"));
  lang.table().hint(QStringLiteral("B_Novo"), QStringLiteral("Cria um novo registro"));
  lang.table().text(QStringLiteral("IDS_0"), QStringLiteral("Listagem "), QStringLiteral("Listado"), QStringLiteral("Report"));

  LanguageDispatcher::instance().setLanguage(English);
  EXPECT_EQ(novo->text(), QStringLiteral("&New"));
  EXPECT_EQ(pesquisa->text(), QStringLiteral("&Pesquisa"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Test"));
  EXPECT_EQ(novo->toolTip(), QStringLiteral("Cria um novo registro"));
  EXPECT_EQ(lang.text(QStringLiteral("IDS_0")), QStringLiteral("Report"));
  LanguageDispatcher::instance().setLanguage(Spanish);
  EXPECT_EQ(novo->text(), QStringLiteral("&Nuevo"));
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Teste"));
  EXPECT_EQ(lang.text(QStringLiteral("IDS_0")), QStringLiteral("Listado"));
  // Out of range: Portuguese.
  LanguageDispatcher::instance().setLanguage(7);
  // The dispatcher itself must report Portuguese, not keep 7, and the components must have been
  // refreshed to match.
  EXPECT_EQ(LanguageDispatcher::instance().language(), Portuguese);
  EXPECT_EQ(novo->text(), QStringLiteral("&Novo"));
  EXPECT_EQ(lang.text(QStringLiteral("IDS_0")), QStringLiteral("Listagem "));
}

TEST_F(LanguageReset, MessageBoxCaptionsAndButtonsComeFromTheLanguageTable) {
  struct Case {
    int language;
    MessageCaption caption;
    const char* expected;
  };
  // The table holds the same warning caption for Portuguese and Spanish, so only the English row
  // tells a wrong language apart for that caption.
  const Case cases[] = {{Portuguese, MessageCaption::Warning, "Advertência"}, {Spanish, MessageCaption::Warning, "Advertência"},
                        {English, MessageCaption::Warning, "Warning"},        {Spanish, MessageCaption::Information, "Informacíon"},
                        {English, MessageCaption::Confirm, "Confirm"},        {Spanish, MessageCaption::Error, "Error"}};
  for (const Case& c : cases) EXPECT_EQ(messageCaption(c.caption, c.language), QString::fromUtf8(c.expected));
  EXPECT_EQ(messageButton(MessageButton::Yes, Spanish), QStringLiteral("&Si"));
  EXPECT_EQ(messageButton(MessageButton::Cancel, English), QStringLiteral("Cancel"));
  EXPECT_EQ(messageButton(MessageButton::Abort, Spanish), QStringLiteral("&Aborta"));

  ScriptedDialogs dlg;
  // While the scope lives, dialogs() reaches dlg. It is declared after dlg so that it is destroyed
  // first and never outlasts the object it points to.
  DialogsScope scope(dlg);
  LanguageDispatcher::instance().setLanguage(English);
  dialogs().warning(QStringLiteral("x"));
  EXPECT_EQ(dlg.last().title, QStringLiteral("Warning"));
  EXPECT_EQ(dlg.last().kind, Dialogs::Kind::Warning);
}

TEST(ScriptedDialogs, AnswersFromTheQueueThenTheDefaultAndRecordsEverything) {
  ScriptedDialogs dlg;
  dlg.queue(Dialogs::Answer::No);
  dlg.queue(Dialogs::Answer::Cancel);
  EXPECT_FALSE(dlg.confirm(QStringLiteral("Apagar?")));
  EXPECT_EQ(dlg.confirmCancel(QStringLiteral("Gravar?"), QStringLiteral("Título")), Dialogs::Answer::Cancel);
  // Both queued answers are used up by now, so this yes comes from the initial default.
  EXPECT_TRUE(dlg.confirm(QStringLiteral("De novo?")));
  dlg.setDefaultAnswer(Dialogs::Answer::No);
  EXPECT_EQ(dlg.confirmCancel(QStringLiteral("E agora?")), Dialogs::Answer::No);
  dlg.information(QStringLiteral("Pronto."));
  // Three confirmations, one of them with a cancel button, would not be enough: the fourth
  // question and the information box bring the record to five. The fatal check also guards the
  // indexing below.
  ASSERT_EQ(dlg.messages().size(), 5);
  EXPECT_EQ(dlg.messages()[1].title, QStringLiteral("Título"));
  EXPECT_EQ(dlg.messages()[1].buttons, Dialogs::Buttons::YesNoCancel);
  EXPECT_EQ(dlg.messages()[0].title, QStringLiteral("Confirmação"));
  // An information box records Ok even though the default answer was just set to No.
  EXPECT_EQ(dlg.last().answer, Dialogs::Answer::Ok);
  EXPECT_EQ(dlg.last().kind, Dialogs::Kind::Information);
}

TEST(ModuleApp, OwnsGlobalWindowsAndObjectsAndFreesThem) {
  QPointer<QWidget> window = ModuleApp::instance().own(new QWidget);
  QPointer<QObject> object = ModuleApp::instance().own(new QObject);
  QPointer<QWidget> early = ModuleApp::instance().own(new QWidget);
  EXPECT_TRUE(window->isWindow());
  // The count of 3 needs a ModuleApp that owned nothing before this test.
  EXPECT_EQ(ModuleApp::instance().owned().size(), 3);
  // Releasing deletes the window at once, while the other two live until destroy().
  ModuleApp::instance().release(early);
  EXPECT_TRUE(early.isNull());
  ModuleApp::destroy();
  EXPECT_FALSE(ModuleApp::exists());
  EXPECT_TRUE(window.isNull());
  EXPECT_TRUE(object.isNull());
}

TEST(RunModal, ScriptedStepsDriveTheWindowWithoutAnEventLoop) {
  QWidget w;
  QStringList seen;
  // Steps run in the order they were pushed, and the window must already be visible and modal when
  // the first one gets it.
  ModalScript::push([&](QWidget& shown) {
    seen << QStringLiteral("first");
    EXPECT_TRUE(shown.isVisible());
    EXPECT_EQ(shown.windowModality(), Qt::ApplicationModal);
  });
  ModalScript::push([&](QWidget& shown) {
    seen << QStringLiteral("second");
    shown.close();
  });
  runModal(w);
  EXPECT_EQ(seen, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
  EXPECT_FALSE(w.isVisible());

  // A script that forgets to close fails loudly instead of hanging.
  ModalScript::push([](QWidget&) {});
  EXPECT_THROW(runModal(w), std::logic_error);
  EXPECT_FALSE(w.isVisible());
}

TEST(RunModal, WithoutAScriptALocalLoopRunsUntilTheWindowCloses) {
  QWidget w;
  // A zero timer fires only when events are processed, so it can be armed before runModal and
  // still close the window from inside the loop.
  QTimer::singleShot(0, &w, [&] { w.close(); });
  runModal(w);
  EXPECT_FALSE(w.isVisible());
}

// Qt's own texts (the edit menu, the dialogs' buttons) follow the module's language, and go
// back to Qt's English when the translations object goes.
TEST_F(LanguageReset, QtsOwnTextsFollowTheLanguage) {
  // translate() returns its source text when no installed translator knows it, which is why plain
  // English marks the state without translations.
  const auto undo = [] { return QCoreApplication::translate("QLineEdit", "&Undo"); };
  const auto cancel = [] { return QCoreApplication::translate("QPlatformTheme", "Cancel"); };
  {
    QtTranslations qt;
    ASSERT_FALSE(qt.loadedFile().isEmpty()) << "Qt's translations missing in " << QtTranslations::folder().toStdString();
    EXPECT_EQ(undo(), QStringLiteral("&Desfazer"));
    EXPECT_EQ(cancel(), QStringLiteral("Cancelar"));
    LanguageDispatcher::instance().setLanguage(English);
    EXPECT_EQ(undo(), QStringLiteral("&Undo"));
    LanguageDispatcher::instance().setLanguage(Spanish);
    // "Cancelar" is the same word in Portuguese and Spanish, so it is the undo text that proves
    // the switch.
    EXPECT_EQ(undo(), QStringLiteral("&Deshacer"));
    EXPECT_EQ(cancel(), QStringLiteral("Cancelar"));
    LanguageDispatcher::instance().setLanguage(Portuguese);
    EXPECT_EQ(undo(), QStringLiteral("&Desfazer"));
  }
  EXPECT_EQ(undo(), QStringLiteral("&Undo"));
}
