// The service watch on Windows: one thread waits alertably while the service
// manager's notifications (NotifyServiceStatusChangeW) come to it as
// asynchronous procedure calls. A notification is one-shot, so it is armed
// again after each one. A service that is deleted closes its handle (the
// deletion waits for it); one that is created again is found by the
// manager's own notification of created services, or, where the manager
// lacks that one (Wine 8 answers ERROR_CALL_NOT_IMPLEMENTED and does not
// notify a deletion either), by opening the services by name every 2 seconds.
//
// The service manager can stall (a hung service, a busy machine), and the
// thread with it. Ending the watch never waits for that: the thread is told
// to end, its reports are cut off at once, and when it has not ended within
// a moment it is left to end by itself once the manager answers again.
#include <windows.h>
#include <winsvc.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/Platform.h"
#include "platform/win32/Win32Util.h"

namespace tv::platform {

namespace {

constexpr DWORD kCheckMs = 2000;
constexpr DWORD kServiceMask = SERVICE_NOTIFY_STOPPED | SERVICE_NOTIFY_RUNNING | SERVICE_NOTIFY_DELETE_PENDING;

std::optional<WatchedServiceState> StableState(DWORD currentState) {
    if (currentState == SERVICE_RUNNING) return WatchedServiceState::Running;
    if (currentState == SERVICE_STOPPED) return WatchedServiceState::Stopped;
    return std::nullopt;  // starting, stopping, pausing: its end is reported
}

// The command line the service is registered with; empty when it cannot be read.
std::string QueryBinaryPath(SC_HANDLE service) {
    DWORD needed = 0;
    ::QueryServiceConfigW(service, nullptr, 0, &needed);
    if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0) return "";
    std::vector<BYTE> buffer(needed);
    auto* config = reinterpret_cast<QUERY_SERVICE_CONFIGW*>(buffer.data());
    if (!::QueryServiceConfigW(service, config, needed, &needed) || !config->lpBinaryPathName) return "";
    return win32::Narrow(config->lpBinaryPathName);
}

std::optional<WatchedServiceState> QueryState(SC_HANDLE service) {
    SERVICE_STATUS_PROCESS status{};
    DWORD needed = 0;
    if (!::QueryServiceStatusEx(service, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status), sizeof status,
                                &needed))
        return std::nullopt;
    return StableState(status.dwCurrentState);
}

struct Slot {
    std::string name;
    std::wstring wideName;
    SC_HANDLE handle = nullptr;
    SERVICE_NOTIFYW notify{};
    bool armed = false;
    bool fired = false;   // set by the notification's callback on this thread
    bool absent = false;  // not installed when last opened
    std::optional<std::pair<WatchedServiceState, std::string>> reported;  // the state and the binary path
};

void CALLBACK OnServiceNotify(void* parameter) {
    auto* notify = static_cast<SERVICE_NOTIFYW*>(parameter);
    static_cast<Slot*>(notify->pContext)->fired = true;
}

// What the watch's thread works on; shared with the watcher, so that a thread
// still held by a stalled manager outlives it.
struct Watch {
    std::vector<Slot> slots;
    ServiceWatcher::Callback onChange;
    win32::Handle stopEvent;
    win32::Handle endedEvent;  // set when the thread has let go of every handle
    std::mutex reportMutex;
    bool ended = false;  // guarded by reportMutex: no report after the watcher's end

    SC_HANDLE manager = nullptr;
    SERVICE_NOTIFYW managerNotify{};
    bool managerArmed = false;
    bool managerFired = false;
    bool managerNotifies = true;  // false: the manager lacks the created/deleted notification

    static void CALLBACK OnManagerNotify(void* parameter) {
        auto* notify = static_cast<SERVICE_NOTIFYW*>(parameter);
        auto* self = static_cast<Watch*>(notify->pContext);
        self->managerFired = true;
        if (notify->pszServiceNames) {
            ::LocalFree(notify->pszServiceNames);
            notify->pszServiceNames = nullptr;
        }
    }

    // The registration is read through the slot's handle, when it has one.
    void Report(Slot& slot, std::optional<WatchedServiceState> state) {
        if (!state) return;
        std::pair<WatchedServiceState, std::string> now{
            *state, *state != WatchedServiceState::Missing && slot.handle ? QueryBinaryPath(slot.handle) : ""};
        if (now == slot.reported) return;
        slot.reported = now;
        std::lock_guard lock(reportMutex);
        if (!ended) onChange(slot.name, now.first, now.second);
    }

    // Closing a handle cancels its notification; one already queued runs
    // now, before the slot's buffer serves another handle.
    void Close(Slot& slot) {
        if (slot.handle) ::CloseServiceHandle(slot.handle);
        slot.handle = nullptr;
        slot.armed = false;
        ::SleepEx(0, TRUE);
        slot.fired = false;
    }

    void Arm(Slot& slot) {
        slot.notify = {};
        slot.notify.dwVersion = SERVICE_NOTIFY_STATUS_CHANGE;
        slot.notify.pfnNotifyCallback = OnServiceNotify;
        slot.notify.pContext = &slot;
        const DWORD rc = ::NotifyServiceStatusChangeW(slot.handle, kServiceMask, &slot.notify);
        if (rc == ERROR_SUCCESS) {
            slot.armed = true;
            return;
        }
        // Marked for deletion (it may still run until it stops), a client
        // that fell behind, or no notification at all: asked again by name
        // at the next check.
        Report(slot, QueryState(slot.handle));
        Close(slot);
    }

    // A service's handle to watch it by; nullptr when it is missing (error
    // ERROR_SERVICE_DOES_NOT_EXIST) or marked for deletion (then *state is
    // its state). A deleted service stays while any handle to it is open (a
    // new one of the same name is refused meanwhile), so no handle is kept
    // to one: a change of configuration that changes nothing is refused as
    // "marked for deletion" (Wine, which notifies no deletion, tells it no
    // other way).
    SC_HANDLE OpenToWatch(const Slot& slot, DWORD& error, std::optional<WatchedServiceState>& state) {
        constexpr DWORD kRead = SERVICE_QUERY_STATUS | SERVICE_QUERY_CONFIG;
        SC_HANDLE service = ::OpenServiceW(manager, slot.wideName.c_str(), kRead | SERVICE_CHANGE_CONFIG);
        if (!service && ::GetLastError() == ERROR_ACCESS_DENIED)
            service = ::OpenServiceW(manager, slot.wideName.c_str(), kRead);
        if (!service) {
            error = ::GetLastError();
            return nullptr;
        }
        state = QueryState(service);
        if (!::ChangeServiceConfigW(service, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, SERVICE_NO_CHANGE, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr) &&
            ::GetLastError() == ERROR_SERVICE_MARKED_FOR_DELETE) {
            ::CloseServiceHandle(service);
            error = ERROR_SERVICE_MARKED_FOR_DELETE;
            return nullptr;
        }
        error = ERROR_SUCCESS;
        return service;
    }

    // What a service that cannot be watched is: missing, or marked for
    // deletion (running until it stops, else as good as gone).
    void ReportUnwatched(Slot& slot, DWORD error, std::optional<WatchedServiceState> state) {
        if (error == ERROR_SERVICE_DOES_NOT_EXIST)
            Report(slot, WatchedServiceState::Missing);
        else if (error == ERROR_SERVICE_MARKED_FOR_DELETE)
            Report(slot, state == WatchedServiceState::Running ? state : WatchedServiceState::Missing);
    }

    void Open(Slot& slot) {
        DWORD error = ERROR_SUCCESS;
        std::optional<WatchedServiceState> state;
        slot.handle = OpenToWatch(slot, error, state);
        // Missing: the manager tells when it is created; marked for deletion:
        // asked again at the next check, until it has gone.
        slot.absent = error == ERROR_SERVICE_DOES_NOT_EXIST;
        if (!slot.handle) {
            ReportUnwatched(slot, error, state);
            return;
        }
        Report(slot, state);
        Arm(slot);
    }

    void Notified(Slot& slot) {
        slot.fired = false;
        slot.armed = false;
        const SERVICE_NOTIFYW& notify = slot.notify;
        if (notify.dwNotificationStatus == ERROR_SUCCESS) Report(slot, StableState(notify.ServiceStatus.dwCurrentState));
        if (notify.dwNotificationStatus != ERROR_SUCCESS || (notify.dwNotificationTriggered & SERVICE_NOTIFY_DELETE_PENDING)) {
            Report(slot, QueryState(slot.handle));
            Close(slot);
            return;
        }
        Arm(slot);
    }

    // Without the manager's notifications of deleted and created services
    // (Wine): the service is opened by its name again, so that a deleted one
    // is let go, and the handle of one deleted and created again replaced.
    void Recheck(Slot& slot) {
        DWORD error = ERROR_SUCCESS;
        std::optional<WatchedServiceState> state;
        SC_HANDLE fresh = OpenToWatch(slot, error, state);
        if (!fresh) {
            if (error == ERROR_SERVICE_DOES_NOT_EXIST || error == ERROR_SERVICE_MARKED_FOR_DELETE) {
                Close(slot);
                ReportUnwatched(slot, error, state);
            }
            return;
        }
        if (!state || (slot.reported && *state == slot.reported->first &&
                       QueryBinaryPath(fresh) == slot.reported->second)) {
            ::CloseServiceHandle(fresh);
            return;
        }
        Close(slot);
        slot.handle = fresh;
        Report(slot, state);
        Arm(slot);
    }

    void ArmManager() {
        managerNotify = {};
        managerNotify.dwVersion = SERVICE_NOTIFY_STATUS_CHANGE;
        managerNotify.pfnNotifyCallback = OnManagerNotify;
        managerNotify.pContext = this;
        const DWORD rc = ::NotifyServiceStatusChangeW(manager, SERVICE_NOTIFY_CREATED | SERVICE_NOTIFY_DELETED,
                                                       &managerNotify);
        managerArmed = rc == ERROR_SUCCESS;
        if (!managerArmed) managerNotifies = false;
    }

    void Run() {
        for (;;) {
            if (!manager) {
                manager = ::OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT | SC_MANAGER_ENUMERATE_SERVICE);
                if (manager && managerNotifies) ArmManager();
            }
            if (manager) {
                if (managerFired) {
                    managerFired = false;
                    managerArmed = false;
                    ArmManager();
                }
                for (Slot& slot : slots) {
                    if (slot.fired) Notified(slot);
                    if (!slot.handle)
                        Open(slot);
                    else if (!managerNotifies)
                        Recheck(slot);
                }
            }
            // Everything armed: only a notification or the end wakes the thread.
            // (A notification that came in meanwhile is taken at once.)
            bool allArmed = manager && managerArmed && !managerFired;
            for (const Slot& slot : slots) allArmed = allArmed && (slot.armed || slot.absent) && !slot.fired;
            bool fired = managerFired;
            for (const Slot& slot : slots) fired = fired || slot.fired;
            const DWORD wait = ::WaitForSingleObjectEx(stopEvent.get(), fired ? 0 : allArmed ? INFINITE : kCheckMs, TRUE);
            if (wait == WAIT_OBJECT_0 || wait == WAIT_FAILED) break;
        }
        for (Slot& slot : slots) Close(slot);
        if (manager) ::CloseServiceHandle(manager);
        manager = nullptr;
        ::SleepEx(0, TRUE);
        ::SetEvent(endedEvent.get());
    }
};

}  // namespace

struct ServiceWatcher::Impl {
    std::shared_ptr<Watch> watch;
    std::thread thread;
};

ServiceWatcher::ServiceWatcher(std::vector<std::string> names, Callback onChange) : impl_(std::make_unique<Impl>()) {
    auto watch = std::make_shared<Watch>();
    watch->slots.resize(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        watch->slots[i].name = names[i];
        watch->slots[i].wideName = win32::Wide(names[i]);
    }
    watch->onChange = std::move(onChange);
    *watch->stopEvent.out() = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    *watch->endedEvent.out() = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!watch->stopEvent.valid() || !watch->endedEvent.valid())
        throw win32::MakeError("Cannot create the events of the service watch", ::GetLastError());
    impl_->watch = watch;
    impl_->thread = std::thread([watch] { watch->Run(); });
}

ServiceWatcher::~ServiceWatcher() {
    Watch& watch = *impl_->watch;
    {
        std::lock_guard lock(watch.reportMutex);
        watch.ended = true;
    }
    ::SetEvent(watch.stopEvent.get());
    // Normally the thread lets go of its handles at once (a command that
    // follows may delete the services); a thread held by a stalled manager
    // is not waited for.
    constexpr DWORD kEndWaitMs = 100;
    if (::WaitForSingleObject(watch.endedEvent.get(), kEndWaitMs) == WAIT_OBJECT_0)
        impl_->thread.join();
    else
        impl_->thread.detach();
}

}  // namespace tv::platform
