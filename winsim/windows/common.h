// Shared pieces of the Windows stand-ins for the bundle's tools: text output
// as the console tools write it, configuration reading, hashing, a service
// shell around a loopback server, and the tiny wire format that the database
// stand-ins speak.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace standin {

std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& text);

// Writes to standard output or error with CR LF line ends, as the Windows
// tools do; the text is UTF-8 (ASCII in practice).
void Out(const std::string& text);
void Err(const std::string& text);

std::string ExePath();
std::string DirName(const std::string& path);  // without the trailing separator

std::optional<std::string> ReadFile(const std::string& path);
// Replaces the file through a temporary one beside it.
bool WriteFileAtomic(const std::string& path, const std::string& bytes);
void AppendFile(const std::string& path, const std::string& bytes);
std::vector<std::string> SplitLines(const std::string& text);
std::string Trim(const std::string& text);
std::string Lower(std::string text);
bool StartsWithNoCase(const std::string& text, const std::string& prefix);

// The value of KEY (case-insensitive) in [SECTION] of an INI-style text; an
// empty section means "before any section or in any section".
std::optional<std::string> IniValue(const std::string& text, const std::string& section, const std::string& key);

// The text of a system error as Windows prints it ("Access is denied.").
std::string SystemMessage(DWORD code);

std::string Timestamp();  // [Tue Dec 15 07:14:03.123456 2026], as Apache logs

// Hashes and randomness from the system's crypto provider.
std::string Md5(const std::string& bytes);
std::string Sha1(const std::string& bytes);
std::string RandomBytes(size_t count);
std::string Hex(const std::string& bytes, bool upper);
std::optional<std::string> FromHex(const std::string& hex);
std::string Base64Decode(const std::string& text);

// The $apr1$ hash that Apache's htpasswd writes by default.
std::string Apr1Hash(const std::string& password, const std::string& salt);
// Checks a password against an htpasswd entry's hash ($apr1$ only).
bool Apr1Matches(const std::string& password, const std::string& hash);

// A blocking TCP listener on the loopback or any address.
class Listener {
public:
    Listener() = default;
    ~Listener();
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    // False with the system's error code in `error` when the address is taken.
    bool Open(const std::string& address, int port, int& error);
    // Accepts connections one after the other until `stop` is signalled.
    void Serve(HANDLE stop, const std::function<void(SOCKET)>& handle);

private:
    SOCKET socket_ = INVALID_SOCKET;
};

// Reads from a connection until the peer ends its sending side, or `limit`
// bytes, or the receive time-out.
std::string ReceiveAll(SOCKET s, size_t limit);
// Reads until "\r\n\r\n" (an HTTP request head).
std::string ReceiveHead(SOCKET s, size_t limit);
std::string ReceiveLine(SOCKET s);
bool SendAll(SOCKET s, const std::string& bytes);
// Ends a served connection so that the client closes first: the waiting state
// after a close then stays with the client and the port can be bound again at once.
void CloseGracefully(SOCKET s);

// What a service program does once the service manager runs it.
struct ServiceProgram {
    // Opens what the service needs (its listening socket); false with a
    // service-specific exit code when it cannot start.
    std::function<bool(const std::string& serviceName, DWORD& exitCode)> start;
    // Serves until the stop event is signalled.
    std::function<void(HANDLE stop)> run;
};

// Hands the process to the service manager. Returns false when the process
// was not started by it (ERROR_FAILED_SERVICE_CONTROLLER_CONNECT).
bool RunAsService(const ServiceProgram& program);
// Runs the same program in the console until Ctrl+C.
int RunInConsole(const ServiceProgram& program, const std::string& name);

void InitSockets();

}  // namespace standin
