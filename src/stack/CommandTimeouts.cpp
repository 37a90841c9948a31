#include "stack/CommandTimeouts.h"

#include "stack/Language.h"

namespace tv {

void LogCommandTimeout(Context& ctx, const CommandTimeout& timeout) {
    ctx.log.LogFormat(Translate(ctx, "message/commandTimeout", "%s 在 %d 秒内没有结束，已被终止。"),
                      {timeout.Program(), timeout.Seconds()});
}

}  // namespace tv
