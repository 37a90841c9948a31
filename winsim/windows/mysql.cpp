// mysql.exe of the Windows test bundle: the MySQL command-line client's
// options and messages, talking to the mysqld.exe stand-in over TCP.
//   mysql.exe [--user=U | -u U] [--password=P | -pP] [--port=N | -P N]
//             [--host=H | -h H] [--connect-timeout=SECONDS]
//             (-e SQL | --execute=SQL | SQL on standard input)
#include "common.h"
#include "sqlwire.h"

#include <cstdio>

using namespace standin;

// Parses the options, takes the SQL from -e or standard input, then holds one exchange with the
// server: read the greeting, send the login line and statement, read the reply. The exit code is 0
// for an OK reply, 7 for an option it doesn't know, and 1 when the connection fails or the server
// reports an error.
int wmain(int argc, wchar_t** argv) {
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));

    std::string user = "ODBC", password, host = "localhost", statement;
    int port = 3306;
    bool passwordGiven = false, statementGiven = false;
    // Matches one option in three spellings: "--user=root", "-u root" and "-uroot". The index
    // comes in by reference, so taking the next argument as the value also makes the loop skip it.
    // A long name followed by a space, as in "--port 3307", doesn't match.
    auto value = [&](size_t& i, const std::string& a, const std::string& longName, const std::string& shortName,
                     std::string& into) {
        if (a.rfind(longName + "=", 0) == 0) {
            into = a.substr(longName.size() + 1);
            return true;
        }
        if (a == shortName && i + 1 < args.size()) {
            into = args[++i];
            return true;
        }
        if (!shortName.empty() && a.rfind(shortName, 0) == 0 && a.size() > shortName.size()) {
            into = a.substr(shortName.size());
            return true;
        }
        return false;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        std::string portText, connectTimeout;
        if (value(i, a, "--user", "-u", user) || value(i, a, "--host", "-h", host)) continue;
        // The password has no "-p secret" form: "-pabc" gives "abc" from offset 2,
        // "--password=abc" from offset 11. A bare "-p" falls through to the unknown option error.
        if (a.rfind("--password=", 0) == 0 || (a.rfind("-p", 0) == 0 && a.size() > 2)) {
            password = a.substr(a[1] == '-' ? 11 : 2);
            passwordGiven = true;
            continue;
        }
        if (value(i, a, "--port", "-P", portText)) {
            port = std::atoi(portText.c_str());
            continue;
        }
        if (value(i, a, "--connect-timeout", "", connectTimeout)) continue;
        if (value(i, a, "--execute", "-e", statement)) {
            statementGiven = true;
            continue;
        }
        if (a.rfind("--defaults-file=", 0) == 0 || a == "--no-defaults" || a == "--batch" || a == "-B") continue;
        Err("mysql: unknown option '" + a + "'\n");
        return 7;
    }
    // Tests the flag and not the text, so an empty -e argument doesn't start a read of standard
    // input.
    if (!statementGiven) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, stdin)) > 0) statement.append(buffer, n);
    }
    if (passwordGiven) Err("Warning: Using a password on the command line interface can be insecure.\n");

    InitSockets();
    addrinfo hints{}, *found = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    // Only the lookup uses the numeric address; the error below still names the host as it was
    // typed.
    const std::string target = host == "localhost" ? "127.0.0.1" : host;
    SOCKET s = INVALID_SOCKET;
    if (getaddrinfo(target.c_str(), std::to_string(port).c_str(), &hints, &found) == 0) {
        s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (connect(s, found->ai_addr, static_cast<int>(found->ai_addrlen)) != 0) {
            closesocket(s);
            s = INVALID_SOCKET;
        }
        freeaddrinfo(found);
    }
    if (s == INVALID_SOCKET) {
        Err("ERROR 2003 (HY000): Can't connect to MySQL server on '" + host + "' (10061)\n");
        return 1;
    }
    DWORD timeout = 15000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);

    std::string greeting = ReceiveLine(s);
    // The challenge is the hex text after the first blank. A greeting without a blank, such as an
    // empty line, leaves no challenge and counts as a lost connection.
    size_t blank = greeting.find(' ');
    auto challenge = blank == std::string::npos ? std::nullopt : FromHex(greeting.substr(blank + 1));
    if (!challenge) {
        Err("ERROR 2013 (HY000): Lost connection to MySQL server at 'reading initial communication packet', system "
            "error: 0\n");
        closesocket(s);
        return 1;
    }
    SendAll(s, user + "\t" + Hex(sqlwire::Scramble(password, *challenge), false) + "\n" + statement);
    // Ends the sending direction only. The statement has no length or end mark, so the end of the
    // stream tells the server it is complete, while the reply can still come in.
    shutdown(s, SD_SEND);
    std::string reply = ReceiveAll(s, 1 << 20);
    closesocket(s);

    // The status word is cut off before printing: "OK\n1\n1\n" prints the two lines "1" and "1",
    // and "ERR ERROR 1045 ..." prints from "ERROR" on.
    if (reply.rfind("OK\n", 0) == 0) {
        Out(reply.substr(3));
        return 0;
    }
    if (reply.rfind("ERR ", 0) == 0) {
        Err(reply.substr(4));
        return 1;
    }
    Err("ERROR 2013 (HY000): Lost connection to MySQL server during query\n");
    return 1;
}
