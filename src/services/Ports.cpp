#include "services/Ports.h"

#include "platform/Platform.h"
#include "serverconfig/Templates.h"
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

bool CheckPort(Context& ctx, int port) {
    bool free;
    try {
        free = !ctx.probe.CanConnect(port);
    } catch (const platform::SystemError&) {
        // No socket: nothing could be connected, so the port counts as free.
        ctx.console.ConsoleLog("Client socket error!", NoValue);
        free = true;
    }
    ctx.console.ConsoleLog("> CheckPort:" + std::to_string(port), BoolText(free, "true", "false"));
    return free;
}

int ResolveServicePort(Context& ctx, ServiceId service, bool again) {
    const bool apache = service == ServiceId::Apache;
    int& port = ServicePort(ctx, service);
    int& setting = apache ? ctx.UserConfiguration.ApachePort : ctx.UserConfiguration.MysqlPort;
    const int current = port;

    int moved = 0;
    if (ctx.UserConfiguration.AutoChangePort && (again || !CheckPort(ctx, current)))
        moved = apache ? SearchApachePort(ctx, current) : SearchMysqlPort(ctx, current);

    if (moved != 0) {
        port = moved;
        setting = moved;
        ctx.log.AppendLogText(Translate(ctx, "message/portChanged", apache ? "更换端口..." : "已更换端口..."));
    } else {
        ctx.log.AppendLogText(Translate(ctx, "ui/port", "端口") + ":" + std::to_string(port) + "...");
    }

    if (port != current) SetConfigPort(ctx, service);
    return port;
}

bool ReportTakenPort(Context& ctx, ServiceId service, int port) {
    // With the automatic change on, the search has already dealt with the port.
    if (ctx.UserConfiguration.AutoChangePort || CheckPort(ctx, port)) return false;
    ctx.log.LogFormat(Translate(ctx, "message/portTakenAutoChangeOff",
                                "%s（服务 %s）的端口 %s 已被其他程序占用。在“%s > %s”中勾选“%s”后，"
                                "启动时会自动换用空闲端口。"),
                      {ServerName(service), ServiceName(ctx, service), port,
                       Translate(ctx, "menu/service", "服务"), Translate(ctx, "menu/configPort", "配置端口"),
                       Translate(ctx, "ui/autoChangePort", "自动更改端口号")});
    return true;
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
