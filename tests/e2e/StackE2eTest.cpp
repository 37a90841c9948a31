// End to end: the panel's flows, with the real runner, clock, port probe and
// files, against the demo bundle (Debian's apache2 with PHP, MariaDB) and the
// Windows tool stand-ins on PATH. scripts/test-e2e.sh assembles the bundle,
// names it in TV_E2E_BUNDLE and cleans up whatever runs afterwards.
//
// The steps build on each other (one stack, started once): they run in the
// order written, and a failed step usually fails the ones after it.
#include <arpa/inet.h>
#include <signal.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <gtest/gtest.h>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/Settings.h"
#include "app/StackFlow.h"
#include "app/Startup.h"
#include "core/CommandRunner.h"
#include "core/Context.h"
#include "core/Text.h"
#include "platform/WindowsCommandLine.h"
#include "database/Backup.h"
#include "database/MySqlPassword.h"
#include "platform/Platform.h"
#include "serverconfig/Auth.h"
#include "services/ServiceControl.h"
#include "services/ServiceStatus.h"
#include "stack/Language.h"
#include "support/FakeWindowView.h"
#include "support/Fakes.h"
#include "tools/MenuCommands.h"
#include "tools/Scripts.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// The database password the bundle ships with, for root and for the product's account alike. Steps
// up to Step6 log in with it; Step6 replaces it, and from there on the database must refuse it.
// Later steps list it as a secret that may not show up in the log or the console.
const char* const kWeakPassword = "580917";

// Reads to the end of the stream instead of asking for a size, which also suits files under /proc
// that report a length of zero. Binary mode keeps the CR LF pairs that many checks compare. A file
// that cannot be opened reads as "", so a missing file shows up as a failed Contains and not as an
// exception.
std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// An empty part is found in every text, at position 0. A check that something is absent therefore
// has to leave out empty strings first, as ExpectNoSecretsOnTheChannels does.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// This program's file name, as the port owner lookup names it.
std::string OwnProgram() { return fs::read_symlink("/proc/self/exe").filename().string(); }

// Answers the password proposal as the user would who clicks OK on it.
class E2ePrompts : public test::ScriptedPrompts {
public:
    // Good for one answer: InputQuery clears it when it accepts, so a second, unexpected proposal
    // in the same step falls back to the scripted answers.
    bool acceptProposal = false;
    bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value, bool masked,
                    const InputCheck& check) override {
        if (!acceptProposal) return ScriptedPrompts::InputQuery(caption, prompt, value, masked, check);
        // The proposal arrives in value and stays there unchanged, so returning true accepts
        // exactly that text. It is recorded in the same list as the scripted questions, which lets
        // a step count the questions and read the proposed password back.
        inputs.push_back({caption, prompt, value, masked});
        acceptProposal = false;
        return true;
    }
};

// A listener that holds a loopback port, as another web server would.
class PortHolder {
public:
    // Binds and listens but never accepts, which is enough for another bind on the port to fail.
    // The constructor cannot report a failure itself, so a step asserts ok() before it relies on
    // the port being held.
    explicit PortHolder(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Connections of an earlier step may still linger on this port in TIME_WAIT and would make
        // bind fail. On Linux the option overlooks those, but not another socket that is listening
        // there.
        int yes = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 8) == 0;
    }
    // The port is free again as soon as the object goes out of scope, so the block around a holder
    // decides how long the port counts as taken. Step1b uses an inner block to free it halfway
    // through.
    ~PortHolder() { ::close(fd_); }
    bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};

struct HttpReply {
    // Stays 0 when the connection is refused or the answer has no HTTP status line, so a server
    // that is down fails a comparison with 200 or 401 like any other wrong answer.
    int status = 0;
    std::string body;
};

// Collects the bytes in value and takes six bits at a time from the top; bits is the shift for the
// next digit and is negative while too few bits are there. For "M" (77) the shift becomes 2 and 77
// >> 2 = 19 gives 'T'. That leaves bits at -4, so the last step computes (77 << 8) >> 4 = 1232,
// whose low six bits are 16, 'Q'. Padding to a multiple of four makes it "TQ==".
std::string Base64(const std::string& text) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = -6;
    for (unsigned char c : text) {
        // Older bytes run out at the top of the unsigned value on longer texts. That does no harm:
        // the shift is at most 6 here, so only the low twelve bits are ever read.
        value = (value << 8) + c;
        bits += 8;
        while (bits >= 0) {
            out.push_back(digits[(value >> bits) & 0x3F]);
            bits -= 6;
        }
    }
    // One or two bits groups are left over when the length is not a multiple of three; a zero byte
    // is shifted in to fill the last digit. With bits back at -6 nothing is left, which also
    // covers the empty text.
    if (bits > -6) out.push_back(digits[((value << 8) >> (bits + 8)) & 0x3F]);
    while (out.size() % 4) out.push_back('=');
    return out;
}

// A plain HTTP/1.0 GET on loopback, with Basic credentials when an account is given.
HttpReply HttpGet(int port, const std::string& path, const std::string& account = "",
                  const std::string& password = "") {
    HttpReply reply;
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The limit applies to each recv, not to the whole answer. A server that accepts and then says
    // nothing ends the read loop after 15 seconds with whatever arrived, instead of hanging the
    // test run.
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
    // HTTP/1.0 without a keep-alive header makes the server close the connection after its answer.
    // The read loop below depends on that: it takes the closed connection as the end of the body
    // and does not look at Content-Length.
    std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
    if (!account.empty()) request += "Authorization: Basic " + Base64(account + ":" + password) + "\r\n";
    request += "\r\n";
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string response;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) response.append(buffer, static_cast<size_t>(n));
    ::close(fd);
    std::smatch match;
    // Takes the three digits after the version, so "HTTP/1.1 401 Unauthorized" gives 401. The
    // server may answer a 1.0 request with version 1.1, hence the open minor digit.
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
    // The kernel's usual limit, kept when the file cannot be opened: the answer is then no, and
    // Step5 is skipped rather than failed.
    int start = 1024;
    file >> start;
    // The file holds the first port that needs no privilege. With 1024 port 80 is out of reach,
    // with 80 or 0 it can be bound.
    return start <= 80;
}

// The real runner, with a hook after each program it ran: a test ends the
// panel's process there to cut a change short as a kill would.
class HookedSpawner : public IProcessSpawner {
public:
    explicit HookedSpawner(IProcessSpawner& inner) : inner_(inner) {}
    platform::SpawnResult Spawn(const platform::SpawnRequest& request) override {
        // The program has finished by the time the hook runs, so what it did to the server or to
        // files has already happened. Step6c needs this order: a kill before the call would leave
        // the server with the old password.
        platform::SpawnResult result = inner_.Spawn(request);
        if (after) after(request);
        return result;
    }
    // Empty except in the forked child of Step6c. The child sets it in its own copy of the memory,
    // so the test process keeps running its programs without a hook.
    std::function<void(const platform::SpawnRequest&)> after;

private:
    // Only borrowed. The real spawner belongs to the seams, which World declares first and so
    // destroys after this wrapper.
    IProcessSpawner& inner_;
};

// Holds the one stack that all steps share. GoogleTest builds a new fixture object for each test,
// so whatever must outlive a step, the context with its settings and log above all, is static; the
// helper methods only reach into it. Many steps leave changed settings behind on purpose, and the
// accessors below read the current values each time.
class StackE2e : public ::testing::Test {
protected:
    // The order of the members is part of the design: members are built from top to bottom and
    // destroyed in reverse. The spawner wraps one of the seams, and the context comes last because
    // it is given all the others. Step11 builds a second World to play a panel that has just been
    // started.
    struct World {
        RealSeams seams = MakeRealSeams();
        HookedSpawner spawner{*seams.spawner};
        E2ePrompts prompts;
        test::RecordingShell shell;
        test::CapturingConsole console;
        Context ctx{spawner, *seams.clock, prompts, shell, *seams.probe, console};
    };
    static inline std::unique_ptr<World> world;
    static inline std::string bundle;  // with the trailing slash
    // The port the bundle begins with; TV_E2E_APACHE_PORT overrides it. It does not follow the
    // panel: after Step5 has moved Apache, apachePort() gives the new port while this one still
    // names the old.
    static inline int configuredApachePort = 18080;  // as config.user.json of the test bundle sets it

    static void SetUpTestSuite() {
        const char* dir = std::getenv("TV_E2E_BUNDLE");
        // Without a bundle there is nothing to test, and this stops the setup before the null
        // pointer is turned into a string.
        ASSERT_NE(nullptr, dir) << "TV_E2E_BUNDLE names the assembled bundle (run scripts/test-e2e.sh)";
        bundle = dir;
        if (const char* port = std::getenv("TV_E2E_APACHE_PORT")) configuredApachePort = std::atoi(port);
        // Paths are made by plain concatenation, such as bundle + "mysql/my.ini", and are compared
        // with what the panel writes, so the slash has to be there exactly once.
        if (bundle.back() != '/') bundle += '/';
        world = std::make_unique<World>();
        // The panel finds its bundle from the path of its program. Step1 checks that startup
        // derives the bundle folder from this value.
        world->ctx.ExecutablePath = bundle + "tvpanel";
    }
    // Ends the shared world when the last step is done, while GoogleTest is still running, and not
    // at some point during the destruction of the program's static objects.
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
    // A mark is an offset into the log's text, so it holds only while the log grows at its end,
    // and only for the shared context's log; Step11 reads the log of its own world directly.
    std::string LogSince(std::size_t mark) { return ctx().log.Text().substr(mark); }

    // Runs a tool the same way the panel does, through ExecuteCommand and the hooked spawner, with
    // a limit of 60 seconds. A caller that puts a password on the command line names it in secrets
    // too, since the later checks search the whole log and console for it.
    CommandOutput Run(const std::string& commandLine, const std::vector<std::string>& secrets = {}) {
        return ExecuteCommand(ctx(), commandLine, true, true, std::chrono::seconds(60), secrets);
    }
    static std::string Joined(const CommandOutput& output) {
        std::string text;
        for (const auto& line : output.lines) text.append(line) += "\n";
        return text;
    }

    // The process that the service manager runs for a service, by its command line.
    std::string ServiceCommandLine(const std::string& service) {
        // Asks for the process id first and then reads that process's arguments from /proc. A
        // service that is not registered has no PID line, and a stopped one reports PID 0; both
        // give "", which Step8 uses as proof that no server is left.
        std::smatch match;
        std::string query = Joined(Run("sc queryex " + service));
        if (!std::regex_search(query, match, std::regex("PID +: (\\d+)")) || match[1] == "0") return "";
        std::string cmdline = ReadText("/proc/" + std::string(match[1]) + "/cmdline");
        // The kernel separates the arguments with NUL bytes. As spaces they let a check look for
        // an option and its value as one phrase, such as "-f " followed by the path of httpd.conf.
        for (char& c : cmdline)
            if (c == '\0') c = ' ';
        return cmdline;
    }

    // Proves a login by a query that ran: the client has to end with 0 and print the selected
    // word. A refused password, a closed port and a client that cannot start all count as false,
    // so a check that a password is refused means most next to one that another password is
    // accepted.
    bool DatabaseAccepts(const std::string& user, const std::string& secret) {
        auto output = Run(ctx().MysqlConfig.ClientExe + " --user=" + user + " --password=" + secret +
                              " --port=" + std::to_string(mysqlPort()) + " -e \"SELECT 'reached'\"",
                          {secret});
        return output.exitCode == 0 && Contains(Joined(output), "reached");
    }

    // The product's page behind the login, once it reached its database or
    // after five seconds: PHP's opcode cache looks at my.php again after up
    // to two seconds.
    HttpReply ProductPageOnceMyPhpIsRead() {
        HttpReply product;
        // Ten tries half a second apart. The last reply is returned even if it never showed the
        // line, so the caller's own check fails and can print the page.
        for (int i = 0; i < 10; ++i) {
            product = HttpGet(apachePort(), "/tarvo/", account(), password());
            if (Contains(product.body, "Database connection: OK")) break;
            ::usleep(500 * 1000);
        }
        return product;
    }

    // Searches everything written since the world was created, not only the current step's part,
    // so a call late in the run covers the earlier steps too. The failure messages name the
    // channel but do not print the secret.
    void ExpectNoSecretsOnTheChannels(const std::vector<std::string>& secrets) {
        for (const auto& secret : secrets) {
            // An empty text is contained in any other and would be reported as a leak.
            if (secret.empty()) continue;
            EXPECT_FALSE(Contains(world->console.Text(), secret)) << "a password reached the debug console";
            EXPECT_FALSE(Contains(ctx().log.Text(), secret)) << "a password reached the activity log";
        }
    }

    // A Start with Apache's template changed for its length (the automatic
    // port change off): whether it started, and its log.
    std::pair<bool, std::string> StartWithApacheTemplate(const std::string& text) {
        const std::string templatePath = ctx().ApacheConfig.ConfTemplate;
        const std::string original = ReadText(templatePath);
        // The temporary stream is closed at the end of this statement, so the panel reads a
        // complete template. The same holds for the line that puts the original back. Only the
        // template is restored: the httpd.conf generated from it keeps the change until the next
        // start writes it again, and Step7c reads it there.
        std::ofstream(templatePath, std::ios::binary) << text;
        ctx().UserConfiguration.AutoChangePort = false;
        auto mark = LogMark();
        const bool started = StartAllServices(ctx());
        std::ofstream(templatePath, std::ios::binary) << original;
        return {started, LogSince(mark)};
    }

    // Lets a step begin with a running stack whatever the one before it left behind. With both
    // services up it changes nothing, not even the settings; otherwise it starts them on the ports
    // currently set. A failed assertion leaves only this helper: the step is marked as failed but
    // goes on with its next line.
    void EnsureRunning() {
        if (GetServiceStatus(ctx(), ServiceId::Apache) == ServiceState::Running &&
            GetServiceStatus(ctx(), ServiceId::Mysql) == ServiceState::Running)
            return;
        ctx().UserConfiguration.AutoChangePort = false;
        ASSERT_TRUE(StartAllServices(ctx())) << ctx().log.Text();
    }
};

// Fills the shared context: location, ports, account and password come out of this startup, and
// the steps after it have nothing to work with if it fails. No service is started yet, so both
// states must still read "failed".
TEST_F(StackE2e, Step1_StartupWritesTheServerConfigurationAndAccessFiles) {
    ASSERT_EQ(StartupOutcome::Continue, RunStartupSequence(ctx())) << ctx().log.Text();
    EXPECT_EQ(bundle, ctx().OsEnvironment.Location);
    EXPECT_EQ(configuredApachePort, ctx().ApacheConfig.Port) << "the test bundle's config.user.json sets the ports";
    EXPECT_EQ("failed", ctx().ApacheConfig.Status);
    EXPECT_EQ("failed", ctx().MysqlConfig.Status);

    std::string myIni = ReadText(bundle + "mysql/my.ini");
    // The line end belongs to the text searched for. Without it a port 3307 would also be found in
    // "port=33070", and it shows that the file is written with Windows line ends.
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
        // Names the folder in a failure message; the checks below are the same for all three.
        SCOPED_TRACE(folder);
        std::string access = ReadText(bundle + folder + ".tvaccess");
        EXPECT_TRUE(Contains(access, "AuthName \"tarvo runner authentication required\"\r\nAuthType Basic\r\n"
                                     "AuthUserFile \"" + bundle + "apache/auth/.htaccess\"\r\n"
                                     "Require valid-user\r\n"));
    }
    EXPECT_EQ("tarvo", account());
    EXPECT_EQ(11u, password().size());
    std::string passwordFile = ReadText(ctx().ApacheConfig.PasswordFile);
    // The entry starts with the account at position 0, and the dollar after the colon is how
    // htpasswd hashes such as $apr1$ or $2y$ begin, so the password is not stored as plain text.
    // The single line end checked next rules out a second entry.
    EXPECT_EQ(0u, passwordFile.find("tarvo:$")) << "one htpasswd entry for the account";
    EXPECT_EQ(1, std::count(passwordFile.begin(), passwordFile.end(), '\n'));
    EXPECT_TRUE(Contains(ctx().log.Text(), "当前目录：" + bundle));
}

TEST_F(StackE2e, Step1b_AnInterruptedFirstDatabaseStartIsCompletedByTheNext) {
    // The database's first start fails on a taken port, after its data folder
    // was created and before the product's database and account were.
    ctx().UserConfiguration.AutoChangePort = false;
    auto mark = LogMark();
    {
        PortHolder holder(mysqlPort());
        ASSERT_TRUE(holder.ok());
        // Both values of the last argument are tried while the port is held, and both have to
        // fail. The holder leaves with the block, which frees the port for the start further down.
        EXPECT_FALSE(RestartService(ctx(), ServiceId::Mysql, false));
        EXPECT_FALSE(RestartService(ctx(), ServiceId::Mysql, true));
    }
    std::string log = LogSince(mark);
    // Each start line names the server and its port as taken (the advice
    // that ends a whole start is Step4's).
    EXPECT_TRUE(Contains(log, "正在启动服务：mysqltv(P" + std::to_string(mysqlPort()) + ")...端口 " +
                                  std::to_string(mysqlPort()) + " 已被占用（"))
        << log;
    // These two checks pin down the half-finished state the step is about: the server's own tables
    // exist, so the data folder looks set up, but the product's database is missing.
    EXPECT_TRUE(fs::is_directory(bundle + "mysql/data/mysql")) << "the data folder was created";
    EXPECT_FALSE(fs::exists(bundle + "mysql/data/tarvo")) << "the product's database was not";

    // The port is free again: the next start sets up what is missing.
    mark = LogMark();
    ASSERT_TRUE(RestartService(ctx(), ServiceId::Mysql, false)) << LogSince(mark);
    EXPECT_TRUE(DatabaseAccepts("tarvo", kWeakPassword)) << "the product's account";
    EXPECT_TRUE(DatabaseAccepts("root", kWeakPassword));
    // -N leaves out the column heading, so the output is the bare count. The two rows show that
    // the product's table was created and filled, not just the database and its account.
    auto notes = Run(ctx().MysqlConfig.ClientExe + " --user=tarvo --password=" + kWeakPassword + " --port=" +
                         std::to_string(mysqlPort()) + " -N -e \"SELECT COUNT(*) FROM tarvo.notes\"",
                     {kWeakPassword});
    EXPECT_TRUE(Contains(Joined(notes), "2")) << Joined(notes);
    std::string errorLog = ReadText(bundle + "mysql/data/mysql.err");
    EXPECT_TRUE(Contains(errorLog, "the product's database tarvo is missing (an earlier first start was interrupted)"))
        << errorLog;
    // The server's wrapper removes them once the server says it has read
    // them, which it logs a moment after its port opened.
    for (int i = 0; i < 50 && fs::exists(bundle + "mysql/data/tv-init.sql"); ++i) ::usleep(100 * 1000);
    // The loop above waits up to five seconds (50 times 100 ms) for this and ends early once the
    // file is gone.
    EXPECT_FALSE(fs::exists(bundle + "mysql/data/tv-init.sql")) << "the statements with the password are removed";
    // Leaves both services stopped, so that Step2 starts the whole stack.
    EXPECT_TRUE(StopService(ctx(), ServiceId::Mysql));
}

// The first start of the whole stack. The checks go from the panel's log through the registered
// services and their actual processes to the pages over HTTP, so a failure shows how far the start
// got.
TEST_F(StackE2e, Step2_StartServesTheProductBehindBasicAuthentication) {
    auto mark = LogMark();
    ASSERT_TRUE(StartAllServices(ctx())) << LogSince(mark);
    std::string log = LogSince(mark);
    std::string port = std::to_string(configuredApachePort);
    EXPECT_TRUE(Contains(log, "正在启动服务：apachetv(P" + port + ")...端口:" + port + "...")) << log;
    EXPECT_TRUE(Contains(log, "你也可以直接在浏览器访问：http://127.0.0.1:" + port + "/tarvo/")) << log;
    // Asked once after the start: behind the login, 401 counts as answering.
    EXPECT_TRUE(Contains(log, "Tarvo已响应（http://127.0.0.1:" + port + "/tarvo/）：它要求登录，用户名和密码见窗口底部。")) << log;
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

    // Three requests for one page: without a login, with a wrong password and with the right one.
    // Only together do they show that Apache checks the password and does not merely ask for one.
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

// Switches the login off and on again on the running server; the step itself restarts nothing
// between the change and the requests. The account and password stay in the settings while the
// login is off, so switching it on restores the same ones.
TEST_F(StackE2e, Step3_AuthenticationOffOpensTheFoldersAndOnClosesThem) {
    apacheAuthToggleChange(ctx(), false);
    EXPECT_EQ(0u, fs::file_size(ctx().ApacheConfig.PasswordFile));
    EXPECT_TRUE(Contains(ReadText(bundle + "tarvo/www/.tvaccess"), "\r\nRequire all granted\r\n"));
    HttpReply product = HttpGet(apachePort(), "/tarvo/");
    EXPECT_EQ(200, product.status);
    EXPECT_TRUE(Contains(product.body, "Database connection: OK"));
    EXPECT_EQ(200, HttpGet(apachePort(), "/adminer/").status);
    EXPECT_EQ(200, HttpGet(apachePort(), "/").status);
    EXPECT_FALSE(ctx().UserConfiguration.EnableApacheAuth);

    apacheAuthToggleChange(ctx(), true);
    EXPECT_EQ(401, HttpGet(apachePort(), "/tarvo/").status);
    EXPECT_EQ(200, HttpGet(apachePort(), "/tarvo/", account(), password()).status) << "the same password again";
}

TEST_F(StackE2e, Step3b_TheVisitAddressOpensTheProductInARealBrowser) {
    // Characters that would move a browser to another host unless encoded.
    const std::string previous = password();
    // In an address '@' ends the login part and '/', '?' and '#' end the host, so each of these
    // would cut it in the wrong place if it were not encoded. The password is not put back: the
    // later steps read it through password() and go on with this one.
    ctx().UserConfiguration.ApacheAuthPassword = "p@ss:w/rd#1%?&";
    ApplyApacheAuth(ctx());
    // Shows that the new password is in force before the browser starts. Otherwise the page could
    // open with a login that was never changed.
    ASSERT_EQ(401, HttpGet(apachePort(), "/tarvo/", account(), previous).status);

    // Beside the bundle rather than in it, and deleted before and after the run, so that no page
    // or login kept from an earlier run can answer in place of the server.
    const std::string profile = bundle + "../chromium_profile";
    fs::remove_all(profile);
    // The address on the command line carries the password in its encoded form, which differs from
    // the plain one here, so both forms are named as secrets.
    auto output = Run("/usr/bin/chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run "
                      "--disable-background-networking --disable-component-update --disable-sync "
                      "--user-data-dir=" + profile + " --dump-dom " + QuoteWindowsArgument(VisitAddress(ctx(), true)),
                      {password(), EncodeUserInfo(password())});
    fs::remove_all(profile);
    std::string dom;
    // The output can hold the browser's own messages besides the page. Only lines with a '<' are
    // kept, which is enough to find the heading and the database line.
    for (std::string_view line : output.lines)
        if (line.find('<') != std::string_view::npos) dom.append(line).append("\n");
    EXPECT_TRUE(Contains(dom, "<h1>Tarvo</h1>")) << "the browser's page:\n" << RemoveSecrets(dom, {password()});
    EXPECT_TRUE(Contains(dom, "Database connection: OK")) << RemoveSecrets(dom, {password()});
}

TEST_F(StackE2e, Step4_ATakenPortWithoutAutomaticChangeFailsTheStart) {
    // Apache itself would hold the port otherwise, and the holder could not bind it.
    ASSERT_TRUE(StopAllServices(ctx()));
    PortHolder holder(configuredApachePort);
    ASSERT_TRUE(holder.ok());
    ctx().UserConfiguration.AutoChangePort = false;
    auto mark = LogMark();
    EXPECT_FALSE(StartAllServices(ctx()));
    std::string log = LogSince(mark);
    std::string port = std::to_string(configuredApachePort);
    // Each start line says why: the port cannot be bound; the service
    // manager's words follow each failed attempt.
    const std::string taken = "端口 " + port + " 已被占用（本机上已有程序使用此端口）...失败。";
    const std::string ended = "\r\nnet start apachetv 失败：The process terminated unexpectedly（错误 1067）。\r\n";
    EXPECT_TRUE(Contains(log, "正在启动服务：apachetv(P" + port + ")..." + taken + ended)) << log;
    EXPECT_TRUE(Contains(log, "再次尝试启动服务：apachetv(P" + port + ")..." + taken + ended)) << log;
    // The general advice to try again later must not appear when the cause is known. Step7b
    // expects exactly this line, for a failure that the panel cannot explain itself.
    EXPECT_FALSE(Contains(log, "启动失败，请稍后重试。")) << log;
    EXPECT_FALSE(Contains(log, "mysqltv(P")) << "MySQL is not started without Apache";
    // Who holds the port (this test program), once, then Apache's own words,
    // and last what to do about it.
    const std::string holderLine =
        "端口 " + port + " 被 " + OwnProgram() + "（PID " + std::to_string(::getpid()) + "）占用。";
    // Searching for the joined text checks the order as well: the holder's line comes directly
    // after the last failed attempt, and Apache's log directly after that.
    EXPECT_TRUE(Contains(log, ended + holderLine + "\r\nApache 错误日志（" + bundle + "apache/logs/error.log）")) << log;
    // Apache cannot bind before its error log is open: it says so in the
    // service's own output, which follows, with only this start's lines.
    const char* state = std::getenv("WINSIM_STATE");
    ASSERT_NE(nullptr, state);
    const std::string output = "服务 apachetv 的输出（" + std::string(state) + "/logs/apachetv.log）中自启动以来的新内容：";
    ASSERT_TRUE(Contains(log, output)) << log;
    const std::string shown = log.substr(log.find(output));
    EXPECT_TRUE(Contains(shown, "could not bind to address")) << log;
    EXPECT_LE(std::count(shown.begin(), shown.end(), '\n'), 12) << log;
    EXPECT_TRUE(log.ends_with("\r\nApache（服务 apachetv）无法使用端口 " + port + "。解决办法：关闭程序 " + OwnProgram() +
                              "（PID " + std::to_string(::getpid()) +
                              "）；或者在“服务 > 配置端口”中勾选“自动更改端口号”，启动时会自动换用空闲端口。然后再启动。"))
        << log;
    // The first and the last occurrence are at the same place, so the line is there once, although
    // two attempts failed on the port. The check above has already shown that it is there at all.
    EXPECT_EQ(log.find(holderLine), log.rfind(holderLine)) << log;
    EXPECT_EQ(configuredApachePort, apachePort());
    EXPECT_EQ(ServiceState::Stopped, GetServiceStatus(ctx(), ServiceId::Mysql));
}

TEST_F(StackE2e, Step5_ATakenPortWithAutomaticChangeMovesApache) {
    if (!CanBindLowPorts()) {
        // A skipped step still leaves the stack running, on the configured port. Later steps work
        // with either port because they ask apachePort().
        EnsureRunning();
        GTEST_SKIP() << "the automatic Apache port search begins at 80, which this user may not bind";
    }
    // Step4 ended with both services stopped and its own holder gone, so the port can be taken
    // again here.
    PortHolder holder(configuredApachePort);
    ASSERT_TRUE(holder.ok());
    ctx().UserConfiguration.AutoChangePort = true;
    auto mark = LogMark();
    ASSERT_TRUE(StartAllServices(ctx())) << LogSince(mark);
    std::string log = LogSince(mark);
    int moved = apachePort();
    EXPECT_NE(configuredApachePort, moved);
    // The new port has to reach the user's settings as well as the running configuration;
    // otherwise the next start would try the taken port again.
    EXPECT_EQ(moved, ctx().UserConfiguration.ApachePort);
    EXPECT_TRUE(Contains(log, "正在启动服务：apachetv(P" + std::to_string(configuredApachePort) + ")...端口 " +
                                  std::to_string(configuredApachePort) + " 已被占用（本机上已有程序使用此端口）..." +
                                  Translate(ctx(), "message/portChanged", "更换端口...")))
        << log;
    EXPECT_TRUE(Contains(log, "成功启动服务，端口号为：" + std::to_string(moved) + "\r\n端口 " +
                                  std::to_string(configuredApachePort) + " 被 " + OwnProgram() + "（PID " +
                                  std::to_string(::getpid()) + "）占用。\r\n"))
        << log;
    EXPECT_TRUE(Contains(log, "你也可以直接在浏览器访问：http://127.0.0.1:" + std::to_string(moved) + "/tarvo/"))
        << log;
    EXPECT_TRUE(Contains(ReadText(bundle + "apache/conf/httpd.conf"), "Listen " + std::to_string(moved) + "\r\n"));
    HttpReply product = HttpGet(moved, "/tarvo/", account(), password());
    EXPECT_EQ(200, product.status);
    EXPECT_TRUE(Contains(product.body, "Database connection: OK"));
}

TEST_F(StackE2e, Step6_TheAcceptedPasswordProposalKeepsServerAndProductInStep) {
    EnsureRunning();
    // Debian's MariaDB keeps its accounts in a view: the account-table update
    // is refused there, and the panel changes the password with ALTER USER.
    auto tableType = Run(ctx().MysqlConfig.ClientExe + " --user=root --password=" + kWeakPassword + " --port=" +
                             std::to_string(mysqlPort()) +
                             " -N -e \"SELECT TABLE_TYPE FROM information_schema.TABLES WHERE "
                             "TABLE_SCHEMA='mysql' AND TABLE_NAME='user'\"",
                         {kWeakPassword});
    ASSERT_EQ(0, tableType.exitCode);
    // For the reader only: it shows which of the two ways of changing the password this run went
    // through.
    std::cout << "mysql.user is a " << (Contains(Joined(tableType), "VIEW") ? "view" : "table") << " here\n";

    prompts().acceptProposal = true;
    auto messagesBefore = prompts().messages.size();
    auto inputsBefore = prompts().inputs.size();
    bool changed = CheckMySqlPassword(ctx());
    // Exactly one new question. The assertion comes before the proposal is read from the end of
    // the list, which would otherwise be the one declined in Step2.
    ASSERT_EQ(inputsBefore + 1, prompts().inputs.size()) << "the weak password is proposed for a change";
    std::string proposal = prompts().inputs.back().proposal;

    EXPECT_TRUE(changed) << (prompts().messages.size() > messagesBefore ? prompts().messages.back() : "");
    // Said in the log and in a message, with where the product keeps it.
    const std::string said = "数据库密码已更改：MySQL 服务器和 " + ctx().ProductSystemConfig.MyConfigFile +
                             " 都已使用新密码。";
    ASSERT_EQ(messagesBefore + 1, prompts().messages.size());
    EXPECT_EQ(said, prompts().messages.back());
    EXPECT_TRUE(Contains(ctx().log.Text(), said));
    // Compared inside EXPECT_TRUE, so a mismatch prints false; EXPECT_EQ would print both
    // passwords into the test output.
    EXPECT_TRUE(GetMySqlPassword(ctx()) == proposal) << "my.php holds the new password";
    // The new password must work for both accounts and the old one for neither. A change that
    // reached only one of them would leave the product or the administration locked out.
    EXPECT_TRUE(DatabaseAccepts("root", proposal));
    EXPECT_TRUE(DatabaseAccepts("tarvo", proposal));
    EXPECT_FALSE(DatabaseAccepts("root", kWeakPassword));
    EXPECT_FALSE(DatabaseAccepts("tarvo", kWeakPassword));
    HttpReply product = ProductPageOnceMyPhpIsRead();
    EXPECT_TRUE(Contains(product.body, "Database connection: OK"))
        << "the product still reaches its database:\n" << RemoveSecrets(product.body, {proposal});
    // A strong password is not proposed again.
    EXPECT_FALSE(CheckMySqlPassword(ctx()));
    EXPECT_EQ(inputsBefore + 1, prompts().inputs.size());
    ExpectNoSecretsOnTheChannels({proposal, kWeakPassword, password()});
}

TEST_F(StackE2e, Step6b_AReadOnlyProductConfigurationStopsAPasswordChangeBeforeTheServer) {
    EnsureRunning();
    const std::string myPhp = ctx().ProductSystemConfig.MyConfigFile;
    const std::string current = GetMySqlPassword(ctx());
    const std::string before = ReadText(myPhp);
    const std::string refused = "E2e_Read_Only_7";
    fs::permissions(myPhp, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    auto mark = LogMark();
    auto messages = prompts().messages.size();
    const bool changed = ChangeMySqlPassword(ctx(), refused);
    // Made writable again right after the call and before the first check, so a failed assertion
    // cannot leave the file read-only for the steps that follow.
    fs::permissions(myPhp, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
    EXPECT_FALSE(changed);
    // The reason reaches the log and the message box.
    const std::string said = "更改数据库密码失败：无法写入 " + myPhp + "（the file is read-only）。数据库密码没有更改。";
    EXPECT_TRUE(Contains(LogSince(mark), said)) << LogSince(mark);
    ASSERT_EQ(messages + 1, prompts().messages.size());
    EXPECT_EQ(said, prompts().messages.back());
    // The server was not touched: the product still reaches its database.
    EXPECT_TRUE(DatabaseAccepts("root", current));
    EXPECT_TRUE(DatabaseAccepts("tarvo", current));
    EXPECT_FALSE(DatabaseAccepts("root", refused));
    EXPECT_EQ(before, ReadText(myPhp));
    // A record left behind would make the next startup try to complete a change that never reached
    // the server; Step6c shows how startup acts on one.
    EXPECT_FALSE(fs::exists(MySqlPasswordChangeRecord(ctx())));
    ExpectNoSecretsOnTheChannels({current, refused});
}

TEST_F(StackE2e, Step6c_APasswordChangeKilledAfterTheServerTookItIsCompletedByTheNextStart) {
    EnsureRunning();
    const std::string myPhp = ctx().ProductSystemConfig.MyConfigFile;
    const std::string current = GetMySqlPassword(ctx());
    const std::string next = "E2e_Killed_Change_9";
    // The settings as the panel's last close left them (the start that
    // follows reads them).
    SaveConfig(ctx(), false);
    // The panel's process is killed right after the statement that changed
    // the server (the account statement on MariaDB, the reload on older servers).
    std::fflush(nullptr);
    // The child is a full copy of the panel, so it can be killed in the middle of the change while
    // this process survives to look at the result. Only files and the database are shared between
    // them: the child's settings, log and hook are lost with it.
    pid_t panel = ::fork();
    ASSERT_GE(panel, 0);
    if (panel == 0) {
        // SIGKILL cannot be caught and runs no destructors or cleanup, so my.php and the record
        // stay exactly as they were when the statement had finished.
        world->spawner.after = [](const platform::SpawnRequest& request) {
            if (request.commandLine.find("ALTER USER") != std::string::npos ||
                request.commandLine.find("flush privileges") != std::string::npos)
                ::raise(SIGKILL);
        };
        // Returns only if neither statement was run. The child then ends normally, and the
        // WIFSIGNALED check below reports that the change was not cut short.
        ChangeMySqlPassword(ctx(), next);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(panel, ::waitpid(panel, &status, 0));
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the change was not cut short: " << status;
    // Out of step as the kill left them: the server has the new password,
    // my.php the old one, and the record says so.
    EXPECT_TRUE(DatabaseAccepts("root", next));
    EXPECT_TRUE(GetMySqlPassword(ctx()) == current);
    ASSERT_TRUE(fs::exists(MySqlPasswordChangeRecord(ctx())));
    // The mask drops the file type's special bits from nothing but the comparison of rights: the
    // owner may read and write, and group and others may do nothing.
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write,
              fs::status(MySqlPasswordChangeRecord(ctx())).permissions() & fs::perms::all)
        << "the record holds passwords";

    // The next start brings them into step.
    auto mark = LogMark();
    // Stands for the user opening the panel again. It runs on the same context, but what it needs
    // comes from disk: the settings saved before the fork, my.php and the record.
    ASSERT_EQ(StartupOutcome::Continue, RunStartupSequence(ctx())) << LogSince(mark);
    EXPECT_TRUE(Contains(LogSince(mark), "上次中断的数据库密码更改已完成：MySQL 服务器和 " + myPhp + " 都使用新密码。"))
        << LogSince(mark);
    EXPECT_TRUE(GetMySqlPassword(ctx()) == next) << "my.php holds the new password";
    EXPECT_FALSE(fs::exists(MySqlPasswordChangeRecord(ctx())));
    EXPECT_TRUE(DatabaseAccepts("tarvo", next));
    HttpReply product = ProductPageOnceMyPhpIsRead();
    EXPECT_TRUE(Contains(product.body, "Database connection: OK")) << RemoveSecrets(product.body, {next});
    ExpectNoSecretsOnTheChannels({current, next, password()});
}

TEST_F(StackE2e, Step7_BackupAndScriptGenerationWriteTheirFiles) {
    EnsureRunning();
    auto mark = LogMark();
    std::string folder = RunBackup(ctx());
    auto now = ctx().clock.Now();
    char month[16];
    // Year and month without a separator, with the month padded to two digits, so July gives a
    // name ending in 07. The clock is read after the backup, which puts a run across the turn of a
    // month at odds with the folder.
    std::snprintf(month, sizeof month, "%04d%02d", now.year, now.month);
    EXPECT_EQ(bundle + "tarvo/backup/" + month, folder);
    EXPECT_TRUE(Contains(LogSince(mark), "正在备份......Database 备份成功。  Files 备份成功。")) << LogSince(mark);
    // The folder may list its entries in any order and hold other files, so each one is looked at
    // for both parts. A dump counts only if it creates the product's table, and a file copy only
    // if it has the product's start page.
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

    // Yes to "open the folder" hands the folder to the desktop's shell.
    prompts().confirmAnswers.push_back(true);
    MenuItemInitBatClick(ctx());
    ASSERT_FALSE(world->shell.folders.empty());
    EXPECT_EQ(world->shell.folders.back(), bundle + "tarvo/bin/");
}

TEST_F(StackE2e, Step7b_ABrokenConfigurationShowsTheTailOfApachesErrorLog) {
    // A pid file in a folder that does not exist: the configuration reads
    // well, and Apache gives up at its start, saying why in its error log.
    const std::string templatePath = ctx().ApacheConfig.ConfTemplate;
    const std::string original = ReadText(templatePath);
    // The placeholder is left for the panel to fill in, as in the rest of the template. The
    // assertion that follows makes sure the expression matched; an unchanged template would simply
    // start.
    std::string broken = std::regex_replace(original, std::regex("PidFile \"[^\"]*\""),
                                            "PidFile \"%APP_LOCATION%apache/missing/httpd.pid\"");
    ASSERT_NE(original, broken);
    const auto [started, log] = StartWithApacheTemplate(broken);
    EXPECT_FALSE(started) << log;
    const std::string header = "Apache 错误日志（" + bundle + "apache/logs/error.log）中自启动以来的新内容：\r\n";
    ASSERT_TRUE(Contains(log, header)) << log;
    std::string tail = log.substr(log.find(header) + header.size());
    // The error log's new lines: indented, at most ten.
    std::string lines;
    // Walks line by line from the end of the header for as long as a line begins with four spaces.
    // If the text ends with a line end, at equals its size, where compare is still valid and finds
    // no match.
    for (std::size_t at = 0; tail.compare(at, 4, "    ") == 0; at = tail.find('\n', at) + 1) {
        lines += tail.substr(at, tail.find('\n', at) + 1 - at);
        // Needed for a last line without a line end: find gives npos there, and npos + 1 wraps to
        // 0, which would start the walk again from the top.
        if (tail.find('\n', at) == std::string::npos) break;
    }
    EXPECT_TRUE(Contains(lines, "AH00099: could not create " + bundle + "apache/missing/httpd.pid")) << log;
    EXPECT_LE(std::count(lines.begin(), lines.end(), '\n'), 10) << "at most ten lines";
    EXPECT_TRUE(Contains(tail, "\r\n启动失败，请稍后重试。")) << log;
    ExpectNoSecretsOnTheChannels({password(), GetMySqlPassword(ctx())});
}

TEST_F(StackE2e, Step7c_ASyntaxErrorInHttpdConfIsNamedAndApacheIsNotStarted) {
    const std::string templatePath = ctx().ApacheConfig.ConfTemplate;
    const char* state = std::getenv("WINSIM_STATE");
    ASSERT_NE(nullptr, state);
    const std::string serviceLog = std::string(state) + "/logs/apachetv.log";
    // The service's output file grows when the service manager runs the server. An equal size
    // after the start shows that Apache was never launched, which the stopped state alone would
    // not, as a server that failed at once is stopped too.
    const auto logSize = fs::exists(serviceLog) ? fs::file_size(serviceLog) : 0;
    const auto [started, log] = StartWithApacheTemplate(ReadText(templatePath) + "TvNoSuchDirective on\r\n");
    EXPECT_FALSE(started) << log;
    // The line in the generated file, as Apache itself counts it.
    const std::string conf = ReadText(ctx().ApacheConfig.ConfFile);
    const auto at = conf.find("TvNoSuchDirective");
    ASSERT_NE(std::string::npos, at);
    const std::string line = std::to_string(std::count(conf.begin(), conf.begin() + at, '\n') + 1);
    const std::string file = ctx().ApacheConfig.ConfFile;
    EXPECT_TRUE(Contains(log, "Apache 配置文件 " + file + " 第 " + line + " 行有语法错误，Apache 未启动：\r\n"
                              "    AH00526: Syntax error on line " + line + " of " + file + ":\r\n"
                              "    Invalid command 'TvNoSuchDirective', perhaps misspelled or defined by a module not "
                              "included in the server configuration\r\n"
                              "该文件在每次启动时由模板 " + templatePath + " 生成，请修改模板。"))
        << log;
    // The service manager never ran the server.
    EXPECT_EQ(logSize, fs::exists(serviceLog) ? fs::file_size(serviceLog) : 0);
    EXPECT_EQ(ServiceState::Stopped, GetServiceStatus(ctx(), ServiceId::Apache));
}

TEST_F(StackE2e, Step7d_AServerThatDiesIsReportedWithItsNewLogLines) {
    EnsureRunning();
    test::WindowHarness window(ctx());
    window.model.WatchServices(*world->seams.watch);
    // Pumps the window's tasks until the condition holds or the limit passes.
    auto await = [&](const std::function<bool()>& done, int seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            window.view.Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        window.view.Pump();
        return done();
    };
    ASSERT_TRUE(await([&] { return window.ShowsRunning(); }, 15)) << "the watch does not show the stack running";
    // MySQL's server ends without the panel (SIGTERM: it shuts down, saying so in its log).
    std::smatch pid;
    const std::string query = Joined(Run("sc queryex mysqltv"));
    // The check for 0 matters for the kill below as well: a signal to process 0 goes to the
    // caller's whole process group, which includes this test.
    ASSERT_TRUE(std::regex_search(query, pid, std::regex("PID +: (\\d+)")) && pid[1] != "0") << query;
    auto mark = LogMark();
    ASSERT_EQ(0, ::kill(std::stoi(pid[1]), SIGTERM));
    const std::string stopped = "MySQL（服务 mysqltv）已停止运行，不是本控制面板停止的。";
    // Waits for the log line and the window's state together, since they need not change in the
    // same pump.
    ASSERT_TRUE(await([&] { return Contains(LogSince(mark), stopped) && window.ShowsPartlyRunning(); }, 60))
        << LogSince(mark);
    const std::string log = LogSince(mark);
    // With the time, then what its error log got since it started.
    EXPECT_TRUE(std::regex_search(log, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d " + stopped))) << log;
    EXPECT_TRUE(Contains(log, "MySQL 错误日志（")) << log;
    // Without its first letter the word matches both "Shutdown" and "shutdown", however the server
    // writes it.
    EXPECT_TRUE(Contains(log, "hutdown")) << log;
    EXPECT_TRUE(window.view.errors.empty());
}

TEST_F(StackE2e, Step8_StopFreesBothPorts) {
    // MySQL is already down from the step before, so this stops a stack that is only half running.
    // The ports are copied first, so that the probes below ask about those in use before the stop.
    int apache = apachePort(), mysql = mysqlPort();
    ASSERT_TRUE(StopAllServices(ctx())) << ctx().log.Text();
    EXPECT_EQ(ServiceState::Stopped, GetServiceStatus(ctx(), ServiceId::Apache));
    EXPECT_EQ(ServiceState::Stopped, GetServiceStatus(ctx(), ServiceId::Mysql));
    EXPECT_FALSE(ctx().probe.Check(apache).taken);
    EXPECT_FALSE(ctx().probe.Check(mysql).taken);
    EXPECT_EQ("", ServiceCommandLine("apachetv"));
}

TEST_F(StackE2e, Step9_UninstallRemovesBothServices) {
    auto mark = LogMark();
    test::WindowHarness window(ctx());
    // Goes through the window's menu item instead of calling the function, so the command's wiring
    // and the window's state afterwards are tested too. Missing, unlike Stopped, means the service
    // is no longer registered.
    window.Click(model::Control::MenuItemUninstallService);
    EXPECT_EQ(ServiceState::Missing, GetServiceStatus(ctx(), ServiceId::Apache));
    EXPECT_EQ(ServiceState::Missing, GetServiceStatus(ctx(), ServiceId::Mysql));
    std::string log = LogSince(mark);
    EXPECT_TRUE(Contains(log, "正在卸载服务：apachetv...成功卸载。")) << log;
    EXPECT_TRUE(Contains(log, "正在卸载服务：mysqltv...成功卸载。")) << log;
    EXPECT_TRUE(window.ShowsStopped());
    EXPECT_TRUE(window.view.errors.empty());
    ExpectNoSecretsOnTheChannels({password(), kWeakPassword});
}

TEST_F(StackE2e, Step9b_AReadOnlyMyPhpStopsStartBeforeAnyServiceWithItsCause) {
    // A bundle whose product still names the default port, while MySQL is
    // set to another: my.php must take the port, and cannot.
    ASSERT_NE(3306, mysqlPort());
    const std::string myPhp = ctx().ProductSystemConfig.MyConfigFile;
    const std::string original = ReadText(myPhp);
    // Only the number changes; the two groups keep the spacing around the equals sign, so port =
    // '3307' becomes port = '3306'. The assertion after it makes sure that something was replaced.
    const std::string stale = std::regex_replace(original, std::regex("port(\\s*)=(\\s*)'\\d+'"), "port$1=$2'3306'");
    ASSERT_NE(original, stale);
    std::ofstream(myPhp, std::ios::binary) << stale;
    fs::permissions(myPhp, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    auto mark = LogMark();
    test::WindowHarness window(ctx());
    window.Click(model::Control::ButtonRun);
    fs::permissions(myPhp, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                               fs::perms::others_read);
    const std::string log = LogSince(mark);
    // The file, the system's reason and the cure; no "applied" line.
    EXPECT_TRUE(Contains(log, "\r\n无法写入文件 " + myPhp + "：the file is read-only")) << log;
    EXPECT_TRUE(Contains(log, "\r\n请去掉上述文件的只读属性、关闭正在使用它们的程序，或让控制面板有权写入它们。")) << log;
    EXPECT_TRUE(Contains(log, "\r\n服务器配置没有完全写入，因此没有注册或启动任何服务。解决后请再次启动。")) << log;
    EXPECT_FALSE(Contains(log, "已应用服务器配置。")) << log;
    EXPECT_FALSE(Contains(log, "正在安装服务")) << log;
    // Nothing was registered or started; the product's file is as it was.
    EXPECT_EQ(ServiceState::Missing, GetServiceStatus(ctx(), ServiceId::Apache));
    EXPECT_EQ(ServiceState::Missing, GetServiceStatus(ctx(), ServiceId::Mysql));
    EXPECT_FALSE(ctx().probe.Check(apachePort()).taken);
    // Compared with the altered text, not the original: the panel must not have written even part
    // of the file. The original is put back at the end for the steps that follow.
    EXPECT_EQ(stale, ReadText(myPhp));
    EXPECT_TRUE(window.ShowsStopped());
    std::ofstream(myPhp, std::ios::binary) << original;
}

TEST_F(StackE2e, Step10_ASecondPanelOnTheBundleEndsAndTheFirstStays) {
    const std::string panel = bundle + "tvpanel";
    ASSERT_TRUE(fs::exists(panel)) << "the bundle has no panel (build the target tvpanel)";
    const fs::path work = fs::temp_directory_path();
    const std::string firstOut = (work / ("tve2e_first_" + std::to_string(::getpid()))).string();
    const std::string secondErr = (work / ("tve2e_second_" + std::to_string(::getpid()))).string();
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);

    // Starts the real program as a child with its output in files. The exit codes 126 and 127 mean
    // that the redirection or the program's start failed; being non-zero, they cannot pass for the
    // clean end expected of the second panel.
    auto launch = [&](const std::string& out, const std::string& err) {
        pid_t child = ::fork();
        if (child == 0) {
            if (!std::freopen(out.c_str(), "w", stdout) || !std::freopen(err.c_str(), "w", stderr)) ::_exit(126);
            ::execl(panel.c_str(), panel.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        return child;
    };
    // Polls ten times a second. The call that sees the end also collects the child, after which
    // its process id must not be waited for or signalled again; that is why the SIGKILL branch at
    // the end runs only when this returned false.
    auto ended = [](pid_t child, int seconds, int& status) {
        for (int i = 0; i < seconds * 10; ++i) {
            if (::waitpid(child, &status, WNOHANG) == child) return true;
            ::usleep(100000);
        }
        return false;
    };

    pid_t first = launch(firstOut, "/dev/null");
    ASSERT_GT(first, 0);
    // The first panel listens for later starts once its window is built.
    const fs::path listener = work / ("tvpanel-" + platform::BundleInstanceKey(bundle));
    int status = 0;
    bool listening = false;
    // Up to a minute, 600 times 100 ms. A result of 0 from waitpid means the panel is still
    // running, so a crash during its start is reported at once with its output and not after the
    // full wait.
    for (int i = 0; i < 600 && !listening; ++i) {
        ASSERT_EQ(::waitpid(first, &status, WNOHANG), 0) << "the first panel ended: " << ReadText(firstOut);
        listening = fs::exists(listener);
        if (!listening) ::usleep(100000);
    }
    ASSERT_TRUE(listening) << ReadText(firstOut);

    pid_t second = launch("/dev/null", secondErr);
    ASSERT_GT(second, 0);
    ASSERT_TRUE(ended(second, 30, status)) << "the second panel keeps running";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(Contains(ReadText(secondErr), "already running")) << ReadText(secondErr);

    // The first was asked to come forward and still runs.
    bool asked = false;
    for (int i = 0; i < 50 && !asked; ++i) {
        // The first panel traces its window's calls to its standard output, so the request from
        // the second can be seen there. It comes from another process and may take a moment, hence
        // the wait of up to five seconds.
        asked = Contains(ReadText(firstOut), "> BringToFront");
        if (!asked) ::usleep(100000);
    }
    EXPECT_TRUE(asked) << ReadText(firstOut);
    EXPECT_EQ(::waitpid(first, &status, WNOHANG), 0) << "the first panel ended";

    ::kill(first, SIGTERM);
    if (!ended(first, 10, status)) {
        ::kill(first, SIGKILL);
        ::waitpid(first, &status, 0);
    }
    ExpectNoSecretsOnTheChannels({password(), kWeakPassword});
    EXPECT_FALSE(Contains(ReadText(firstOut), password())) << "no password in the first panel's trace";
    fs::remove(firstOut);
    fs::remove(secondErr);
}

TEST_F(StackE2e, Step11_ADamagedSettingsFileIsKeptAsideAndThePanelStartsWhole) {
    const std::string settings = bundle + "runner/config.user.json";
    // The first 40 characters break off in the middle of the JSON text, as after a write that was
    // cut short.
    const std::string damaged = ReadText(settings).substr(0, 40);
    std::ofstream(settings, std::ios::binary | std::ios::trunc) << damaged;
    // A world of its own, since the shared one still knows the ports and the password and would
    // hide what startup can recover from disk alone. Its prompts and log are empty, so a single
    // message means exactly one for this startup.
    World fresh;
    fresh.ctx.ExecutablePath = bundle + "tvpanel";
    StartupProgress progress;
    ASSERT_EQ(StartupOutcome::Continue, RunStartupSequence(fresh.ctx, progress)) << fresh.ctx.log.Text();
    EXPECT_TRUE(progress.completed) << "every startup step ran";

    const std::string copy = fresh.ctx.UserConfigDamagedCopy;
    EXPECT_TRUE(std::regex_match(copy, std::regex(".*/runner/config\\.user\\.json\\.damaged-\\d{8}-\\d{6}")))
        << copy;
    EXPECT_EQ(damaged, ReadText(copy)) << "the user's file is kept as it was";
    ASSERT_EQ(1u, fresh.prompts.messages.size());
    EXPECT_TRUE(Contains(fresh.prompts.messages[0], copy)) << fresh.prompts.messages[0];
    const std::string log = fresh.ctx.log.Text();
    EXPECT_TRUE(Contains(log, fresh.prompts.messages[0])) << log;
    EXPECT_TRUE(Contains(log, "已生成新的网页访问账号：用户名 tarvo，密码显示在窗口底部。")) << log;
    // The ports are those the generated configuration files carried.
    EXPECT_TRUE(Contains(fresh.prompts.messages[0], "端口沿用服务器配置文件中的")) << fresh.prompts.messages[0];
    EXPECT_TRUE(Contains(log, "使用的端口：Apache " + std::to_string(fresh.ctx.ApacheConfig.Port) + "，MySQL " +
                                  std::to_string(fresh.ctx.MysqlConfig.Port) + "。"))
        << log;
    // The default port would mean that the damaged settings had simply been replaced by defaults,
    // and the panel would then look for the database on the wrong port.
    EXPECT_NE(fresh.ctx.MysqlConfig.Port, 3306) << "not the default: my.ini's port";
    EXPECT_TRUE(Contains(log, "当前目录：" + bundle)) << log;
    const std::string& newPassword = fresh.ctx.UserConfiguration.ApacheAuthPassword;
    EXPECT_FALSE(Contains(log, newPassword));
    // The new password is kept out of the log but has to be in the rewritten settings file;
    // otherwise the next start would not know the login that the password file now asks for.
    EXPECT_TRUE(Contains(ReadText(settings), "\"ApacheAuthPassword\" : \"" + newPassword + "\""));
    EXPECT_EQ(0u, ReadText(ctx().ApacheConfig.PasswordFile).find("tarvo:$")) << "the new login is in effect";
}

}  // namespace
}  // namespace tv
