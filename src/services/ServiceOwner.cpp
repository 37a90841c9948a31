/*
 * Decides whose server program is registered under a service name, from the output of "sc qc".
 * LookUpRegistration runs the command, takes the start type and the binary path from its lines,
 * and hands the path to RegistrationOf, which cuts out the program, compares it with this bundle's
 * own and otherwise asks whether it exists. Failed queries become an unknown owner with a reason.
 * The result ends in NoteRegistration, which compares it with the owner and folder recorded in the
 * context, logs what is new and then overwrites both.
 */
#include "services/ServiceOwner.h"

#include <optional>

#include "core/CommandRunner.h"
#include "core/Format.h"
#include "core/Text.h"
#include "platform/Platform.h"
#include "services/ServiceStatus.h"
#include "stack/CommandTimeouts.h"
#include "stack/Language.h"

namespace tv {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Bytes outside A to Z pass unchanged, so multi-byte UTF-8 characters are compared exactly and no
// locale plays a part.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether path ends with tail as a path: separators either way, ASCII letters
// in any case (Windows' file names), and a separator before the tail.
bool EndsWithPath(std::string_view path, std::string_view tail) {
    // A path equal to the tail has no root before it and does not count. This also keeps start at
    // 1 or more, so path[start - 1] is in range.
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
        // Without a closing quote the rest of the text is taken. For "C:\a.exe" in quotes the
        // closing one is at index 9, which gives 8 characters from index 1.
        return text.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    // Adding 4 to at, instead of taking 4 from the unsigned size, keeps texts shorter than four
    // characters from wrapping around.
    for (std::size_t at = 0; at + 4 <= text.size(); ++at) {
        if (LowerAscii(text[at]) != '.' || LowerAscii(text[at + 1]) != 'e' || LowerAscii(text[at + 2]) != 'x' ||
            LowerAscii(text[at + 3]) != 'e')
            continue;
        // In "C:\my.exe.d\srv.exe -k" the first ".exe" is followed by a dot and passed over; the
        // second gives "C:\my.exe.d\srv.exe".
        if (at + 4 == text.size() || text[at + 4] == ' ') return text.substr(0, at + 4);
    }
    return text.substr(0, text.find(' '));
}

// The value of sc's "BINARY_PATH_NAME   : ..." line.
std::string_view BinaryPathValue(std::string_view line) {
    const std::size_t label = line.find("BINARY_PATH_NAME");
    // The first colon after the label ends it, so the drive's colon stays in the value. If the
    // label is missing, this search fails too and the value is empty.
    const std::size_t colon = line.find(':', label);
    return colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
}

// Whether the registered program is there; one named without an extension
// is also looked for as the service manager would start it.
bool ProgramPresent(const std::string& program, const ProgramPresence& present) {
    if (present(program)) return true;
    std::size_t name = program.size();
    while (name > 0 && !IsSeparator(program[name - 1])) --name;
    // The dot is looked for in the file name only: "C:\v2.4\httpd" still gets its ".exe" tried
    // although the folder has a dot.
    return program.find('.', name) == std::string::npos && present(program + ".exe");
}

ServiceRegistration Registration(RegistrationOwner owner) {
    ServiceRegistration registration;
    registration.owner = owner;
    // Derived here from owner so that the two fields cannot disagree.
    registration.thisBundle = owner == RegistrationOwner::ThisBundle;
    return registration;
}

ServiceRegistration UnknownRegistration(std::string reason) {
    ServiceRegistration registration = Registration(RegistrationOwner::Unknown);
    registration.reason = std::move(reason);
    return registration;
}

}  // namespace

// Relative to the bundle's root, without a leading separator: EndsWithPath requires one before it,
// and RegistrationOf subtracts this length to get the root.
const char* BundleProgram(ServiceId service) {
    return service == ServiceId::Apache ? "apache\\bin\\httpd.exe" : "mysql\\bin\\mysqld.exe";
}

ServiceRegistration RegistrationOf(std::string_view binaryPath, const std::string& ownExe, ServiceId service,
                                   const ProgramPresence& present) {
    const std::string program = ProgramOf(binaryPath);
    // The empty reason is a signal: LookUpRegistration replaces it with a message that names the
    // command.
    if (program.empty()) return UnknownRegistration("");
    // Quotes and arguments around the path do not matter: a substring test.
    if (binaryPath.find(ownExe) != std::string_view::npos) {
        // This bundle's program is not checked for presence, and folder stays empty.
        ServiceRegistration registration = Registration(RegistrationOwner::ThisBundle);
        registration.program = program;
        return registration;
    }
    ServiceRegistration registration;
    try {
        registration = Registration(ProgramPresent(program, present) ? RegistrationOwner::AnotherBundle
                                                                     : RegistrationOwner::Stale);
    } catch (const platform::SystemError& error) {
        // Whether another bundle's server could run from there is not known.
        registration = UnknownRegistration(error.what());
    }
    // Set after the try block because each branch there replaces the whole struct; an unknown
    // owner thus keeps its program and folder too.
    registration.program = program;
    const std::string_view inBundle = BundleProgram(service);
    if (EndsWithPath(program, inBundle)) {
        // "C:\other\apache\bin\httpd.exe" has 29 characters and the tail 20, so the first 9
        // remain: "C:\other\".
        registration.folder = program.substr(0, program.size() - inBundle.size());
    } else {
        std::size_t last = program.size();
        while (last > 0 && !IsSeparator(program[last - 1])) --last;
        // "D:\srv\httpd.exe" gives "D:\srv\". A bare name has no folder, so the program itself
        // stands in and the log still has something to name.
        registration.folder = last > 0 ? program.substr(0, last) : program;
    }
    return registration;
}

ServiceRegistration RegistrationOf(const Context& ctx, ServiceId service, std::string_view binaryPath) {
    const std::string& ownExe = service == ServiceId::Apache ? ctx.ApacheConfig.Exe : ctx.MysqlConfig.Exe;
    return RegistrationOf(binaryPath, ownExe, service,
                          [&ctx](const std::string& program) { return ctx.files.Present(program); });
}

ServiceRegistration LookUpRegistration(Context& ctx, ServiceId service) {
    const std::string& serviceName = ServiceName(ctx, service);
    const std::string commandLine = "sc qc " + serviceName;
    ctx.console.ConsoleLog("> checkSevicePath:" + serviceName, NoValue);
    // The default owner is this bundle; it survives only when sc reports that the service does not
    // exist.
    ServiceRegistration registration;
    std::optional<CommandOutput> output;
    try {
        output = ExecuteCommand(ctx, commandLine, false, true, kScLimit);
    } catch (const CommandTimeout& timeout) {
        // Not known whose: never taken for this bundle's.
        registration = UnknownRegistration(CommandTimeoutText(ctx, timeout));
    }
    bool told = false;
    std::string startType;
    if (output) {
        for (std::string_view raw : output->lines) {
            // "START_TYPE : 2   AUTO_START" comes before the path.
            if (const std::size_t at = raw.find("START_TYPE"); at != std::string_view::npos) {
                const std::size_t colon = raw.find(':', at);
                const std::string value = Trim(raw.substr(colon == std::string_view::npos ? raw.size() : colon + 1));
                const std::size_t word = value.find_last_of(" \t");
                // "2   AUTO_START" is cut after its last blank, leaving "AUTO_START".
                startType = word == std::string::npos ? value : value.substr(word + 1);
            }
            if (raw.find("BINARY_PATH_NAME") == std::string_view::npos) continue;
            // Another bundle's folder may hold characters of the console's code page.
            const std::string line = platform::ConsoleOutputToUtf8(raw);
            const std::string& ownExe = service == ServiceId::Apache ? ctx.ApacheConfig.Exe : ctx.MysqlConfig.Exe;
            registration = RegistrationOf(ctx, service, BinaryPathValue(line));
            // A reason that came from a failed presence check is kept; only a path without a
            // program gets this text.
            if (registration.owner == RegistrationOwner::Unknown && registration.reason.empty())
                registration.reason = FormatText(
                    Translate(ctx, "message/noBinaryPath", "%s 没有给出服务的程序路径。"), {commandLine});
            const char* label = service == ServiceId::Apache ? "apache" : "mysql";
            ctx.console.ConsoleLog(std::string(label) + " result: " + BoolText(registration.thisBundle, "true", "false") +
                                       ", " + label + ": " + ownExe,
                                   NoValue);
            told = true;
            break;
        }
        // Skipped after a timeout, whose reason is already set.
        if (!told) {
            // No such service (1060): nothing is registered under the name.
            // Any other answer leaves it open whose the service is.
            const ToolError error = ScErrorOf(*output);
            // Code 0 means that sc reported no error yet gave no path, hence the second message.
            if (error.code != 1060)
                registration = UnknownRegistration(
                    error ? ToolErrorText(ctx, commandLine, error)
                          : FormatText(Translate(ctx, "message/noBinaryPath", "%s 没有给出服务的程序路径。"),
                                       {commandLine}));
        }
    }
    // Kept in a local until now, since the assignments above replace the whole registration.
    registration.startType = startType;
    ctx.console.ConsoleLog(" - Result: " + BoolText(registration.thisBundle, "true", "false"), NoValue);
    NoteRegistration(ctx, service, registration);
    return registration;
}

bool NoteRegistration(Context& ctx, ServiceId service, const ServiceRegistration& registration) {
    RegistrationOwner& owner = OwnerOf(ctx, service);
    std::string& recorded = OtherBundleOf(ctx, service);
    const std::string& name = ServiceName(ctx, service);
    // Must be computed before the two references are overwritten below. A change from stale to
    // another bundle in the same folder also counts as news.
    const bool news = owner != registration.owner || recorded != registration.folder;
    switch (registration.owner) {
        case RegistrationOwner::ThisBundle:
            break;
        case RegistrationOwner::AnotherBundle:
            if (news)
                ctx.log.LogFormat(Translate(ctx, "message/otherBundleService", "%s 由 %s 中的程序包注册，在那里运行。"),
                                  {name, registration.folder});
            break;
        case RegistrationOwner::Stale:
            if (news)
                ctx.log.LogFormat(Translate(ctx, "message/staleService",
                                            "%s 是从 %s 注册的，但那里已没有它的程序（程序包已被移动或改名）：这是留下的旧注册。"),
                                  {name, registration.folder});
            break;
        case RegistrationOwner::Unknown:
            // Each look that failed has its own reason.
            ctx.log.LogFormat(Translate(ctx, "message/serviceOwnerUnknown", "无法确定服务 %s 属于哪个程序包：%s"),
                              {name, registration.reason});
            break;
    }
    owner = registration.owner;
    // An unknown owner after a timeout records an empty folder, so finding the other bundle again
    // afterwards is logged anew.
    recorded = registration.thisBundle ? std::string() : registration.folder;
    return !registration.thisBundle;
}

}  // namespace tv
