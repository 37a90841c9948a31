// HTTP Basic authentication of the served folders.
#pragma once

#include <string>

#include "core/Context.h"

namespace tv {

// Rewrites the password file and the access files (the window shows the
// settings' row itself). False when the login is on but htpasswd failed (it
// ended with an error, or left the password file empty): the web folders then
// refuse every login, so the user is told, in the activity log and a message.
bool ApplyApacheAuth(Context& ctx);
// Whether htpasswd can take the text so that it matches what a browser sends:
// printable ASCII only (htpasswd.exe receives its arguments in the ANSI code
// page, browsers send UTF-8), and for the account no ":" (the file's separator).
bool HtpasswdCanTake(const std::string& text, bool account);
// The refusal of the account dialog when HtpasswdCanTake fails.
inline constexpr const char* kHtpasswdRefusalKey = "message/accountAsciiOnly";
inline constexpr const char* kHtpasswdRefusalDefault =
    "用户名和密码只能包含英文字母、数字和英文标点（服务器无法验证其他字符），用户名中不能有冒号（:）。";

// Handler logic of the check box.
void apacheAuthToggleChange(Context& ctx, bool checked);

}  // namespace tv
