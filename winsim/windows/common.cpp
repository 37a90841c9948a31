/*
 * Gives small Windows server programs their shared base: UTF-8 conversion, file access, line and
 * ini parsing, hashing, IPv4 sockets and a life cycle as a service or in a console. Text is held
 * as UTF-8 and becomes UTF-16 only for calls into Windows. RunAsService and RunInConsole take the
 * same start and run callbacks, and both pass run a process-wide stop event, which Listener::Serve
 * can poll between clients. Sockets are blocking, so Serve sets timeouts on each accepted one
 * before its handler uses the receive and send helpers.
 */
#include "common.h"

#include <wincrypt.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace standin {

std::string Utf8(const std::wstring& text) {
    // WideCharToMultiByte fails on a length of zero, so empty text has to return first.
    if (text.empty()) return {};
    // The explicit length keeps a terminator out of the size and lets embedded nulls through; one
    // UTF-16 unit such as U+00E9 gives a size of 2.
    int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size, nullptr, nullptr);
    return result;
}

std::wstring Wide(const std::string& text) {
    if (text.empty()) return {};
    int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size);
    return result;
}

namespace {

// Turns a bare \n into \r\n and leaves an existing \r\n alone: "a\nb\r\n" goes out as
// "a\r\nb\r\n". The look-back covers this text only, so a \r\n pair belongs in one call.
void WriteHandle(DWORD which, const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size() + 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) bytes += '\r';
        bytes += text[i];
    }
    HANDLE h = GetStdHandle(which);
    // A process may have no standard handles, as a service does; the text is then dropped.
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

}  // namespace

void Out(const std::string& text) { WriteHandle(STD_OUTPUT_HANDLE, text); }
void Err(const std::string& text) { WriteHandle(STD_ERROR_HANDLE, text); }

std::string ExePath() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        // A truncated path returns the full buffer size, so only a smaller count proves that it
        // fitted; the buffer otherwise grows from 260 to 520 and on. A failed call returns 0 and
        // so yields an empty string.
        if (n < buffer.size()) {
            buffer.resize(n);
            return Utf8(buffer);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string DirName(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Returns nullopt when the file cannot be opened, and an empty string for an empty file. The wide
// sharing flags let other processes write, rename or delete the file during the read.
std::optional<std::string> ReadFile(const std::string& path) {
    HANDLE h = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string bytes;
    char buffer[65536];
    DWORD got = 0;
    while (::ReadFile(h, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(h);
    return bytes;
}

// Writes a neighbouring ".new" file, flushes it and renames it over the target, so a reader
// opening the path finds the old content or the new, not a half-written mix. On failure the old
// file stays and the temporary one is deleted.
bool WriteFileAtomic(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".new";
    HANDLE h = CreateFileW(Wide(temp).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size() && FlushFileBuffers(h);
    // The handle was opened without sharing, so the rename would fail while it is open.
    CloseHandle(h);
    if (ok) ok = MoveFileExW(Wide(temp).c_str(), Wide(path).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(Wide(temp).c_str());
    return ok;
}

void AppendFile(const std::string& path, const std::string& bytes) {
    // FILE_APPEND_DATA without general write access puts each write at the current end of the
    // file, even when several processes append.
    HANDLE h = CreateFileW(Wide(path).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

// Accepts \r\n, \n and a lone \r as line ends. "a\r\n\nb" gives "a", "" and "b"; a break at the
// very end adds no empty line.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

std::string Trim(const std::string& text) {
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    size_t e = text.find_last_not_of(" \t");
    return text.substr(b, e - b + 1);
}

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters stay intact whatever the
// locale.
std::string Lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && Lower(text.substr(0, prefix.size())) == Lower(prefix);
}

// Returns the first match, comparing section and key without regard to ASCII case. An empty
// section name matches the key anywhere in the text. Comments count only at the start of a line; a
// ";" after a value stays part of it.
std::optional<std::string> IniValue(const std::string& text, const std::string& section, const std::string& key) {
    std::string current;
    for (const std::string& raw : SplitLines(text)) {
        std::string line = Trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            size_t end = line.find(']');
            // For "[ Main ]" the bracket is at index 7, so 6 characters are taken and trimmed to
            // "main". A header without its bracket runs to the end of the line.
            current = Lower(Trim(line.substr(1, end == std::string::npos ? std::string::npos : end - 1)));
            continue;
        }
        if (!section.empty() && current != Lower(section)) continue;
        size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        if (Lower(Trim(line.substr(0, eq))) != Lower(key)) continue;
        std::string value = Trim(line.substr(eq + 1));
        // Quotes go after trimming, so spaces inside them survive. The size check keeps a lone
        // quote from counting as both ends.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        return value;
    }
    return std::nullopt;
}

std::string SystemMessage(DWORD code) {
    // The texts a caller compares with, as English Windows words them (Wine
    // words a few differently).
    switch (code) {
        case ERROR_ACCESS_DENIED: return "Access is denied.";
        case ERROR_SERVICE_DOES_NOT_EXIST: return "The specified service does not exist as an installed service.";
        case ERROR_SERVICE_MARKED_FOR_DELETE: return "The specified service has been marked for deletion.";
        case ERROR_SERVICE_EXISTS: return "The specified service already exists.";
        case WSAEADDRINUSE:
            return "Only one usage of each socket address (protocol/network address/port) is normally permitted.";
        default: break;
    }
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the call stores a pointer to memory it allocates, hence the cast and
    // the LocalFree below. IGNORE_INSERTS is needed because no arguments are passed for
    // placeholders like %1.
    DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, code, MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                             reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text = n ? Utf8(std::wstring(buffer, n)) : "Error " + std::to_string(code) + ".";
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

std::string Timestamp() {
    SYSTEMTIME t;
    GetLocalTime(&t);
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char buffer[64];
    // wMonth runs from 1 to 12, so adding 11 modulo 12 maps January to 0 and December to 11.
    // Milliseconds are scaled to fill six digits: 678 prints as 678000.
    std::snprintf(buffer, sizeof buffer, "[%s %s %02u %02u:%02u:%02u.%06u %u]", days[t.wDayOfWeek % 7],
                  months[(t.wMonth + 11) % 12], t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds * 1000u,
                  t.wYear);
    return buffer;
}

namespace {

// Acquired on first use and kept until the process ends. VERIFYCONTEXT avoids the need for a
// stored key container. Without a provider neither hashes nor random bytes can be made, so the
// process exits.
HCRYPTPROV Provider() {
    static HCRYPTPROV provider = [] {
        HCRYPTPROV p = 0;
        if (!CryptAcquireContextW(&p, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) &&
            !CryptAcquireContextW(&p, nullptr, nullptr, PROV_RSA_FULL, CRYPT_VERIFYCONTEXT)) {
            Err("stand-in: no crypto provider (error " + std::to_string(GetLastError()) + ")\n");
            ExitProcess(3);
        }
        return p;
    }();
    return provider;
}

// Returns the raw digest, not hex: 16 bytes for MD5, 20 for SHA-1. The size goes in as the
// buffer's capacity and comes back as the digest's length.
std::string Hash(ALG_ID algorithm, const std::string& bytes) {
    HCRYPTHASH hash = 0;
    if (!CryptCreateHash(Provider(), algorithm, 0, 0, &hash)) ExitProcess(3);
    CryptHashData(hash, reinterpret_cast<const BYTE*>(bytes.data()), static_cast<DWORD>(bytes.size()), 0);
    BYTE value[64];
    DWORD size = sizeof value;
    CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0);
    CryptDestroyHash(hash);
    return std::string(reinterpret_cast<const char*>(value), size);
}

const char kItoa64[] = "./0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

}  // namespace

std::string Md5(const std::string& bytes) { return Hash(CALG_MD5, bytes); }
std::string Sha1(const std::string& bytes) { return Hash(CALG_SHA1, bytes); }

std::string RandomBytes(size_t count) {
    std::string bytes(count, '\0');
    // Exiting on failure keeps the zero-filled string from being returned as random data.
    if (!CryptGenRandom(Provider(), static_cast<DWORD>(count), reinterpret_cast<BYTE*>(bytes.data()))) ExitProcess(3);
    return bytes;
}

std::string Hex(const std::string& bytes, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::string text;
    // The bytes must be unsigned: a negative char would make the shift below index outside the
    // digits.
    for (unsigned char c : bytes) {
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

// All or nothing: an odd length or one non-hex character gives nullopt, while empty input gives an
// empty string. "4a" becomes 4 * 16 + 10 = 74.
std::optional<std::string> FromHex(const std::string& hex) {
    if (hex.size() % 2) return std::nullopt;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return bytes;
}

// Skips characters outside the alphabet, such as line breaks, and stops at the first "=". For
// "TWE=", T and W (19, 22) make 1238, and shifting out the 4 spare bits gives 77, "M"; E (4) then
// completes 97, "a".
std::string Base64Decode(const std::string& text) {
    static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=') break;
        size_t index = alphabet.find(c);
        if (index == std::string::npos) continue;
        // Old bits may fall off the top of the unsigned value, since at most the low 12 are still
        // needed.
        value = (value << 6) | static_cast<unsigned>(index);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes += static_cast<char>((value >> bits) & 0xff);
        }
    }
    return bytes;
}

// Computes Apache's MD5 password format, "$apr1$", salt, "$" and 22 characters. The order of every
// concatenation is part of the format; changing one would stop existing hashes from matching. Only
// the first 8 salt characters count.
std::string Apr1Hash(const std::string& password, const std::string& salt) {
    const std::string magic = "$apr1$";
    const std::string s = salt.substr(0, 8);
    std::string ctx = password + magic + s;
    std::string final = Md5(password + s + password);
    // Adds as many digest bytes as the password is long, in blocks of up to 16: 20 characters add
    // 16, then 4.
    for (size_t left = password.size(); left > 0; left -= std::min<size_t>(left, 16))
        ctx += final.substr(0, std::min<size_t>(left, 16));
    // Walks the bits of the length from the lowest: length 5 (binary 101) adds a zero byte, the
    // first character and a zero byte. An empty password skips the loop, so password[0] is not
    // used.
    for (size_t i = password.size(); i; i >>= 1) ctx += (i & 1) ? '\0' : password[0];
    final = Md5(ctx);
    // Each round hashes the previous digest in a mix that depends on its index. Round 0 takes
    // digest and password; round 1 takes password, salt, password and digest.
    for (int i = 0; i < 1000; ++i) {
        std::string round = (i & 1) ? password : final;
        if (i % 3) round += s;
        if (i % 7) round += password;
        round += (i & 1) ? final : password;
        final = Md5(round);
    }
    auto byte = [&](int i) { return static_cast<unsigned>(static_cast<unsigned char>(final[static_cast<size_t>(i)])); };
    std::string text = magic + s + "$";
    // Emits the lowest six bits first, the reverse of ordinary Base64.
    auto to64 = [&](unsigned v, int n) {
        while (n-- > 0) {
            text += kItoa64[v & 0x3f];
            v >>= 6;
        }
    };
    // The format shuffles the digest: five groups of three bytes give 4 characters each, and the
    // remaining byte 11 gives 2.
    to64((byte(0) << 16) | (byte(6) << 8) | byte(12), 4);
    to64((byte(1) << 16) | (byte(7) << 8) | byte(13), 4);
    to64((byte(2) << 16) | (byte(8) << 8) | byte(14), 4);
    to64((byte(3) << 16) | (byte(9) << 8) | byte(15), 4);
    to64((byte(4) << 16) | (byte(10) << 8) | byte(5), 4);
    to64(byte(11), 2);
    return text;
}

// Takes the salt from between the 6-character prefix and the next "$", hashes the password with it
// and compares the whole string. Other hash formats return false.
bool Apr1Matches(const std::string& password, const std::string& hash) {
    if (hash.rfind("$apr1$", 0) != 0) return false;
    size_t end = hash.find('$', 6);
    if (end == std::string::npos) return false;
    return Apr1Hash(password, hash.substr(6, end - 6)) == hash;
}

void InitSockets() {
    static bool done = false;
    if (done) return;
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    done = true;
}

Listener::~Listener() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
}

// On failure returns false with a Winsock code in error; on success error is left untouched. An
// address other than the three wildcards must be dotted IPv4, because inet_pton resolves no names.
bool Listener::Open(const std::string& address, int port, int& error) {
    InitSockets();
    socket_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket_ == INVALID_SOCKET) {
        error = WSAGetLastError();
        return false;
    }
    // No SO_REUSEADDR: on Windows it would let this server share a port that
    // another program holds, and a taken port must make the start fail.
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<u_short>(port));
    if (address.empty() || address == "*" || address == "0.0.0.0")
        where.sin_addr.s_addr = htonl(INADDR_ANY);
    else if (inet_pton(AF_INET, address.c_str(), &where.sin_addr) != 1) {
        error = WSAEADDRNOTAVAIL;
        return false;
    }
    if (bind(socket_, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 || listen(socket_, 16) != 0) {
        error = WSAGetLastError();
        closesocket(socket_);
        // Resetting the member keeps the destructor from closing the same socket again.
        socket_ = INVALID_SOCKET;
        return false;
    }
    return true;
}

// Handles one client at a time on the calling thread. The handler takes over the client socket and
// has to close it. A stop is noticed within about 200 ms when idle, otherwise once the current
// handler returns.
void Listener::Serve(HANDLE stop, const std::function<void(SOCKET)>& handle) {
    while (WaitForSingleObject(stop, 0) != WAIT_OBJECT_0) {
        // select changes the set it is given, so it is rebuilt on each pass.
        fd_set ready;
        FD_ZERO(&ready);
        FD_SET(socket_, &ready);
        timeval wait{0, 200 * 1000};
        if (select(0, &ready, nullptr, nullptr, &wait) <= 0) continue;
        SOCKET client = accept(socket_, nullptr, nullptr);
        if (client == INVALID_SOCKET) continue;
        // Limits each single recv or send to 5 seconds, not the exchange as a whole.
        DWORD timeout = 5000;
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
        setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
        handle(client);
    }
}

// Reads until the peer closes, a receive fails or times out, or the limit is reached. The limit is
// tested before each read, so the result can exceed it by up to 4095 bytes.
std::string ReceiveAll(SOCKET s, size_t limit) {
    std::string bytes;
    char buffer[4096];
    while (bytes.size() < limit) {
        int n = recv(s, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

std::string ReceiveHead(SOCKET s, size_t limit) {
    std::string bytes;
    char buffer[4096];
    // Searches all the bytes so far, because the blank line may straddle two reads. Bytes that
    // arrived after it stay in the result.
    while (bytes.size() < limit && bytes.find("\r\n\r\n") == std::string::npos) {
        int n = recv(s, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

// Reads single bytes so that nothing after the line break is taken from the socket. A \r before
// the break is kept, and a closed connection yields what came so far.
std::string ReceiveLine(SOCKET s) {
    std::string line;
    char c;
    while (line.size() < 4096 && recv(s, &c, 1, 0) == 1) {
        if (c == '\n') break;
        line += c;
    }
    return line;
}

bool SendAll(SOCKET s, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take fewer bytes than offered, so the loop resumes at the offset; the cap also
        // keeps the length within an int.
        int n = send(s, bytes.data() + sent, static_cast<int>(std::min<size_t>(bytes.size() - sent, 65536)), 0);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Ends the sending side, then drains input until the peer closes or a receive fails. Closing with
// unread data can make Windows reset the connection and cost the peer the end of the reply.
void CloseGracefully(SOCKET s) {
    shutdown(s, SD_SEND);
    char buffer[512];
    while (recv(s, buffer, sizeof buffer, 0) > 0) {
    }
    closesocket(s);
}

namespace {

// Not owned: the ServiceProgram given to RunAsService must live until that call returns.
const ServiceProgram* g_program = nullptr;
SERVICE_STATUS_HANDLE g_statusHandle = nullptr;
SERVICE_STATUS g_status{};
HANDLE g_stop = nullptr;

// A non-zero specific code takes the place of exitCode. Stop controls are accepted only while
// running. The checkpoint rises in pending states and returns to 0 otherwise: start pending
// reports 1, running 0, stop pending 1.
void Report(DWORD state, DWORD exitCode = NO_ERROR, DWORD specific = 0) {
    g_status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    g_status.dwCurrentState = state;
    g_status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    g_status.dwWin32ExitCode = specific ? ERROR_SERVICE_SPECIFIC_ERROR : exitCode;
    g_status.dwServiceSpecificExitCode = specific;
    g_status.dwCheckPoint = (state == SERVICE_RUNNING || state == SERVICE_STOPPED) ? 0 : g_status.dwCheckPoint + 1;
    g_status.dwWaitHint = (state == SERVICE_RUNNING || state == SERVICE_STOPPED) ? 0 : 3000;
    SetServiceStatus(g_statusHandle, &g_status);
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*) {
    switch (control) {
        case SERVICE_CONTROL_STOP:
        case SERVICE_CONTROL_SHUTDOWN:
            // Reported before the event is set; the other way round, ServiceMain could report the
            // final stopped state first and have it overwritten.
            Report(SERVICE_STOP_PENDING);
            SetEvent(g_stop);
            return NO_ERROR;
        case SERVICE_CONTROL_INTERROGATE:
            SetServiceStatus(g_statusHandle, &g_status);
            return NO_ERROR;
        default:
            return ERROR_CALL_NOT_IMPLEMENTED;
    }
}

void WINAPI ServiceMain(DWORD argc, wchar_t** argv) {
    const std::wstring name = argc > 0 && argv[0] ? argv[0] : L"";
    g_statusHandle = RegisterServiceCtrlHandlerExW(name.c_str(), Control, nullptr);
    if (!g_statusHandle) return;
    // Must exist before the running state is reported, as Control may be asked to set it from then
    // on. It is manual-reset, so the signal stays for every later wait.
    g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Report(SERVICE_START_PENDING);
    DWORD exitCode = 0;
    if (!g_program->start(Utf8(name), exitCode)) {
        // A start that fails without a code is reported as 1, since 0 would look like a normal
        // stop.
        Report(SERVICE_STOPPED, NO_ERROR, exitCode ? exitCode : 1);
        return;
    }
    Report(SERVICE_RUNNING);
    g_program->run(g_stop);
    Report(SERVICE_STOPPED);
}

BOOL WINAPI ConsoleControl(DWORD) {
    if (g_stop) SetEvent(g_stop);
    // TRUE marks Ctrl+C as handled, so the default handler does not end the process and run can
    // return by itself.
    return TRUE;
}

}  // namespace

// Blocks while the service runs. Returns false only when the process was not started by the
// service control manager, which lets a caller turn to RunInConsole instead.
bool RunAsService(const ServiceProgram& program) {
    g_program = &program;
    // Windows ignores the table name for a service with its own process; the real name reaches
    // ServiceMain through argv[0].
    wchar_t empty[] = L"";
    SERVICE_TABLE_ENTRYW table[] = {{empty, ServiceMain}, {nullptr, nullptr}};
    if (StartServiceCtrlDispatcherW(table)) return true;
    return GetLastError() != ERROR_FAILED_SERVICE_CONTROLLER_CONNECT;
}

// Makes the same start and run calls without the service manager. The result suits a process exit
// code: 0 once run returns, or the code from a failed start, with 1 in place of 0.
int RunInConsole(const ServiceProgram& program, const std::string& name) {
    g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(ConsoleControl, TRUE);
    DWORD exitCode = 0;
    if (!program.start(name, exitCode)) return static_cast<int>(exitCode ? exitCode : 1);
    program.run(g_stop);
    return 0;
}

}  // namespace standin
