// The access account dialog's save at debug mode 2: the typed password reaches
// htpasswd and the settings, and neither the debug console nor the activity
// log shows it, raw or quoted. (The other password flows are checked in
// tests/integration/faults/NoPasswordOnAnyChannelTest.cpp.)
#include <QLineEdit>
#include <QtTest>

#include "Controls.h"
#include "app/Settings.h"
#include "support/PanelWorld.h"
#include "ui/qt/AuthConfigDialog.h"
#include "ui/qt/ErrorBox.h"

using namespace tv;

// Makes one save through the real dialog and then searches the console text and the log for two
// passwords: the one the settings held before the save and the one typed. The checks before the
// search prove that the save took place and that the console has content, so the search cannot
// pass merely because nothing was written.
class AccountDialogNoPasswordTest : public QObject {
    Q_OBJECT
private slots:
    void savingShowsThePasswordOnNoChannel();
};

void AccountDialogNoPasswordTest::savingShowsThePasswordOnNoChannel() {
    std::vector<std::string> errors;
    ui::ErrorBox errorBox([&errors](const std::string& text) { errors.push_back(text); });
    test::PanelWorld world;
    world.toolsEchoCommandLines = true;
    world.StartPanel();
    QCOMPARE(world.ctx.DebugMode, 2);
    // Copied before the dialog saves, because the save overwrites this setting with the typed
    // text.
    const std::string generated = world.ctx.UserConfiguration.ApacheAuthPassword;

    model::AuthDialogModel dialogModel(world.ctx, errorBox);
    ui::TAuthConfigDialogForm dialog(dialogModel);
    test::AuthControls controls(dialog);
    dialog.show();
    const std::string typed = "dlg pa\"ss w\\o\"rd\\";
    controls.authAccountInput->setText(QStringLiteral("site admin"));
    controls.authPasswordInput->setText(QString::fromStdString(typed));
    dialog.ConfirmButtonClick();

    QVERIFY(errors.empty());
    QVERIFY2(world.ctx.UserConfiguration.ApacheAuthPassword == typed, "the settings did not get the password");
    const auto runs = world.Runs("htpasswd.exe");
    QCOMPARE(runs.size(), std::size_t(2));
    // Element 4 must hold the whole text; split at a space, it would hold only a piece.
    QVERIFY2(runs.back().at(4) == typed, "htpasswd did not get the password as one argument");
    QVERIFY(world.console.Text().find("htpasswd.exe") != std::string::npos);

    for (const std::string& password : {generated, typed}) {
        for (const std::string& form : test::PasswordForms(password)) {
            QVERIFY2(world.console.Text().find(form) == std::string::npos, "a password on the debug console");
            QVERIFY2(world.Log().find(form) == std::string::npos, "a password in the activity log");
        }
    }
    CloseConfig(world.ctx);
}

QTEST_MAIN(AccountDialogNoPasswordTest)
#include "AccountDialogNoPasswordTest.moc"
