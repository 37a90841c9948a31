#include "services/Ports.h"

#include "core/Format.h"
#include "platform/Platform.h"
#include "serverconfig/Templates.h"
#include "services/PortDiagnosis.h"
#include "stack/Language.h"

namespace tv {

namespace {

constexpr int kHighestPort = 65535;

// The first port of a search: the well-known port, or the one after it when
// the well-known port is the one that just failed.
int FirstCandidate(bool apache, int current) {
    if (apache) return current == 80 ? 81 : 80;
    return current == 3306 ? 3308 : 3307;
}

// The Apache search: the first free port from the first candidate on,
// skipping the current one. 0 when every port up to 65535 is taken: the
// caller then keeps the current port rather than writing a taken one.
int SearchApachePort(Context& ctx, int current) {
    for (int candidate = FirstCandidate(true, current); candidate <= kHighestPort; ++candidate) {
        if (candidate == current) continue;
        if (CheckPort(ctx, candidate)) return candidate;
    }
    return 0;
}

// The MySQL search ends at 65535 and takes it without probing.
int SearchMysqlPort(Context& ctx, int current) {
    int candidate = FirstCandidate(false, current);
    for (;;) {
        if (candidate >= kHighestPort) return kHighestPort;
        if (candidate == current || !CheckPort(ctx, candidate)) {
            ++candidate;
            continue;
        }
        return candidate;
    }
}

}  // namespace

platform::PortCheck InspectPort(Context& ctx, int port) {
    platform::PortCheck check;
    try {
        check = ctx.probe.Check(port);
    } catch (const platform::SystemError&) {
        // No socket: nothing could be tried, so the port counts as free.
        ctx.console.ConsoleLog("Client socket error!", NoValue);
    }
    ctx.console.ConsoleLog("> CheckPort:" + std::to_string(port), BoolText(!check.taken, "true", "false"));
    if (check.taken && !check.address.empty())
        ctx.console.ConsoleLog("  bind " + check.address, std::to_string(check.systemError) + " " + check.systemText);
    return check;
}

bool CheckPort(Context& ctx, int port) { return !InspectPort(ctx, port).taken; }

int ResolveServicePort(Context& ctx, ServiceId service, bool again) {
    const bool apache = service == ServiceId::Apache;
    int& port = ServicePort(ctx, service);
    int& setting = apache ? ctx.UserConfiguration.ApachePort : ctx.UserConfiguration.MysqlPort;
    const int current = port;
    const bool autoChange = ctx.UserConfiguration.AutoChangePort;

    // A second attempt with the automatic change moves the port whatever its
    // state; otherwise the port is checked, also without the automatic
    // change, so that the start line tells why a start is bound to fail.
    platform::PortCheck check;
    if (!(autoChange && again)) check = InspectPort(ctx, current);
    if (check.taken)
        ctx.log.AppendLogText(FormatText(Translate(ctx, "message/portTaken", "端口 %d 已被占用（%s）..."),
                                         {current, PortBlockText(ctx, check)}));

    int moved = 0;
    if (autoChange && (again || check.taken))
        moved = apache ? SearchApachePort(ctx, current) : SearchMysqlPort(ctx, current);

    if (moved != 0) {
        port = moved;
        setting = moved;
        ctx.log.AppendLogText(Translate(ctx, "message/portChanged", apache ? "更换端口..." : "已更换端口..."));
    } else if (!check.taken) {
        ctx.log.AppendLogText(Translate(ctx, "ui/port", "端口") + ":" + std::to_string(port) + "...");
    }

    if (port != current) SetConfigPort(ctx, service);
    return port;
}

void SetConfigPort(Context& ctx, ServiceId service) {
    ctx.console.ConsoleLog("> SetConfigPort", "serviceName:" + ServiceName(ctx, service));
    if (service == ServiceId::Apache) {
        FixConfigFile(ctx, ctx.ApacheConfig.ConfTemplate, ctx.ApacheConfig.ConfFile);
        return;
    }
    FixConfigFile(ctx, ctx.PhpConfig.IniTemplate, ctx.PhpConfig.IniFile);
    FixConfigFile(ctx, ctx.MysqlConfig.IniTemplate, ctx.MysqlConfig.IniFile);
    UpdateConfigPort(ctx, service, ctx.ProductSystemConfig.MyConfigFile);
    if (!ctx.ProductSystemConfig.ProVersion.empty())
        UpdateConfigPort(ctx, service, ctx.ProductSystemConfig.ProMyConfigFile);
}

}  // namespace tv
