// Windows diagnostics of the platform layer: who listens on a port, a
// loopback HTTP probe, the text of a log file.
#include "platform/Platform.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>

#include <chrono>
#include <vector>

#include "platform/LoopbackHttp.h"
#include "platform/win32/Win32Util.h"

namespace tv::platform {

using win32::Narrow;
using win32::Wide;

namespace {

// The system's TCP table of one address family, listeners only, with the
// owning process of each row. Empty when the table cannot be had.
std::vector<char> ListenerTable(ULONG family) {
    // iphlpapi.dll is no known DLL: taken from the system folder at first use.
    decltype(::GetExtendedTcpTable)* getTable = nullptr;
    // A missing library or function gives the same empty answer as a failed query, so callers see
    // no exception from this lookup.
    try {
        getTable = win32::SystemFunction<decltype(::GetExtendedTcpTable)>(L"iphlpapi.dll", "GetExtendedTcpTable");
    } catch (const SystemError&) {
        return {};
    }
    std::vector<char> table;
    DWORD size = 0;
    // The first call passes no buffer and only learns the size. Each retry adds 1024 spare bytes:
    // if 2000 are needed, the next call gets 3024. That leaves three tries to fill the buffer
    // before giving up.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD rc = getTable(table.empty() ? nullptr : table.data(), &size, FALSE, family,
                                         TCP_TABLE_OWNER_PID_LISTENER, 0);
        // The vector is usually longer than the table in it, so readers must go by dwNumEntries
        // and not by the vector's size.
        if (rc == NO_ERROR) return table;
        if (rc != ERROR_INSUFFICIENT_BUFFER) break;
        // The table may grow between the two calls.
        table.assign(size + 1024, '\0');
        size = static_cast<DWORD>(table.size());
    }
    return {};
}

// The executable's file name of a process, "System" for the kernel, or
// empty when the process may not be opened.
std::string ProgramName(DWORD pid) {
    if (pid == 4) return "System";
    HANDLE process = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process) return "";
    wchar_t path[MAX_PATH * 4];
    // Goes in as the room in characters and comes back as the path's length without its
    // terminator.
    DWORD length = static_cast<DWORD>(sizeof path / sizeof path[0]);
    std::string name;
    if (::QueryFullProcessImageNameW(process, 0, path, &length) && length > 0) {
        std::wstring full(path, length);
        // Keeps what follows the last separator: C:\Server\game.exe becomes game.exe.
        std::size_t slash = full.find_last_of(L"\\/");
        std::wstring file = slash == std::wstring::npos ? full : full.substr(slash + 1);
        name = Narrow(file);
    }
    ::CloseHandle(process);
    return name;
}

void StartSockets() {
    // The static runs the startup once, even with several threads calling, and keeps its result:
    // after a failure each later call throws without trying again.
    static const bool started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) throw SystemError("Cannot start Windows Sockets", static_cast<int>(::WSAGetLastError()));
}

// Never negative: a deadline that has passed gives 0, which makes select look once and return
// without waiting.
int Remaining(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits until the socket can be written (or failed), or read, before the deadline.
bool WaitFor(SOCKET s, bool write, std::chrono::steady_clock::time_point deadline) {
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    // Windows reports a failed connect in this third set and not as writable. Listing the socket
    // here ends the wait at once, and the result is still false because only the ready set counts.
    FD_SET(s, &failed);
    int ms = Remaining(deadline);
    // Splits milliseconds into seconds and microseconds: 1500 becomes 1 and 500000.
    timeval limit{ms / 1000, (ms % 1000) * 1000};
    int n = write ? ::select(0, nullptr, &ready, &failed, &limit) : ::select(0, &ready, nullptr, &failed, &limit);
    return n > 0 && FD_ISSET(s, &ready);
}

}  // namespace

// Looks through the IPv4 and IPv6 tables and reports one owner, the lowest nonzero PID: of 300 and
// 120 it picks 120. A port out of range, or one that no row matches, gives the listener as it was
// constructed.
PortListener FindPortListener(int port) {
    PortListener listener;
    if (port <= 0 || port > 65535) return listener;
    DWORD lowest = 0;
    // Kept apart from the PID, because a row with PID 0 still proves that someone listens; the
    // port is then found with no program name.
    bool any = false;
    // PID 0 is no owner (Wine reports no owners at all); a real one wins.
    auto consider = [&](DWORD localPort, DWORD pid) {
        // The row holds the port in network byte order in its low 16 bits: 8080 (0x1F90) reads as
        // 0x901F on a little-endian machine until ntohs swaps it.
        if (ntohs(static_cast<u_short>(localPort)) != port) return;
        any = true;
        if (pid != 0 && (lowest == 0 || pid < lowest)) lowest = pid;
    };
    std::vector<char> v4 = ListenerTable(AF_INET);
    if (!v4.empty()) {
        auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(v4.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) consider(table->table[i].dwLocalPort, table->table[i].dwOwningPid);
    }
    std::vector<char> v6 = ListenerTable(AF_INET6);
    if (!v6.empty()) {
        auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(v6.data());
        for (DWORD i = 0; i < table->dwNumEntries; ++i) consider(table->table[i].dwLocalPort, table->table[i].dwOwningPid);
    }
    if (!any) return listener;
    listener.found = true;
    listener.pid = lowest;
    if (lowest != 0) listener.program = ProgramName(lowest);
    return listener;
}

// False also when the IPv6 table cannot be had, so it does not prove that nobody listens.
bool ListensOnIpv6Loopback(int port) {
    if (port <= 0 || port > 65535) return false;
    std::vector<char> v6 = ListenerTable(AF_INET6);
    if (v6.empty()) return false;
    auto* table = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(v6.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCP6ROW_OWNER_PID& row = table->table[i];
        if (ntohs(static_cast<u_short>(row.dwLocalPort)) != port) continue;
        // [::] or [::1]: all zero but perhaps the last byte, which is 0 or 1.
        bool loopbackOrAny = row.ucLocalAddr[15] <= 1;
        // The last byte alone is not enough: fe80::1 also ends in 1, but its first byte rules it
        // out.
        for (int k = 0; k < 15; ++k) loopbackOrAny = loopbackOrAny && row.ucLocalAddr[k] == 0;
        if (loopbackOrAny) return true;
    }
    return false;
}

// A failed connection returns the probe as constructed, a request that could not be sent returns
// NoAnswer, and anything later is judged from the bytes received. Trouble with sockets themselves
// throws instead. StartSockets comes before the port check, so that can happen even for a port out
// of range.
HttpProbe HttpGetLoopback(int port, const std::string& path, int timeoutMs) {
    HttpProbe probe;
    StartSockets();
    if (port <= 0 || port > 65535) return probe;
    // One deadline is shared by connecting, sending and receiving; a slow connect leaves less time
    // for the answer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        int code = ::WSAGetLastError();
        throw SystemError("Cannot create a socket (system error " + std::to_string(code) + ")", code);
    }
    // Non-blocking, so that connect, send and recv return at once with WSAEWOULDBLOCK and the
    // waiting is done in WaitFor, which knows the deadline.
    u_long nonBlocking = 1;
    ::ioctlsocket(s, FIONBIO, &nonBlocking);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<u_short>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);

    bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // A connect under way normally reports WSAEWOULDBLOCK. Once the socket is writable, SO_ERROR
    // tells whether the connection really stands.
    if (!connected && ::WSAGetLastError() == WSAEWOULDBLOCK && WaitFor(s, true, deadline)) {
        int error = 0;
        int length = sizeof error;
        ::getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
        connected = error == 0;
    }
    if (!connected) {
        ::closesocket(s);
        return probe;
    }

    // From here on something has accepted the connection, so giving up means no answer and no
    // longer no listener.
    probe.outcome = HttpProbe::Outcome::NoAnswer;
    const std::string request = LoopbackGetRequest(port, path);
    std::size_t sent = 0;
    while (sent < request.size()) {
        // send may take only part of the request; the next round goes on from the first byte not
        // yet sent.
        int n = ::send(s, request.data() + sent, static_cast<int>(request.size() - sent), 0);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK && WaitFor(s, true, deadline)) continue;
        ::closesocket(s);
        return probe;
    }

    std::string head;
    while (!HttpHeadComplete(head)) {
        char buffer[512];
        int n = ::recv(s, buffer, sizeof buffer, 0);
        if (n > 0) {
            head.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        // A closed connection (0 bytes), an error or the deadline ends the loop, and
        // JudgeHttpAnswer then gets whatever arrived, perhaps an empty or partial head. A full
        // read can also carry the start of the body.
        if (n == SOCKET_ERROR && ::WSAGetLastError() == WSAEWOULDBLOCK && WaitFor(s, false, deadline)) continue;
        break;
    }
    ::closesocket(s);

    return JudgeHttpAnswer(head);
}

std::string LogTextToUtf8(const std::string& bytes) {
    // Servers write their logs in the ANSI code page (GBK on Chinese Windows)
    // or in UTF-8.
    return win32::CodePageToUtf8(bytes, CP_ACP);
}

// Lists files only, in the order the system returns them. A folder that is missing or cannot be
// opened gives the same empty list as one without files.
std::vector<FolderEntry> ListFolder(const std::string& folder) {
    std::vector<FolderEntry> entries;
    std::string pattern = folder;
    if (!pattern.empty() && pattern.back() != '\\' && pattern.back() != '/') pattern += '\\';
    pattern += "*";
    WIN32_FIND_DATAW data;
    HANDLE find = ::FindFirstFileW(Wide(pattern).c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return entries;
    do {
        // In a do-while loop continue goes to the condition, so the search still moves on. This
        // also drops the entries "." and "..".
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        ULARGE_INTEGER time;
        time.LowPart = data.ftLastWriteTime.dwLowDateTime;
        time.HighPart = data.ftLastWriteTime.dwHighDateTime;
        // 100-nanosecond units since 1601; seconds are enough to compare.
        ULARGE_INTEGER size;
        size.LowPart = data.nFileSizeLow;
        size.HighPart = data.nFileSizeHigh;
        // The result counts seconds from 1601, not from the Unix epoch: 133000000000000000 units
        // become 13300000000.
        entries.push_back({Narrow(data.cFileName), static_cast<std::int64_t>(time.QuadPart / 10000000ULL),
                           size.QuadPart});
    } while (::FindNextFileW(find, &data));
    ::FindClose(find);
    return entries;
}

// Reads from start to the end, but no more than the last maxBytes. On failure bytes keeps its old
// content, though fileSize may already be set. A start equal to the size succeeds with an empty
// result.
bool ReadFileTail(const std::string& path, std::size_t maxBytes, std::string& bytes, std::uint64_t start,
                  std::uint64_t* fileSize) {
    // Shared for writing and deletion: the server keeps its log open.
    HANDLE file = ::CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    if (!::GetFileSizeEx(file, &size)) {
        ::CloseHandle(file);
        return false;
    }
    if (fileSize) *fileSize = static_cast<std::uint64_t>(size.QuadPart);
    // A start beyond the end means that the file is now shorter than the caller assumed, so
    // reading begins at 0 again. With 10000 bytes and a limit of 4096, start 9000 reads from 9000,
    // while 2000 and 12000 both read from 5904.
    const LONGLONG first = static_cast<std::uint64_t>(size.QuadPart) >= start ? static_cast<LONGLONG>(start) : 0;
    LONGLONG from = size.QuadPart - first > static_cast<LONGLONG>(maxBytes) ? size.QuadPart - static_cast<LONGLONG>(maxBytes)
                                                                            : first;
    LARGE_INTEGER offset;
    offset.QuadPart = from;
    std::string result(static_cast<std::size_t>(size.QuadPart - from), '\0');
    std::size_t done = 0;
    bool ok = ::SetFilePointerEx(file, offset, nullptr, FILE_BEGIN) != 0;
    while (ok && done < result.size()) {
        DWORD n = 0;
        ok = ::ReadFile(file, result.data() + done, static_cast<DWORD>(result.size() - done), &n, nullptr) != 0;
        // A read of 0 bytes means that the file shrank after its size was taken; the resize below
        // then cuts the unfilled rest. Bytes appended meanwhile are not read.
        if (!ok || n == 0) break;
        done += n;
    }
    ::CloseHandle(file);
    if (!ok) return false;
    result.resize(done);
    bytes.swap(result);
    return true;
}

// Answers an empty name for any service here; the argument is not used.
std::string ServiceOutputLog(const std::string&) { return ""; }

}  // namespace tv::platform
