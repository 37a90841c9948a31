#include "services/StartDiagnosis.h"

#include "core/Format.h"
#include "core/TIniFile.h"
#include "core/Text.h"
#include "platform/Platform.h"
#include "services/Ports.h"
#include "services/ServerLogs.h"
#include "stack/Language.h"

namespace tv {

namespace {

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The error log my.ini names in its [mysqld] section ("log-error" or
// "log_error"), as written; empty when it names none.
std::string ConfiguredMySqlErrorLog(const std::string& iniFile) {
    std::string bytes;
    if (!platform::ReadFile(iniFile, bytes)) return "";
    bool inServer = false;
    std::string found;
    for (const std::string& raw : SplitLines(bytes)) {
        const std::string line = Trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (std::string section; line[0] == '[' && MatchIniSection(line, section)) {
            inServer = LowerAscii(Trim(section)) == "mysqld";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inServer || equals == std::string::npos) continue;
        std::string key = LowerAscii(Trim(line.substr(0, equals)));
        for (char& c : key)
            if (c == '_') c = '-';
        if (key != "log-error") continue;
        found = Trim(line.substr(equals + 1));
        if (found.size() >= 2 && (found.front() == '"' || found.front() == '\'') && found.back() == found.front())
            found = found.substr(1, found.size() - 2);
    }
    return found;  // the last one counts, as for the server
}

std::string ProductName(const Context& ctx) {
    return ctx.ProductSystemConfig.Title.empty() ? ctx.ProductSystemConfig.Id : ctx.ProductSystemConfig.Title;
}

// The product's path for the request line: characters that may not stand in
// a path are percent-encoded; "%" and "?" stay, so that an address that is
// encoded already or carries a query keeps its meaning.
std::string RequestPath(const std::string& main) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string path = "/";
    for (char c : main) {
        unsigned char byte = static_cast<unsigned char>(c);
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string("-._~!$&'()*+,;=:@/%?").find(c) != std::string::npos;
        if (keep) {
            path += c;
        } else {
            path += '%';
            path += kHex[byte >> 4];
            path += kHex[byte & 0x0F];
        }
    }
    return path;
}

}  // namespace

ServerErrorLog FindServerErrorLog(const Context& ctx, ServiceId service) {
    ServerErrorLog log;
    if (service == ServiceId::Apache) {
        log.server = "Apache";
        log.pattern = ctx.ApacheConfig.LogDir + "error.log";
        if (platform::FileExists(log.pattern)) log.path = log.pattern;
        return log;
    }
    // The server names its log after the machine (HOST.err) unless my.ini
    // says otherwise; the newest one is the last start's.
    log.server = "MySQL";
    const std::string dataDir = NativePath(ctx.MysqlConfig.Dir + "data\\");
    std::string configured = ConfiguredMySqlErrorLog(ctx.MysqlConfig.IniFile);
    if (!configured.empty()) {
        // A relative name lies in the data folder; without an extension the
        // server adds ".err".
        const bool absolute = configured[0] == '/' || configured[0] == '\\' ||
                              (configured.size() > 1 && configured[1] == ':');
        if (!absolute) configured = dataDir + configured;
        const std::size_t name = configured.find_last_of("/\\");
        if (configured.find('.', name == std::string::npos ? 0 : name) == std::string::npos) configured += ".err";
        log.pattern = NativePath(configured);
        if (platform::FileExists(log.pattern)) log.path = log.pattern;
        return log;
    }
    log.pattern = dataDir + "*.err";
    std::int64_t newest = 0;
    for (const platform::FolderEntry& entry : platform::ListFolder(dataDir)) {
        if (!EndsWith(LowerAscii(entry.name), ".err")) continue;
        if (!log.path.empty() && entry.modified < newest) continue;
        newest = entry.modified;
        log.path = dataDir + entry.name;
    }
    return log;
}

void LogServerErrorLog(Context& ctx, ServiceId service) {
    // Since the start the panel knows of: an old failure is not this one's.
    if (LogServerLogsSinceMark(ctx, service)) return;
    const ServerErrorLog log = FindServerErrorLog(ctx, service);
    ctx.console.ConsoleLog("> LogServerErrorLog", log.path.empty() ? log.pattern + " (missing)" : log.path);
    std::vector<std::string> lines;
    if (log.path.empty() || !ServerLogLinesAfter(log.path, 0, lines)) {
        ctx.log.LogFormat(Translate(ctx, "message/errorLogMissing", "未找到 %s 的错误日志：%s"),
                          {log.server, log.pattern});
        return;
    }
    if (lines.empty()) {
        ctx.log.LogFormat(Translate(ctx, "message/errorLogEmpty", "%s 的错误日志是空的：%s"), {log.server, log.path});
        return;
    }
    ctx.log.LogFormat(Translate(ctx, "message/errorLogTail", "%s 错误日志（%s）的最后几行："), {log.server, log.path});
    const std::vector<std::string> secrets = ServerLogSecrets(ctx);
    for (const std::string& line : lines) ctx.log.LogMessage("    " + RemoveSecrets(line, secrets));
}

StartFailure ExplainStartFailure(Context& ctx, ServiceId service) {
    StartFailure failure;
    const int port = ServicePort(ctx, service);
    // Without the automatic change a taken port is the usual cause.
    const platform::PortCheck check = InspectPort(ctx, port);
    if (check.taken) {
        failure.holder = FindPortHolder(ctx, port, check);
        // A server that half started holds its own port: nobody to name.
        failure.portTaken = !failure.holder.IsService(ServiceName(ctx, service));
        if (failure.portTaken) ctx.log.LogMessage(PortOwnerText(ctx, failure.holder));
    }
    LogServerErrorLog(ctx, service);
    return failure;
}

void LogProductAnswer(Context& ctx) {
    const int port = ctx.ApacheConfig.Port;
    const std::string path = RequestPath(ctx.ReadConfigIni("product/main", ""));
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + path;
    const std::string product = ProductName(ctx);
    platform::HttpProbe probe;
    try {
        probe = ctx.probe.HttpGet(port, path);
    } catch (const platform::SystemError& error) {
        ctx.log.LogFormat(Translate(ctx, "message/productCheckFailed", "无法检查%s是否响应：%s"), {product, error.what()});
        return;
    }
    using Outcome = platform::HttpProbe::Outcome;
    ctx.console.ConsoleLog("> ProbeProduct", address + " " + std::to_string(probe.status));
    switch (probe.outcome) {
        case Outcome::Answered:
            // 401: the product is there, behind the access login.
            if (probe.status == 200)
                ctx.log.LogFormat(Translate(ctx, "message/productAnswers", "%s已响应（%s，HTTP %d）。"),
                                  {product, address, probe.status});
            else if (probe.status == 401)
                // Not an error: the way in asks for the bottom row's login.
                ctx.log.LogFormat(Translate(ctx, "message/productAnswersLogin",
                                            "%s已响应（%s）：它要求登录，用户名和密码见窗口底部。"),
                                  {product, address});
            else
                ctx.log.LogFormat(Translate(ctx, "message/productBadStatus", "%s没有正常响应：%s 返回了 HTTP %d。"),
                                  {product, address, probe.status});
            break;
        case Outcome::NoConnection:
            ctx.log.LogFormat(Translate(ctx, "message/productNoConnection", "%s没有响应：无法连接到 %s。"),
                              {product, address});
            break;
        case Outcome::NoAnswer:
            ctx.log.LogFormat(Translate(ctx, "message/productNoAnswer", "%s没有响应：%s 在 %d 秒内没有应答。"),
                              {product, address, kHttpProbeTimeoutMs / 1000});
            break;
        case Outcome::NotHttp:
            ctx.log.LogFormat(Translate(ctx, "message/productNotHttp", "%s没有响应：%s 的应答不是 HTTP。"),
                              {product, address});
            break;
    }
}

}  // namespace tv
