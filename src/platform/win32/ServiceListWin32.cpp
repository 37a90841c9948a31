// The running services on Windows, each with the process that hosts it: who
// a listening process is, as the service list shows it.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "platform/Platform.h"
#include "platform/win32/Win32Util.h"

namespace tv::platform {

using namespace win32;

std::vector<RunningService> RunningServices() {
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
    if (!manager) throw MakeError("Cannot open the service manager", ::GetLastError());
    std::vector<RunningService> running;
    // Aligned for the records the call writes at its start.
    std::vector<std::uint64_t> buffer;
    DWORD resume = 0;
    for (int round = 0; round < 64; ++round) {
        DWORD needed = 0, count = 0;
        const DWORD size = static_cast<DWORD>(buffer.size() * sizeof(std::uint64_t));
        const BOOL done = ::EnumServicesStatusExW(manager, SC_ENUM_PROCESS_INFO, SERVICE_WIN32, SERVICE_ACTIVE,
                                                  size ? reinterpret_cast<BYTE*>(buffer.data()) : nullptr, size,
                                                  &needed, &count, &resume, nullptr);
        const DWORD error = done ? ERROR_SUCCESS : ::GetLastError();
        if (!done && error != ERROR_MORE_DATA) {
            ::CloseServiceHandle(manager);
            throw MakeError("Cannot list the services", error);
        }
        const auto* entries = reinterpret_cast<const ENUM_SERVICE_STATUS_PROCESSW*>(buffer.data());
        for (DWORD i = 0; i < count; ++i)
            running.push_back({Narrow(entries[i].lpServiceName ? entries[i].lpServiceName : L""),
                               Narrow(entries[i].lpDisplayName ? entries[i].lpDisplayName : L""),
                               entries[i].ServiceStatusProcess.dwProcessId});
        if (done) break;
        // More than fits: the next call goes on from the resume point.
        if (needed > size) buffer.assign(needed / sizeof(std::uint64_t) + 1, 0);
    }
    ::CloseServiceHandle(manager);
    return running;
}

}  // namespace tv::platform
