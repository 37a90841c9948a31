/*
 * Builds a plain text report on the panel, its servers, ports and logs, with secrets masked, and
 * keeps a copy on disk. MakeDiagnosticReport lets the Add helpers append to one Report in turn,
 * then sends the finished text through MaskReportSecrets, so the masking covers every section at
 * once. Failures caught while checking rights or asking for versions are written into the report
 * as text, so the rest still gets made. SaveDiagnosticReport writes the masked text to a stamped
 * file and returns it whether or not the writing worked.
 */
#include "app/DiagnosticReport.h"

#include <cctype>

#include "app/BundleRights.h"
#include "app/SupportFiles.h"
#include "core/KeptLog.h"
#include "core/Service.h"
#include "core/Text.h"
#include "platform/AccessRights.h"
#include "platform/Platform.h"
#include "services/PortDiagnosis.h"
#include "services/Ports.h"
#include "services/ServiceOwner.h"
#include "services/ServiceStatus.h"
#include "services/StartDiagnosis.h"
#include "stack/Language.h"
#include "stack/ProductPassword.h"
#include "stack/StackLayout.h"

namespace tv {

namespace {

constexpr const char* kBreak = kKeptLineBreak;

// Blank lines are dropped before counting, so count means lines with text. Five lines of which two
// are blank, with a count of 2, leave three; the first is erased and the last two are returned,
// with their indentation. A shorter text comes back whole.
std::vector<std::string> LastLines(const std::string& text, std::size_t count) {
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(text))
        if (!Trim(line).empty()) lines.push_back(line);
    if (lines.size() > count) lines.erase(lines.begin(), lines.end() - static_cast<std::ptrdiff_t>(count));
    return lines;
}

// The value after each "password=" (any letter case, also "--password=")
// up to the next space or quote.
std::string MaskPasswordAssignments(std::string text) {
    static const std::string kKey = "password=";
    // The search runs on a lowered copy while the original keeps its letter case. Only A to Z are
    // changed, byte for byte, so an offset found in lower fits text, also when the text holds
    // UTF-8.
    std::string lower = text;
    for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // In "--password=abc x" the key is found at 2, the value starts at 11 and ends at 14, and
    // those three characters are replaced. The position found lies before the replaced part, so at
    // + 1 stays valid however long the mark is.
    for (std::size_t at = lower.find(kKey); at != std::string::npos; at = lower.find(kKey, at + 1)) {
        const std::size_t from = at + kKey.size();
        std::size_t end = from;
        // An opening quote decides where the value ends: at the same quote again, so it may
        // contain spaces, or at the end of the text if none follows. Without one the value ends at
        // white space. Zero stands for no quote.
        const char quote = from < text.size() && (text[from] == '"' || text[from] == '\'') ? text[from] : 0;
        if (quote) ++end;
        while (end < text.size() && (quote ? text[end] != quote : !std::isspace(static_cast<unsigned char>(text[end]))))
            ++end;
        const std::size_t valueFrom = quote ? from + 1 : from;
        // Nothing stands after the key, as in password="" or a key followed by a space, so there
        // is nothing to mask.
        if (end <= valueFrom) continue;
        text.replace(valueFrom, end - valueFrom, kSecretMark);
        // The same replacement in both strings keeps their offsets equal for the next search.
        lower.replace(valueFrom, end - valueFrom, kSecretMark);
    }
    return text;
}

// Collects the report as one growing string. Raw lines stand at the margin and Line entries are
// indented below them; Section starts with an extra break, which leaves a blank line before each
// title.
class Report {
public:
    void Section(const std::string& title) { text_ += std::string(kBreak) + "== " + title + " ==" + kBreak; }
    void Field(const std::string& name, const std::string& value) { text_ += name + ": " + value + kBreak; }
    void Line(const std::string& line) { text_ += "    " + line + kBreak; }
    void Raw(const std::string& line) { text_ += line + kBreak; }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

const char* YesNo(bool value) { return value ? "yes" : "no"; }

// One kind of finding of the rights check: the first few objects with their
// accounts or reason, and how many more.
void AddFindings(Report& report, const char* kind, const platform::Findings& findings) {
    for (const platform::RightsFinding& finding : findings.first) {
        std::string accounts;
        for (const std::string& account : finding.accounts) accounts += (accounts.empty() ? "" : ", ") + account;
        // Accounts win over the reason, and with neither the path stands alone. An object that
        // Users may change ends in " (Users)".
        report.Line(std::string(kind) + ": " + finding.path +
                    (accounts.empty() ? finding.reason.empty() ? "" : " (" + finding.reason + ")" : " (" + accounts + ")"));
    }
    // A count of 12 with 5 findings listed gives "7 more".
    if (findings.count > findings.first.size())
        report.Line(std::string(kind) + ": " + std::to_string(findings.count - findings.first.size()) + " more");
}

// Runs a check of its own and only reports it; nothing is protected from here. Each outcome writes
// the "Folder rights" field, so a reader can tell a check that passed from one that did not take
// place.
void AddRights(Context& ctx, Report& report) {
    if (!ctx.folderRights) {
        report.Field("Folder rights", "not checked");
        return;
    }
    platform::TreeRights found;
    // Catches every std::exception, not only SystemError, because a failed check must not cost the
    // user the rest of the report.
    try {
        found = platform::CheckTree(*ctx.folderRights, ctx.OsEnvironment.Location);
    } catch (const std::exception& error) {
        report.Field("Folder rights", std::string("could not be checked: ") + error.what());
        return;
    }
    switch (found.state) {
        case platform::TreeRights::State::Missing:
            report.Field("Folder rights", "the folder was not found");
            return;
        case platform::TreeRights::State::Unchecked:
            report.Field("Folder rights", "not checked: " + found.reason);
            return;
        case platform::TreeRights::State::NoRights:
            report.Field("Folder rights", "its volume keeps no access rights (FAT, exFAT)");
            return;
        case platform::TreeRights::State::Checked:
            break;
    }
    report.Field("Folder rights", (found.Safe() ? "check passed (" : "check found problems (") +
                                      std::to_string(found.objects) + " files and folders read)");
    // AddFindings writes nothing for an empty list, so a kind without findings leaves no line.
    AddFindings(report, "others may change", found.writable);
    AddFindings(report, "link inside the bundle", found.links);
    AddFindings(report, "cannot be read", found.unreadable);
    AddFindings(report, "folder above lets others rename it", found.parents);
}

void AddService(Context& ctx, Report& report, ServiceId service) {
    const std::string& name = ServiceName(ctx, service);
    ToolError refusal;
    const ServiceState state = QueryServiceState(ctx, service, &refusal);
    report.Raw(std::string(ServerName(service)) + " service " + name + ":");
    // A service that is not registered has no program, state or start type to tell. An Unknown
    // state goes on, since the registration may still be readable when the state is not.
    if (state == ServiceState::Missing) {
        report.Line("registered: no");
        return;
    }
    const ServiceRegistration registration = LookUpRegistration(ctx, service);
    report.Line("registered: " + std::string(state == ServiceState::Unknown ? "unknown" : "yes"));
    report.Line("program: " + (registration.program.empty() ? std::string("(not told)") : registration.program));
    // The folder is named only when the registration belongs to another place, which is where the
    // reader needs it.
    report.Line("this bundle's: " + std::string(YesNo(registration.thisBundle)) +
                (registration.thisBundle ? "" : " (" + registration.folder + ")"));
    // The refusal is tested as a bool: the command and its error are added only when the query
    // reported one.
    report.Line("state: " + std::string(StatusWord(state)) +
                (refusal ? " (" + ToolErrorText(ctx, "sc query " + name, refusal) + ")" : ""));
    report.Line("start type: " + (registration.startType.empty() ? std::string("(not told)") : registration.startType));
}

// The holder is looked up only for a taken port, and from the same PortCheck, so both lines
// describe one observation.
void AddPort(Context& ctx, Report& report, ServiceId service) {
    const int port = ServicePort(ctx, service);
    const platform::PortCheck check = InspectPort(ctx, port);
    if (!check.taken) {
        report.Raw("Port " + std::to_string(port) + " (" + ServerName(service) + "): free");
        return;
    }
    report.Raw("Port " + std::to_string(port) + " (" + ServerName(service) + "): taken");
    report.Line(PortOwnerText(ctx, FindPortHolder(ctx, port, check)));
}

void AddServerLog(Context& ctx, Report& report, ServiceId service) {
    const ServerErrorLog log = FindServerErrorLog(ctx, service);
    // The title is written before the log is looked at, so a log that is absent or cannot be read
    // still shows under its own heading.
    report.Section(std::string(ServerName(service)) + " error log (last " + std::to_string(kReportServerLogLines) +
                   " lines)");
    if (log.path.empty()) {
        report.Raw("none found (" + log.pattern + ")");
        return;
    }
    report.Field("File", log.path);
    std::string bytes;
    // Reads at most the last 262144 bytes, so a huge log is not loaded whole. If the lines are
    // very long, that part may hold fewer of them than the title announces.
    if (!platform::ReadFileTail(log.path, 256 * 1024, bytes)) {
        report.Raw("cannot be read");
        return;
    }
    for (const std::string& line : LastLines(platform::LogTextToUtf8(bytes), kReportServerLogLines)) report.Line(line);
}

}  // namespace

// Masks in two steps: first whatever follows "password=", which catches values nobody listed, then
// each listed secret wherever it stands in the text.
std::string MaskReportSecrets(Context& ctx, const std::string& text) {
    // A copy, so the secrets added below do not end up in the log's own list.
    std::vector<std::string> secrets = ctx.log.Secrets().All();
    secrets.push_back(GetMySqlPassword(ctx));
    secrets.push_back(ctx.UserConfiguration.ApacheAuthPassword);
    // The login hashes ("user:hash" lines of the password file).
    std::string passwords;
    // Without a password file, or when it cannot be read, no hashes are added and the masking goes
    // on with the other secrets.
    if (!ctx.ApacheConfig.PasswordFile.empty() && platform::ReadFile(ctx.ApacheConfig.PasswordFile, passwords))
        for (const std::string& line : SplitLines(passwords)) {
            // Splits at the first colon only, so a hash that contains colons stays whole:
            // "user:ab:c" adds "ab:c". Lines without a colon are skipped.
            const std::size_t colon = line.find(':');
            if (colon != std::string::npos) secrets.push_back(Trim(line.substr(colon + 1)));
        }
    return MaskSecrets(MaskPasswordAssignments(text), secrets);
}

std::string MakeDiagnosticReport(Context& ctx) {
    Report report;
    const platform::LocalTime now = ctx.clock.Now();
    report.Raw(Translate(ctx, "message/reportTitle", "控制面板诊断报告") + " (tvpanel diagnostic report)");
    report.Field("Created", TimeText(now));

    report.Section("Panel and system");
    report.Field("Panel", ProgramLine());
    report.Field("System", platform::SystemDescription());
    report.Field("Language", ctx.Language.CurrentLanguage);
    report.Field("Bundle folder", ctx.OsEnvironment.Location);
    AddRights(ctx, report);

    report.Section("Versions");
    const std::pair<const char*, const char*> components[] = {{"PHP", "php"}, {"Apache", "apache"}, {"MySQL", "mysql"}};
    for (const auto& [label, component] : components) {
        std::string version;
        // An error becomes the version's text, so one component that fails does not keep the
        // others from being asked.
        try {
            version = GetComponentVersion(ctx, component, false);
        } catch (const std::exception& error) {
            version = error.what();
        }
        report.Field(label, version.empty() ? "(no answer)" : version);
    }

    report.Section("Ports");
    const UserConfigurationRecord& user = ctx.UserConfiguration;
    // Both numbers are given because the port in the settings and the one the server configuration
    // uses are held apart and may differ.
    report.Field("Apache", "settings " + std::to_string(user.ApachePort) + ", in effect " + std::to_string(ctx.ApacheConfig.Port));
    report.Field("MySQL", "settings " + std::to_string(user.MysqlPort) + ", in effect " + std::to_string(ctx.MysqlConfig.Port));
    report.Field("Change ports automatically", YesNo(user.AutoChangePort));
    // Names the login's user but not its password.
    report.Field("Apache login", user.EnableApacheAuth ? "on, user " + user.ApacheAuthAccount : "off");

    report.Section("Services and ports");
    for (ServiceId service : {ServiceId::Apache, ServiceId::Mysql}) AddService(ctx, report, service);
    for (ServiceId service : {ServiceId::Apache, ServiceId::Mysql}) AddPort(ctx, report, service);

    report.Section("Activity log (last " + std::to_string(kReportLogLines) + " lines)");
    for (const std::string& line : LastLines(ctx.log.Text(), kReportLogLines)) report.Line(line);
    for (ServiceId service : {ServiceId::Apache, ServiceId::Mysql}) AddServerLog(ctx, report, service);

    // Masking comes last and works on the whole text, since server logs and error messages can
    // carry a password too. A new section has to be added above this line to be covered.
    return MaskReportSecrets(ctx, report.Text());
}

std::string SaveDiagnosticReport(Context& ctx) {
    // Made before anything is logged below, so the report does not contain the message about its
    // own saving.
    const std::string report = MakeDiagnosticReport(ctx);
    const platform::LocalTime now = ctx.clock.Now();
    const std::string folder = KeptLogFolder(ctx);
    // The folder is joined without a separator, so KeptLogFolder has to return it with one. Two
    // reports with the same stamp get the same path.
    const std::string path = folder + "report-" + StampText(now) + ".txt";
    // A folder that cannot be made or a file that cannot be written ends in a log line, and the
    // caller still receives the report.
    try {
        platform::MakeFolder(folder);
        platform::WriteFile(path, report);
        ctx.log.LogFormat(Translate(ctx, "message/reportSaved", "诊断报告已复制到剪贴板，并保存为 %s。"), {path});
    } catch (const std::exception& error) {
        ctx.log.LogFormat(Translate(ctx, "message/reportNotSaved", "诊断报告已复制到剪贴板，但无法保存：%s"),
                          {std::string(error.what())});
    }
    return report;
}

}  // namespace tv
