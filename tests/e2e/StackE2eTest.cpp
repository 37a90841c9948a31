// End to end: the panel's flows, with the real runner, clock, port probe and
// files, against the demo bundle (Debian's apache2 with PHP, MariaDB) and the
// Windows tool stand-ins on PATH. scripts/test-e2e.sh assembles the bundle,
// names it in TV_E2E_BUNDLE and cleans up whatever runs afterwards.
//
// The steps build on each other (one stack, started once): they run in the
// order written, and a failed step usually fails the ones after it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "app/StackFlow.h"
#include "app/Startup.h"
#include "core/CommandRunner.h"
#include "core/Context.h"
#include "database/Backup.h"
#include "database/MySqlPassword.h"
#include "serverconfig/Auth.h"
#include "services/ServiceControl.h"
#include "services/ServiceStatus.h"
#include "stack/Language.h"
#include "support/Fakes.h"
#include "tools/Scripts.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

const char* const kWeakPassword = "580917";

std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Answers the password proposal as the user would who clicks OK on it.
class E2ePrompts : public test::ScriptedPrompts {
public:
    bool acceptProposal = false;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value,
                    bool masked) override {
        if (!acceptProposal) return ScriptedPrompts::InputQuery(caption, prompt, value, masked);
        inputs.push_back({caption, prompt, value, masked});
        acceptProposal = false;
        return true;
    }
};

// A listener that holds a loopback port, as another web server would.
class PortHolder {
public:
    explicit PortHolder(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 8) == 0;
    }
    ~PortHolder() { ::close(fd_); }
    bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};

struct HttpReply {
    int status = 0;
    std::string body;
};

std::string Base64(const std::string& text) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = -6;
    for (unsigned char c : text) {
        value = (value << 8) + c;
        bits += 8;
        while (bits >= 0) {
            out.push_back(digits[(value >> bits) & 0x3F]);
            bits -= 6;
        }
    }
    if (bits > -6) out.push_back(digits[((value << 8) >> (bits + 8)) & 0x3F]);
    while (out.size() % 4) out.push_back('=');
    return out;
}

// A plain HTTP/1.0 GET on loopback, with Basic credentials when an account is given.
HttpReply HttpGet(int port, const std::string& path, const std::string& account = "",
                  const std::string& password = "") {
    HttpReply reply;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval timeout{15, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return reply;
    }
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (!account.empty()) request += "Authorization: Basic " + Base64(account + ":" + password) + "\r\n";
    request += "\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string response;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) response.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    std::smatch match;
    if (std::regex_search(response, match, std::regex("^HTTP/1\\.\\d (\\d{3})"))) reply.status = std::stoi(match[1]);
    auto bodyStart = response.find("\r\n\r\n");
    if (bodyStart != std::string::npos) reply.body = response.substr(bodyStart + 4);
    return reply;
}

// Whether this process may bind ports below 1024 (the automatic Apache port
// search always begins at 80).
bool CanBindLowPorts() {
    if (::geteuid() == 0) return true;
    std::ifstream file("/proc/sys/net/ipv4/ip_unprivileged_port_start");
    int start = 1024;
    file >> start;
    return start <= 80;
}

class StackE2e : public ::testing::Test {
protected:
    struct World {
        RealSeams seams = MakeRealSeams();
        E2ePrompts prompts;
        test::RecordingShell shell;
        test::CapturingConsole console;
        test::RecordingView view;
        Context ctx{*seams.spawner, *seams.clock, prompts, shell, *seams.probe, console};
    };
    static inline std::unique_ptr<World> world;
    static inline std::string bundle;  // with the trailing slash
    static inline int configuredApachePort = 18080;  // as config.user.json of the test bundle sets it

    static void SetUpTestSuite() {
        const char* dir = std::getenv("TV_E2E_BUNDLE");
        ASSERT_NE(nullptr, dir) << "TV_E2E_BUNDLE names the assembled bundle (run scripts/test-e2e.sh)";
        bundle = dir;
        if (const char* port = std::getenv("TV_E2E_APACHE_PORT")) configuredApachePort = std::atoi(port);
        if (bundle.back() != '/') bundle += '/';
        world = std::make_unique<World>();
        world->ctx.ExecutablePath = bundle + "tvpanel";
        world->ctx.MainView = &world->view;
    }
    static void TearDownTestSuite() { world.reset(); }

    Context& ctx() { return world->ctx; }
    E2ePrompts& prompts() { return world->prompts; }
    int apachePort() { return ctx().ApacheConfig.Port; }
    int mysqlPort() { return ctx().MysqlConfig.Port; }
    const std::string& account() { return ctx().UserConfiguration.ApacheAuthAccount; }
    const std::string& password() { return ctx().UserConfiguration.ApacheAuthPassword; }

    // The activity log written since the mark, for the checks and, on a
    // failure, for the reader (it never carries a password).
    std::size_t LogMark() { return ctx().log.Text().size(); }
    std::string LogSince(std::size_t mark) { return ctx().log.Text().substr(mark); }

    CommandOutput Run(const std::string& commandLine, const std::vector<std::string>& secrets = {}) {
        return ExecuteCommand(ctx(), commandLine, true, true, secrets);
    }
    static std::string Joined(const CommandOutput& output) {
        std::string text;
        for (const auto& line : output.lines) text += line + "\n";
        return text;
    }

    // The process that the service manager runs for a service, by its command line.
    std::string ServiceCommandLine(const std::string& service) {
        std::smatch match;
        std::string query = Joined(Run("sc queryex " + service));
        if (!std::regex_search(query, match, std::regex("PID +: (\\d+)")) || match[1] == "0") return "";
        std::string cmdline = ReadText("/proc/" + std::string(match[1]) + "/cmdline");
        for (char& c : cmdline)
            if (c == '\0') c = ' ';
        return cmdline;
    }

    bool DatabaseAccepts(const std::string& user, const std::string& secret) {
        auto output = Run(ctx().MysqlConfig.ClientExe + " --user=" + user + " --password=" + secret +
                              " --port=" + std::to_string(mysqlPort()) + " -e \"SELECT 'reached'\"",
                          {secret});
        return output.exitCode == 0 && Contains(Joined(output), "reached");
    }

    void ExpectNoSecretsOnTheChannels(const std::vector<std::string>& secrets) {
        for (const auto& secret : secrets) {
            if (secret.empty()) continue;
            EXPECT_FALSE(Contains(world->console.Text(), secret)) << "a password reached the debug console";
            EXPECT_FALSE(Contains(ctx().log.Text(), secret)) << "a password reached the activity log";
        }
    }

    void EnsureRunning() {
        if (GetServiceStatus(ctx(), ServiceId::Apache) == ServiceState::Running &&
            GetServiceStatus(ctx(), ServiceId::Mysql) == ServiceState::Running)
            return;
        ctx().UserConfiguration.AutoChangePort = false;
        ASSERT_TRUE(StartAllServices(ctx())) << ctx().log.Text();
    }
};

TEST_F(StackE2e, Step1_StartupWritesTheServerConfigurationAndAccessFiles) {
    ASSERT_EQ(StartupOutcome::Continue, RunStartupSequence(ctx())) << ctx().log.Text();
    EXPECT_EQ(bundle, ctx().OsEnvironment.Location);
    EXPECT_EQ(configuredApachePort, ctx().ApacheConfig.Port) << "the test bundle's config.user.json sets the ports";
    EXPECT_EQ("failed", ctx().ApacheConfig.Status);
    EXPECT_EQ("failed", ctx().MysqlConfig.Status);

    std::string myIni = ReadText(bundle + "mysql/my.ini");
    EXPECT_TRUE(Contains(myIni, "port=" + std::to_string(mysqlPort()) + "\r\n")) << myIni;
    EXPECT_TRUE(Contains(myIni, "datadir=" + bundle + "mysql/data\r\n")) << myIni;
    std::string phpIni = ReadText(bundle + "php/php.ini");
    EXPECT_TRUE(Contains(phpIni, "mysqli.default_port = " + std::to_string(mysqlPort()) + "\r\n"));
    std::string httpdConf = ReadText(bundle + "apache/conf/httpd.conf");
    EXPECT_TRUE(Contains(httpdConf, "Listen " + std::to_string(apachePort()) + "\r\n"));
    EXPECT_TRUE(Contains(httpdConf, "Alias /tarvo \"" + bundle + "tarvo/www\"\r\n"));
    EXPECT_FALSE(Contains(httpdConf, "%APP_LOCATION%"));
    // Debian's apache2 reads the written configuration.
    EXPECT_TRUE(Contains(Joined(Run(ctx().ApacheConfig.Exe + " -t")), "Syntax OK"));

    for (const char* folder : {"tarvo/www/", "adminer/", "htdocs/"}) {
        SCOPED_TRACE(folder);
        std::string access = ReadText(bundle + folder + ".tvaccess");
        EXPECT_TRUE(Contains(access, "AuthName \"tarvo runner authentication required\"\r\nAuthType Basic\r\n"
                                     "AuthUserFile \"" + bundle + "apache/auth/.htaccess\"\r\n"
                                     "Require valid-user\r\n"));
    }
    EXPECT_EQ("tarvo", account());
    EXPECT_EQ(11u, password().size());
    std::string passwordFile = ReadText(ctx().ApacheConfig.PasswordFile);
    EXPECT_EQ(0u, passwordFile.find("tarvo:$")) << "one htpasswd entry for the account";
    EXPECT_EQ(1, std::count(passwordFile.begin(), passwordFile.end(), '\n'));
    EXPECT_TRUE(Contains(ctx().log.Text(), "当前目录：" + bundle));
}

TEST_F(StackE2e, Step2_StartServesTheProductBehindBasicAuthentication) {
    auto mark = LogMark();
    ASSERT_TRUE(StartAllServices(ctx())) << LogSince(mark);
    std::string log = LogSince(mark);
    std::string port = std::to_string(configuredApachePort);
    EXPECT_TRUE(Contains(log, "正在启动服务：apachetv(P" + port + ")...端口:" + port + "...")) << log;
    EXPECT_TRUE(Contains(log, "你也可以直接在浏览器访问：http://127.0.0.1:" + port + "/tarvo/")) << log;
    EXPECT_EQ("running", ctx().ApacheConfig.Status);
    EXPECT_EQ("running", ctx().MysqlConfig.Status);

    // Both services run this bundle's servers with its configuration.
    EXPECT_TRUE(Contains(Joined(Run("sc qc apachetv")), "BINARY_PATH_NAME   : \"" + bundle + "apache/bin/httpd.exe\""));
    EXPECT_TRUE(Contains(Joined(Run("sc qc mysqltv")), "BINARY_PATH_NAME   : \"" + bundle + "mysql/bin/mysqld.exe\""));
    EXPECT_TRUE(Contains(ServiceCommandLine("apachetv"), "-f " + bundle + "apache/conf/httpd.conf"));
    EXPECT_TRUE(Contains(ServiceCommandLine("mysqltv"), "--defaults-file=" + bundle + "mysql/my.ini"));

    // The weak password was found and a replacement proposed (declined here).
    ASSERT_EQ(1u, prompts().inputs.size());
    // The language file's caption, as the user sees it.
    EXPECT_EQ(Translate(ctx(), "message/changeMySqlPassword", "更改数据库密码"), prompts().inputs[0].caption);
    EXPECT_FALSE(prompts().inputs[0].masked);
    EXPECT_TRUE(std::regex_match(prompts().inputs[0].proposal, std::regex("[0-9A-Za-z]{11}")));

    EXPECT_EQ(401, HttpGet(apachePort(), "/tarvo/").status);
    EXPECT_EQ(401, HttpGet(apachePort(), "/tarvo/", account(), "wrong").status);
    HttpReply product = HttpGet(apachePort(), "/tarvo/", account(), password());
    EXPECT_EQ(200, product.status);
    EXPECT_TRUE(Contains(product.body, "Database connection: OK")) << product.body;
    HttpReply adminer = HttpGet(apachePort(), "/adminer/", account(), password());
    EXPECT_EQ(200, adminer.status);
    EXPECT_TRUE(Contains(adminer.body, "Adminer"));
    EXPECT_EQ(401, HttpGet(apachePort(), "/adminer/").status);
    EXPECT_EQ(401, HttpGet(apachePort(), "/").status);
    // The access files themselves are never served.
    EXPECT_EQ(403, HttpGet(apachePort(), "/tarvo/.tvaccess", account(), password()).status);
}

TEST_F(StackE2e, Step3_AuthenticationOffOpensTheFoldersAndOnClosesThem) {
    apacheAuthToggleChange(ctx(), false);
    EXPECT_EQ(0u, fs::file_size(ctx().ApacheConfig.PasswordFile));
    EXPECT_TRUE(Contains(ReadText(bundle + "tarvo/www/.tvaccess"), "\r\nRequire all granted\r\n"));
    HttpReply product = HttpGet(apachePort(), "/tarvo/");
    EXPECT_EQ(200, product.status);
    EXPECT_TRUE(Contains(product.body, "Database connection: OK"));
    EXPECT_EQ(200, HttpGet(apachePort(), "/adminer/").status);
    EXPECT_EQ(200, HttpGet(apachePort(), "/").status);
    ASSERT_FALSE(world->view.authRows.empty());
    EXPECT_FALSE(world->view.authRows.back().enabled);

    apacheAuthToggleChange(ctx(), true);
    EXPECT_EQ(401, HttpGet(apachePort(), "/tarvo/").status);
    EXPECT_EQ(200, HttpGet(apachePort(), "/tarvo/", account(), password()).status) << "the same password again";
}

TEST_F(StackE2e, Step4_ATakenPortWithoutAutomaticChangeFailsTheStart) {
    ASSERT_TRUE(StopAllServices(ctx()));
    PortHolder holder(configuredApachePort);
    ASSERT_TRUE(holder.ok());
    ctx().UserConfiguration.AutoChangePort = false;
    auto mark = LogMark();
    EXPECT_FALSE(StartAllServices(ctx()));
    std::string log = LogSince(mark);
    std::string port = std::to_string(configuredApachePort);
    EXPECT_TRUE(Contains(log, "正在启动服务：apachetv(P" + port + ")...端口:" + port + "...失败。")) << log;
    EXPECT_TRUE(Contains(log, "再次尝试启动服务：apachetv(P" + port + ")...端口:" + port + "...失败。")) << log;
    EXPECT_TRUE(Contains(log, "启动失败，请稍后重试。")) << log;
    EXPECT_FALSE(Contains(log, "mysqltv(P")) << "MySQL is not started without Apache";
    EXPECT_EQ(configuredApachePort, apachePort());
    EXPECT_EQ(ServiceState::Stopped, GetServiceStatus(ctx(), ServiceId::Mysql));
}

TEST_F(StackE2e, Step5_ATakenPortWithAutomaticChangeMovesApache) {
    if (!CanBindLowPorts()) {
        EnsureRunning();
        GTEST_SKIP() << "the automatic Apache port search begins at 80, which this user may not bind";
    }
    PortHolder holder(configuredApachePort);
    ASSERT_TRUE(holder.ok());
    ctx().UserConfiguration.AutoChangePort = true;
    auto mark = LogMark();
    ASSERT_TRUE(StartAllServices(ctx())) << LogSince(mark);
    std::string log = LogSince(mark);
    int moved = apachePort();
    EXPECT_NE(configuredApachePort, moved);
    EXPECT_EQ(moved, ctx().UserConfiguration.ApachePort);
    EXPECT_TRUE(Contains(log, "正在启动服务：apachetv(P" + std::to_string(configuredApachePort) + ")..." +
                                  Translate(ctx(), "message/portChanged", "更换端口...")))
        << log;
    EXPECT_TRUE(Contains(log, "成功启动服务，端口号为：" + std::to_string(moved))) << log;
    EXPECT_TRUE(Contains(log, "你也可以直接在浏览器访问：http://127.0.0.1:" + std::to_string(moved) + "/tarvo/"))
        << log;
    EXPECT_TRUE(Contains(ReadText(bundle + "apache/conf/httpd.conf"), "Listen " + std::to_string(moved) + "\r\n"));
    HttpReply product = HttpGet(moved, "/tarvo/", account(), password());
    EXPECT_EQ(200, product.status);
    EXPECT_TRUE(Contains(product.body, "Database connection: OK"));
}

TEST_F(StackE2e, Step6_TheAcceptedPasswordProposalKeepsServerAndProductInStep) {
    EnsureRunning();
    // Whether the server's account table can be updated at all: on MariaDB
    // 10.4 and later mysql.user is a view, and the update is refused.
    auto tableType = Run(ctx().MysqlConfig.ClientExe + " --user=root --password=" + kWeakPassword + " --port=" +
                             std::to_string(mysqlPort()) +
                             " -N -e \"SELECT TABLE_TYPE FROM information_schema.TABLES WHERE "
                             "TABLE_SCHEMA='mysql' AND TABLE_NAME='user'\"",
                         {kWeakPassword});
    ASSERT_EQ(0, tableType.exitCode);
    bool updatable = Contains(Joined(tableType), "BASE TABLE");

    prompts().acceptProposal = true;
    auto messagesBefore = prompts().messages.size();
    auto inputsBefore = prompts().inputs.size();
    bool changed = CheckMySqlPassword(ctx());
    ASSERT_EQ(inputsBefore + 1, prompts().inputs.size()) << "the weak password is proposed for a change";
    std::string proposal = prompts().inputs.back().proposal;

    if (updatable) {
        EXPECT_TRUE(changed);
        EXPECT_TRUE(GetMySqlPassword(ctx()) == proposal) << "my.php holds the new password";
        EXPECT_TRUE(DatabaseAccepts("root", proposal));
        EXPECT_TRUE(DatabaseAccepts("tarvo", proposal));
    } else {
        EXPECT_FALSE(changed);
        ASSERT_EQ(messagesBefore + 1, prompts().messages.size());
        const std::string& message = prompts().messages.back();
        EXPECT_EQ(0u, message.find("更改数据库密码失败。ERROR ")) << message;
        EXPECT_TRUE(GetMySqlPassword(ctx()) == kWeakPassword) << "my.php is left as it was";
        EXPECT_TRUE(DatabaseAccepts("tarvo", kWeakPassword)) << "the server kept the old password too";
        EXPECT_FALSE(DatabaseAccepts("tarvo", proposal));
    }
    HttpReply product = HttpGet(apachePort(), "/tarvo/", account(), password());
    EXPECT_TRUE(Contains(product.body, "Database connection: OK")) << "the product still reaches its database";
    ExpectNoSecretsOnTheChannels({proposal, kWeakPassword, password()});
}

TEST_F(StackE2e, Step7_BackupAndScriptGenerationWriteTheirFiles) {
    EnsureRunning();
    auto mark = LogMark();
    std::string folder = RunBackup(ctx());
    auto now = ctx().clock.Now();
    char month[16];
    std::snprintf(month, sizeof month, "%04d%02d", now.year, now.month);
    EXPECT_EQ(bundle + "tarvo/backup/" + month, folder);
    EXPECT_TRUE(Contains(LogSince(mark), "正在备份......Database 备份成功。  Files 备份成功。")) << LogSince(mark);
    bool dump = false, files = false;
    if (fs::is_directory(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            std::string name = entry.path().filename().string();
            if (name.ends_with(".sql") && Contains(ReadText(entry.path().string()), "CREATE TABLE `notes`")) dump = true;
            if (name.starts_with("files_") && fs::exists(entry.path() / "www" / "index.php")) files = true;
        }
    }
    EXPECT_TRUE(dump) << "the database dump in " << folder;
    EXPECT_TRUE(files) << "the product's files in " << folder;

    EXPECT_TRUE(InitBat(ctx()));
    std::string address = "http://" + GetLocalIP(ctx()) + ":" + std::to_string(apachePort()) + "/tarvo/";
    EXPECT_TRUE(Contains(ReadText(bundle + "tarvo/bin/visit.bat"), address)) << address;
    EXPECT_TRUE(Contains(ReadText(bundle + "tarvo/bin/backup.bat"), bundle + "php/php.exe"));

    // Yes to "open the folder" goes to explorer, which the stand-in records.
    prompts().confirmAnswers.push_back(true);
    MenuItemInitBatClick(ctx());
    const char* state = std::getenv("WINSIM_STATE");
    ASSERT_NE(nullptr, state);
    EXPECT_TRUE(Contains(ReadText(std::string(state) + "/opened.log"), "explorer\t" + bundle + "tarvo/bin/"));
}

TEST_F(StackE2e, Step8_StopFreesBothPorts) {
    int apache = apachePort(), mysql = mysqlPort();
    ASSERT_TRUE(StopAllServices(ctx())) << ctx().log.Text();
    EXPECT_EQ(ServiceState::Stopped, GetServiceStatus(ctx(), ServiceId::Apache));
    EXPECT_EQ(ServiceState::Stopped, GetServiceStatus(ctx(), ServiceId::Mysql));
    EXPECT_FALSE(ctx().probe.CanConnect(apache));
    EXPECT_FALSE(ctx().probe.CanConnect(mysql));
    EXPECT_EQ("", ServiceCommandLine("apachetv"));
}

TEST_F(StackE2e, Step9_UninstallRemovesBothServices) {
    auto mark = LogMark();
    UninstallServicesCommand(ctx());
    EXPECT_EQ(ServiceState::Missing, GetServiceStatus(ctx(), ServiceId::Apache));
    EXPECT_EQ(ServiceState::Missing, GetServiceStatus(ctx(), ServiceId::Mysql));
    std::string log = LogSince(mark);
    EXPECT_TRUE(Contains(log, "正在卸载服务：apachetv...成功卸载。")) << log;
    EXPECT_TRUE(Contains(log, "正在卸载服务：mysqltv...成功卸载。")) << log;
    ASSERT_FALSE(world->view.stackButtons.empty());
    EXPECT_TRUE(world->view.stackButtons.back().runEnabled);
    EXPECT_FALSE(world->view.stackButtons.back().stopEnabled);
    ExpectNoSecretsOnTheChannels({password(), kWeakPassword});
}

}  // namespace
}  // namespace tv
