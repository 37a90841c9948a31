// The journal of a database password change. Before the server is changed,
// a record of the change (the old and the new password, owner-only) is
// written beside config.user.json. It goes only when that is certain: once
// the server's accounts and every configuration file hold the same one of
// the two passwords, or once no account logs in with either of them (the
// password was changed elsewhere). Whenever the server cannot be asked, it
// stays, the log says so, and no new change starts until it is settled.
#pragma once

#include <string>
#include <vector>

#include "core/Context.h"

namespace tv {

// What became of a record of a change.
enum class PasswordRecordOutcome {
    None,       // there was none
    Completed,  // the server's accounts and the files hold the new password
    Undone,     // they hold the old one
    Dropped,    // neither password opens any account: the record cannot help any more
    Waits,      // kept: the server could not be asked or not brought into step
};
struct PasswordRecordState {
    PasswordRecordOutcome outcome = PasswordRecordOutcome::None;
    // Waits: why, for the user (the log has said it).
    std::string why;
};

// A record found later means that the panel ended in the middle of a change:
// this brings server and product into step, asking with every account the
// change touches (some may have taken the new password, others not), with a
// line in the log. mysqlRunning false, or a running MySQL that is another
// bundle's (it may listen on this bundle's port): the record waits, and the
// log says so.
PasswordRecordState CompleteMySqlPasswordChange(Context& ctx, bool mysqlRunning);
// The record's file.
std::string MySqlPasswordChangeRecord(const Context& ctx);

// For the change itself (MySqlPassword.cpp).
struct ChangeRecord {
    std::string oldPassword, newPassword;
};
// Raises platform::SystemError when the record cannot be written.
void WriteChangeRecord(Context& ctx, const ChangeRecord& record);
// The change is complete: server and files hold the new password.
void DropChangeRecord(Context& ctx);
// The server's accounts and the files get the old password back, logging in
// as root with login; the record goes once both hold it. False with errorLine
// set when that fails; the record then stays.
bool RollBack(Context& ctx, const ChangeRecord& record, const std::string& login, std::string& errorLine);
// After the server refused or lost the change half-way: the accounts that
// took the new password get the old one back. The record goes only when
// every account holds the old password again, or when no account opens with
// either; otherwise it stays and the log says why.
PasswordRecordState SettleFailedChange(Context& ctx, const ChangeRecord& record);

}  // namespace tv
