// The program's life through the main window: the startup sequence in its
// creation, the early ends, the first show, the error box, and the close.
#include <QAction>
#include <QCheckBox>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QtTest>

#include "UiWorld.h"
#include "stack/Version.h"
#include "ui/qt/ClickableLabel.h"

using namespace tv;
using namespace tv::test;
using namespace tv::ui;

namespace {

// Runs the program's startup sequence on a faked bundle and checks what it leaves behind: log
// lines, files, message boxes, commands run and the state of the main window's controls. Every
// test builds a UiProgram, whose constructor writes the bundle, calls the optional preparation
// callback and then runs the startup, so whatever the startup must see has to be in the UiSetup or
// that callback. If the startup asks to terminate, no windows are built and form and ui stay null;
// such tests look only at the world, its prompts and the error texts. Otherwise the window exists
// but stays hidden until Show().
const char* kLocationMessage =
    "无法安装启动服务，因为当前程序所在路径包含中文等特殊字符。程序所在路径必须仅包含数字、大小写字母或下划线，请修改路径后重试。";
// Compared whole with the recorded message box, so the blank line and the curly quotation marks
// must match the program's text exactly.
const char* kExitTip = "退出后服务会在后台继续运行，要停止服务请重新打开此程序进行操作。\n\n单击“确定”后控制面板关闭。";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Qt Test runs each private slot as a test, except that a slot ending in _data fills the table
// over which its namesake runs once per row. Every test builds its own UiProgram and bundle, so
// none depends on the order of the slots.
class StartupTest : public QObject {
    Q_OBJECT
private slots:
    void firstStartLogsInOrderAndCreatesTheAccount();
    void menuRulesFollowTheBundle_data();
    void menuRulesFollowTheBundle();
    void bothServicesRunningShowTheRunningState();
    void oneServiceRunningShowsAPartlyRunningStack();
    void bundleInAForbiddenFolderEndsWithTheLocationMessage();
    void missingRuntime_data();
    void missingRuntime();
    void firstShowAppliesTheSavedLanguageOnce();
    void languageFromTheMenuIsNotStored();
    void damagedSettingsFileIsKeptAsideAndTheWindowStartsWhole();
    void errorLaterInTheSequenceEndsItThere();
    void exitWhileRunningSavesAndShowsTheTip();
};

// The default UiSetup has no user settings, so no config.user.json exists beforehand and the
// startup has to make the login and the file itself.
void StartupTest::firstStartLogsInOrderAndCreatesTheAccount() {
    UiProgram program;
    ErrorBoxCapture& errors = program.errors;
    // The description can be evaluated even when the check passes, and front() on an empty vector
    // is undefined, hence the guard.
    QVERIFY2(errors.texts.empty(), errors.texts.empty() ? "" : errors.texts.front().c_str());
    UiWorld& world = program.world;

    // The whole log in order, so a line added, dropped or moved in the startup needs the same
    // change here. The empty string stands for the blank line before the folder, and world.root
    // already ends in "/".
    const std::vector<std::string> expected = {
        "控制面板 " TV_VERSION_TEXT,
        std::string("php版本：") + UiWorld::kPhpVersion,
        std::string("apache版本：") + UiWorld::kApacheVersion,
        std::string("mysql版本：") + UiWorld::kMysqlVersion,
        // New settings: the login made for them (its password only in the
        // bottom row) and the ports they give.
        "已生成新的网页访问账号：用户名 tarvo，密码显示在窗口底部。",
        "使用的端口：Apache 80，MySQL 3306。",
        "",
        "当前目录：" + world.root,
    };
    QCOMPARE(world.LogLines(), expected);
    QVERIFY(Contains(world.Log(), "\r\n控制面板 " TV_VERSION_TEXT "\r\n"));
    QVERIFY(world.Log().rfind("\r\n控制面板", 0) == 0);  // an empty first line
    // The memo shows the same, line for line.
    QCOMPARE(program.Memo(), QString::fromStdString("\n" + [&] {
                 std::string joined;
                 for (std::size_t i = 0; i < expected.size(); ++i) joined += (i ? "\n" : "") + expected[i];
                 return joined;
             }()));

    // First run: the account is the product id, the password 11 letters and
    // digits, written before the window opens.
    const UserConfigurationRecord& user = world.ctx.UserConfiguration;
    QCOMPARE(user.ApacheAuthAccount, std::string("tarvo"));
    QVERIFY(QRegularExpression("^[0-9A-Za-z]{11}$").match(QString::fromStdString(user.ApacheAuthPassword)).hasMatch());
    const std::string file = world.ReadFile("runner/config.user.json");
    QVERIFY(Contains(file, "\"ApacheAuthAccount\" : \"tarvo\""));
    // Ties the file to the record in memory: the password saved must be the very one the window
    // shows.
    QVERIFY(Contains(file, "\"ApacheAuthPassword\" : \"" + user.ApacheAuthPassword + "\""));
    QVERIFY(!program.form->isVisible());
    // The generated files and the access account are in place.
    QVERIFY(world.Exists("apache/conf/httpd.conf"));
    QVERIFY(world.Exists("adminer/.tvaccess"));
    QCOMPARE(program.ui->apacheAuthLabel->text(),
             QString::fromStdString("用户名:tarvo 密码:" + user.ApacheAuthPassword));
    // The services were asked about, nothing was started.
    QCOMPARE(world.Count("sc query apachetv"), 1);
    QCOMPARE(world.Count("sc query mysqltv"), 1);
    // Both services are missing in the default setup, so starting them is what remains to offer.
    QVERIFY(program.ui->ButtonRun->isEnabled());
    QVERIFY(!program.terminateRequested);
}

// Each row gives a complete config.ini and the five menu states expected from it.
void StartupTest::menuRulesFollowTheBundle_data() {
    QTest::addColumn<QString>("configIni");
    QTest::addColumn<bool>("runCommands");
    QTest::addColumn<bool>("flowChart");
    QTest::addColumn<bool>("initBat");
    QTest::addColumn<bool>("backup");
    QTest::addColumn<bool>("proLog");
    // Without a [debug] section the run commands stay hidden, and without initbat, backfile and
    // proversion the entries that depend on them are off.
    QTest::newRow("defaults") << "[product]\r\nid = tarvo\r\n" << false << true << false << false << false;
    QTest::newRow("debug mode 1, scripts, pro edition")
        << "[debug]\r\nmode = 1\r\n[product]\r\nid = tarvo\r\ninitbat = bin\\init.bat\r\nbackfile = "
           "bin\\backup.php\r\nproversion = tarvopro\r\n"
        << true << true << true << true << true;
    // The flow chart goes by the product id: it disappears for "shop", while the debug mode has no
    // part in it.
    QTest::newRow("debug mode 2, other product") << "[debug]\r\nmode = 2\r\n[product]\r\nid = shop\r\n"
                                                 << true << false << false << false << false;
    // "Tarvo" does not count as "tarvo", so the id is compared with its case. Backup needs only
    // backfile and works for another product too.
    QTest::newRow("product id in another case") << "[product]\r\nid = Tarvo\r\nbackfile = b.php\r\n" << false << false
                                                << false << true << false;
    // A negative mode counts as off, unlike 1 and 2. The row names no product id and still expects
    // the flow chart, so a missing id must behave like "tarvo".
    QTest::newRow("debug mode -1") << "[debug]\r\nmode = -1\r\n" << false << true << false << false << false;
}

void StartupTest::menuRulesFollowTheBundle() {
    QFETCH(QString, configIni);
    QFETCH(bool, runCommands);
    QFETCH(bool, flowChart);
    QFETCH(bool, initBat);
    QFETCH(bool, backup);
    QFETCH(bool, proLog);
    UiSetup setup;
    // Replaces the default text of UiSetup completely. That default sets initbat and backfile,
    // which would enable both entries in rows that expect them disabled.
    setup.configIni = configIni.toStdString();
    UiProgram program(setup, [](UiWorld& world) {
        // The world creates only tarvo/www by itself; the folders for the other ids and the pro
        // edition are added here, before the startup runs. WriteFile creates the parent folders of
        // the file "x".
        for (const char* folder : {"tarvopro/www", "shop/www", "Tarvo/www"}) world.WriteFile(folder + std::string("/x"), "");
    });
    ErrorBoxCapture& errors = program.errors;
    program.Show();
    // Checked after Show(), so it covers errors from the startup as well as from the first show.
    QVERIFY2(errors.texts.empty(), errors.texts.empty() ? "" : errors.texts.front().c_str());
    TMainForm& form = *program.form;
    MainControls ui(form);
    QCOMPARE(ui.MenuItemRunCommands->isVisible(), runCommands);
    // Holds in every row, because a hidden action keeps its place in the menu bar's list.
    QCOMPARE(form.menuBar()->actions().first(), ui.MenuItemRunCommands);  // the first entry when shown
    QCOMPARE(ui.MenuItemFlowChart->isVisible(), flowChart);
    QCOMPARE(ui.MenuItemInitBat->isEnabled(), initBat);
    QCOMPARE(ui.MenuItemBackup->isEnabled(), backup);
    QCOMPARE(ui.MenuItemProductProLog->isVisible(), proLog);
}

// With both services already running, the startup may only look at them. A command line containing
// "net ", as in net start or net stop, fails the test, while the sc query probes do not match.
void StartupTest::bothServicesRunningShowTheRunningState() {
    UiSetup setup;
    setup.apacheRunning = setup.mysqlRunning = true;
    UiProgram program(setup);
    TMainForm& form = *program.form;
    MainControls ui(form);
    QVERIFY(!ui.ButtonRun->isEnabled());
    QCOMPARE(ui.ButtonRun->text(), QStringLiteral("正在运行"));
    QVERIFY(ui.ButtonStop->isEnabled());
    QCOMPARE(ui.ButtonStop->text(), QStringLiteral("停止"));
    QVERIFY(ui.ButtonVisit->isEnabled());
    QVERIFY(ui.apacheAuthToggle->isChecked());
    QVERIFY(!ui.apacheAuthLabel->text().isEmpty());
    // Running services are left alone.
    for (const std::string& line : program.world.Trace()) QVERIFY2(!Contains(line, "net "), line.c_str());
}

void StartupTest::oneServiceRunningShowsAPartlyRunningStack() {
    UiSetup setup;
    setup.apacheRunning = true;
    UiProgram program(setup);
    TMainForm& form = *program.form;
    MainControls ui(form);
    // Start tries the whole stack again; Stop stops the half that runs.
    QVERIFY(ui.ButtonRun->isEnabled());
    // The caption differs from the plain "启动" shown when nothing runs, which is how the partly
    // running state can be told apart.
    QCOMPARE(ui.ButtonRun->text(), QStringLiteral("重新启动"));
    QVERIFY(ui.ButtonStop->isEnabled());
    QCOMPARE(ui.ButtonStop->text(), QStringLiteral("停止"));
    // One running service is not enough for a visit; the button is enabled only in the test where
    // both run.
    QVERIFY(!ui.ButtonVisit->isEnabled());
}

void StartupTest::bundleInAForbiddenFolderEndsWithTheLocationMessage() {
    // Pairs of a folder name and the fragment expected in the message, with the refused character
    // in 【】. Both characters of "网站" are refused, but only the first is marked, giving "【网】站/".
    const std::pair<const char*, const char*> folders[] = {
        {"my web", "my【 】web/"}, {"web-1", "web【-】1/"}, {"web.1", "web【.】1/"}, {"网站", "【网】站/"}};
    for (const auto& [folder, marked] : folders) {
        UiSetup setup;
        setup.folder = folder;
        UiProgram program(setup);
        ErrorBoxCapture& errors = program.errors;
        QVERIFY(program.terminateRequested);
        // This end is reported through the prompts, not as an error, so the error box must stay
        // unused.
        QVERIFY(errors.texts.empty());
        // The specified text first, then the folder with its first refused
        // character marked, and where to move the bundle.
        QCOMPARE(program.world.prompts.messages.size(), std::size_t{1});
        // The size check above leaves the test when there is no message, so index 0 exists here.
        const std::string& message = program.world.prompts.messages[0];
        QVERIFY(message.starts_with(std::string(kLocationMessage) + "\n\n程序所在的文件夹："));
        QVERIFY(message.find(marked) != std::string::npos);
        QVERIFY(message.find("/opt/tvbundle/") != std::string::npos);
        QCOMPARE(program.world.LogLines(), std::vector<std::string>{"控制面板 " TV_VERSION_TEXT});
        // An empty trace means not even a version probe or the runtime detector was run: the
        // folder is checked before any command.
        QVERIFY(program.world.Trace().empty());
        QVERIFY(!program.world.Exists("runner/config.user.json"));
    }
}

void StartupTest::missingRuntime_data() {
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("installWorks");
    QTest::addColumn<bool>("terminates");
    QTest::addColumn<bool>("failureMessage");
    // The installer is never run here, so the value of installWorks has no effect.
    QTest::newRow("declined") << false << true << true << false;
    QTest::newRow("installed") << true << true << false << false;
    // The fake installer exits with 0 in every case and only changes what the detector answers
    // next. The startup must therefore detect again after installing; the exit code alone would
    // not reveal the failure.
    QTest::newRow("installation fails") << true << false << true << true;
}

void StartupTest::missingRuntime() {
    QFETCH(bool, answer);
    QFETCH(bool, installWorks);
    QFETCH(bool, terminates);
    QFETCH(bool, failureMessage);
    UiSetup setup;
    setup.vcInstalled = false;
    setup.vcInstallWorks = installWorks;
    // The answer has to be queued in the callback, because the question is asked while the
    // constructor runs.
    UiProgram program(setup, [answer](UiWorld& world) { world.prompts.confirmAnswers = {answer}; });
    ErrorBoxCapture& errors = program.errors;
    UiWorld& world = program.world;
    QVERIFY(errors.texts.empty());
    // Comparing the whole list also proves that the question comes once and is not repeated after
    // a failed installation.
    QCOMPARE(world.prompts.confirms,
             std::vector<std::string>{"检查到没有安装VC++运行环境，将无法继续使用。是否立即安装？"});
    QCOMPARE(program.terminateRequested, terminates);
    QCOMPARE(world.Count(world.root + "runner/vc_redist.x86.exe"), answer ? 1 : 0);
    QCOMPARE(world.prompts.messages,
             failureMessage ? std::vector<std::string>{"VC++运行环境安装失败。"} : std::vector<std::string>{});
    // Ended early: nothing resolved, nothing written.
    QCOMPARE(world.Count("sc query apachetv"), terminates ? 0 : 1);
    QCOMPARE(world.Exists("runner/config.user.json"), !terminates);
}

void StartupTest::firstShowAppliesTheSavedLanguageOnce() {
    UiSetup setup;
    setup.userConfig = "{ \"language\" : \"en\" }";
    UiProgram program(setup);
    TMainForm& form = *program.form;
    MainControls ui(form);
    // Startup texts are Simplified Chinese, whatever the saved language.
    QCOMPARE(program.world.LogLines().front(), std::string("控制面板 " TV_VERSION_TEXT));
    // Building the window does not use up the first show; only showing it does.
    QVERIFY(form.Model().IsFirstShow());
    program.Show();
    QVERIFY(!form.Model().IsFirstShow());
    QCOMPARE(form.windowTitle(), QStringLiteral("Tarvo Web Server Environment " TV_VERSION_TEXT));
    QVERIFY(ui.MenuItemEn->isChecked());
    QVERIFY(!ui.MenuItemZhcn->isChecked());
    QVERIFY(!ui.MenuItemZhtw->isChecked());

    // A later show (back from the tray) does not apply the saved language again.
    form.Model().ApplyLanguage("zh_cn");
    // The saved language is still "en", so applying it again on this show would turn the title
    // back to English.
    form.hide();
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("塔沃集成运行环境 " TV_VERSION_TEXT));
}

void StartupTest::languageFromTheMenuIsNotStored() {
    UiProgram program;
    program.Show();
    program.ui->MenuItemEn->trigger();
    QCOMPARE(program.ui->MenuItem2->text(), QStringLiteral("Port Settings\u2026"));
    program.form->close();
    // The file is read after close(), which saves the settings. The window was in English by then,
    // yet the stored value is still the default.
    QVERIFY(Contains(program.world.ReadFile("runner/config.user.json"), "\"language\" : \"zh_cn\""));
}

void StartupTest::damagedSettingsFileIsKeptAsideAndTheWindowStartsWhole() {
    // The text breaks off after a readable port of 8080. The port 80 expected after closing shows
    // that nothing is taken over from the damaged file.
    const std::string broken = "{ \"apache\" : { \"port\" : 8080 }, oops";
    UiSetup setup;
    setup.userConfig = broken;
    UiProgram program(setup);
    UiWorld& world = program.world;
    QVERIFY2(program.errors.texts.empty(), program.errors.texts.empty() ? "" : program.errors.texts.front().c_str());
    QVERIFY(!program.terminateRequested);
    // The message names the full path, whereas ReadFile adds the root itself and takes the
    // relative one.
    const std::string copy = world.root + "runner/config.user.json.damaged-20260517-103000";
    QCOMPARE(world.ReadFile("runner/config.user.json.damaged-20260517-103000"), broken);
    // Said in a message box and in the log, naming the copy.
    QCOMPARE(world.prompts.messages.size(), std::size_t(1));
    QVERIFY2(Contains(world.prompts.messages[0], copy), world.prompts.messages[0].c_str());
    QVERIFY(Contains(world.Log(), world.prompts.messages[0]));

    // The whole window, on the defaults.
    program.Show();
    QCOMPARE(program.ui->ButtonRun->text(), QStringLiteral("启动"));
    QVERIFY(Contains(world.Log(), std::string("mysql版本：") + UiWorld::kMysqlVersion));
    QVERIFY(Contains(program.ui->apacheAuthLabel->text().toStdString(), world.ctx.UserConfiguration.ApacheAuthPassword));

    // Closing writes the new settings; the copy stays as it was.
    program.ui->MenuItemExit->trigger();
    QVERIFY(!program.form->isVisible());
    QVERIFY(Contains(world.ReadFile("runner/config.user.json"), "\"apache\" : { \"port\" : 80 }"));
    QCOMPARE(world.ReadFile("runner/config.user.json.damaged-20260517-103000"), broken);
}

void StartupTest::errorLaterInTheSequenceEndsItThere() {
    UiSetup setup;
    setup.userConfig = "{ \"ApacheAuthAccount\" : \"web\", \"ApacheAuthPassword\" : \"pw1\" }";
    // The Apache binary cannot be started while its version is probed.
    UiProgram program(setup, [](UiWorld& world) { world.missingTool = world.root + "apache/bin/httpd.exe"; });
    ErrorBoxCapture& errors = program.errors;
    UiWorld& world = program.world;
    // An error ends the sequence but does not terminate the program: the windows are built all the
    // same, and the Show() below relies on that.
    QCOMPARE(errors.texts.size(), std::size_t(1));
    QVERIFY2(Contains(errors.texts.front(), "httpd.exe"), errors.texts.front().c_str());
    // The steps after the failing one did not run.
    QCOMPARE(world.LogLines(),
             (std::vector<std::string>{"控制面板 " TV_VERSION_TEXT, std::string("php版本：") + UiWorld::kPhpVersion}));
    QVERIFY(!world.Exists("adminer/.tvaccess"));
    // The first show still applies the language (the catalogue is in place);
    // closing saves the settings, which loaded fine.
    program.Show();
    QCOMPARE(program.form->windowTitle(), QStringLiteral("塔沃集成运行环境 " TV_VERSION_TEXT));
    program.form->close();
    // Still the one error from the startup; neither the show nor the close may add another.
    QCOMPARE(errors.texts.size(), std::size_t(1));
    QVERIFY(Contains(world.ReadFile("runner/config.user.json"), "\"ApacheAuthAccount\" : \"web\""));
}

void StartupTest::exitWhileRunningSavesAndShowsTheTip() {
    UiSetup setup;
    setup.apacheRunning = setup.mysqlRunning = true;
    // "extra" stands for a key that must survive loading and saving, so closing may not drop what
    // it finds in the file.
    setup.userConfig = "{ \"ApacheAuthAccount\" : \"web\", \"ApacheAuthPassword\" : \"pw1\", \"extra\" : 1 }";
    UiProgram program(setup);
    program.Show();
    // Taken after the startup and the first show, so that their probes do not count as commands
    // run by the exit.
    const std::size_t commands = program.world.Trace().size();
    program.ui->MenuItemExit->trigger();
    QVERIFY(!program.form->isVisible());
    QCOMPARE(program.world.prompts.messages, std::vector<std::string>{kExitTip});
    const std::string file = program.world.ReadFile("runner/config.user.json");
    QVERIFY2(Contains(file, "\"LastRunTime\" : ") && Contains(file, "\"extra\" : 1"), file.c_str());
    // The services keep running: nothing was run on the way out.
    QCOMPARE(program.world.Trace().size(), commands);
    QVERIFY(program.world.Apache().state == SimService::State::Running);

    // Stopped: closing saves without the tip.
    UiProgram stopped;
    stopped.Show();
    stopped.form->close();
    // Both services are missing in this second program, so closing its window must bring up no
    // message at all.
    QVERIFY(stopped.world.prompts.messages.empty());
    QVERIFY(stopped.world.Exists("runner/config.user.json"));
}

// Supplies main(), which creates the application object that widgets need before any slot runs.
// The moc file is included below because the Q_OBJECT class is defined in this source file rather
// than in a header.
QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
