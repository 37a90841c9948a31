// The port settings dialog and the access account dialog on real settings
// files in a temporary bundle.
#include <QCheckBox>
#include <QInputDialog>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

#include "app/Settings.h"
#include "stack/Language.h"
#include "support/Fakes.h"
#include "ui/qt/AuthConfigDialog.h"
#include "ui/qt/ConfigPortDialog.h"
#include "ui/qt/QtPrompts.h"
#include "ui/qt/UpDown.h"
#include "Controls.h"
#include "UiBundle.h"

using namespace tv;
using namespace tv::test;
using namespace tv::ui;

namespace {

// Settings loaded from the bundle, Simplified Chinese active.
struct Loaded {
    // The order matters: the settings file has to be in place before LoadConfig reads it. With an
    // empty userConfig no file is written at all, so the test starts from the defaults and can
    // later check whether the dialog created one.
    explicit Loaded(const std::string& userConfig = "") {
        if (!userConfig.empty()) bundle.Write("runner/config.user.json", userConfig);
        world.ctx.ExecutablePath = bundle.ExecutablePath();
        LoadConfig(world.ctx);
        LoadLanguage(world.ctx, "zh_cn", false, world.ctx.OsEnvironment.RunnerLocation);
    }
    std::string UserFile() const { return bundle.Read("runner/config.user.json"); }
    // Members are built in this order and destroyed in reverse. The two models take world.ctx and
    // errors.box, so world and errors must stay declared above them. The models exist before the
    // constructor's body loads the settings.
    UiBundle bundle;
    FakeWorld world;
    ErrorBoxCapture errors;
    model::PortDialogModel portModel{world.ctx, errors.box};
    model::AuthDialogModel authModel{world.ctx, errors.box};
};

}  // namespace

// Runs the dialogs and message boxes with simulated clicks and keys, then checks the context, the
// settings file and the recorded messages. Tests that need settings build their own Loaded, so no
// stored port or account passes from one test to the next. Qt Test runs a slot ending in _data
// first, to fill the table for the test of the same name.
class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    void portDialogShowsTheStoredDefaultsAndTranslatedTexts();
    void portDialogConfirmStoresAndWritesAtOnce();
    void portDialogStoresAPortBeyondTheArrows();
    void portDialogRefusesAFieldThatIsNoPort_data();
    void portDialogRefusesAFieldThatIsNoPort();
    void portDialogClosedWithoutConfirmingChangesNothing();
    void portDialogKeepsTypedPortsWhenTheWindowSystemShowsItAgain();
    void portDialogArrowsStopAtTheirLimits();
    void portDialogFieldsTakeDigitsOnly();
    void accountDialogShowsTranslatedTextsAndTheStoredAccount();
    void accountDialogRefusesAnEmptyField_data();
    void accountDialogRefusesAnEmptyField();
    void accountDialogClosedWithoutSavingKeepsTheTypedTexts();
    void promptIsWideEnoughForItsTitle();
    void enterAnswersAQuestionWithItsDefaultButton();
    void dialogsOpenWithTheFirstFieldSelectedAndTabFollowsTheLayout();
    void boxesNameTheirButtonsInTheWindowsLanguage();
};

// Shows one dialog object twice, in Chinese and then in English, to prove that its texts follow
// the language active at each show and are not fixed at construction.
void DialogsTest::portDialogShowsTheStoredDefaultsAndTranslatedTexts() {
    Loaded loaded;
    TConfigPortDialog dialog(loaded.portModel);
    PortControls ui(dialog);
    QCOMPARE(dialog.size(), QSize(241, 254));
    dialog.show();
    QCOMPARE(ui.Edit1->text(), QStringLiteral("80"));
    QCOMPARE(ui.Edit2->text(), QStringLiteral("3306"));
    QVERIFY(!ui.CheckBox1->isChecked());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("配置端口"));
    QCOMPARE(ui.Label1->text(), QStringLiteral("apache 端口"));
    QCOMPARE(ui.Label2->text(), QStringLiteral("mysql 端口"));
    QCOMPARE(ui.Button1->text(), QStringLiteral("确定"));
    QCOMPARE(ui.CancelButton->text(), QStringLiteral("取消"));
    QCOMPARE(ui.CheckBox1->text(), QStringLiteral("自动更改端口号"));
    // Hides the dialog first: show() on a window already visible would do nothing, and the new
    // texts would not be set.
    dialog.reject();

    // Texts are set at every show: a language chosen meanwhile shows next time.
    LoadLanguage(loaded.world.ctx, "en", false, "");
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Port Settings"));
    QCOMPARE(ui.Label1->text(), QStringLiteral("apache Port"));
    QCOMPARE(ui.Button1->text(), QStringLiteral("OK"));
    QCOMPARE(ui.CancelButton->text(), QStringLiteral("Cancel"));
}

// Follows a confirmed port to the three places it must reach: the user's settings, the record of
// the server concerned and the file. The typed 03307 arrives as the number 3307 and is written
// without its zero.
void DialogsTest::portDialogConfirmStoresAndWritesAtOnce() {
    Loaded loaded;
    TConfigPortDialog dialog(loaded.portModel);
    PortControls ui(dialog);
    dialog.show();
    ui.Edit1->setText("8080");
    ui.Edit2->setText("03307");  // leading zeros are accepted
    ui.CheckBox1->setChecked(true);
    ErrorBoxCapture& errors = loaded.errors;
    QTest::mouseClick(ui.Button1, Qt::LeftButton);
    QVERIFY(errors.texts.empty());
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    const Context& ctx = loaded.world.ctx;
    QCOMPARE(ctx.UserConfiguration.ApachePort, 8080);
    QCOMPARE(ctx.UserConfiguration.MysqlPort, 3307);
    QVERIFY(ctx.UserConfiguration.AutoChangePort);
    QCOMPARE(ctx.ApacheConfig.Port, 8080);
    QCOMPARE(ctx.MysqlConfig.Port, 3307);
    const std::string file = loaded.UserFile();
    // The search is literal, spaces included, so a change to the layout of the written JSON fails
    // here even if the values are right.
    QVERIFY2(file.find("\"apache\" : { \"port\" : 8080 }") != std::string::npos, file.c_str());
    QVERIFY2(file.find("\"mysql\" : { \"port\" : 3307 }") != std::string::npos, file.c_str());
    QVERIFY2(file.find("\"AutoChangePort\" : true") != std::string::npos, file.c_str());

    // Reopened, it shows the stored values.
    dialog.show();
    QCOMPARE(ui.Edit1->text(), QStringLiteral("8080"));
    QCOMPARE(ui.Edit2->text(), QStringLiteral("3307"));
    QVERIFY(ui.CheckBox1->isChecked());
}

// The MySQL arrows stop at 9999, but that limit holds for the arrows only: a typed 65535, the
// highest port, is stored.
void DialogsTest::portDialogStoresAPortBeyondTheArrows() {
    Loaded loaded;
    TConfigPortDialog dialog(loaded.portModel);
    PortControls ui(dialog);
    dialog.show();
    ui.Edit2->clear();
    // Sent as key presses, so the text also passes the field's own input filter, which setText
    // would go around.
    QTest::keyClicks(ui.Edit2, "65535");
    QTest::mouseClick(ui.Button1, Qt::LeftButton);
    QCOMPARE(loaded.world.ctx.UserConfiguration.MysqlPort, 65535);
    QVERIFY(loaded.UserFile().find("\"mysql\" : { \"port\" : 65535 }") != std::string::npos);
}

void DialogsTest::portDialogRefusesAFieldThatIsNoPort_data() {
    // The column names must match the names given to QFETCH in the test.
    QTest::addColumn<QString>("apache");
    QTest::addColumn<QString>("mysql");
    QTest::addColumn<QString>("message");
    // The rules' cases are the model's table; the view shows its answer.
    QTest::newRow("empty mysql field") << "8080" << "" << "“mysql 端口”必须是 1 到 65535 之间的整数。";
}

// The settings start with Apache port 81 instead of the default 80, so a value that was kept can
// be told from one that was reset.
void DialogsTest::portDialogRefusesAFieldThatIsNoPort() {
    QFETCH(QString, apache);
    QFETCH(QString, mysql);
    QFETCH(QString, message);
    Loaded loaded("{ \"apache\" : { \"port\" : 81 } }");
    TConfigPortDialog dialog(loaded.portModel);
    PortControls ui(dialog);
    dialog.show();
    // This text is a valid port. Only the MySQL field is wrong, which shows that the dialog checks
    // both fields before it stores either.
    ui.Edit1->setText(apache);
    ui.Edit2->setText(mysql);
    ui.CheckBox1->setChecked(true);
    QTest::mouseClick(ui.Button1, Qt::LeftButton);
    // Comparing the whole list also proves that the message came exactly once. It goes through the
    // prompts, while the error box stays unused.
    QCOMPARE(loaded.world.prompts.messages, std::vector<std::string>{message.toStdString()});
    QVERIFY(loaded.errors.texts.empty());
    QVERIFY(dialog.isVisible());
    // Nothing stored, not even the Apache field that converted.
    const UserConfigurationRecord& user = loaded.world.ctx.UserConfiguration;
    QCOMPARE(user.ApachePort, 81);
    QCOMPARE(user.MysqlPort, 3306);
    QVERIFY(!user.AutoChangePort);
    // The file must be the same to the last character, so even a rewrite with equal values would
    // fail.
    QCOMPARE(loaded.UserFile(), std::string("{ \"apache\" : { \"port\" : 81 } }"));
}

// Closes the dialog in both ways that discard, the title bar and Cancel, each with a port typed
// in. Loaded was given no settings, so a file existing afterwards could only come from a save that
// should not have happened.
void DialogsTest::portDialogClosedWithoutConfirmingChangesNothing() {
    Loaded loaded;
    TConfigPortDialog dialog(loaded.portModel);
    PortControls ui(dialog);
    dialog.show();
    ui.Edit1->setText("8080");
    ui.CheckBox1->setChecked(true);
    dialog.close();  // the title bar's close button
    QCOMPARE(loaded.world.ctx.UserConfiguration.ApachePort, 80);
    QVERIFY(!loaded.world.ctx.UserConfiguration.AutoChangePort);
    QVERIFY(!loaded.bundle.Exists("runner/config.user.json"));
    // The same dialog object is shown again and must drop the typed 8080 for the stored 80.
    dialog.show();
    QCOMPARE(ui.Edit1->text(), QStringLiteral("80"));
    QVERIFY(!ui.CheckBox1->isChecked());
    // Cancel closes the same way.
    ui.Edit1->setText("8080");
    QTest::mouseClick(ui.CancelButton, Qt::LeftButton);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(loaded.world.ctx.UserConfiguration.ApachePort, 80);
    QVERIFY(!loaded.bundle.Exists("runner/config.user.json"));
}

// Two kinds of show must be told apart: one coming from the window system keeps the typed text,
// one made by the program reloads the stored values.
void DialogsTest::portDialogKeepsTypedPortsWhenTheWindowSystemShowsItAgain() {
    Loaded loaded;
    TConfigPortDialog dialog(loaded.portModel);
    PortControls ui(dialog);
    dialog.show();
    ui.Edit1->setText("8080");
    // The program restored from the tray: a show of the window system's own.
    QShowEvent spontaneous;
    // QSpontaneKeyEvent is Qt Test's helper for setting the flag that marks an event as coming
    // from the window system; QEvent offers no public way to do it.
    QSpontaneKeyEvent::setSpontaneous(&spontaneous);
    QCoreApplication::instance()->notify(&dialog, &spontaneous);  // sendEvent would clear the flag
    QCOMPARE(ui.Edit1->text(), QStringLiteral("8080"));
    // Opened again by the user: the stored value.
    dialog.hide();
    // After hide(), this show sends an ordinary event without the flag, so the typed 8080 gives
    // way to 80.
    dialog.show();
    QCOMPARE(ui.Edit1->text(), QStringLiteral("80"));
}

// The cases give the ranges: 0 to 65535 for the Apache arrows, 1 to 9999 for the MySQL arrows. At
// a limit a click changes nothing, and a text above the range, 65536, lands on the limit 9999.
void DialogsTest::portDialogArrowsStopAtTheirLimits() {
    Loaded loaded;
    TConfigPortDialog dialog(loaded.portModel);
    PortControls ui(dialog);
    dialog.show();
    struct Case {
        UpDown* arrows;
        QLineEdit* edit;
        const char* start;
        QToolButton* button;
        const char* expected;
    } cases[] = {
        {ui.UpDown1, ui.Edit1, "80", ui.UpDown1->UpButton(), "81"},
        {ui.UpDown1, ui.Edit1, "8080", ui.UpDown1->UpButton(), "8081"},
        {ui.UpDown1, ui.Edit1, "65535", ui.UpDown1->UpButton(), "65535"},
        {ui.UpDown1, ui.Edit1, "0", ui.UpDown1->DownButton(), "0"},
        {ui.UpDown2, ui.Edit2, "3306", ui.UpDown2->DownButton(), "3305"},
        {ui.UpDown2, ui.Edit2, "1", ui.UpDown2->DownButton(), "1"},
        {ui.UpDown2, ui.Edit2, "9999", ui.UpDown2->UpButton(), "9999"},
        {ui.UpDown2, ui.Edit2, "65536", ui.UpDown2->UpButton(), "9999"},
    };
    for (const Case& c : cases) {
        // Each case sets its own start text, so the cases do not depend on their order. setText
        // also lets in 65536, whatever the field's filter thinks of it.
        c.edit->setText(c.start);
        QTest::mouseClick(c.button, Qt::LeftButton);
        QCOMPARE(c.edit->text(), QString::fromLatin1(c.expected));
    }
}

// Typing and pasting are filtered differently: keys are judged one by one, a paste as a whole.
void DialogsTest::portDialogFieldsTakeDigitsOnly() {
    Loaded loaded;
    TConfigPortDialog dialog(loaded.portModel);
    PortControls ui(dialog);
    dialog.show();
    for (QLineEdit* edit : {ui.Edit1, ui.Edit2}) {
        edit->clear();
        // The plus sign, the letter, the minus sign, the space and the dot are dropped, which
        // leaves 8, 0, 8 and 0.
        QTest::keyClicks(edit, "+8a0-8 0.");
        QCOMPARE(edit->text(), QStringLiteral("8080"));
    }
    // A paste that would leave anything but digits is refused whole.
    for (const auto& [pasted, after] : {std::pair{"+3306", "8080"}, std::pair{"33", "808033"}}) {
        // Starts from the 8080 that the loop above left in Edit1. The refused paste leaves it
        // alone and the second one appends, giving 808033: the field checks for digits, not for
        // the range of a port. The clipboard is the application's own, so its former content is
        // lost.
        QGuiApplication::clipboard()->setText(QString::fromLatin1(pasted));
        // Moves the cursor to the end without selecting, so the paste adds to the text and does
        // not replace it.
        ui.Edit1->end(false);
        ui.Edit1->paste();
        QCOMPARE(ui.Edit1->text(), QString::fromLatin1(after));
    }
}

// The fields are checked before show() and the translated texts after it, because the account is
// filled in at construction while the texts are set at the show.
void DialogsTest::accountDialogShowsTranslatedTextsAndTheStoredAccount() {
    Loaded loaded("{ \"ApacheAuthAccount\" : \"web\", \"ApacheAuthPassword\" : \"s3cret\" }");
    TAuthConfigDialogForm dialog(loaded.authModel);
    AuthControls ui(dialog);
    QCOMPARE(dialog.size(), QSize(320, 223));
    QCOMPARE(ui.authAccountInput->text(), QStringLiteral("web"));
    QCOMPARE(ui.authPasswordInput->text(), QStringLiteral("s3cret"));
    dialog.show();
    QCOMPARE(dialog.windowTitle(), QStringLiteral("配置访问验证账号"));
    QCOMPARE(ui.AccountLabel->text(), QStringLiteral("用户名"));
    QCOMPARE(ui.PasswordLabel->text(), QStringLiteral("密码"));
    QCOMPARE(ui.ConfirmButton->text(), QStringLiteral("确定"));
    QCOMPARE(ui.CancelButton->text(), QStringLiteral("取消"));
}

void DialogsTest::accountDialogRefusesAnEmptyField_data() {
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("password");
    // The rules' cases are the model's table; the view shows its answer.
    QTest::newRow("account empty") << "" << "pw";
}

// Checks that a refused save leaves no trace: the dialog stays open, the stored account and
// password are unchanged and no program was started.
void DialogsTest::accountDialogRefusesAnEmptyField() {
    QFETCH(QString, account);
    QFETCH(QString, password);
    Loaded loaded("{ \"ApacheAuthAccount\" : \"web\", \"ApacheAuthPassword\" : \"s3cret\" }");
    TAuthConfigDialogForm dialog(loaded.authModel);
    AuthControls ui(dialog);
    dialog.show();
    ui.authAccountInput->setText(account);
    ui.authPasswordInput->setText(password);
    ErrorBoxCapture& errors = loaded.errors;
    QTest::mouseClick(ui.ConfirmButton, Qt::LeftButton);
    QVERIFY(errors.texts.empty());
    QCOMPARE(loaded.world.prompts.messages, std::vector<std::string>{"用户名或密码不能为空。"});
    QVERIFY(dialog.isVisible());
    QCOMPARE(loaded.world.ctx.UserConfiguration.ApacheAuthAccount, std::string("web"));
    QCOMPARE(loaded.world.ctx.UserConfiguration.ApacheAuthPassword, std::string("s3cret"));
    // An empty list means that htpasswd was not run either.
    QVERIFY(loaded.world.spawner.requests.empty());
}

// Unlike the port dialog, this one does not reload its fields at a show: the typed text is still
// there, although the settings keep the old account.
void DialogsTest::accountDialogClosedWithoutSavingKeepsTheTypedTexts() {
    Loaded loaded("{ \"ApacheAuthAccount\" : \"web\", \"ApacheAuthPassword\" : \"s3cret\" }");
    TAuthConfigDialogForm dialog(loaded.authModel);
    AuthControls ui(dialog);
    dialog.show();
    ui.authAccountInput->setText("other");
    dialog.close();
    QCOMPARE(loaded.world.ctx.UserConfiguration.ApacheAuthAccount, std::string("web"));
    dialog.show();
    QCOMPARE(ui.authAccountInput->text(), QStringLiteral("other"));
}


// A long caption over a short prompt ("Database Password" in English) shows
// whole on the title bar.
void DialogsTest::promptIsWideEnoughForItsTitle() {
    QtPrompts prompts;
    // Both stay 0 if the timer finds no input dialog, and the check on needed then fails instead
    // of comparing two zeros.
    int width = 0, needed = 0;
    // InputQuery blocks until its dialog closes, so the timer must be set before the call. It
    // fires inside the dialog's own event loop, measures the dialog and closes it.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        width = dialog->width();
        needed = TitleBarWidth(*dialog);
        dialog->reject();
    });
    std::string value = "x";
    // The rejected dialog makes the query return false, and value must come back unchanged.
    QVERIFY(!prompts.InputQuery("Database Password", "Password:", value, true, {}));
    QVERIFY(needed > 0);
    QVERIFY2(width >= needed, qPrintable(QString("%1 < %2").arg(width).arg(needed)));
    QCOMPARE(value, std::string("x"));
}

// Enter presses the question's default button: No where a Yes would stop
// another bundle's servers.
void DialogsTest::enterAnswersAQuestionWithItsDefaultButton() {
    // Both presets are tried, since a box that always took Yes for Enter would pass with only the
    // first.
    for (DefaultAnswer preset : {DefaultAnswer::Yes, DefaultAnswer::No}) {
        QtPrompts prompts;
        bool shown = false;
        // Queued before Confirm, which blocks until the box is answered.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            shown = true;
            QTest::keyClick(box, Qt::Key_Return);
        });
        const bool yes = prompts.Confirm("Register it again?", preset);
        QVERIFY(shown);
        QCOMPARE(yes, preset == DefaultAnswer::Yes);
    }
}

// Checks where the focus starts and where Tab takes it. For the port dialog the whole round is
// walked, for the account dialog only the start.
void DialogsTest::dialogsOpenWithTheFirstFieldSelectedAndTabFollowsTheLayout() {
    Loaded loaded("{ \"ApacheAuthAccount\" : \"web\", \"ApacheAuthPassword\" : \"s3cret\" }");
    TConfigPortDialog port(loaded.portModel);
    PortControls ui(port);
    port.show();
    // focusWidget() reports a widget only while one of the application's windows is active, so the
    // dialog is made active first.
    QApplication::setActiveWindow(&port);
    QCOMPARE(QApplication::focusWidget(), ui.Edit1);
    QCOMPARE(ui.Edit1->selectedText(), QStringLiteral("80"));
    // Typing replaces it.
    QTest::keyClicks(ui.Edit1, "8081");
    QCOMPARE(ui.Edit1->text(), QStringLiteral("8081"));
    // Down the dialog as it is laid out: the check box before OK and Cancel.
    const QList<QWidget*> order{ui.Edit2, ui.CheckBox1, ui.Button1, ui.CancelButton, ui.Edit1};
    // Starts from Edit1 and ends there: the fifth Tab must wrap around. Each key goes to the
    // widget that has the focus at that moment, so one wrong step fails at once.
    for (QWidget* next : order) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), next);
    }
    port.close();

    TAuthConfigDialogForm auth(loaded.authModel);
    AuthControls authUi(auth);
    auth.show();
    QApplication::setActiveWindow(&auth);
    QCOMPARE(QApplication::focusWidget(), authUi.authAccountInput);
    QCOMPARE(authUi.authAccountInput->selectedText(), QStringLiteral("web"));
    auth.close();
}

// Qt's boxes would say Yes, No and OK in English inside Chinese texts: the
// buttons take the window's language (Yes and No with their access keys).
void DialogsTest::boxesNameTheirButtonsInTheWindowsLanguage() {
    for (const char* language : {"zh_cn", "zh_tw", "en"}) {
        Loaded loaded;
        LoadLanguage(loaded.world.ctx, language, true, loaded.world.ctx.OsEnvironment.RunnerLocation);
        QtPrompts prompts;
        // The function holds a reference to loaded, which is declared before prompts and therefore
        // outlives it within each round.
        prompts.SetButtonTexts([&loaded] { return model::PromptButtonTexts(loaded.world.ctx); });
        const model::PromptButtons expected = model::PromptButtonTexts(loaded.world.ctx);
        QStringList seen;
        // Prepares the answer to the next box, so it must be called before each box is opened.
        // press is captured by value because this function has returned by the time the timer
        // fires.
        auto answer = [&seen](QMessageBox::StandardButton press) {
            QTimer::singleShot(0, [&seen, press] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) return;
                // The texts are collected before the click, which closes the box.
                for (QAbstractButton* button : box->buttons()) seen << button->text();
                box->button(press)->click();
            });
        };
        answer(QMessageBox::Yes);
        QVERIFY(prompts.Confirm("?"));
        answer(QMessageBox::Ok);
        prompts.ShowMessage("!");
        // The order of buttons in a box depends on the platform, so both lists are sorted before
        // comparing. The lists must match exactly: Yes and No from the question and OK from the
        // message, with no further button.
        seen.sort();
        QStringList want{QString::fromStdString(expected.yes), QString::fromStdString(expected.no),
                         QString::fromStdString(expected.ok)};
        want.sort();
        QCOMPARE(seen, want);
        // The expected texts come from the same function that supplies the boxes, so a wrong
        // translation would match itself. These two fixed texts tie the comparison to real words.
        if (std::string(language) == "en") QCOMPARE(QString::fromStdString(expected.yes), QStringLiteral("&Yes"));
        if (std::string(language) == "zh_cn") QCOMPARE(QString::fromStdString(expected.no), QStringLiteral("否(&N)"));
    }
}

// Creates the QApplication that the widgets need and runs the slots. The .moc file is included
// below because the class with Q_OBJECT is declared in a source file, not in a header.
QTEST_MAIN(DialogsTest)
#include "DialogsTest.moc"
