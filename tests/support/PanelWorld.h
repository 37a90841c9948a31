// A whole bundle in a temporary folder, and scripted stand-ins for every
// outside tool the panel runs (sc, net, the servers' installers and version
// options, the runtime detector, htpasswd, the MySQL client), so that whole
// flows run on fakes: startup, Start and Stop, authentication, the database
// password. Faults are injected by changing the files or the tools' state.
#pragma once

#include <exception>
#include <map>
#include <string>
#include <vector>

#include "support/FakeServiceManager.h"
#include "support/Fakes.h"

namespace tv::test {

// The text of the error the action raises (what the window's error box
// shows), or empty when it raises none.
template <typename Action>
std::string ErrorOf(Action action) {
    try {
        action();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

// The texts under which a password can stand in what the panel writes: as
// typed, quoted by the Windows command-line rules (whole, and the inside of
// the quotes), and as an SQL string literal.
std::vector<std::string> PasswordForms(const std::string& password);

struct PanelWorld : FakeWorld {
    TempDir dir;

    // The service manager; no service is installed at first.
    FakeServiceManager services{ctx};
    // The database server's passwords of root and of the product's account.
    std::string serverPassword;
    std::string productAccountPassword;
    // A server that keeps its accounts in a view (MariaDB 10.4+): it refuses
    // the account-table update and takes ALTER USER. Otherwise an older one,
    // whose account-table updates take effect at the next flush.
    bool alterUserServer = false;
    // When set, every client run gets this error (a server that stopped or
    // cannot take a connection now: "ERROR 2003 ...").
    std::string mysqlAnswer;
    // The server's restart: it reads its account table again.
    void RestartServer();
    // Every tool also writes its whole command line to standard error, as a
    // careless tool might: the trace must still hide the passwords.
    bool toolsEchoCommandLines = false;
    // What the Visual C++ runtime detector finds.
    bool vcInstalled = true;

    PanelWorld();

    // Runs the startup sequence on the bundle (config.ini asks for debug mode 2).
    void StartPanel();

    std::string Root() const { return dir.Path(); }
    std::string UserFile() const { return Root() + "runner/config.user.json"; }
    std::string ProductConfig() const { return Root() + "tarvo/config/my.php"; }
    // The product's configuration with this database password.
    void WriteProductConfig(const std::string& password) const;
    // Argument lists of the tool runs, by program file name ("htpasswd.exe").
    std::vector<std::vector<std::string>> Runs(const std::string& program) const;

private:
    bool Answer(const platform::SpawnRequest& request, ScriptedSpawner::Reply& reply);
    // Account-table updates not yet flushed, by account.
    std::map<std::string, std::string> pendingPasswords_;
};

}  // namespace tv::test
