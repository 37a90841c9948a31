#include "database/MySqlPasswordJournal.h"

#include <optional>

#include <nlohmann/json.hpp>

#include "core/Format.h"
#include "core/Service.h"
#include "database/MySqlPasswordSteps.h"
#include "platform/Platform.h"
#include "services/ServiceOwner.h"

namespace tv {

namespace {

std::string T(const Context& ctx, const char* key, const char* defaultText) {
    return PasswordText(ctx, key, defaultText);
}

// The record, when there is one that can be read.
std::optional<ChangeRecord> ReadChangeRecord(Context& ctx) {
    const std::string file = MySqlPasswordChangeRecord(ctx);
    std::string bytes;
    if (!platform::ReadFile(file, bytes)) return std::nullopt;
    const auto json = nlohmann::json::parse(bytes, nullptr, false);
    if (json.is_object() && json.contains("old") && json.contains("new") && json["old"].is_string() &&
        json["new"].is_string())
        return ChangeRecord{json["old"].get<std::string>(), json["new"].get<std::string>()};
    // Cut off while it was written it cannot be: it is replaced atomically.
    ctx.console.ConsoleLog("  The record of a password change is unreadable and goes: " + file, NoValue);
    ctx.files.Remove(file);
    return std::nullopt;
}

std::vector<std::string> SecretsOf(const ChangeRecord& record) { return {record.oldPassword, record.newPassword}; }

// Which of the record's passwords an account logs in with.
enum class Holds { New, Old, Neither, Unknown };

// What the server's accounts hold, asked account by account (the new
// password first). Stops at the first account that cannot be asked: the
// server is gone, the others would only wait for it too.
struct ServerState {
    std::vector<Holds> accounts;  // in the order of kPasswordAccounts
    // The first answer that was no clear refusal, or else the last refusal.
    std::string errorLine;

    bool Any(Holds holds) const {
        for (Holds account : accounts)
            if (account == holds) return true;
        return false;
    }
    Holds Root() const { return accounts.empty() ? Holds::Unknown : accounts.front(); }
};

ServerState AskAccounts(Context& ctx, const ChangeRecord& record) {
    const std::vector<std::string> secrets = SecretsOf(record);
    ServerState state;
    for (const char* user : kPasswordAccounts) {
        std::string error;
        Opens opens = AccountOpensWith(ctx, user, record.newPassword, secrets, error);
        Holds holds = Holds::New;
        if (opens == Opens::No) {
            opens = AccountOpensWith(ctx, user, record.oldPassword, secrets, error);
            holds = opens == Opens::Yes ? Holds::Old : Holds::Neither;
        }
        if (opens == Opens::Unknown) holds = Holds::Unknown;
        if (holds == Holds::Neither || holds == Holds::Unknown) state.errorLine = error;
        state.accounts.push_back(holds);
        ctx.console.ConsoleLog(std::string("  Account ") + user,
                               holds == Holds::New   ? "new password"
                               : holds == Holds::Old ? "old password"
                               : holds == Holds::Neither ? "neither password"
                                                         : "cannot be asked");
        if (holds == Holds::Unknown) break;
    }
    return state;
}

// root opens with neither password while another account holds one: the
// panel cannot log in to bring them into step.
std::string RootRefusesBoth(const Context& ctx, const ServerState& state) {
    return FormatText(T(ctx, "message/mySqlPasswordWhyRootRefuses", "root 账户用新旧密码都无法登录 MySQL（%s）"),
                      {state.errorLine});
}

std::string NotAsked(const Context& ctx, const std::string& errorLine) {
    return FormatText(T(ctx, "message/mySqlPasswordWhyNotAsked", "无法向 MySQL 服务器核对密码（%s）"), {errorLine});
}

}  // namespace

std::string MySqlPasswordChangeRecord(const Context& ctx) {
    return ctx.OsEnvironment.RunnerLocation + "mysql-password-change.json";
}

void WriteChangeRecord(Context& ctx, const ChangeRecord& record) {
    const nlohmann::ordered_json json{{"old", record.oldPassword}, {"new", record.newPassword}};
    // Owner-only: it holds both passwords.
    ctx.files.Replace(MySqlPasswordChangeRecord(ctx), json.dump(), platform::FileAccess::OwnerOnly);
}

void DropChangeRecord(Context& ctx) { ctx.files.Remove(MySqlPasswordChangeRecord(ctx)); }

namespace {

// The record stays; the log says why.
PasswordRecordState RecordWaits(Context& ctx, const std::string& why) {
    ctx.log.LogFormat(T(ctx, "message/mySqlPasswordChangeKept",
                        "有一次数据库密码更改没有完成：%s。记录已保留，面板会在下次启动时再次处理，在此之前不能再更改密码。"),
                      {why});
    return {PasswordRecordOutcome::Waits, why};
}

}  // namespace

bool RollBack(Context& ctx, const ChangeRecord& record, const std::string& login, std::string& errorLine) {
    ctx.console.ConsoleLog("  Putting the old database password back", NoValue);
    // Every account, so that no half-made change waits in an account table
    // for the server's next start.
    if (!SetServerPassword(ctx, login, record.oldPassword, record.newPassword, SecretsOf(record), errorLine))
        return false;
    for (const std::string& file : PasswordFiles(ctx)) {
        if (PasswordIn(file) != record.newPassword) continue;
        if (WritePasswordLine(ctx, file, record.oldPassword, &errorLine) == LineWrite::Failed) return false;
    }
    DropChangeRecord(ctx);
    return true;
}

PasswordRecordState SettleFailedChange(Context& ctx, const ChangeRecord& record) {
    const ServerState state = AskAccounts(ctx, record);
    if (state.Any(Holds::Unknown)) return RecordWaits(ctx, NotAsked(ctx, state.errorLine));
    if (!state.Any(Holds::New) && !state.Any(Holds::Old)) {
        // Every account refuses both: nothing of the change is in the server.
        DropChangeRecord(ctx);
        return {PasswordRecordOutcome::Dropped, ""};
    }
    if (state.Root() == Holds::Neither) return RecordWaits(ctx, RootRefusesBoth(ctx, state));
    std::string errorLine;
    if (RollBack(ctx, record, state.Root() == Holds::New ? record.newPassword : record.oldPassword, errorLine))
        return {PasswordRecordOutcome::Undone, ""};
    return RecordWaits(ctx, NotAsked(ctx, errorLine));
}

PasswordRecordState CompleteMySqlPasswordChange(Context& ctx, bool mysqlRunning) {
    // A write of the record that a crash cut short leaves both passwords.
    platform::RemoveStaleTempFiles(MySqlPasswordChangeRecord(ctx));
    const std::optional<ChangeRecord> record = ReadChangeRecord(ctx);
    if (!record) return {};
    ctx.console.ConsoleLog("> CompleteMySqlPasswordChange", NoValue);
    // Only this bundle's server can tell: another bundle's MySQL may listen
    // on this bundle's port, with its own passwords.
    if (mysqlRunning) {
        LookUpRegistration(ctx, ServiceId::Mysql);
        if (!RunsForThisBundle(ctx, ServiceId::Mysql)) {
            const std::string& other = OtherBundleOf(ctx, ServiceId::Mysql);
            if (!other.empty()) return RecordWaits(ctx, FormatText(T(ctx, "message/mySqlPasswordWhyOtherBundle",
                                                  "运行的 MySQL 属于另一个程序包（%s）"),
                                                {other}));
            mysqlRunning = false;
        }
    }
    if (!mysqlRunning) {
        ctx.log.LogMessage(T(ctx, "message/mySqlPasswordChangeWaits",
                             "有一次数据库密码更改没有完成，面板会在 MySQL 运行时继续处理。"));
        return {PasswordRecordOutcome::Waits, T(ctx, "message/mySqlPasswordWhyStopped", "MySQL 没有运行")};
    }

    const std::vector<std::string> secrets = SecretsOf(*record);
    const ServerState state = AskAccounts(ctx, *record);
    if (state.Any(Holds::Unknown)) {
        // The server could not be asked: the next start asks again.
        return RecordWaits(ctx, NotAsked(ctx, state.errorLine));
    }
    if (!state.Any(Holds::New) && !state.Any(Holds::Old)) {
        // Every account refuses both: changed elsewhere; the record cannot help any more.
        DropChangeRecord(ctx);
        ctx.log.LogFormat(T(ctx, "message/mySqlPasswordChangeLost",
                            "上次中断的数据库密码更改无法核对：新旧密码都无法登录 MySQL（%s）。"),
                          {state.errorLine});
        return {PasswordRecordOutcome::Dropped, ""};
    }
    if (state.Root() == Holds::Neither) return RecordWaits(ctx, RootRefusesBoth(ctx, state));
    const std::string login = state.Root() == Holds::New ? record->newPassword : record->oldPassword;

    if (state.Any(Holds::New)) {
        // The server took it, for some accounts at least: the others and the
        // product follow.
        std::string errorLine;
        if (state.Any(Holds::Old) &&
            !SetServerPassword(ctx, login, record->newPassword, record->oldPassword, secrets, errorLine)) {
            const PasswordRecordState settled = SettleFailedChange(ctx, *record);
            if (settled.outcome != PasswordRecordOutcome::Undone) return settled;
            ctx.log.LogMessage(T(ctx, "message/mySqlPasswordChangeUndone",
                                 "上次中断的数据库密码更改没有生效：MySQL 服务器和产品继续使用原密码。"));
            return {PasswordRecordOutcome::Undone, ""};
        }
        std::string file, reason;
        if (WritePasswordIntoFiles(ctx, record->newPassword, file, reason)) {
            DropChangeRecord(ctx);
            ctx.log.LogFormat(T(ctx, "message/mySqlPasswordChangeCompleted",
                                "上次中断的数据库密码更改已完成：MySQL 服务器和 %s 都使用新密码。"),
                              {ctx.ProductSystemConfig.MyConfigFile});
            return {PasswordRecordOutcome::Completed, ""};
        }
        std::string rollBackError;
        if (RollBack(ctx, *record, record->newPassword, rollBackError)) {
            ctx.log.LogFormat(T(ctx, "message/mySqlPasswordChangeRolledBack",
                                "上次中断的数据库密码更改无法完成：无法写入 %s（%s）。MySQL 服务器已恢复原密码。"),
                              {file, reason});
            return {PasswordRecordOutcome::Undone, ""};
        }
        const std::string outOfStep =
            FormatText(T(ctx, "message/mySqlPasswordOutOfStep",
                         "数据库密码不一致：MySQL 服务器已使用新密码，但无法写入 %s（%s），也无法恢复原密码"
                         "（%s）。下次启动时面板会再次处理。"),
                       {file, reason, rollBackError});
        ctx.log.LogMessage(outOfStep);
        return {PasswordRecordOutcome::Waits, outOfStep};
    }

    // The server kept the old one: so do the files.
    std::string errorLine;
    if (RollBack(ctx, *record, login, errorLine)) {
        ctx.log.LogMessage(T(ctx, "message/mySqlPasswordChangeUndone",
                             "上次中断的数据库密码更改没有生效：MySQL 服务器和产品继续使用原密码。"));
        return {PasswordRecordOutcome::Undone, ""};
    }
    return RecordWaits(ctx, NotAsked(ctx, errorLine));
}

}  // namespace tv
