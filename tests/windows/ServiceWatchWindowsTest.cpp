// The service watch against the system's service manager (Wine's, in the
// Windows test run): a service created, started, stopped and deleted by
// someone else, then created again, is seen each time. The test program's
// child runs as the service.
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "platform/Platform.h"
#include "support/ServiceReports.h"
#include "windows/TestService.h"

namespace tv {
namespace {

using State = platform::WatchedServiceState;
const wchar_t* const kName = L"tvwatch_test";

TEST(WindowsServiceWatch, SeesAServiceStartedStoppedDeletedAndCreatedAgainBySomeoneElse) {
    SC_HANDLE manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    ASSERT_NE(nullptr, manager) << "no access to the service manager: " << ::GetLastError();
    test::RemoveService(manager, kName);

    test::ServiceReports reports;
    platform::ServiceWatcher watcher({"tvwatch_test", "tvwatch_none"}, reports.Callback());
    test::ServiceReports::Seen expected{{"tvwatch_test", State::Missing}, {"tvwatch_none", State::Missing}};
    EXPECT_EQ(reports.WaitFor(expected.size()), expected);

    SC_HANDLE service = nullptr;
    const std::wstring command = test::ChildServiceCommand(kName);
    struct Step {
        const char* what;
        State state;
    } steps[] = {
        {"create", State::Stopped}, {"start", State::Running}, {"stop", State::Stopped}, {"delete", State::Missing},
        // Created again: the new service is the one watched.
        {"create", State::Stopped}, {"start", State::Running}, {"stop", State::Stopped}, {"delete", State::Missing},
    };
    for (const Step& step : steps) {
        const std::string what = step.what;
        const auto before = std::chrono::steady_clock::now();
        if (what == "create") {
            service = ::CreateServiceW(manager, kName, kName, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS,
                                       SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL, command.c_str(), nullptr, nullptr,
                                       nullptr, nullptr, nullptr);
            ASSERT_NE(nullptr, service) << "CreateServiceW: " << ::GetLastError();
        } else if (what == "start") {
            ASSERT_TRUE(::StartServiceW(service, 0, nullptr)) << "StartServiceW: " << ::GetLastError();
        } else if (what == "stop") {
            SERVICE_STATUS status{};
            ASSERT_TRUE(::ControlService(service, SERVICE_CONTROL_STOP, &status)) << "ControlService: " << ::GetLastError();
        } else {
            ASSERT_TRUE(::DeleteService(service)) << "DeleteService: " << ::GetLastError();
            ::CloseServiceHandle(service);
            service = nullptr;
        }
        expected.emplace_back("tvwatch_test", step.state);
        EXPECT_EQ(reports.WaitFor(expected.size()), expected) << "after: " << what;
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - before).count();
        std::printf("%-6s seen after %lld ms\n", step.what, static_cast<long long>(ms));
    }
    if (service) {
        test::RemoveService(manager, kName);
        ::CloseServiceHandle(service);
    }
    ::CloseServiceHandle(manager);
}

}  // namespace
}  // namespace tv
