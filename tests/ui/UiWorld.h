// A whole bundle behind the fakes for the window tests: the scripted service
// manager of the service tests, plus runner/config.ini, the shipped language
// files, the templates and folders the startup writes into, and scripted
// answers of the bundle's tools (version probes, the runtime detector and
// installer, htpasswd). The program's path lies in the bundle, so the real
// startup sequence runs on it.
#pragma once

#include <filesystem>
#include <string>

#include <functional>
#include <memory>

#include <QDialog>
#include <QPlainTextEdit>

#include "Controls.h"
#include "UiBundle.h"
#include "platform/Platform.h"
#include "platform/WindowsCommandLine.h"
#include "ui/qt/Program.h"
#include "support/ServiceWorld.h"

namespace tv::test {

struct UiSetup {
    std::string configIni =
        "[debug]\r\nmode = 0\r\n[product]\r\nid = tarvo\r\ntitle = Tarvo\r\nmain = tarvo/\r\n"
        "initbat = bin\\init.bat\r\nbackfile = bin\\backup.php\r\n";
    std::string userConfig;  // config.user.json; empty: none
    bool apacheRunning = false;
    bool mysqlRunning = false;
    bool vcInstalled = true;
    bool vcInstallWorks = true;
    // The bundle folder below the temporary folder; empty: the temporary folder itself.
    std::string folder;
};

class UiWorld : public ServiceWorld {
public:
    explicit UiWorld(UiSetup setup = {}) : setup_(std::move(setup)) {
        namespace fs = std::filesystem;
        root = bundle.Path() + (setup_.folder.empty() ? "" : setup_.folder + "/");
        fs::create_directories(root);
        ctx.ExecutablePath = root + "tvpanel";
        WriteFile("runner/config.ini", setup_.configIni);
        if (!setup_.userConfig.empty()) WriteFile("runner/config.user.json", setup_.userConfig);
        fs::create_directories(root + "runner/languages");
        for (const char* code : {"zh_cn", "zh_tw", "en"})
            fs::copy_file(fs::path(TV_SOURCE_DIR) / "bundle/runner/languages" / (std::string(code) + ".ini"),
                          root + "runner/languages/" + code + ".ini", fs::copy_options::overwrite_existing);
        for (const char* name : {"default", "adminer", "htdocs", "pro"})
            WriteFile(std::string("runner/res/tvaccess/") + name + ".tvaccess", "%AUTH_CONFIG%\r\n");
        if (root != bundle.Path()) {
            // The service tests' templates and product files live in the temporary folder itself.
            for (const char* file : {"runner/res/apache/conf/httpd.conf", "runner/res/mysql/my.ini",
                                     "runner/res/php/php.ini", "tarvo/config/my.php"})
                WriteFile(file, bundle.Read(file));
        }
        for (const char* folder : {"apache/auth", "apache/conf", "mysql", "php", "adminer", "htdocs", "tarvo/www"})
            fs::create_directories(root + folder);
        Apache().state = setup_.apacheRunning ? SimService::State::Running : SimService::State::Missing;
        Mysql().state = setup_.mysqlRunning ? SimService::State::Running : SimService::State::Missing;

        auto services = spawner.handler;
        spawner.handler = [this, services](const platform::SpawnRequest& request, ScriptedSpawner::Reply& reply) {
            const std::string& line = request.commandLine;
            if (Tool(line, reply)) {
                trace.push_back(line);
                return true;
            }
            return services(request, reply);
        };
    }

    std::string root;  // the bundle folder, with a trailing "/"

    std::string WriteFile(const std::string& relative, const std::string& content) const {
        const std::string path = root + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        platform::WriteFile(path, content);
        return path;
    }
    std::string ReadFile(const std::string& relative) const {
        std::string bytes;
        platform::ReadFile(root + relative, bytes);
        return bytes;
    }
    bool Exists(const std::string& relative) const { return std::filesystem::exists(root + relative); }

    // Version lines the probes answer.
    static constexpr const char* kPhpVersion = "PHP 8.2.7 (cli) (built: Jun  6 2023 21:28:56) (ZTS Visual C++ 2019 x86)";
    static constexpr const char* kApacheVersion = "Server version: Apache/2.4.57 (Win32)";
    static constexpr const char* kMysqlVersion = "mysqld  Ver 5.7.43 for Win32 on AMD64 (MySQL Community Server (GPL))";

    // Set to make a tool that cannot be started (its command line begins so).
    std::string missingTool;

private:
    static bool EndsWith(const std::string& text, const std::string& tail) {
        return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }

    bool Tool(const std::string& line, ScriptedSpawner::Reply& reply) {
        if (!missingTool.empty() && line.rfind(missingTool, 0) == 0)
            throw platform::SystemError("Cannot run \"" + line + "\": no such program (system error 2)", 2);
        if (line == root + "php/php.exe --version") {
            reply = {std::string(kPhpVersion) + "\r\nCopyright (c) The PHP Group\r\n", "", 0};
        } else if (line == root + "apache/bin/httpd.exe -v") {
            reply = {std::string(kApacheVersion) + "\r\nServer built:   Apr  4 2023 11:16:56\r\n", "", 0};
        } else if (line == root + "mysql/bin/mysqld.exe --version") {
            reply = {std::string(kMysqlVersion) + "\r\n", "", 0};
        } else if (line == root + "runner/vc_detector_x86.bat") {
            reply = {setup_.vcInstalled ? "INSTALLED\r\n" : "MISSING\r\n", "", 0};
        } else if (line == root + "runner/vc_redist.x86.exe") {
            setup_.vcInstalled = setup_.vcInstallWorks;
            reply = {"", "", 0};
        } else if (line.rfind(root + "apache/bin/htpasswd.exe ", 0) == 0) {
            // -b file account password: the account with a hash, in the file.
            const std::vector<std::string> argv = SplitWindowsCommandLine(line);
            platform::WriteFile(argv.at(2), argv.at(3) + ":$apr1$fake$hash\n");
            reply = {"Adding password for user\r\n", "", 0};
        } else {
            return false;
        }
        return true;
    }

    UiSetup setup_;
};

// The program as main composes it, on a UiWorld: the startup sequence, then
// (unless it ended the program) the window models and the three windows.
struct UiProgram {
    // prepare: runs on the world before the startup (answers to queue, tools to break).
    explicit UiProgram(UiSetup setup = {}, const std::function<void(UiWorld&)>& prepare = {}, bool tray = false)
        : world(std::move(setup)) {
        if (prepare) prepare(world);
        terminateRequested = ui::RunStartup(world.ctx, progress, errors.box) == StartupOutcome::Terminate;
        if (terminateRequested) return;
        ui::TMainForm::Options options;
        options.trayAvailable = [tray] { return tray; };
        windows = std::make_unique<ui::Windows>(world.ctx, progress, errors.box, nullptr, options);
        form = &windows->form;
        ui = std::make_unique<MainControls>(*form);
        portDialog = form->findChild<QDialog*>("ConfigPortDialog");
        authDialog = form->findChild<QDialog*>("AuthConfigDialogForm");
    }
    // Shows the main window (its first show applies the saved language).
    void Show() {
        form->show();
        QCoreApplication::processEvents();
    }
    QString Memo() { return ui->MemoMessager->toPlainText(); }

    UiWorld world;
    ErrorBoxCapture errors;  // the program's error box
    StartupProgress progress;
    bool terminateRequested = false;
    std::unique_ptr<ui::Windows> windows;
    ui::TMainForm* form = nullptr;
    std::unique_ptr<MainControls> ui;
    QDialog* portDialog = nullptr;
    QDialog* authDialog = nullptr;
};

}  // namespace tv::test
