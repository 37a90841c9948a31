// The main window without the startup sequence: layout, menu tree, the memo
// as the activity log's sink, the tray, the copy link.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QtTest>

#include "Controls.h"
#include "UiBundle.h"
#include "support/Fakes.h"
#include "ui/qt/Program.h"

using namespace tv;
using namespace tv::ui;
using tv::test::MainControls;

namespace {

// The lambda holds tray by value, because the form may ask after this function has returned. It
// makes the result independent of whether the desktop running the tests has a tray.
TMainForm::Options Tray(bool tray) {
    TMainForm::Options options;
    options.trayAvailable = [tray] { return tray; };
    return options;
}

// The windows over a context whose startup never ran (the design states).
struct BareWindow {
    // The comma expression runs before(world) first and then yields the context, so the callback
    // can prepare the world before a window exists. An empty function is skipped.
    explicit BareWindow(bool tray = true, const std::function<void(test::FakeWorld&)>& before = {})
        : windows((before ? before(world) : void(), world.ctx), progress, errors.box, nullptr, Tray(tray)) {}
    // Declared ahead of windows on purpose: members are built in this order and destroyed in
    // reverse, so the world, the error capture and the progress outlive the windows that refer to
    // them.
    test::FakeWorld world;
    test::ErrorBoxCapture errors;
    StartupProgress progress;
    Windows windows;
};

// Object names in menu order. Separators are actions too, so they appear in the lists and their
// places are checked as well.
QStringList Entries(QMenu* menu) {
    QStringList names;
    for (QAction* action : menu->actions()) names << action->objectName();
    return names;
}

}  // namespace

// Each test takes a fresh BareWindow and drives its form, its log or its model directly. No
// startup sequence has run, so the captions are those of the design state, without what a language
// file and the product name would add.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void controlsStartInTheirDesignState();
    void anchorsKeepButtonsAndStretchMemoAndBottomRow();
    void menuTreeHasEveryEntryShortcutAndLanguageHint();
    void memoTakesEveryAppendAndContinuesLines();
    void memoShowsTheBacklogFirst();
    void minimisingHidesIntoTheTrayAndAClickBringsTheWindowBack();
    void withoutTrayMinimisingKeepsTheWindowReachable();
    void programmaticToggleOfTheCheckBoxRunsNoHandler();
};

void MainWindowTest::controlsStartInTheirDesignState() {
    BareWindow bare;
    TMainForm& form = bare.windows.form;
    MainControls ui(form);
    // Visit reads just "访问" here; on a started bundle the product name follows it.
    QCOMPARE(ui.ButtonRun->text(), QStringLiteral("启动"));
    QVERIFY(ui.ButtonRun->isEnabled());
    QCOMPARE(ui.ButtonVisit->text(), QStringLiteral("访问"));
    QVERIFY(!ui.ButtonVisit->isEnabled());
    QCOMPARE(ui.ButtonStop->text(), QStringLiteral("已停止"));
    QVERIFY(!ui.ButtonStop->isEnabled());
    QCOMPARE(ui.ButtonTvOffical->text(), QStringLiteral("官网"));
    QVERIFY(ui.MemoMessager->isReadOnly());
    QCOMPARE(ui.MemoMessager->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(ui.MemoMessager->font().pixelSize(), 15);
    QVERIFY(ui.apacheAuthToggle->isChecked());
    QVERIFY(ui.apacheAuthLabel->font().bold());
    for (ClickableLabel* link : {ui.apacheAuthChangeBtn, ui.copyAuthPassword}) {
        QVERIFY(link->font().underline());
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    }
    QVERIFY(!ui.MenuItemRunCommands->isVisible());
    QCOMPARE(form.windowTitle(), QStringLiteral("塔沃集成运行环境"));
    QCOMPARE(form.minimumSize(), QSize(550, 130));
    QVERIFY(form.TrayIcon()->toolTip() == QStringLiteral("打开塔沃集成运行环境"));
    // The icon object and its menu exist from the start, but the icon shows only once the window
    // is minimised.
    QVERIFY(!form.TrayIcon()->isVisible());
    // The right-click menu of the icon: Show, Start, Stop, Exit.
    QCOMPARE(form.TrayIcon()->contextMenu()->actions().size(), 4);
    // Tab order: the four buttons, the memo, then the bottom row.
    QCOMPARE(ui.ButtonRun->nextInFocusChain(), ui.ButtonVisit);
    QCOMPARE(ui.ButtonVisit->nextInFocusChain(), ui.ButtonStop);
    QCOMPARE(ui.ButtonStop->nextInFocusChain(), ui.ButtonTvOffical);
    QCOMPARE(ui.ButtonTvOffical->nextInFocusChain(), ui.MemoMessager);
}

void MainWindowTest::anchorsKeepButtonsAndStretchMemoAndBottomRow() {
    BareWindow bare;
    TMainForm& form = bare.windows.form;
    MainControls ui(form);
    form.show();
    // The sizes are read after the window is on screen, when its layout has been applied.
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget* client = form.centralWidget();
    QCOMPARE(client->size(), QSize(551, 365));
    QCOMPARE(ui.ButtonRun->geometry(), QRect(15, 11, 112, 40));
    QCOMPARE(ui.ButtonTvOffical->geometry(), QRect(423, 11, 112, 40));
    QCOMPARE(ui.MemoMessager->geometry(), QRect(8, 64, 531, 258));
    QCOMPARE(ui.FlowPanel1->geometry(), QRect(8, 330, 529, 32));

    // Growing by 200 x 100 moves each anchored edge by that much: the memo goes from 531 x 258 to
    // 731 x 358, and the bottom row from y 330 to 430 and from 529 to 729 wide. The buttons keep
    // place and size.
    form.resize(form.width() + 200, form.height() + 100);
    // The window system may deliver the new size later, so this waits for it; the checks after it
    // then need no wait.
    QTRY_COMPARE(client->size(), QSize(751, 465));
    QCOMPARE(ui.ButtonRun->geometry(), QRect(15, 11, 112, 40));
    QCOMPARE(ui.ButtonTvOffical->geometry(), QRect(423, 11, 112, 40));
    QCOMPARE(ui.MemoMessager->geometry(), QRect(8, 64, 731, 358));
    QCOMPARE(ui.FlowPanel1->geometry(), QRect(8, 430, 729, 32));

    // The bottom row's children flow left to right in their order.
    const int toggleRight = ui.apacheAuthToggle->geometry().right();
    QVERIFY(ui.apacheAuthLabel->x() > toggleRight);
    QVERIFY(ui.apacheAuthChangeBtn->x() > ui.apacheAuthLabel->geometry().right());
    QVERIFY(ui.copyAuthPassword->x() > ui.apacheAuthChangeBtn->geometry().right());

    // A request below the minimum is raised to 550 x 130, which keeps the controls from being
    // squeezed further.
    form.resize(100, 50);
    QTRY_COMPARE(form.size(), QSize(550, 130));
}

void MainWindowTest::menuTreeHasEveryEntryShortcutAndLanguageHint() {
    BareWindow bare;
    TMainForm& form = bare.windows.form;
    MainControls ui(form);
    QStringList bar;
    for (QAction* action : form.menuBar()->actions()) bar << action->objectName();
    QCOMPARE(bar, QStringList({"MenuItemRunCommands", "MenuItemService", "MenuItemPassword", "MenuItemLog",
                               "MenuItemTool", "MenuItemLang", "MenuItemHelp", "MenuItemExit"}));
    QCOMPARE(Entries(ui.MenuItemService),
             QStringList({"MenuItem2", "MenuItem1", "MenuItemViewService", "MenuItemUninstallService"}));
    QVERIFY(ui.MenuItem1->isSeparator());
    QCOMPARE(Entries(ui.MenuItemPassword), QStringList({"MenuItemChangeAuthAccount", "MenuItemConfirmMysqlPassword"}));
    QCOMPARE(Entries(ui.MenuItemLog), QStringList({"MenuItemProductLog", "MenuItemProductProLog", "MenuItemApacheLog",
                                                     "MenuItemMysqlLog", "MenuItemPhpLog", "MenuItemPanelLog"}));
    QCOMPARE(Entries(ui.MenuItemTool), QStringList({"MenuItemInitBat", "MenuItemDatabase", "MenuItemBackup"}));
    QCOMPARE(Entries(ui.MenuItemLang), QStringList({"MenuItemZhcn", "MenuItemZhtw", "MenuItemEn"}));
    QCOMPARE(Entries(ui.MenuItemHelp),
             QStringList({"MenuItemOfficialSite", "MenuItemOfficialHelp", "MenuItemXampp", "MenuItem16",
                          "MenuItemFlowChart", "MenuItemFaq", "MenuItemForum", "MenuItemDiagnosticReport"}));
    QVERIFY(ui.MenuItem16->isSeparator());
    // This entry and Exit sit in the bar without a menu of their own, so choosing them runs the
    // command directly.
    QVERIFY(ui.MenuItemRunCommands->menu() == nullptr);
    QVERIFY(ui.MenuItemExit->menu() == nullptr);

    const std::pair<QAction*, Qt::Key> shortcuts[] = {
        {ui.MenuItemViewService, Qt::Key_V}, {ui.MenuItemUninstallService, Qt::Key_U},
        {ui.MenuItemInitBat, Qt::Key_I},     {ui.MenuItemDatabase, Qt::Key_D},
        {ui.MenuItemBackup, Qt::Key_B},      {ui.MenuItemOfficialSite, Qt::Key_O},
        {ui.MenuItemFaq, Qt::Key_F},         {ui.MenuItemForum, Qt::Key_T}};
    // Counts the shortcuts of the whole form. A shortcut added to an action outside the table
    // makes the count differ from its eight pairs, so it cannot slip in unnoticed.
    int withShortcut = 0;
    for (QAction* action : form.findChildren<QAction*>())
        if (!action->shortcut().isEmpty()) ++withShortcut;
    QCOMPARE(withShortcut, int(std::size(shortcuts)));
    for (const auto& [action, key] : shortcuts) QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | key));

    const std::pair<QAction*, const char*> languages[] = {
        {ui.MenuItemZhcn, "zh_cn"}, {ui.MenuItemZhtw, "zh_tw"}, {ui.MenuItemEn, "en"}};
    for (const auto& [action, code] : languages) {
        // The tooltip holds the language code, the same code that names the catalogue file, as en
        // for en.ini.
        QCOMPARE(action->toolTip(), QString::fromLatin1(code));
        QVERIFY(action->isCheckable());
        // Without a group Qt does not make the ticks exclusive; the program has to clear the other
        // two itself when a language is chosen.
        QVERIFY(action->actionGroup() == nullptr);
    }
}

void MainWindowTest::memoTakesEveryAppendAndContinuesLines() {
    BareWindow bare;
    test::FakeWorld& world = bare.world;
    TMainForm& form = bare.windows.form;
    MainControls ui(form);
    // LogMessage "A", AppendLogText "B", LogMessage "C"; then CR LF split
    // across two appends, a lone CR and LF-only texts: the document's lines.
    world.ctx.log.LogMessage("A");
    world.ctx.log.AppendLogText("B");
    world.ctx.log.LogMessage("C");
    // This return already ends the line. The newline that opens the next append belongs to the
    // same break and must not add an empty line, although it comes in a separate call.
    world.ctx.log.AppendLogText("\r");
    world.ctx.log.AppendLogText("\n正在停止服务：apachetv...");
    world.ctx.log.AppendLogText("服务已停止。");
    world.ctx.log.AppendLogText("x\ry\nz\r\n");
    // LogMessage puts its break in front of the text, so the document opens with an empty line, B
    // lands behind A, and C starts a new line. The last text breaks after x, y and z, and its
    // closing CR LF counts once.
    QCOMPARE(ui.MemoMessager->toPlainText(),
             QStringLiteral("\nAB\nC\n正在停止服务：apachetv...服务已停止。x\ny\nz\n"));
    // The caret follows the end.
    QCOMPARE(ui.MemoMessager->textCursor().position(), ui.MemoMessager->document()->characterCount() - 1);
}

void MainWindowTest::memoShowsTheBacklogFirst() {
    // The message is logged before the windows exist, so it can reach the memo only from what the
    // log has kept.
    BareWindow bare(true, [](test::FakeWorld& world) { world.ctx.log.LogMessage("早"); });
    test::FakeWorld& world = bare.world;
    TMainForm& form = bare.windows.form;
    MainControls ui(form);
    // Arrives after the backlog and continues its line: "早" and "晚" end up together, with nothing
    // lost or shown twice.
    world.ctx.log.AppendLogText("晚");
    QCOMPARE(ui.MemoMessager->toPlainText(), QStringLiteral("\n早晚"));
}

void MainWindowTest::minimisingHidesIntoTheTrayAndAClickBringsTheWindowBack() {
    BareWindow bare(true);
    TMainForm& form = bare.windows.form;
    MainControls ui(form);
    // Starts maximised so that the later return to the normal state can be told from a return to
    // the state before.
    form.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.ShowInTaskBar(), model::TaskBarPresence::Default);

    // A click on the tray icon while the window is not minimised does nothing.
    form.TrayIcon1Click();
    QVERIFY(form.isMaximized());
    QCOMPARE(form.ShowInTaskBar(), model::TaskBarPresence::Default);

    // Adds the minimised flag and keeps the maximised one, as when a user minimises a maximised
    // window.
    form.setWindowState(form.windowState() | Qt::WindowMinimized);
    QCOMPARE(form.ShowInTaskBar(), model::TaskBarPresence::Never);
    QVERIFY(form.TrayIcon()->isVisible());
    // The task bar state and the icon change at once, but the hiding is posted, so it needs a
    // wait.
    QTRY_VERIFY(!form.isVisible());

    form.TrayIcon1Click();
    QVERIFY(form.isVisible());
    QCOMPARE(form.windowState(), Qt::WindowNoState);  // normal, not maximised as before
    QVERIFY(!form.TrayIcon()->isVisible());
    // The task bar presence goes from Default to Never when minimised, to Always when brought
    // back, and to Default again at the next change of state.
    QCOMPARE(form.ShowInTaskBar(), model::TaskBarPresence::Always);
    // The first show's step is not repeated.
    QVERIFY(!form.Model().IsFirstShow());

    // Any other state change goes back to the system default.
    form.showMaximized();
    QCOMPARE(form.ShowInTaskBar(), model::TaskBarPresence::Default);
}

void MainWindowTest::withoutTrayMinimisingKeepsTheWindowReachable() {
    BareWindow bare(false);
    TMainForm& form = bare.windows.form;
    MainControls ui(form);
    // Without a tray there is no icon to click, so hiding the window would leave the user no way
    // back to it.
    QVERIFY(form.TrayIcon() == nullptr);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(form.windowState() & Qt::WindowMinimized);
    // The tray case hides the window through a posted call: a call posted
    // after it runs after it, so once this one ran, a hide would have too.
    bool drained = false;
    QMetaObject::invokeMethod(&form, [&drained] { drained = true; }, Qt::QueuedConnection);
    QTRY_VERIFY(drained);
    // Qt counts a minimised window as visible, so this fails only if the window was really hidden.
    QVERIFY(form.isVisible());
}

void MainWindowTest::programmaticToggleOfTheCheckBoxRunsNoHandler() {
    BareWindow bare;
    test::FakeWorld& world = bare.world;
    TMainForm& form = bare.windows.form;
    MainControls ui(form);
    // A change of the settings shown by the program is no click of the user.
    UserConfigurationRecord& user = world.ctx.UserConfiguration;
    // The check box starts ticked, so switching off is a real change of its state and not a call
    // without effect.
    user.EnableApacheAuth = false;
    user.ApacheAuthAccount = "tarvo";
    user.ApacheAuthPassword = "abc";
    // Brings the check box, the label and the link in line with the record. The box changes its
    // state here just as after a click, yet the click's handler must not run.
    form.Model().OnSettingsChanged();
    QVERIFY(bare.errors.texts.empty());
    QVERIFY(world.spawner.requests.empty());
    QVERIFY(!ui.apacheAuthToggle->isChecked());
    QCOMPARE(ui.apacheAuthLabel->text(), QStringLiteral("用户名:tarvo 密码:abc"));
    QCOMPARE(ui.apacheAuthLabel->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    QVERIFY(!ui.apacheAuthChangeBtn->isEnabled());
    // Switching on is the telling direction: a user's click would run htpasswd here, so an empty
    // request list proves that the handler stayed out.
    user.EnableApacheAuth = true;
    form.Model().OnSettingsChanged();
    QCOMPARE(ui.apacheAuthLabel->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    QVERIFY(world.spawner.requests.empty());
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
