/*
 * Supplies the logic behind two dialogs, one for the server ports and one for the Apache login,
 * without touching a widget. On showing, each model starts from built-in texts and replaces them
 * with translations; on confirming, it checks the input, stores it in the shared ctx_, saves the
 * configuration and writes a log line. A false from OnConfirm means that the dialog's work is not
 * done. Exceptions inside the try blocks are shown through errors_ and do not reach the view.
 */
#include <charconv>
#include <stdexcept>

#include "app/InputRules.h"
#include "app/Settings.h"
#include "app/model/AuthDialogModel.h"
#include "app/model/PortDialogModel.h"
#include "serverconfig/Auth.h"
#include "stack/Language.h"

namespace tv::model {

// Strict: the whole text must be one number. "+80" gives 80, while "", " 80", "80x" and a value
// too large for int all throw std::invalid_argument.
int StrToInt(const std::string& text) {
    int value = 0;
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+') ++first;  // the sign that the conversion accepts besides '-'
    const auto [end, error] = std::from_chars(first, last, value);
    // from_chars stops quietly at the first character that does not fit, so "80x" would pass as 80
    // without the comparison of end with last.
    if (text.empty() || error != std::errc() || end != last)
        throw std::invalid_argument("\"" + text + "\" is an invalid integer");
    return value;
}

// ---------------------------------------------------------------- port dialog

PortDialogState PortDialogModel::DesignState() {
    PortDialogState s;
    s.caption = "配置默认端口";
    s.label1 = "apache默认端口";
    s.label2 = "mysql默认端口";
    s.checkBox1 = "自动更改端口号";
    s.button1 = "确定";
    s.cancelButton = "取消";
    s.edit1 = "80";
    s.edit2 = "3306";
    return s;
}

bool PortDialogModel::FieldAccepts(std::string_view text) { return PortFieldAccepts(text); }

PortDialogState PortDialogModel::OnShow() {
    // Starting from the design texts means that each field has something to show if a translation
    // throws.
    PortDialogState s = DesignState();
    const UserConfigurationRecord& user = ctx_.UserConfiguration;
    s.edit1 = std::to_string(user.ApachePort);
    s.edit2 = std::to_string(user.MysqlPort);
    s.autoChangePort = user.AutoChangePort;
    // The ports are set before the try, so the dialog shows the stored values even when the texts
    // fail. After a throw, the texts already translated stay and the rest keep their defaults.
    try {
        s.caption = Translate(ctx_, "menu/configPort", "配置端口");
        const std::string port = Translate(ctx_, "ui/port", "端口");
        s.label1 = "apache " + port;
        s.label2 = "mysql " + port;
        s.button1 = Translate(ctx_, "ui/confirm", "确定");
        s.cancelButton = Translate(ctx_, "ui/cancel", "取消");
        s.checkBox1 = Translate(ctx_, "ui/autoChangePort", "自动更改端口号");
        s.accessKeys = AccessKeyFormOf(ctx_.Language.CurrentLanguage);
    } catch (...) {
        errors_.ShowError(CurrentExceptionText(ctx_));
    }
    return s;
}

bool PortDialogModel::OnConfirm(const std::string& edit1, const std::string& edit2, bool autoChangePort) {
    try {
        // A port the servers cannot listen on, or one port for both, would
        // only fail at the next start: refused here, nothing stored.
        if (const auto refusal = ValidatePortSettings(ctx_, edit1, edit2)) {
            ctx_.prompts.ShowMessage(*refusal);
            return false;
        }
        // Both texts are converted before anything is assigned, so a throw from either one leaves
        // the stored ports as they were.
        const int apachePort = StrToInt(edit1);
        const int mysqlPort = StrToInt(edit2);
        UserConfigurationRecord& user = ctx_.UserConfiguration;
        user.ApachePort = apachePort;
        user.MysqlPort = mysqlPort;
        // The server configurations hold their own copy of each port, which must match the user's
        // record.
        ctx_.MysqlConfig.Port = mysqlPort;
        ctx_.ApacheConfig.Port = user.ApachePort;
        user.AutoChangePort = autoChangePort;
        SaveConfig(ctx_, false);
        // Both texts take the same two numbers, Apache's first, so a change to one must keep the
        // placeholders of the other in step.
        ctx_.log.LogFormat(autoChangePort ? Translate(ctx_, "message/portSettingsSavedAuto",
                                                      "已保存端口设置：Apache %d，MySQL %d，端口被占用时自动更改。"
                                                      "从下次启动起生效。")
                                          : Translate(ctx_, "message/portSettingsSaved",
                                                      "已保存端口设置：Apache %d，MySQL %d。从下次启动起生效。"),
                           {apachePort, mysqlPort});
    } catch (...) {
        errors_.ShowError(CurrentExceptionText(ctx_));
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- account dialog

AuthDialogTexts AuthDialogModel::DesignTexts() { return {"设置访问验证账号", "用户名", "密码", "保存", "取消"}; }

// Returns copies, so typing in the dialog changes nothing in ctx_ until OnConfirm stores the
// fields.
AuthDialogFields AuthDialogModel::OnCreate() const {
    return {ctx_.UserConfiguration.ApacheAuthAccount, ctx_.UserConfiguration.ApacheAuthPassword};
}

AuthDialogTexts AuthDialogModel::OnShow() {
    AuthDialogTexts texts = DesignTexts();
    try {
        texts.caption = Translate(ctx_, "menu/configAuthAcount", "配置访问验证账号");
        texts.accountLabel = Translate(ctx_, "ui/account", "用户名");
        texts.passwordLabel = Translate(ctx_, "ui/password", "密码");
        // Replaces the design text "保存" with "确定", also as the fallback, so "保存" is seen only if
        // an earlier translation throws.
        texts.confirmButton = Translate(ctx_, "ui/confirm", "确定");
        texts.cancelButton = Translate(ctx_, "ui/cancel", "取消");
        texts.accessKeys = AccessKeyFormOf(ctx_.Language.CurrentLanguage);
    } catch (...) {
        errors_.ShowError(CurrentExceptionText(ctx_));
    }
    return texts;
}

bool AuthDialogModel::OnConfirm(const AuthDialogFields& fields) {
    try {
        // Empty fields, and what the password file cannot hold: refused before
        // anything is stored.
        if (const auto refusal = ValidateAuthAccount(ctx_, fields.account, fields.password)) {
            ctx_.prompts.ShowMessage(*refusal);
            return false;
        }
        // Must be worked out before the two assignments below; after them the fields and the
        // record are equal and no change would ever be logged.
        const bool changed = fields.account != ctx_.UserConfiguration.ApacheAuthAccount ||
                             fields.password != ctx_.UserConfiguration.ApacheAuthPassword;
        // Taken exactly as typed: no trimming.
        ctx_.UserConfiguration.ApacheAuthAccount = fields.account;
        ctx_.UserConfiguration.ApacheAuthPassword = fields.password;
        // Saved before the login is applied, so what was typed stays stored even when
        // ApplyApacheAuth returns false. That call is made for an unchanged login too, which lets
        // the user confirm the same entry again as a new try.
        SaveConfig(ctx_, false);
        // htpasswd did not take it (the user was told): the dialog stays open
        // to try again, and the window's row says the login is not in effect.
        if (!ApplyApacheAuth(ctx_)) return false;
        // The password itself only ever shows in the bottom row.
        if (changed)
            ctx_.log.LogFormat(Translate(ctx_, "message/apacheAuthChanged",
                                         "网页访问账号已更改：用户名 %s，密码显示在窗口底部。"),
                               {fields.account});
    } catch (...) {
        errors_.ShowError(CurrentExceptionText(ctx_));
        return false;
    }
    return true;
}

}  // namespace tv::model
