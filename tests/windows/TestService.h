// The test program's child as a service of the system's service manager
// (Wine's, in the Windows test run), for the tests that need one running.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

#include "platform/Platform.h"

namespace tv::test {

// The command line that runs the test child as the named service.
inline std::wstring ChildServiceCommand(const std::wstring& name) {
    const std::filesystem::path child =
        std::filesystem::path(platform::ExecutablePath()).parent_path() / "tv_test_child.exe";
    return L"\"" + child.wstring() + L"\" service " + name;
}

// Stops and deletes the named service when an earlier run left it.
inline void RemoveService(SC_HANDLE manager, const wchar_t* name) {
    SC_HANDLE service = ::OpenServiceW(manager, name, SERVICE_ALL_ACCESS);
    if (!service) return;
    SERVICE_STATUS status{};
    ::ControlService(service, SERVICE_CONTROL_STOP, &status);
    for (int i = 0; i < 50 && ::QueryServiceStatus(service, &status) && status.dwCurrentState != SERVICE_STOPPED; ++i)
        ::Sleep(100);
    ::DeleteService(service);
    ::CloseServiceHandle(service);
}

}  // namespace tv::test
