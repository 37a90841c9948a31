#include "services/ServiceOwner.h"

#include "core/CommandRunner.h"
#include "core/Text.h"
#include "platform/Platform.h"
#include "stack/CommandTimeouts.h"
#include "stack/Language.h"

namespace tv {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether path ends with tail as a path: separators either way, ASCII letters
// in any case (Windows' file names), and a separator before the tail.
bool EndsWithPath(std::string_view path, std::string_view tail) {
    if (path.size() <= tail.size()) return false;
    const std::size_t start = path.size() - tail.size();
    if (!IsSeparator(path[start - 1])) return false;
    for (std::size_t i = 0; i < tail.size(); ++i) {
        const char a = path[start + i], b = tail[i];
        if (IsSeparator(a) && IsSeparator(b)) continue;
        if (LowerAscii(a) != LowerAscii(b)) return false;
    }
    return true;
}

// The program of a binary path: the quoted text, or (unquoted, as the service
// manager reads it) the text up to ".exe" where it is followed by a blank or
// the end, else up to the first blank.
std::string ProgramOf(std::string_view binaryPath) {
    const std::string text = Trim(binaryPath);
    if (text.empty()) return text;
    if (text.front() == '"') {
        const std::size_t close = text.find('"', 1);
        return text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    for (std::size_t at = 0; at + 4 <= text.size(); ++at) {
        if (LowerAscii(text[at]) != '.' || LowerAscii(text[at + 1]) != 'e' || LowerAscii(text[at + 2]) != 'x' ||
            LowerAscii(text[at + 3]) != 'e')
            continue;
        if (at + 4 == text.size() || text[at + 4] == ' ') return text.substr(0, at + 4);
    }
    return text.substr(0, text.find(' '));
}

// The value of sc's "BINARY_PATH_NAME   : ..." line.
std::string_view BinaryPathValue(std::string_view line) {
    const std::size_t label = line.find("BINARY_PATH_NAME");
    const std::size_t colon = line.find(':', label);
    return colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
}

}  // namespace

const char* BundleProgram(ServiceId service) {
    return service == ServiceId::Apache ? "apache\\bin\\httpd.exe" : "mysql\\bin\\mysqld.exe";
}

ServiceRegistration RegistrationOf(std::string_view binaryPath, const std::string& ownExe, ServiceId service) {
    ServiceRegistration registration;
    registration.program = ProgramOf(binaryPath);
    if (registration.program.empty()) return registration;
    // Quotes and arguments around the path do not matter: a substring test.
    registration.thisBundle = binaryPath.find(ownExe) != std::string_view::npos;
    if (registration.thisBundle) return registration;
    const std::string& program = registration.program;
    const std::string_view inBundle = BundleProgram(service);
    if (EndsWithPath(program, inBundle)) {
        registration.folder = program.substr(0, program.size() - inBundle.size());
    } else {
        std::size_t last = program.size();
        while (last > 0 && !IsSeparator(program[last - 1])) --last;
        registration.folder = last > 0 ? program.substr(0, last) : program;
    }
    return registration;
}

ServiceRegistration RegistrationOf(const Context& ctx, ServiceId service, std::string_view binaryPath) {
    const std::string& ownExe = service == ServiceId::Apache ? ctx.ApacheConfig.Exe : ctx.MysqlConfig.Exe;
    return RegistrationOf(binaryPath, ownExe, service);
}

ServiceRegistration LookUpRegistration(Context& ctx, ServiceId service) {
    const std::string& serviceName = ServiceName(ctx, service);
    ServiceRegistration registration;
    ctx.console.ConsoleLog("> checkSevicePath:" + serviceName, NoValue);
    CommandOutput output;
    try {
        output = ExecuteCommand(ctx, "sc qc " + serviceName, false, true, kScLimit);
    } catch (const CommandTimeout& timeout) {
        // Not known to be another folder's: as when sc names no path.
        LogCommandTimeout(ctx, timeout);
    }
    std::string startType;
    for (std::string_view raw : output.lines) {
        // "START_TYPE : 2   AUTO_START" comes before the path.
        if (const std::size_t at = raw.find("START_TYPE"); at != std::string_view::npos) {
            const std::string value = Trim(raw.substr(raw.find(':', at) == std::string_view::npos ? raw.size() : raw.find(':', at) + 1));
            const std::size_t word = value.find_last_of(" \t");
            startType = word == std::string::npos ? value : value.substr(word + 1);
        }
        if (raw.find("BINARY_PATH_NAME") == std::string_view::npos) continue;
        // Another bundle's folder may hold characters of the console's code page.
        const std::string line = platform::ConsoleOutputToUtf8(raw);
        const std::string& ownExe = service == ServiceId::Apache ? ctx.ApacheConfig.Exe : ctx.MysqlConfig.Exe;
        registration = RegistrationOf(BinaryPathValue(line), ownExe, service);
        // The whole line is tested, as the check always has been.
        registration.thisBundle = line.find(ownExe) != std::string::npos;
        const char* label = service == ServiceId::Apache ? "apache" : "mysql";
        ctx.console.ConsoleLog(std::string(label) + " result: " + BoolText(registration.thisBundle, "true", "false") +
                                   ", " + label + ": " + ownExe,
                               NoValue);
        break;
    }
    registration.startType = startType;
    ctx.console.ConsoleLog(" - Result: " + BoolText(registration.thisBundle, "true", "false"), NoValue);
    NoteRegistration(ctx, service, registration);
    return registration;
}

bool NoteRegistration(Context& ctx, ServiceId service, const ServiceRegistration& registration) {
    std::string& recorded = OtherBundleOf(ctx, service);
    const std::string folder = registration.thisBundle ? std::string() : registration.folder;
    if (!folder.empty() && folder != recorded)
        ctx.log.LogFormat(Translate(ctx, "message/otherBundleService",
                                    "%s 由 %s 中的程序包注册，在那里运行。"),
                          {ServiceName(ctx, service), folder});
    recorded = folder;
    return !folder.empty();
}

}  // namespace tv
