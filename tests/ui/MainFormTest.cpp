// The main window on a started bundle: languages, the stack buttons driven by
// Start and Stop, the access row and its links, the dialogs opened from the
// window, the hourglass and the error box around handlers.
#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTimer>

#include <condition_variable>
#include <mutex>
#include <QtTest>

#include "UiWorld.h"
#include "stack/Version.h"
#include "ui/qt/ClickableLabel.h"

using namespace tv;
using namespace tv::test;
using namespace tv::ui;

namespace {

// Plain byte search, so both texts have to be UTF-8 in the same form; an empty part is found in
// any text.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Runs action once the modal dialog that the next call opens is up, then
// closes what is still open.
void WhenModal(const std::function<void(QWidget*)>& action) {
    // Call this before the step that opens the dialog, because that step does not return until the
    // dialog closes. The zero timer then fires inside the dialog's event loop. The lambda holds
    // its own copy of action, as it runs after WhenModal has returned; what the action captures by
    // reference must still live then.
    QTimer::singleShot(0, [action] {
        QWidget* modal = QApplication::activeModalWidget();
        QVERIFY(modal);
        action(modal);
        // An action that pressed the dialog's button may have closed it already. If not, closing
        // it here lets the waiting call return, so the test cannot hang.
        if (modal->isVisible()) modal->close();
    });
}

// The hourglass shows over the whole application: the override cursor.
Qt::CursorShape CursorShape() {
    // The pointer is null while no override cursor is set. That case maps to the arrow, so callers
    // compare a shape in both states.
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::ArrowCursor;
}

struct Caption {
    const char* name;
    QString text;
};

// Finds a caption by object name: "window" is the title, then actions, buttons and labels are
// tried in turn. A check box is found as a button. A name that matches nothing gives a "<missing
// ...>" text, so the comparison fails with the name in its message instead of following a null
// pointer.
QString TextOf(TMainForm& form, const char* name) {
    if (QString(name) == "window") return form.windowTitle();
    if (auto* action = form.findChild<QAction*>(name)) return action->text();
    if (auto* button = form.findChild<QAbstractButton*>(name)) return button->text();
    if (auto* label = form.findChild<QLabel*>(name)) return label->text();
    return "<missing " + QString(name) + ">";
}

}  // namespace

// Each test builds its own UiProgram, works the real widgets or the model behind them, and reads
// the result back from the form, the memo, the context and the scripted world. The clipboard and
// the override cursor belong to the whole application, so tests that read the clipboard clear it
// first.
class MainFormTest : public QObject {
    Q_OBJECT
private slots:
    void applyLanguageSetsEveryCaptionAndTheTicks_data();
    void applyLanguageSetsEveryCaptionAndTheTicks();
    void choosingTheActiveLanguageAgainReadsNoFile();
    void aLanguageThatFailsToLoadChangesNothing();
    void bottomRowStaysOneLineAndShortensOnlyTheLabel();
    void keyboardReachesTheLinksAndTheTrayMenuFollowsTheWindow();
    void runningStartButtonTakesTheRuningKey();
    void emptyProductNameLeavesTheFixedParts();
    void startAndStopDriveTheButtons();
    void aFailedStartReturnsToStopped();
    void copyLinkCopiesThePasswordUntilThePointerLeaves();
    void accessToggleRewritesAndRecolours();
    void accountDialogSavesAndUpdatesTheRow();
    void portDialogOpensFromTheMenu();
    void handlerErrorShowsTheBoxAndClearsTheHourglass();
    void shortcutsReachTheirHandlers();
    void aSlowStartRunsWhileTheWindowRepaintsAndASecondClickIsRefused();
};

// Qt Test calls this before the slot of the same name and then runs that slot once per row. A
// caption is a pair of object name and expected text. The English row goes through the menus at
// length; the Chinese one samples them, with the captions that contain the product name among
// them.
void MainFormTest::applyLanguageSetsEveryCaptionAndTheTicks_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QList<QStringList>>("captions");
    QTest::newRow("en") << "en"
                        << QList<QStringList>{
                               {"window", "Tarvo Web Server Environment " TV_VERSION_TEXT},
                               {"MenuItemService", "Services"},
                               {"MenuItem2", "Port Settings\u2026"},
                               {"MenuItemViewService", "View Services"},
                               {"MenuItemUninstallService", "Uninstall Services"},
                               {"MenuItemPassword", "Passwords"},
                               {"MenuItemTool", "Tools"},
                               {"MenuItemInitBat", "Generate Scripts"},
                               {"MenuItemDatabase", "Database"},
                               {"MenuItemBackup", "Back Up\u00a0Tarvo"},
                               {"MenuItemLang", "Language"},
                               {"MenuItemZhcn", "简体中文"},
                               {"MenuItemZhtw", "繁體中文"},
                               {"MenuItemEn", "English"},
                               {"MenuItemHelp", "Help"},
                               {"MenuItemOfficialSite", "Official Website"},
                               {"MenuItemOfficialHelp", "Documentation"},
                               {"MenuItemFlowChart", "Flowchart"},
                               {"MenuItemFaq", "FAQ"},
                               {"MenuItemForum", "Official Forum"},
                               {"MenuItemExit", "Exit"},
                               {"MenuItemRunCommands", "Run Command\u2026"},
                               {"MenuItemConfirmMysqlPassword", "Database Password\u2026"},
                               {"MenuItemChangeAuthAccount", "Apache Login Settings\u2026"},
                               {"MenuItemProductLog", "Tarvo Logs"},
                               {"MenuItemMysqlLog", "MySQL Logs"},
                               {"MenuItemPhpLog", "PHP Logs"},
                               {"MenuItemApacheLog", "Apache Logs"},
                               {"MenuItemLog", "Logs"},
                               {"ButtonVisit", "Visit Tarvo"},
                               {"ButtonTvOffical", "Tarvo Website"},
                               {"ButtonStop", "Stopped"},
                               {"ButtonRun", "Start\u00a0"},
                               {"apacheAuthToggle", "Enable Apache login"},
                               {"apacheAuthChangeBtn", "Change"},
                               {"copyAuthPassword", "Copy password"},
                               {"MenuItemXampp", "XAMPP"},
                           };
    QTest::newRow("zh_cn") << "zh_cn"
                           << QList<QStringList>{
                                  {"window", "塔沃集成运行环境 " TV_VERSION_TEXT},
                                  {"MenuItemBackup", "备份塔沃"},
                                  {"MenuItemDatabase", "数 据 库"},
                                  {"MenuItemProductLog", "塔沃日志"},
                                  {"ButtonVisit", "访问塔沃"},
                                  {"ButtonTvOffical", "塔沃官网"},
                                  {"ButtonRun", "启动"},
                                  {"ButtonStop", "已停止"},
                                  {"apacheAuthToggle", "启用 Apache 用户访问验证"},
                              };
}

void MainFormTest::applyLanguageSetsEveryCaptionAndTheTicks() {
    QFETCH(QString, code);
    QFETCH(QList<QStringList>, captions);
    UiProgram program;
    program.Show();
    TMainForm& form = *program.form;
    MainControls ui(form);
    // Any code other than "en" takes the zh_cn entry, so a row for a third language needs its own
    // case here and in the label text below.
    QAction* entry = code == "en" ? ui.MenuItemEn : ui.MenuItemZhcn;
    // The window starts in zh_cn. Without the detour through zh_tw the row would choose the active
    // language and prove nothing about loading it.
    if (code == "zh_cn") ui.MenuItemZhtw->trigger();  // away first, then back
    entry->trigger();
    for (const QStringList& caption : captions)
        QCOMPARE(TextOf(form, caption[0].toLatin1().constData()), caption[1]);
    const UserConfigurationRecord& user = program.world.ctx.UserConfiguration;
    // The label joins translated words with the account and the password. The password is read
    // from the settings, so the test does not depend on a fixed one.
    QCOMPARE(ui.apacheAuthLabel->text(),
             QString::fromStdString((code == "en" ? "User: tarvo  Password: " : "用户名:tarvo 密码:") +
                                    user.ApacheAuthPassword));
    QCOMPARE(ui.MenuItemEn->isChecked(), code == "en");
    QCOMPARE(ui.MenuItemZhcn->isChecked(), code == "zh_cn");
    QVERIFY(!ui.MenuItemZhtw->isChecked());
    QCOMPARE(program.world.ctx.Language.CurrentLanguage, code.toStdString());
}

void MainFormTest::choosingTheActiveLanguageAgainReadsNoFile() {
    UiProgram program;
    ErrorBoxCapture& errors = program.errors;
    program.Show();
    TMainForm& form = *program.form;
    MainControls ui(form);
    ui.MenuItemEn->trigger();
    // With the file gone, a second read would fail and leave a text in the error box. An empty box
    // therefore proves that the catalogue in memory was used.
    std::filesystem::remove(program.world.root + "runner/languages/en.ini");
    // Spoils one caption on purpose: its return shows that choosing the active language still
    // applies the captions again.
    form.setWindowTitle("x");
    ui.MenuItemEn->trigger();
    QVERIFY(errors.texts.empty());
    QCOMPARE(form.windowTitle(), QStringLiteral("Tarvo Web Server Environment " TV_VERSION_TEXT));
    QVERIFY(ui.MenuItemEn->isChecked());
}

void MainFormTest::aLanguageThatFailsToLoadChangesNothing() {
    UiProgram program;
    ErrorBoxCapture& errors = program.errors;
    program.Show();
    TMainForm& form = *program.form;
    MainControls ui(form);
    // The file goes before zh_tw is first chosen, so the choice has to read it and fails.
    std::filesystem::remove(program.world.root + "runner/languages/zh_tw.ini");
    ui.MenuItemZhtw->trigger();
    QCOMPARE(errors.texts.size(), std::size_t(1));
    QVERIFY2(Contains(errors.texts.front(), "zh_tw.ini"), errors.texts.front().c_str());
    // Triggering a checkable action flips its tick before the handler runs, so after the failure
    // the ticks have to be put back: zh_cn on, zh_tw off. The captions stay as they were too.
    QVERIFY(ui.MenuItemZhcn->isChecked());
    QVERIFY(!ui.MenuItemZhtw->isChecked());
    QCOMPARE(ui.MenuItem2->text(), QStringLiteral("配置端口"));
}

void MainFormTest::bottomRowStaysOneLineAndShortensOnlyTheLabel() {
    UiProgram program;
    program.Show();
    TMainForm& form = *program.form;
    MainControls ui(form);
    QWidget* client = form.centralWidget();
    // The last round with an account too long for the row: the label gives way.
    const std::string longAccount(60, 'a');
    // English comes twice on purpose. In its first round another language is active, so the normal
    // account stays; in the second its tick is already set, which selects the long account.
    // Triggering the entry again then brings the new account into the label.
    for (QAction* language : {ui.MenuItemZhcn, ui.MenuItemZhtw, ui.MenuItemEn, ui.MenuItemEn}) {
        if (language == ui.MenuItemEn && ui.MenuItemEn->isChecked())
            program.world.ctx.UserConfiguration.ApacheAuthAccount = longAccount;
        language->trigger();
        // 550 is the window's minimum width, so it is the tightest case. It follows 900 to show
        // that the row also shrinks back after it has been wide.
        for (int width : {551, 900, 550}) {
            form.resize(width, form.height());
            // Lets pending layout work finish before the geometry is read.
            QCoreApplication::processEvents();
            const QRect panel = ui.FlowPanel1->geometry();
            const int top = ui.apacheAuthToggle->y();
            for (QWidget* child : ui.FlowPanel1->findChildren<QWidget*>()) {
                const QString where = child->objectName() + " at " + QString::number(width);
                // A child's geometry is relative to the panel, while the panel's own is relative
                // to the client area. The panel's rectangle is therefore moved to the origin
                // before the containment check.
                QVERIFY2(QRect(QPoint(0, 0), panel.size()).contains(child->geometry()), qPrintable(where + " clipped"));
                QVERIFY2(child->y() == top, qPrintable(where + " on a second row"));
            }
            // The check box and the links keep their whole texts; the label its whole text in its tooltip.
            for (QWidget* whole : {static_cast<QWidget*>(ui.apacheAuthToggle), static_cast<QWidget*>(ui.apacheAuthChangeBtn),
                                   static_cast<QWidget*>(ui.copyAuthPassword)})
                QVERIFY2(whole->width() >= whole->sizeHint().width(), qPrintable(whole->objectName()));
            QCOMPARE(ui.apacheAuthLabel->toolTip(), ui.apacheAuthLabel->text());
            // The password shows whole: the label is at least as wide as "…"
            // and the password's part (the account gives way first).
            const std::string caption = ui.apacheAuthLabel->text().toStdString();
            const std::string& password = program.world.ctx.UserConfiguration.ApacheAuthPassword;
            QVERIFY(caption.ends_with(password));
            const QFontMetrics metrics = ui.apacheAuthLabel->fontMetrics();
            // Used here as a count of bytes at the end of the UTF-8 caption. For a caption ending
            // in "Password: abc" and a keep of 13, the measured text is "…Password: abc". It must
            // cover at least the password, or the shortening could cut into it.
            const std::size_t keep = form.Model().State().authLabelKeep;
            QVERIFY(keep >= password.size());
            const int kept = metrics.horizontalAdvance(QString::fromStdString("\u2026" + caption.substr(caption.size() - keep)));
            QVERIFY2(ui.apacheAuthLabel->contentsRect().width() >= kept,
                     qPrintable(QStringLiteral("the password is cut at %1").arg(width)));
            // QRect::bottom() is y + height - 1, so a gap of 3 pixels below the panel gives height
            // - 4. With a client height of 365 the panel starts at 330, is 32 high and has its
            // bottom at 361.
            QCOMPARE(panel.bottom(), client->height() - 4);
            QCOMPARE(panel.height(), 32);
            QVERIFY(ui.MemoMessager->geometry().bottom() < panel.top());
        }
    }
    QVERIFY(ui.apacheAuthLabel->text().contains(QString::fromStdString(longAccount)));
    // Shows that the last round really shortened the label; without this the checks in the loop
    // could pass with a text that fits.
    QVERIFY(ui.apacheAuthLabel->width() < ui.apacheAuthLabel->sizeHint().width());
}

void MainFormTest::keyboardReachesTheLinksAndTheTrayMenuFollowsTheWindow() {
    UiProgram program({}, {}, true);
    program.Show();
    TMainForm& form = *program.form;
    MainControls ui(form);
    // QApplication::focusWidget() reports a widget of the active window, so the form has to be
    // active before the focus checks below.
    QApplication::setActiveWindow(&form);
    // Tab from the check box to both links; Space on the copy link copies.
    ui.apacheAuthToggle->setFocus();
    QTest::keyClick(ui.apacheAuthToggle, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ui.apacheAuthChangeBtn);
    QTest::keyClick(ui.apacheAuthChangeBtn, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), ui.copyAuthPassword);
    // Emptied first, so a password left by another copy cannot satisfy the check.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(ui.copyAuthPassword, Qt::Key_Space);
    QCOMPARE(QGuiApplication::clipboard()->text().toStdString(), program.world.ctx.UserConfiguration.ApacheAuthPassword);

    // The tray's menu: Show, Start, Stop, Exit, enabled as the window's controls.
    const QList<QAction*> entries = form.TrayIcon()->contextMenu()->actions();
    QCOMPARE(entries.size(), 4);
    // Reads the entries anew at each call, so the same helper shows the state before and after the
    // start. A disabled entry gets " (greyed)" added, which lets one comparison cover text and
    // state.
    auto shown = [&] {
        QStringList list;
        for (QAction* entry : entries) list << entry->text() + (entry->isEnabled() ? "" : " (greyed)");
        return list;
    };
    QCOMPARE(shown(), (QStringList{"显示窗口(&S)", "启动(&R)", "停止(&O) (greyed)", "退出(&X)"}));
    entries[1]->trigger();  // Start, from the tray
    // Waits with the event loop running until the start is over; the Stop button becomes enabled
    // at its end.
    QTRY_VERIFY(ui.ButtonStop->isEnabled());
    QCOMPARE(shown(), (QStringList{"显示窗口(&S)", "启动(&R) (greyed)", "停止(&O)", "退出(&X)"}));
}

void MainFormTest::runningStartButtonTakesTheRuningKey() {
    UiSetup setup;
    // Both services run before the window opens, so the Start button takes its running caption
    // without a start in this test.
    setup.apacheRunning = setup.mysqlRunning = true;
    UiProgram program(setup);
    program.Show();
    TMainForm& form = *program.form;
    MainControls ui(form);
    ui.MenuItemEn->trigger();
    QCOMPARE(ui.ButtonRun->text(), QStringLiteral("Running"));
    QCOMPARE(ui.ButtonStop->text(), QStringLiteral("Stop"));

    // A catalogue without "UI/runing" leaves the disabled Start button's
    // caption; "UI/running" does not stand in for it.
    std::string zhtw = program.world.ReadFile("runner/languages/zh_tw.ini");
    const std::size_t at = zhtw.find("runing");
    QVERIFY(at != std::string::npos);
    // The count includes the newline: with the key at 100 and the newline at 112, 13 characters
    // go, 100 to 112. The following key thus keeps a line of its own.
    zhtw.erase(at, zhtw.find('\n', at) - at + 1);
    program.world.WriteFile("runner/languages/zh_tw.ini", zhtw);
    ui.MenuItemZhtw->trigger();
    // The caption stays in English from the language before, while the Stop button next to it is
    // translated. That pair tells a missing key from a language that was not applied.
    QCOMPARE(ui.ButtonRun->text(), QStringLiteral("Running"));
    QCOMPARE(ui.ButtonStop->text(), QStringLiteral("停止"));
}

void MainFormTest::emptyProductNameLeavesTheFixedParts() {
    UiSetup setup;
    // The section has an id but no name. Captions made of fixed words and the product name keep
    // just the words: "备份" here, where the normal product gives "备份塔沃". No space or placeholder
    // may remain in the name's place.
    setup.configIni = "[product]\r\nid = shop\r\n";
    UiProgram program(setup, [](UiWorld& world) { world.WriteFile("shop/www/x", ""); });
    program.Show();
    TMainForm& form = *program.form;
    MainControls ui(form);
    QCOMPARE(form.windowTitle(), QStringLiteral("集成运行环境 " TV_VERSION_TEXT));
    QCOMPARE(ui.MenuItemBackup->text(), QStringLiteral("备份"));
    QCOMPARE(ui.ButtonVisit->text(), QStringLiteral("访问"));
}

void MainFormTest::startAndStopDriveTheButtons() {
    UiProgram program;
    program.Show();
    TMainForm& form = *program.form;
    MainControls ui(form);
    UiWorld& world = program.world;
    // Seen while the flow runs: the starting state and the hourglass.
    std::vector<QString> duringStart;
    // A copy of the handler, taken before it is replaced. The new one passes each request on to
    // it, so the scripted services behave as before and the test merely looks on.
    auto services = world.spawner.handler;
    world.spawner.handler = [&](const platform::SpawnRequest& request, ScriptedSpawner::Reply& reply) {
        // In this test the whole start runs inside the mouse click, so its passing state is gone
        // when the click returns. It is recorded while the Apache service is being started:
        // caption, enabled flag as "0" or "1", and cursor shape.
        if (Contains(request.commandLine, "net start apachetv"))
            duringStart = {ui.ButtonRun->text(), QString::number(ui.ButtonRun->isEnabled()),
                           QString::number(CursorShape())};
        return services(request, reply);
    };

    // A 401 answer means that the server is up but wants a login. The closing line of the memo
    // must say so, instead of reporting a failure.
    world.probe.answers[80] = {platform::HttpProbe::Outcome::Answered, 401};
    QTest::mouseClick(ui.ButtonRun, Qt::LeftButton);
    QCOMPARE(duringStart, (std::vector<QString>{"正在启动", "0", QString::number(Qt::WaitCursor)}));
    QCOMPARE(CursorShape(), Qt::ArrowCursor);
    QVERIFY(!ui.ButtonRun->isEnabled());
    QCOMPARE(ui.ButtonRun->text(), QStringLiteral("正在运行"));
    QVERIFY(ui.ButtonVisit->isEnabled());
    QVERIFY(ui.ButtonStop->isEnabled());
    QCOMPARE(ui.ButtonStop->text(), QStringLiteral("停止"));
    QVERIFY(program.Memo().contains(QStringLiteral("你也可以直接在浏览器访问：http://127.0.0.1:80/tarvo/")));
    QVERIFY(program.Memo().endsWith(QStringLiteral("Tarvo已响应（http://127.0.0.1:80/tarvo/）：它要求登录，用户名和密码见窗口底部。")));

    QTest::mouseClick(ui.ButtonStop, Qt::LeftButton);
    // The stop also ends inside its click, so the buttons can be checked at once. Start and Stop
    // swap their states, and Visit is greyed since there is no server to open.
    QVERIFY(ui.ButtonRun->isEnabled());
    QCOMPARE(ui.ButtonRun->text(), QStringLiteral("启动Tarvo"));  // the title follows after a stop
    QVERIFY(!ui.ButtonStop->isEnabled());
    QCOMPARE(ui.ButtonStop->text(), QStringLiteral("已停止"));
    QVERIFY(!ui.ButtonVisit->isEnabled());
    QVERIFY(world.Apache().state == SimService::State::Stopped);
}

void MainFormTest::aFailedStartReturnsToStopped() {
    UiProgram program;
    program.Show();
    program.world.Apache().installFails = true;
    program.ui->ButtonRun->click();
    // A failure takes a different way out of the flow, and that way must also enable Start again
    // and restore the cursor. Otherwise the user could not try again.
    QVERIFY(program.ui->ButtonRun->isEnabled());
    QVERIFY(!program.ui->ButtonStop->isEnabled());
    QVERIFY(program.Memo().endsWith(QStringLiteral("启动失败，请稍后重试。")));
    QCOMPARE(CursorShape(), Qt::ArrowCursor);
}

void MainFormTest::copyLinkCopiesThePasswordUntilThePointerLeaves() {
    UiProgram program;
    program.Show();
    TMainForm& form = *program.form;
    MainControls ui(form);
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(ui.copyAuthPassword, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text().toStdString(), program.world.ctx.UserConfiguration.ApacheAuthPassword);
    QCOMPARE(ui.copyAuthPassword->text(), QStringLiteral("已复制"));
    // Still "已复制" while the pointer stays; back when it leaves.
    QTest::mouseMove(ui.copyAuthPassword);
    QCOMPARE(ui.copyAuthPassword->text(), QStringLiteral("已复制"));
    // The leave event is sent by hand, so the check does not depend on where the real pointer is.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(ui.copyAuthPassword, &leave);
    QCOMPARE(ui.copyAuthPassword->text(), QStringLiteral("复制密码"));
}

void MainFormTest::accessToggleRewritesAndRecolours() {
    UiProgram program;
    program.Show();
    TMainForm& form = *program.form;
    MainControls ui(form);
    UiWorld& world = program.world;
    // The number of commands run so far. Switching off must leave it unchanged and switching on
    // must add one, so both checks below count from this value.
    const std::size_t before = world.Trace().size();
    QTest::mouseClick(ui.apacheAuthToggle, Qt::LeftButton);
    QVERIFY(!world.ctx.UserConfiguration.EnableApacheAuth);
    QCOMPARE(ui.apacheAuthLabel->palette().color(QPalette::WindowText), QColor(128, 128, 128));
    QVERIFY(!ui.apacheAuthChangeBtn->isEnabled());
    // The access file is rewritten by the click itself: with authentication off it admits
    // everyone, with no start or stop in between.
    QCOMPARE(world.ReadFile("adminer/.tvaccess"), std::string("Require all granted\r\n"));
    QCOMPARE(world.Trace().size(), before);  // no htpasswd run while off

    // The label still opens the account dialog while authentication is off.
    bool opened = false;
    // The flag turns true if the modal window is the account dialog itself and not merely some
    // dialog. The helper then closes it unconfirmed, so the settings stay as they are.
    WhenModal([&](QWidget* modal) { opened = modal == static_cast<QWidget*>(program.authDialog); });
    QTest::mouseClick(ui.apacheAuthLabel, Qt::LeftButton);
    QVERIFY(opened);

    QTest::mouseClick(ui.apacheAuthToggle, Qt::LeftButton);
    QVERIFY(world.ctx.UserConfiguration.EnableApacheAuth);
    QCOMPARE(ui.apacheAuthLabel->palette().color(QPalette::WindowText), QColor(128, 0, 0));
    QVERIFY(ui.apacheAuthChangeBtn->isEnabled());
    // Switching on has to write the password file again, and does so in a single run of htpasswd.
    QCOMPARE(world.Trace().size(), before + 1);
    QVERIFY(Contains(world.Trace().back(), "htpasswd.exe"));
}

void MainFormTest::accountDialogSavesAndUpdatesTheRow() {
    UiProgram program;
    program.Show();
    TMainForm& form = *program.form;
    MainControls ui(form);
    UiWorld& world = program.world;
    // Both values carry a space, and the password a double quote too, to test how they travel
    // through the label, the JSON file and the command line.
    WhenModal([](QWidget* modal) {
        AuthControls dialog(*modal);
        dialog.authAccountInput->setText("admin user");
        dialog.authPasswordInput->setText("Pa ss\"1");
        dialog.ConfirmButton->click();
    });
    ui.MenuItemChangeAuthAccount->trigger();
    QVERIFY(!program.authDialog->isVisible());
    QCOMPARE(world.ctx.UserConfiguration.ApacheAuthAccount, std::string("admin user"));
    QCOMPARE(ui.apacheAuthLabel->text(), QStringLiteral("用户名:admin user 密码:Pa ss\"1"));
    // The match includes the space on both sides of the colon, so it depends on how the JSON
    // writer lays out its output.
    QVERIFY(Contains(world.ReadFile("runner/config.user.json"), "\"ApacheAuthAccount\" : \"admin user\""));
    const std::string htpasswd = world.Trace().back();
    // On the command line Pa ss"1 becomes "Pa ss\"1": the quotes around it keep the space inside
    // one argument, and the backslash keeps the inner quote from ending it.
    QVERIFY2(Contains(htpasswd, "\"admin user\" \"Pa ss\\\"1\""), htpasswd.c_str());
}

void MainFormTest::portDialogOpensFromTheMenu() {
    UiProgram program;
    program.Show();
    // Armed before the menu entry is triggered, since the port is typed and confirmed while that
    // trigger is still waiting for the dialog.
    WhenModal([](QWidget* modal) {
        PortControls dialog(*modal);
        dialog.Edit1->setText("8080");
        dialog.Button1->click();
    });
    program.ui->MenuItem2->trigger();
    QCOMPARE(program.world.ctx.ApacheConfig.Port, 8080);
    // The database address uses the new port at once.
    program.world.ctx.ApacheConfig.Status = program.world.ctx.MysqlConfig.Status = "running";
    // No start runs in this test, so both statuses were set by hand. The address has to carry
    // 8080, which shows that it is built from the current port when the entry is chosen.
    program.ui->MenuItemDatabase->trigger();
    QCOMPARE(program.world.shell.opened.back(), std::string("http://127.0.0.1:8080/adminer"));
}

void MainFormTest::handlerErrorShowsTheBoxAndClearsTheHourglass() {
    UiSetup setup;
    // The debug mode makes the entry for running commands visible; in the window's design state it
    // is hidden.
    setup.configIni = "[debug]\r\nmode = 1\r\n[product]\r\nid = tarvo\r\n";
    UiProgram program(setup);
    ErrorBoxCapture& errors = program.errors;
    program.Show();
    TMainForm& form = *program.form;
    MainControls ui(form);
    QVERIFY(ui.MenuItemRunCommands->isVisible());
    // The prompt takes its answer from this list, so no input dialog blocks the test. The command
    // names the program that the next line makes fail to start.
    program.world.prompts.inputAnswers = {{true, "no_such_program --x"}};
    program.world.missingTool = "no_such_program";
    ui.MenuItemRunCommands->trigger();
    QCOMPARE(errors.texts.size(), std::size_t(1));
    QVERIFY2(Contains(errors.texts.front(), "no_such_program"), errors.texts.front().c_str());
    // The error leaves the handler early, so the cursor must be restored on that path too, and the
    // window must stay open.
    QCOMPARE(CursorShape(), Qt::ArrowCursor);
    QVERIFY(form.isVisible());
}

void MainFormTest::shortcutsReachTheirHandlers() {
    UiProgram program;
    program.Show();
    TMainForm& form = *program.form;
    MainControls ui(form);
    form.activateWindow();
    // Qt matches window shortcuts in the active window, so a key sent before the activation is
    // complete could get lost.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(program.world.shell.opened.size(), std::size_t(1));
    // Also while the read-only memo has the focus (it has no paste to claim Ctrl+V for).
    ui.MemoMessager->setFocus();
    QTest::keyClick(ui.MemoMessager, Qt::Key_V, Qt::ControlModifier);
    QVERIFY(Contains(program.world.Trace().back(), "services.msc"));
}

void MainFormTest::aSlowStartRunsWhileTheWindowRepaintsAndASecondClickIsRefused() {
    UiProgram program;
    // With this set the start runs on a worker thread and the click returns at once. In
    // startAndStopDriveTheButtons the same click returns after the whole flow.
    program.windows->model.SetRunWorkOnWorker(true);  // as the program runs
    program.Show();
    MainControls& ui = *program.ui;
    UiWorld& world = program.world;
    // The start waits before MySQL's "net start" until the test lets it go.
    std::mutex mutex;
    std::condition_variable changed;
    // Both flags are guarded by the mutex. The worker sets reached and the test reads it; the test
    // sets open and the worker waits for it.
    bool reached = false, open = false;
    auto services = world.spawner.handler;
    world.spawner.handler = [&](const platform::SpawnRequest& request, ScriptedSpawner::Reply& reply) {
        // Holds the flow between the two services: Apache is up, MySQL is not yet. The log
        // therefore has the line for port 80 but not the one for 3306.
        if (request.commandLine == "net start mysqltv") {
            std::unique_lock lock(mutex);
            reached = true;
            changed.notify_all();
            // Waiting releases the mutex, so isReached can take it meanwhile. The predicate covers
            // spurious wake-ups and the case that open is already true.
            changed.wait(lock, [&] { return open; });
        }
        // The lock has gone out of scope here, so the scripted services run without holding the
        // mutex.
        return services(request, reply);
    };
    auto isReached = [&] {
        std::lock_guard lock(mutex);
        return reached;
    };

    QTest::mouseClick(ui.ButtonRun, Qt::LeftButton);
    // Polls with the event loop running. Blocking on the condition variable here would also stop
    // the window from taking the log lines that the next checks look for.
    QTRY_VERIFY(isReached());
    // The window takes the log lines as they happen and repaints meanwhile.
    QTRY_VERIFY(program.Memo().contains(QStringLiteral("成功启动服务，端口号为：80")));
    QVERIFY(!program.Memo().contains(QStringLiteral("成功启动服务，端口号为：3306")));
    // grab() paints the form at once in this thread, which would not be reached if the start were
    // holding it.
    QVERIFY(!program.form->grab().isNull());
    QCOMPARE(ui.ButtonRun->text(), QStringLiteral("正在启动"));
    QVERIFY(!ui.ButtonRun->isEnabled());
    QCOMPARE(CursorShape(), Qt::WaitCursor);
    // These commands change the services, the settings or the captions, so they are greyed while a
    // start is under way. The link to the website changes none of them and stays enabled.
    for (QAction* command : {ui.MenuItemUninstallService, ui.MenuItem2, ui.MenuItemConfirmMysqlPassword,
                             ui.MenuItemBackup, ui.MenuItemEn, ui.MenuItemChangeAuthAccount})
        QVERIFY2(!command->isEnabled(), qPrintable(command->objectName()));
    QVERIFY(!ui.apacheAuthToggle->isEnabled());
    QVERIFY(ui.MenuItemOfficialSite->isEnabled());

    // A second command is refused, also when it reaches the model.
    ui.ButtonRun->click();
    ui.MenuItemUninstallService->trigger();
    // Qt itself ignores a click on a disabled button and a trigger of a disabled action. The two
    // direct calls go past the widgets and test the model's own refusal.
    program.windows->model.OnClick(model::Control::ButtonRun);
    program.windows->model.OnClick(model::Control::MenuItemUninstallService);

    {
        // The block ends the lock before the wait that follows. If it were held longer, the worker
        // could not wake up and Stop would not become enabled.
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    QTRY_VERIFY(ui.ButtonStop->isEnabled());
    QCOMPARE(ui.ButtonRun->text(), QStringLiteral("正在运行"));
    QVERIFY(ui.MenuItemUninstallService->isEnabled());
    QCOMPARE(CursorShape(), Qt::ArrowCursor);
    // The hint, then the product's answer (none in this world).
    QVERIFY(program.Memo().contains(QStringLiteral("你也可以直接在浏览器访问：http://127.0.0.1:80/tarvo/\n")));
    QVERIFY(program.Memo().endsWith(QStringLiteral("Tarvo没有响应：无法连接到 http://127.0.0.1:80/tarvo/。")));
    // One start from the first click and no removal of a service: the refused commands were
    // dropped, not queued for later.
    QCOMPARE(world.Count("net start apachetv"), 1);
    QCOMPARE(world.Count("sc delete apachetv"), 0);
    // The memo holds the whole log in the same order, although the lines came from another thread.
    // The log breaks lines with CR LF and the memo's text with LF, so the log is converted before
    // the comparison.
    QCOMPARE(program.Memo(), QString::fromStdString(world.Log()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QTEST_MAIN(MainFormTest)
#include "MainFormTest.moc"
