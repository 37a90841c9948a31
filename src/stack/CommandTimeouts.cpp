/*
 * Fills the translated template with the timeout's program and then its seconds, an order each
 * translation must keep; the log line is built from the same text.
 */
#include "stack/CommandTimeouts.h"

#include "core/Format.h"
#include "stack/Language.h"

namespace tv {

std::string CommandTimeoutText(const Context& ctx, const CommandTimeout& timeout) {
    return FormatText(Translate(ctx, "message/commandTimeout", "%s 在 %d 秒内没有结束，已被终止。"),
                      {timeout.Program(), timeout.Seconds()});
}

void LogCommandTimeout(Context& ctx, const CommandTimeout& timeout) { ctx.log.LogMessage(CommandTimeoutText(ctx, timeout)); }

}  // namespace tv
