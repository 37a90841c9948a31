/*
 * Turns exceptions into text in the user's language and opens addresses or folders through the
 * shell. UserErrorText tells errors apart by dynamic type, then by the action named in the
 * failure, and fills the file and the reason into a translated pattern. OpenInShell uses it for
 * the log line when opening fails.
 */
#include "stack/UserErrors.h"

#include "core/Format.h"
#include "core/JsonStore.h"
#include "platform/Platform.h"
#include "stack/Language.h"

namespace tv {

std::string UserErrorText(const Context& ctx, const std::exception& error) {
    if (const auto* settings = dynamic_cast<const SettingsFileError*>(&error))
        return FormatText(Translate(ctx, "message/settingsFileInvalid", "设置文件 %s 无法使用：%s"),
                          {settings->file(), settings->reason()});
    const auto* system = dynamic_cast<const platform::SystemError*>(&error);
    if (!system) return error.what();
    const platform::SystemFailure& failure = system->failure();
    if (failure.action == "open")
        return FormatText(Translate(ctx, "message/openFailed", "无法打开 %s：%s"), {failure.subject, failure.reason});
    if (failure.action == "read")
        return FormatText(Translate(ctx, "message/cannotReadFile", "无法读取文件 %s：%s"),
                          {failure.subject, failure.reason});
    // Files are written through a replacement: its failure is the write's.
    if (failure.action == "write" || failure.action == "replace")
        return FormatText(Translate(ctx, "message/cannotWriteFile", "无法写入文件 %s：%s"),
                          {failure.subject, failure.reason});
    // Other actions have no catalogue text, so the error's own words serve.
    return error.what();
}

void OpenInShell(Context& ctx, const std::string& target, bool folder) {
    try {
        if (folder)
            ctx.shell.OpenFolder(target);
        else
            ctx.shell.OpenUrl(target);
    } catch (const std::exception& error) {
        // The box may be closed and forgotten; the log keeps what did not open.
        ctx.log.LogMessage(UserErrorText(ctx, error));
        // Rethrown as it was, type included, so a caller such as the window's Handle still sees
        // the failure.
        throw;
    }
}

}  // namespace tv
