/*
 * Takes a module through the calls a host makes: startup, DBSync on the host's connection, the
 * opening of a list screen and LibExit. The fixture registers the global objects and both
 * factories before startup, and counts the screens asked for and the exceptions handled. DBSync
 * puts the module's dialogs and exception handler in place for the whole process, so teardown
 * removes them before the next test runs.
 */
#include <QSqlQuery>

#include "platform/language/language.h"
#include "base/apperror.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/guarded.h"
#include "platform/ui/modal.h"
#include "session/datamodule.h"
#include "module/module.h"
#include "support/dbtest.h"

using pi::test::DbTest;

class ModuleTest : public DbTest {
 protected:
  void SetUp() override {
    DbTest::SetUp();
    // A skip raised in the base SetUp only returns from that function, so the rest must be held
    // back here.
    if (IsSkipped()) return;
    // The last argument settles the lifetime: LibExit empties the entry added with true, while the
    // object of the one added with false outlives it.
    module.addGlobal(QStringLiteral("F_PesquisaGlobal"), [] { return new QObject; }, true);
    module.addGlobal(QStringLiteral("F_PesquisaGlobal5Report"), [] { return new QObject; }, false);
    module.setServicesFactory([this] {
      pi::ModuleServices s;
      s.dialogs = &moduleDialogs;
      s.exceptionHandler = [this](std::exception_ptr) { ++handled; };
      return s;
    });
    module.setListFactory([this](const pi::ModuleServices& services) {
      EXPECT_EQ(services.dialogs, &moduleDialogs);
      ++listsCreated;
      auto* w = new QWidget;
      w->setObjectName(QStringLiteral("F_ImportacaoProduto"));
      return w;
    });
    module.startup(pi::ModuleSettings{}, QString());
  }
  void TearDown() override {
    // LibExit leaves DataModule_Library null, so a test that already called it does not go through
    // it twice.
    if (pi::DataModule_Library) module.LibExit();
    // DBSync installed this fixture's services process-wide.
    pi::installDialogs(nullptr);
    pi::resetExceptionHandler();
    pi::ModalScript::clear();
    DbTest::TearDown();
  }
  void serverClockAhead(qint64 seconds) {
    exec(QStringLiteral("DELETE FROM velta.parametro_servidor"));
    exec(QStringLiteral("INSERT INTO velta.parametro_servidor (nome, valor) VALUES ('CLOCK_OFFSET_SECONDS', '%1')").arg(seconds));
  }
  pi::ScriptedDialogs moduleDialogs;
  int handled = 0;
  pi::Module module;
  int listsCreated = 0;
};

TEST_P(ModuleTest, DBSyncTakesTheHostsParametersAndLanguage) {
  // The part after the *BDE* prefix becomes the parameter name: *BDE*LANGUAGE with 3 gives
  // LANGUAGE=3, and the same 3 selects the language.
  insertSessionRow(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("3"), 1);
  insertSessionRow(QStringLiteral("*BDE*USER NAME"), QStringLiteral("ANA"), 2);
  module.DBSync(&conn());
  pi::Database& db1 = *pi::DataModule_Library->Database1;
  EXPECT_TRUE(db1.adopted());
  EXPECT_EQ(db1.params(), (QStringList{QStringLiteral("LANGUAGE=3"), QStringLiteral("USER NAME=ANA")}));
  EXPECT_EQ(pi::LanguageDispatcher::instance().language(), 3);
  // A second call finds no rows: an empty list and Portuguese.
  module.DBSync(&conn());
  EXPECT_TRUE(db1.params().isEmpty());
  EXPECT_EQ(pi::LanguageDispatcher::instance().language(), 1);
  insertSessionRow(QStringLiteral("*BDE*LANGUAGE"), QStringLiteral("x"), 1);
  module.DBSync(&conn());
  EXPECT_EQ(pi::LanguageDispatcher::instance().language(), 1);
  EXPECT_THROW(module.DBSync(nullptr), pi::AppError);
}

// DBSync hands the module's services out: their dialogs and exception handler take over;
// without services it fails rather than run on nothing.
TEST_P(ModuleTest, DBSyncInstallsTheModuleServices) {
  module.DBSync(&conn());
  pi::dialogs().information(QStringLiteral("olá"));
  EXPECT_EQ(moduleDialogs.texts(), QStringList{QStringLiteral("olá")});
  pi::handleException(std::make_exception_ptr(pi::AppError(QStringLiteral("falha"))));
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(module.services().dialogs, &moduleDialogs);

  // A factory that returns empty services and a missing factory fail alike, even though the
  // earlier DBSync had succeeded.
  module.setServicesFactory([] { return pi::ModuleServices{}; });
  EXPECT_THROW(module.DBSync(&conn()), pi::MissingService);
  module.setServicesFactory(nullptr);
  EXPECT_THROW(module.DBSync(&conn()), pi::MissingService);
}

TEST_P(ModuleTest, LibExitEmptiesTheGlobalsItOwns) {
  // The QPointer turns null when its object is destroyed, so survival can be checked without
  // touching a dangling pointer.
  QPointer<QObject> report = module.global(QStringLiteral("F_PesquisaGlobal5Report"));
  ASSERT_NE(module.global(QStringLiteral("F_PesquisaGlobal")), nullptr);
  module.LibExit();
  EXPECT_EQ(module.global(QStringLiteral("F_PesquisaGlobal")), nullptr);
  EXPECT_EQ(pi::DataModule_Library, nullptr);
  // The multi-select dialog goes with the application object, not with LibExit.
  EXPECT_FALSE(report.isNull());
  pi::ModuleApp::instance().release(report);
}

TEST_P(ModuleTest, ModalOpeningChecksTheServerClock) {
  module.DBSync(&conn());
  pi::ScriptedDialogs dialogs;
  // This scope has to open after DBSync, which installs moduleDialogs and would otherwise take the
  // messages counted below.
  pi::DialogsScope scope(dialogs);
  struct Case {
    qint64 offset;
    bool shown;
  };
  // The limit is three hours, 10800 seconds, in either direction: 10798 opens the screen and 10805
  // does not. The few seconds of margin keep the time that passes during the test from deciding a
  // case.
  for (const Case& c : {Case{3 * 3600 - 2, true}, Case{-(3 * 3600 - 2), true}, Case{3 * 3600 + 5, false},
                        Case{-(3 * 3600 + 5), false}}) {
    serverClockAhead(c.offset);
    dialogs.clear();
    bool shown = false;
    // A modal call returns once its window closes, so the closing step is queued beforehand. A
    // refused case queues none, since the step would stay behind for a later modal.
    if (c.shown) pi::ModalScript::push([&shown](QWidget& w) { shown = true; w.close(); });
    module.Ex_F_ImportacaoProduto(true);
    EXPECT_EQ(shown, c.shown) << c.offset;
    EXPECT_EQ(dialogs.messages().size(), c.shown ? 0 : 1) << c.offset;
    if (!c.shown) {
      EXPECT_EQ(dialogs.last().text, QStringLiteral("Data/hora do servidor é muito diferente do computador local."));
    }
    // The modal screen is freed when the call returns.
    EXPECT_TRUE(module.lastList() == nullptr);
  }
  // Modeless: no clock check, the screen stays open.
  module.Ex_F_ImportacaoProduto(false);
  ASSERT_NE(module.lastList(), nullptr);
  EXPECT_TRUE(module.lastList()->isVisible());
  // This is still the message of the last refused case; the modeless opening added none.
  EXPECT_EQ(dialogs.messages().size(), 1);
  // Four modal cases and one modeless opening make five: a refused opening has its screen created
  // too.
  EXPECT_EQ(listsCreated, 5);
  pi::ModuleApp::instance().release(module.lastList());
}

PI_DB_TEST_SUITE(ModuleTest);
