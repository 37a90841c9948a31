/*
 * Turns a taken port into text for the user: who holds it, why a bind was refused and what can be
 * done. FindPortHolder gathers the facts once into a PortHolder, from the port check, the listener
 * and the running services. PortOwnerText and TakenPortAdvice then only read that holder, so both
 * speak of the same snapshot. The table of HTTP.sys users feeds both the match against running
 * services and the list shown when none of them runs. A failed question to the service manager is
 * kept in the holder as text, and the wording falls back to what is still known.
 */
#include "services/PortDiagnosis.h"

#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "stack/Language.h"

namespace tv {

namespace {

// The common users of HTTP.sys as the service list names them, and how the
// message lists them when none of them runs (the Reporting Services keys as
// one product).
struct HttpSysUser {
    const char* key;  // a key; with '*', the start of keys ("ReportServer$...")
    bool remoteManagementPortsOnly;
    const char* listedAs;  // nullptr: listed under an earlier key's name
};
// The order counts twice: HttpSysUsers returns its matches in it, and the message lists the names
// in it. An entry with nullptr is still matched against running services, it only adds no name of
// its own to that list.
constexpr HttpSysUser kHttpSysUsers[] = {
    {"W3SVC", false, "W3SVC"},
    {"WinRM", true, "WinRM"},
    {"MsDepSvc", false, "MsDepSvc"},
    {"PeerDistSvc", false, "PeerDistSvc"},
    {"ReportServer", false, "SQL Server Reporting Services"},
    {"ReportServer$*", false, nullptr},
    {"SQLServerReportingServices", false, nullptr},
    {"PowerBIReportServer", false, nullptr},
};

// A key ending in '*' needs at least one character after its start: "ReportServer$*" matches
// "reportserver$sales" but neither "ReportServer$" nor "ReportServer". The plain name is left to
// its own exact key, so no service name matches two entries of the table.
bool MatchesKey(const std::string& name, const char* key) {
    const std::string lowerName = LowerAscii(name);
    const std::string lowerKey = LowerAscii(key);
    if (!lowerKey.empty() && lowerKey.back() == '*') {
        const std::string start = lowerKey.substr(0, lowerKey.size() - 1);
        return lowerName.size() > start.size() && lowerName.compare(0, start.size(), start) == 0;
    }
    return lowerName == lowerKey;
}

// "a、b、c" in the user's language.
std::string JoinList(const Context& ctx, const std::vector<std::string>& items) {
    std::string joined;
    // Folds from the left through the two-place pattern: a, b, c gives "a", then "a、b", then
    // "a、b、c". One item stays as it is and an empty list gives an empty string.
    for (const std::string& item : items)
        joined = joined.empty() ? item : FormatText(Translate(ctx, "message/listJoin", "%s、%s"), {joined, item});
    return joined;
}

// "World Wide Web Publishing Service（W3SVC）", or the key alone when the
// service shows no other name.
std::string ServiceLabel(const Context& ctx, const platform::RunningService& service) {
    // A display name that differs from the key only in letter case would just repeat it in the
    // brackets.
    if (service.displayName.empty() || LowerAscii(service.displayName) == LowerAscii(service.name))
        return service.name;
    return FormatText(Translate(ctx, "message/serviceAndKey", "%s（%s）"), {service.displayName, service.name});
}

std::string ServiceList(const Context& ctx, const std::vector<platform::RunningService>& services) {
    std::vector<std::string> labels;
    for (const platform::RunningService& service : services) labels.push_back(ServiceLabel(ctx, service));
    return JoinList(ctx, labels);
}

std::string ProgramAndPid(const Context& ctx, const platform::PortListener& listener) {
    const long pid = static_cast<long>(listener.pid);
    // Without a program name the PID alone still identifies the process.
    if (listener.program.empty()) return FormatText("PID %d", {pid});
    return FormatText(Translate(ctx, "message/programAndPid", "%s，PID %d"), {listener.program, pid});
}

// The sentence on HTTP.sys's users after the one on HTTP.sys.
std::string HttpSysUsersText(const Context& ctx, const PortHolder& holder) {
    std::vector<std::string> listed;
    // Collects the names for the sentences that have no running user to show. WinRM is among them
    // whatever the port, since the restriction to its own ports is applied in HttpSysUsers and not
    // here.
    for (const HttpSysUser& user : kHttpSysUsers)
        if (user.listedAs) listed.push_back(user.listedAs);
    const std::string common = JoinList(ctx, listed);
    // Must come before the test for an empty list: after a failed query httpSysUsers is empty too,
    // and the next sentence would then claim that none of these services runs.
    if (!holder.servicesKnown)
        return FormatText(Translate(ctx, "message/httpSysUsersUnknown",
                                    "无法查询服务管理器（%s）。常见的 HTTP.sys 用户有 %s；命令 netsh http show "
                                    "servicestate 会列出通过 HTTP.sys 监听的程序。"),
                          {holder.servicesError, common});
    if (holder.httpSysUsers.empty())
        return FormatText(Translate(ctx, "message/httpSysUsersNone",
                                    "常见的 HTTP.sys 用户（%s）都没有运行；命令 netsh http show servicestate "
                                    "会列出通过 HTTP.sys 监听的程序。"),
                          {common});
    return FormatText(Translate(ctx, "message/httpSysUsersRunning", "正在运行的 HTTP.sys 用户：%s。"),
                      {ServiceList(ctx, holder.httpSysUsers)});
}

}  // namespace

std::string PortBlockText(const Context& ctx, const platform::PortCheck& check) {
    using platform::PortBlock;
    // Only the reason is worded here, without the port number, because the start line puts it in
    // brackets after the port.
    switch (check.block) {
        case PortBlock::InUse:
            // A wildcard bind fails whatever address the holder has (127.0.0.1
            // alone is enough): naming the wildcard would send the user astray.
            if (check.address == "0.0.0.0" || check.address == "[::]")
                return Translate(ctx, "message/portBlockInUseHere", "本机上已有程序使用此端口");
            return FormatText(Translate(ctx, "message/portBlockInUse", "%s 上的地址已被使用"), {check.address});
        case PortBlock::Reserved:
            return FormatText(Translate(ctx, "message/portBlockReserved", "系统拒绝在 %s 上绑定，可能是保留的端口"),
                              {check.address});
        case PortBlock::AccessDenied:
            return FormatText(Translate(ctx, "message/portBlockDenied", "系统拒绝在 %s 上绑定"), {check.address});
        case PortBlock::Failed:
            return FormatText(Translate(ctx, "message/portBlockFailed", "在 %s 上绑定失败：%s"),
                              {check.address, check.systemText});
        // Neither value names a refused bind, so both leave the switch for the general sentence
        // below it.
        case PortBlock::Accepting:
        case PortBlock::None:
            break;
    }
    return Translate(ctx, "message/portBlockAccepting", "已有程序在接受连接");
}

std::vector<platform::RunningService> ServicesOfProcess(unsigned long pid,
                                                        const std::vector<platform::RunningService>& running) {
    // One process can host several services, as svchost.exe does, so every match is kept.
    std::vector<platform::RunningService> hosted;
    // Without this, entries that themselves carry PID 0 would be taken for services of the unknown
    // process.
    if (pid == 0) return hosted;
    for (const platform::RunningService& service : running)
        if (service.pid == pid) hosted.push_back(service);
    return hosted;
}

std::vector<platform::RunningService> HttpSysUsers(int port, const std::vector<platform::RunningService>& running) {
    std::vector<platform::RunningService> users;
    // The table is the outer loop, so the result follows its order and not that of the service
    // manager. Several instances under one '*' key stay together, in the order in which they were
    // reported.
    for (const HttpSysUser& user : kHttpSysUsers) {
        // On port 80 a running WinRM is therefore left out, while on 5985 it is reported.
        if (user.remoteManagementPortsOnly && port != 5985 && port != 5986) continue;
        for (const platform::RunningService& service : running)
            if (MatchesKey(service.name, user.key)) users.push_back(service);
    }
    return users;
}

bool PortHolder::IsService(const std::string& serviceName) const {
    // Looks only at services, which stays empty for HTTP.sys, for an unknown process and after a
    // failed query. False thus means that the service was not found as the holder, not that it is
    // proven to be another one.
    return std::any_of(services.begin(), services.end(), [&](const platform::RunningService& service) {
        return LowerAscii(service.name) == LowerAscii(serviceName);
    });
}

PortHolder FindPortHolder(Context& ctx, int port, const platform::PortCheck& check,
                          const platform::PortListener& listener) {
    PortHolder holder;
    holder.port = port;
    holder.check = check;
    holder.listener = listener;
    // The services matter only for a process that could be told.
    if (!listener.found || listener.pid == 0) return holder;
    try {
        // The flag is set only after this call returns, so an exception leaves servicesKnown false
        // and the handler supplies the reason.
        const std::vector<platform::RunningService> running = ctx.probe.RunningServices();
        holder.servicesKnown = true;
        // Just one of the two lists is filled. PID 4 stands for the kernel's HTTP server, so
        // matching services by that PID would not find the ones behind it; they are looked up by
        // key instead.
        if (holder.HttpSys())
            holder.httpSysUsers = HttpSysUsers(port, running);
        else
            holder.services = ServicesOfProcess(listener.pid, running);
    } catch (const platform::SystemError& error) {
        // The failure does not reach the caller: the holder still carries the listener, so its
        // program and PID can be named.
        holder.servicesError = error.what();
    }
    ctx.console.ConsoleLog("> FindPortHolder:" + std::to_string(port),
                           listener.program + " " + std::to_string(listener.pid) + " services:" +
                               std::to_string(holder.services.size() + holder.httpSysUsers.size()));
    return holder;
}

PortHolder FindPortHolder(Context& ctx, int port, const platform::PortCheck& check) {
    const platform::PortListener listener = ctx.probe.FindListener(port);
    ctx.console.ConsoleLog("> FindListener:" + std::to_string(port),
                           listener.found ? listener.program + " " + std::to_string(listener.pid) : "none");
    // The listener is handed on as found, even when there is none; the other overload then returns
    // before it asks for services.
    return FindPortHolder(ctx, port, check, listener);
}

std::string PortOwnerText(const Context& ctx, const PortHolder& holder) {
    const int port = holder.port;
    const platform::PortListener& listener = holder.listener;
    // From the most telling fact to the least. HTTP.sys comes first because its services list is
    // empty, so it would otherwise be named as an ordinary program with PID 4.
    if (holder.HttpSys())
        return FormatText(Translate(ctx, "message/portUsedByHttpSys",
                                    "端口 %d 被 Windows 的 HTTP 服务器 HTTP.sys（System，PID 4）占用，"
                                    "它替另一个程序监听这个端口。%s"),
                          {port, HttpSysUsersText(ctx, holder)});
    // Needs a successful service query; after a failed one the same process is worded by program
    // and PID below.
    if (listener.found && listener.pid != 0 && !holder.services.empty())
        return FormatText(Translate(ctx, "message/portUsedByService", "端口 %d 被服务 %s 占用（%s）。"),
                          {port, ServiceList(ctx, holder.services), ProgramAndPid(ctx, listener)});
    if (listener.found && listener.pid != 0 && !listener.program.empty())
        return FormatText(Translate(ctx, "message/portUsedBy", "端口 %d 被 %s（PID %d）占用。"),
                          {port, listener.program, static_cast<long>(listener.pid)});
    if (listener.found && listener.pid != 0)
        return FormatText(Translate(ctx, "message/portUsedByPid", "端口 %d 被进程 PID %d 占用（无法读取程序名称）。"),
                          {port, static_cast<long>(listener.pid)});
    // Nobody listens that could be told: a refused bind has its own reason.
    const platform::PortCheck& check = holder.check;
    // A listener seen without a usable PID skips the bind reasons: something does listen, so the
    // last sentence fits it.
    if (!listener.found) {
        switch (check.block) {
            case platform::PortBlock::Reserved:
                return FormatText(
                    Translate(ctx, "message/portReserved",
                              "端口 %d 无法使用：系统拒绝在 %s 上绑定它（%s）。Windows 会为 Hyper-V、WSL 和 Docker "
                              "保留一些端口范围，命令 netsh interface ipv4 show excludedportrange protocol=tcp "
                              "会列出这些范围。"),
                    {port, check.address, check.systemText});
            case platform::PortBlock::AccessDenied:
                return FormatText(Translate(ctx, "message/portAccessDenied", "端口 %d 无法使用：系统拒绝在 %s 上绑定它（%s）。"),
                                  {port, check.address, check.systemText});
            case platform::PortBlock::Failed:
                return FormatText(Translate(ctx, "message/portBindFailed", "端口 %d 无法使用：在 %s 上绑定失败（%s）。"),
                                  {port, check.address, check.systemText});
            // An address in use or a port that accepts connections means an unseen holder, which
            // the sentence after the switch says.
            default:
                break;
        }
    }
    return FormatText(Translate(ctx, "message/portUsedByUnknown", "端口 %d 已被其他程序占用（无法确定是哪个程序）。"),
                      {port});
}

std::string PortOwnerText(Context& ctx, int port, const platform::PortListener& listener) {
    // No bind was checked on this path, so a default PortCheck goes in and the text rests on the
    // listener.
    return PortOwnerText(ctx, FindPortHolder(ctx, port, {}, listener));
}

std::string PortOwnerText(Context& ctx, int port) { return PortOwnerText(ctx, FindPortHolder(ctx, port, {})); }

std::string TakenPortAdvice(const Context& ctx, ServiceId service, const PortHolder& holder) {
    const platform::PortListener& listener = holder.listener;
    const std::string menuService = Translate(ctx, "menu/service", "服务");
    // First cure: stop what holds the port, where something can be stopped.
    std::string stop;
    // The running users of HTTP.sys are the services to stop in its case, since System itself
    // cannot be closed. When none is known, the advice speaks of programs using HTTP.sys in
    // general.
    const std::vector<platform::RunningService>& services = holder.HttpSys() ? holder.httpSysUsers : holder.services;
    if (!services.empty())
        stop = FormatText(Translate(ctx, "message/cureStopService", "停止服务 %s，可以在“%s > %s”中找到它"),
                          {ServiceList(ctx, services), menuService, Translate(ctx, "menu/viewService", "查看服务")});
    else if (holder.HttpSys())
        stop = Translate(ctx, "message/cureHttpSys", "停止通过 HTTP.sys 使用这个端口的程序");
    else if (listener.found && listener.pid != 0 && !listener.program.empty())
        stop = FormatText(Translate(ctx, "message/cureCloseProgram", "关闭程序 %s（PID %d）"),
                          {listener.program, static_cast<long>(listener.pid)});
    else if (listener.found || holder.check.block == platform::PortBlock::InUse ||
             holder.check.block == platform::PortBlock::Accepting)
        stop = Translate(ctx, "message/cureUnknownProgram", "关闭占用这个端口的程序");
    // A port that the system refuses is not freed by stopping anything.

    // Second cure: another port, found by the start or chosen.
    const std::string menuPorts = Translate(ctx, "menu/configPort", "配置端口");
    // With the automatic change already on, ticking it again would be no help, so the user is sent
    // to choose a port by hand.
    const std::string change =
        ctx.UserConfiguration.AutoChangePort
            ? FormatText(Translate(ctx, "message/cureChoosePort", "在“%s > %s”中为它选择另一个端口"),
                         {menuService, menuPorts})
            : FormatText(Translate(ctx, "message/cureAutoChangePort",
                                   "在“%s > %s”中勾选“%s”，启动时会自动换用空闲端口"),
                         {menuService, menuPorts, Translate(ctx, "ui/autoChangePort", "自动更改端口号")});

    // For a reserved port without a listener stop is empty, and the new port is the only cure
    // given. For a port held by mysqld.exe both are joined, stopping it first.
    const std::string cures =
        stop.empty() ? change : FormatText(Translate(ctx, "message/cureOr", "%s；或者%s"), {stop, change});
    return FormatText(Translate(ctx, "message/portTakenAdvice", "%s（服务 %s）无法使用端口 %d。解决办法：%s。然后再启动。"),
                      {ServerName(service), ServiceName(ctx, service), holder.port, cures});
}

}  // namespace tv
