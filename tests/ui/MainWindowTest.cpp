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

#include "support/Fakes.h"
#include "ui/ClickableLabel.h"
#include "ui/ErrorBox.h"
#include "ui/MainForm.h"

using namespace tv;
using namespace tv::ui;

namespace {

TMainForm::Options BareWindow(bool tray = true) {
    TMainForm::Options options;
    options.runStartup = false;
    options.trayAvailable = [tray] { return tray; };
    return options;
}

QStringList Entries(QMenu* menu) {
    QStringList names;
    for (QAction* action : menu->actions()) names << action->objectName();
    return names;
}

}  // namespace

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
    test::FakeWorld world;
    TMainForm form(world.ctx, BareWindow());
    QCOMPARE(form.ButtonRun->text(), QStringLiteral("启动"));
    QVERIFY(form.ButtonRun->isEnabled());
    QCOMPARE(form.ButtonVisit->text(), QStringLiteral("访问"));
    QVERIFY(!form.ButtonVisit->isEnabled());
    QCOMPARE(form.ButtonStop->text(), QStringLiteral("已停止"));
    QVERIFY(!form.ButtonStop->isEnabled());
    QCOMPARE(form.ButtonTvOffical->text(), QStringLiteral("官网"));
    QVERIFY(form.MemoMessager->isReadOnly());
    QCOMPARE(form.MemoMessager->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(form.MemoMessager->font().pixelSize(), 15);
    QVERIFY(form.apacheAuthToggle->isChecked());
    QVERIFY(form.apacheAuthLabel->font().bold());
    for (ClickableLabel* link : {form.apacheAuthChangeBtn, form.copyAuthPassword}) {
        QVERIFY(link->font().underline());
        QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
    }
    QVERIFY(!form.MenuItemRunCommands->isVisible());
    QCOMPARE(form.windowTitle(), QStringLiteral("塔沃集成运行环境"));
    QCOMPARE(form.minimumSize(), QSize(550, 130));
    QVERIFY(form.TrayIcon()->toolTip() == QStringLiteral("打开塔沃集成运行环境"));
    QVERIFY(!form.TrayIcon()->isVisible());
    QVERIFY(form.TrayIcon()->contextMenu() == nullptr);
    // Tab order: the four buttons, the memo, then the bottom row.
    QCOMPARE(form.ButtonRun->nextInFocusChain(), form.ButtonVisit);
    QCOMPARE(form.ButtonVisit->nextInFocusChain(), form.ButtonStop);
    QCOMPARE(form.ButtonStop->nextInFocusChain(), form.ButtonTvOffical);
    QCOMPARE(form.ButtonTvOffical->nextInFocusChain(), form.MemoMessager);
}

void MainWindowTest::anchorsKeepButtonsAndStretchMemoAndBottomRow() {
    test::FakeWorld world;
    TMainForm form(world.ctx, BareWindow());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QWidget* client = form.centralWidget();
    QCOMPARE(client->size(), QSize(551, 365));
    QCOMPARE(form.ButtonRun->geometry(), QRect(15, 11, 112, 40));
    QCOMPARE(form.ButtonTvOffical->geometry(), QRect(423, 11, 112, 40));
    QCOMPARE(form.MemoMessager->geometry(), QRect(8, 64, 531, 258));
    QCOMPARE(form.FlowPanel1->geometry(), QRect(8, 330, 529, 32));

    form.resize(form.width() + 200, form.height() + 100);
    QTRY_COMPARE(client->size(), QSize(751, 465));
    QCOMPARE(form.ButtonRun->geometry(), QRect(15, 11, 112, 40));
    QCOMPARE(form.ButtonTvOffical->geometry(), QRect(423, 11, 112, 40));
    QCOMPARE(form.MemoMessager->geometry(), QRect(8, 64, 731, 358));
    QCOMPARE(form.FlowPanel1->geometry(), QRect(8, 430, 729, 32));

    // The bottom row's children flow left to right in their order.
    const int toggleRight = form.apacheAuthToggle->geometry().right();
    QVERIFY(form.apacheAuthLabel->x() > toggleRight);
    QVERIFY(form.apacheAuthChangeBtn->x() > form.apacheAuthLabel->geometry().right());
    QVERIFY(form.copyAuthPassword->x() > form.apacheAuthChangeBtn->geometry().right());

    form.resize(100, 50);
    QTRY_COMPARE(form.size(), QSize(550, 130));
}

void MainWindowTest::menuTreeHasEveryEntryShortcutAndLanguageHint() {
    test::FakeWorld world;
    TMainForm form(world.ctx, BareWindow());
    QStringList bar;
    for (QAction* action : form.menuBar()->actions()) bar << action->objectName();
    QCOMPARE(bar, QStringList({"MenuItemRunCommands", "MenuItemService", "MenuItemPassword", "MenuItemLog",
                               "MenuItemTool", "MenuItemLang", "MenuItemHelp", "MenuItemExit"}));
    QCOMPARE(Entries(form.MenuItemService),
             QStringList({"MenuItem2", "MenuItem1", "MenuItemViewService", "MenuItemUninstallService"}));
    QVERIFY(form.MenuItem1->isSeparator());
    QCOMPARE(Entries(form.MenuItemPassword), QStringList({"MenuItemChangeAuthAccount", "MenuItemConfirmMysqlPassword"}));
    QCOMPARE(Entries(form.MenuItemLog), QStringList({"MenuItemProductLog", "MenuItemProductProLog", "MenuItemApacheLog",
                                                     "MenuItemMysqlLog", "MenuItemPhpLog"}));
    QCOMPARE(Entries(form.MenuItemTool), QStringList({"MenuItemInitBat", "MenuItemDatabase", "MenuItemBackup"}));
    QCOMPARE(Entries(form.MenuItemLang), QStringList({"MenuItemZhcn", "MenuItemZhtw", "MenuItemEn"}));
    QCOMPARE(Entries(form.MenuItemHelp),
             QStringList({"MenuItemOfficialSite", "MenuItemOfficialHelp", "MenuItemXampp", "MenuItem16",
                          "MenuItemFlowChart", "MenuItemFaq", "MenuItemForum"}));
    QVERIFY(form.MenuItem16->isSeparator());
    QVERIFY(form.MenuItemRunCommands->menu() == nullptr);
    QVERIFY(form.MenuItemExit->menu() == nullptr);

    const std::pair<QAction*, Qt::Key> shortcuts[] = {
        {form.MenuItemViewService, Qt::Key_V}, {form.MenuItemUninstallService, Qt::Key_U},
        {form.MenuItemInitBat, Qt::Key_I},     {form.MenuItemDatabase, Qt::Key_D},
        {form.MenuItemBackup, Qt::Key_B},      {form.MenuItemOfficialSite, Qt::Key_O},
        {form.MenuItemFaq, Qt::Key_F},         {form.MenuItemForum, Qt::Key_T}};
    int withShortcut = 0;
    for (QAction* action : form.findChildren<QAction*>())
        if (!action->shortcut().isEmpty()) ++withShortcut;
    QCOMPARE(withShortcut, int(std::size(shortcuts)));
    for (const auto& [action, key] : shortcuts) QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | key));

    const std::pair<QAction*, const char*> languages[] = {
        {form.MenuItemZhcn, "zh_cn"}, {form.MenuItemZhtw, "zh_tw"}, {form.MenuItemEn, "en"}};
    for (const auto& [action, code] : languages) {
        QCOMPARE(action->toolTip(), QString::fromLatin1(code));
        QVERIFY(action->isCheckable());
        QVERIFY(action->actionGroup() == nullptr);
    }
}

void MainWindowTest::memoTakesEveryAppendAndContinuesLines() {
    test::FakeWorld world;
    TMainForm form(world.ctx, BareWindow());
    // LogMessage "A", AppendLogText "B", LogMessage "C"; then CR LF split
    // across two appends, a lone CR and LF-only texts.
    form.OnAppend("\r\nA");
    form.OnAppend("B");
    form.OnAppend("\r\nC");
    form.OnAppend("\r");
    form.OnAppend("\n正在停止服务：apachetv...");
    form.OnAppend("服务已停止。");
    form.OnAppend("x\ry\nz\r\n");
    QCOMPARE(form.MemoMessager->toPlainText(), QString());  // not before the event loop runs
    QCoreApplication::processEvents();
    QCOMPARE(form.MemoMessager->toPlainText(),
             QStringLiteral("\nAB\nC\n正在停止服务：apachetv...服务已停止。x\ny\nz\n"));
    // The caret follows the end.
    QCOMPARE(form.MemoMessager->textCursor().position(), form.MemoMessager->document()->characterCount() - 1);
}

void MainWindowTest::memoShowsTheBacklogFirst() {
    test::FakeWorld world;
    world.ctx.log.LogMessage("早");
    TMainForm form(world.ctx, BareWindow());
    world.ctx.log.AppendLogText("晚");
    form.FlushLog();
    QCOMPARE(form.MemoMessager->toPlainText(), QStringLiteral("\n早晚"));
}

void MainWindowTest::minimisingHidesIntoTheTrayAndAClickBringsTheWindowBack() {
    test::FakeWorld world;
    TMainForm form(world.ctx, BareWindow(true));
    form.showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.ShowInTaskBar(), TMainForm::TaskBarPresence::Default);

    // A click on the tray icon while the window is not minimised does nothing.
    form.TrayIcon1Click();
    QVERIFY(form.isMaximized());
    QCOMPARE(form.ShowInTaskBar(), TMainForm::TaskBarPresence::Default);

    form.setWindowState(form.windowState() | Qt::WindowMinimized);
    QCOMPARE(form.ShowInTaskBar(), TMainForm::TaskBarPresence::Never);
    QVERIFY(form.TrayIcon()->isVisible());
    QTRY_VERIFY(!form.isVisible());

    form.TrayIcon1Click();
    QVERIFY(form.isVisible());
    QCOMPARE(form.windowState(), Qt::WindowNoState);  // normal, not maximised as before
    QVERIFY(!form.TrayIcon()->isVisible());
    QCOMPARE(form.ShowInTaskBar(), TMainForm::TaskBarPresence::Always);
    // The first show's step is not repeated.
    QVERIFY(!form.IsFirstShow());

    // Any other state change goes back to the system default.
    form.showMaximized();
    QCOMPARE(form.ShowInTaskBar(), TMainForm::TaskBarPresence::Default);
}

void MainWindowTest::withoutTrayMinimisingKeepsTheWindowReachable() {
    test::FakeWorld world;
    TMainForm form(world.ctx, BareWindow(false));
    QVERIFY(form.TrayIcon() == nullptr);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    QVERIFY(form.isVisible());
}

void MainWindowTest::programmaticToggleOfTheCheckBoxRunsNoHandler() {
    test::FakeWorld world;
    TMainForm form(world.ctx, BareWindow());
    std::vector<std::string> errors;
    auto previous = SetErrorBoxFunction([&](const std::string& text) { errors.push_back(text); });
    AuthRow row;
    row.enabled = false;
    row.labelText = "用户名:tarvo 密码:abc";
    row.maroon = false;
    row.changeEnabled = false;
    form.ApplyAuthRow(row);
    SetErrorBoxFunction(previous);
    QVERIFY(errors.empty());
    QVERIFY(world.spawner.requests.empty());
    QVERIFY(!form.apacheAuthToggle->isChecked());
    QCOMPARE(form.apacheAuthLabel->text(), QStringLiteral("用户名:tarvo 密码:abc"));
    QCOMPARE(form.apacheAuthLabel->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    QVERIFY(!form.apacheAuthChangeBtn->isEnabled());
    row.maroon = true;
    form.ApplyAuthRow(row);
    QCOMPARE(form.apacheAuthLabel->palette().color(QPalette::WindowText), QColor(128, 0, 0));
}

QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
