#include "services/ServerLogs.h"

#include <cstdio>
#include <vector>

#include "core/Format.h"
#include "core/Text.h"
#include "platform/Platform.h"
#include "services/StartDiagnosis.h"
#include "stack/Language.h"
#include "stack/ProductPassword.h"

namespace tv {

namespace {

constexpr std::size_t kNewLines = 10;
// Enough for ten long lines; a log that grew by megabytes is not read whole.
constexpr std::size_t kNewBytes = 64 * 1024;

struct LogFile {
    std::string path;
    bool errorLog = false;  // else the service's own output
};

// The server's logs as they are now. Apache's error log is marked even
// before it exists (what it gets then is all new); MySQL's is the one my.ini
// names, else the newest *.err of the moment, so one that a start creates is
// all new. errorLog: what FindServerErrorLog found.
std::vector<LogFile> ServerLogFiles(const Context& ctx, ServiceId service, const ServerErrorLog& errorLog) {
    std::vector<LogFile> files;
    if (!errorLog.path.empty())
        files.push_back({errorLog.path, true});
    else if (service == ServiceId::Apache)
        files.push_back({errorLog.pattern, true});
    const std::string output = platform::ServiceOutputLog(ServiceName(ctx, service));
    if (!output.empty()) files.push_back({output, false});
    return files;
}

std::uint64_t MarkOf(const std::vector<LogFileMark>& marks, const std::string& path) {
    for (const LogFileMark& mark : marks)
        if (mark.path == path) return mark.size;
    return 0;
}

std::string TimeText(const platform::LocalTime& t) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

}  // namespace

bool ServerLogLinesAfter(const std::string& path, std::uint64_t start, std::vector<std::string>& lines) {
    std::string bytes;
    std::uint64_t size = 0;
    if (!platform::ReadFileTail(path, kNewBytes, bytes, start, &size)) return false;
    // Read from inside a line (perhaps inside a character): that line goes.
    if (size >= start && size - start > bytes.size()) {
        const std::size_t lineEnd = bytes.find('\n');
        bytes.erase(0, lineEnd == std::string::npos ? bytes.size() : lineEnd + 1);
    }
    lines = LastLogLines(platform::LogTextToUtf8(bytes), kNewLines);
    return true;
}

std::vector<std::string> ServerLogSecrets(Context& ctx) {
    return {GetMySqlPassword(ctx), ctx.UserConfiguration.ApacheAuthPassword};
}

void MarkServerLogs(Context& ctx, ServiceId service) {
    std::vector<LogFileMark> marks;
    for (const LogFile& file : ServerLogFiles(ctx, service, FindServerErrorLog(ctx, service))) {
        LogFileMark mark{file.path, 0};
        std::string none;
        // A file that does not exist yet is marked empty.
        platform::ReadFileTail(file.path, 0, none, 0, &mark.size);
        marks.push_back(mark);
    }
    ctx.console.ConsoleLog("> MarkServerLogs:" + ServiceName(ctx, service), std::to_string(marks.size()) + " files");
    LogMarksOf(ctx, service) = std::move(marks);
}

bool LogServerLogsSinceMark(Context& ctx, ServiceId service) {
    const std::vector<LogFileMark>& marks = LogMarksOf(ctx, service);
    if (marks.empty()) return false;
    const std::vector<std::string> secrets = ServerLogSecrets(ctx);
    const char* server = ServerName(service);
    const ServerErrorLog errorLog = FindServerErrorLog(ctx, service);
    bool errorLogSeen = false;
    for (const LogFile& file : ServerLogFiles(ctx, service, errorLog)) {
        std::vector<std::string> lines;
        const bool read = ServerLogLinesAfter(file.path, MarkOf(marks, file.path), lines);
        if (file.errorLog) {
            errorLogSeen = true;
            if (!read)
                ctx.log.LogFormat(Translate(ctx, "message/errorLogMissing", "未找到 %s 的错误日志：%s"),
                                  {server, file.path});
            else if (lines.empty())
                ctx.log.LogFormat(Translate(ctx, "message/errorLogNothingNew", "%s 错误日志（%s）自启动以来没有新内容。"),
                                  {server, file.path});
            else
                ctx.log.LogFormat(Translate(ctx, "message/errorLogSinceStart", "%s 错误日志（%s）中自启动以来的新内容："),
                                  {server, file.path});
        } else if (!lines.empty()) {
            ctx.log.LogFormat(Translate(ctx, "message/serviceOutputSinceStart", "服务 %s 的输出（%s）中自启动以来的新内容："),
                              {ServiceName(ctx, service), file.path});
        }
        for (const std::string& line : lines) ctx.log.LogMessage("    " + RemoveSecrets(line, secrets));
    }
    if (!errorLogSeen)
        ctx.log.LogFormat(Translate(ctx, "message/errorLogMissing", "未找到 %s 的错误日志：%s"),
                          {server, errorLog.pattern});
    return true;
}

void LogStoppedOutsideThePanel(Context& ctx, ServiceId service) {
    ctx.log.LogMessage("");
    ctx.log.LogFormat(Translate(ctx, "message/serviceStoppedOutside", "%s %s（服务 %s）已停止运行，不是本控制面板停止的。"),
                      {TimeText(ctx.clock.Now()), ServerName(service), ServiceName(ctx, service)});
    LogServerErrorLog(ctx, service);
}

}  // namespace tv
