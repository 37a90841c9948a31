// Child processes on Windows. The panel runs elevated in a folder that ordinary
// users can often write, so a program named by a bare name is never looked up
// in the program's own folder or the working directory, and the child inherits
// nothing but its three standard handles.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <vector>

#include "platform/Platform.h"
#include "platform/win32/Win32Util.h"

namespace tv::platform {

using namespace win32;

namespace {

// How long the output of an ended child is still read: a process it started
// may hold the pipes for hours (cmd /c start, net start launching a service).
constexpr DWORD kOutputGraceMs = 250;
// A child whose output ended is usually ending too; its exit code is taken
// when it comes within this time.
constexpr DWORD kExitGraceMs = 100;

// The program word of a command line, split the way the system does.
std::wstring ProgramWord(const std::wstring& commandLine) {
    std::size_t i = 0;
    while (i < commandLine.size() && (commandLine[i] == L' ' || commandLine[i] == L'\t')) ++i;
    if (i < commandLine.size() && commandLine[i] == L'"') {
        std::size_t end = commandLine.find(L'"', i + 1);
        return commandLine.substr(i + 1, end == std::wstring::npos ? std::wstring::npos : end - i - 1);
    }
    std::size_t end = commandLine.find_first_of(L" \t", i);
    return commandLine.substr(i, end == std::wstring::npos ? std::wstring::npos : end - i);
}

std::wstring Lower(std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

bool IsFile(const std::wstring& path) {
    DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsAbsolute(const std::wstring& path) {
    return (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) ||
           (path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\');
}

// The program that CreateProcessW is to start for the program word, or empty
// when the word is a path the system takes as given.
std::wstring ResolveProgram(const std::wstring& word, DWORD& error) {
    error = 0;
    if (word.empty() || word.find_first_of(L"\\/:") != std::wstring::npos) return {};  // a path: as given
    std::wstring name = Lower(word);
    bool hasExtension = name.find(L'.') != std::wstring::npos;
    std::wstring stem = name.size() > 4 && name.ends_with(L".exe") ? name.substr(0, name.size() - 4) : name;
    // The system's own tools, always from the system's folders.
    if (stem == L"sc" || stem == L"net" || stem == L"cmd" || stem == L"ipconfig")
        return SystemDirectory() + L"\\" + stem + L".exe";
    if (stem == L"explorer") return WindowsDirectory() + L"\\explorer.exe";
    // Any other bare name (the user's own command line): the system's folders,
    // then the absolute folders of PATH; never the program's folder or the
    // working directory, which come first in the system's own search.
    std::vector<std::wstring> folders = {SystemDirectory(), WindowsDirectory()};
    DWORD size = ::GetEnvironmentVariableW(L"PATH", nullptr, 0);
    if (size > 0) {
        std::wstring path(size, L'\0');
        path.resize(::GetEnvironmentVariableW(L"PATH", path.data(), size));
        std::size_t start = 0;
        while (start <= path.size()) {
            std::size_t end = path.find(L';', start);
            if (end == std::wstring::npos) end = path.size();
            std::wstring folder = path.substr(start, end - start);
            if (folder.size() >= 2 && folder.front() == L'"' && folder.back() == L'"')
                folder = folder.substr(1, folder.size() - 2);
            if (IsAbsolute(folder)) folders.push_back(folder);
            start = end + 1;
        }
    }
    for (std::wstring folder : folders) {
        while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) folder.pop_back();
        std::wstring candidate = folder + L"\\" + word;
        if (!hasExtension) candidate += L".exe";
        if (IsFile(candidate)) return candidate;
    }
    error = ERROR_FILE_NOT_FOUND;
    return {};
}

// Whether the program lies in the system's own folders (System32 or the
// Windows folder), by its full path.
bool InSystemFolders(const std::wstring& program) {
    const std::size_t separator = program.find_last_of(L"\\/");
    if (separator == std::wstring::npos) return false;
    const std::wstring folder = Lower(program.substr(0, separator));
    return folder == Lower(SystemDirectory()) || folder == Lower(WindowsDirectory());
}

// One output pipe: our end is overlapped so both pipes and the child are
// watched at once, and it reads straight into the result's buffer.
struct OutputPipe {
    Handle pipe;
    Handle event;
    OVERLAPPED overlapped{};
    OutputBytes* into = nullptr;
    bool open = true;
    bool pending = false;

    void Read() {
        while (open && !pending) {
            // The buffer may move here only: no read is pending into it.
            char* space = into->Reserve(65536);
            overlapped = OVERLAPPED{};
            overlapped.hEvent = event.get();
            DWORD n = 0;
            if (::ReadFile(pipe.get(), space, static_cast<DWORD>(std::min<std::size_t>(into->Room(), 1u << 30)), &n,
                           &overlapped)) {
                // Done at once: the event is set too, so take the bytes here and
                // let the wait see the event as a completed read.
                pending = true;
                return;
            }
            if (::GetLastError() == ERROR_IO_PENDING) {
                pending = true;
                return;
            }
            open = false;  // broken pipe: every writer closed it
        }
    }

    // The read signalled by the event has completed.
    void Complete() {
        DWORD n = 0;
        pending = false;
        if (::GetOverlappedResult(pipe.get(), &overlapped, &n, FALSE)) {
            into->Commit(n);
        } else {
            open = false;
        }
    }

    // Stops a read still waiting for a writer that no longer matters.
    void Cancel() {
        if (!pending) return;
        ::CancelIoEx(pipe.get(), &overlapped);
        DWORD n = 0;
        if (::GetOverlappedResult(pipe.get(), &overlapped, &n, TRUE)) into->Commit(n);
        pending = false;
        open = false;
    }
};

std::atomic<unsigned> pipeCounter{0};

// A pipe whose reading end is ours (overlapped) and whose writing end is given
// to the child (inheritable, synchronous as console programs expect).
void CreateOutputPipe(OutputPipe& pipe, Handle& childEnd, SECURITY_ATTRIBUTES& inherit, OutputBytes& into) {
    std::wstring name = L"\\\\.\\pipe\\tvpanel-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                        std::to_wstring(++pipeCounter) + L"-" + std::to_wstring(::GetTickCount64());
    *pipe.pipe.out() = ::CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0, nullptr);
    if (!pipe.pipe.valid()) {
        *pipe.pipe.out() = nullptr;
        return;
    }
    *childEnd.out() = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, &inherit, OPEN_EXISTING, 0, nullptr);
    if (!childEnd.valid()) *childEnd.out() = nullptr;
    *pipe.event.out() = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    pipe.into = &into;
}

// The child's job object: every process the child starts falls in it too
// (one that asks to break away may), so that a timeout ends them all, and so
// does the panel's end while the call runs: the system ends a job's
// processes when its last handle closes. A call that returns in time
// releases the job first, so that what still runs in it (a program started
// in the background, the services console) is left alone, as it always was.
class ChildJob {
public:
    // fail: the SystemError of an error number.
    template <typename Fail>
    explicit ChildJob(const Fail& fail) {
        *job_.out() = ::CreateJobObjectW(nullptr, nullptr);
        if (!job_.valid()) throw fail(::GetLastError());
        if (!SetLimits(JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_BREAKAWAY_OK)) throw fail(::GetLastError());
    }
    // Released: what still runs in it goes on when the handle closes.
    ~ChildJob() {
        if (!ended_) SetLimits(JOB_OBJECT_LIMIT_BREAKAWAY_OK);
    }
    ChildJob(const ChildJob&) = delete;
    ChildJob& operator=(const ChildJob&) = delete;

    // Where the system refuses (a panel started inside a job that allows no
    // other: Windows 7), the child runs without, and a timeout ends it alone.
    void Assign(HANDLE process) { assigned_ = ::AssignProcessToJobObject(job_.get(), process) != FALSE; }
    // Ends the child and everything of it that still runs.
    void End(HANDLE process, UINT exitCode) {
        if (!assigned_ || !::TerminateJobObject(job_.get(), exitCode)) ::TerminateProcess(process, exitCode);
        ended_ = true;
    }

private:
    bool SetLimits(DWORD flags) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = flags;
        return ::SetInformationJobObject(job_.get(), JobObjectExtendedLimitInformation, &limits, sizeof limits) !=
               FALSE;
    }

    Handle job_;
    bool assigned_ = false;
    bool ended_ = false;
};

}  // namespace

const int TimedOutError = ERROR_TIMEOUT;

SpawnResult Spawn(const SpawnRequest& request) {
    auto fail = [&](DWORD code) {
        return MakeError("Cannot run \"" + request.commandLine + "\"", code);
    };
    std::wstring commandLine = Wide(request.commandLine);
    DWORD resolveError = 0;
    const std::wstring word = ProgramWord(commandLine);
    std::wstring application = ResolveProgram(word, resolveError);
    if (resolveError) throw fail(resolveError);
    // The system's tools work in the system folder: cmd looks for what it is
    // told to run in its working folder first, and any of them may look for a
    // DLL there; the bundle root may hold planted ones.
    std::wstring directory = Wide(request.workingDir);
    if (InSystemFolders(application.empty() ? word : application)) directory = SystemDirectory();

    SpawnResult result;
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    OutputPipe out, err;
    Handle outWrite, errWrite, inRead, inWrite;
    CreateOutputPipe(out, outWrite, inherit, result.out);
    if (!out.pipe.valid() || !outWrite.valid() || !out.event.get()) throw fail(::GetLastError());
    CreateOutputPipe(err, errWrite, inherit, result.err);
    if (!err.pipe.valid() || !errWrite.valid() || !err.event.get()) throw fail(::GetLastError());
    if (!::CreatePipe(inRead.out(), inWrite.out(), &inherit, 0)) throw fail(::GetLastError());
    // Standard input at end of file from the start.
    inWrite.Close();

    // Only these three handles reach the child (and whatever it starts).
    HANDLE inherited[3] = {inRead.get(), outWrite.get(), errWrite.get()};
    SIZE_T listSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listBuffer(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
    if (!::InitializeProcThreadAttributeList(list, 1, 0, &listSize)) throw fail(::GetLastError());
    struct ListGuard {
        LPPROC_THREAD_ATTRIBUTE_LIST list;
        ~ListGuard() { ::DeleteProcThreadAttributeList(list); }
    } listGuard{list};
    if (!::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited, nullptr,
                                     nullptr))
        throw fail(::GetLastError());

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = inRead.get();
    startup.StartupInfo.hStdOutput = outWrite.get();
    startup.StartupInfo.hStdError = errWrite.get();
    startup.lpAttributeList = list;
    if (request.hidden) {
        startup.StartupInfo.dwFlags |= STARTF_USESHOWWINDOW;
        startup.StartupInfo.wShowWindow = SW_HIDE;
    }
    // A hidden child gets no console at all, a shown one a console of its own:
    // neither shares the panel's debug console (its Ctrl+C, its code page).
    // Suspended until it is in its job, so that nothing it starts escapes.
    DWORD flags = CREATE_UNICODE_ENVIRONMENT | EXTENDED_STARTUPINFO_PRESENT | CREATE_SUSPENDED |
                  (request.hidden ? CREATE_NO_WINDOW : CREATE_NEW_CONSOLE);
    commandLine.push_back(L'\0');
    ChildJob job(fail);
    PROCESS_INFORMATION process{};
    // ERROR_INTERNAL_ERROR is a passing failure of the system (Wine gives it now
    // and then under load); nothing was started, so one more try is safe.
    for (int attempt = 1;; ++attempt) {
        if (::CreateProcessW(application.empty() ? nullptr : application.c_str(), commandLine.data(), nullptr, nullptr,
                             TRUE, flags, nullptr, directory.empty() ? nullptr : directory.c_str(),
                             &startup.StartupInfo, &process))
            break;
        const DWORD error = ::GetLastError();
        if (error != ERROR_INTERNAL_ERROR || attempt == 2) throw fail(error);
        ::Sleep(100);
    }
    Handle processHandle(process.hProcess);
    Handle threadHandle(process.hThread);
    job.Assign(processHandle.get());
    if (::ResumeThread(threadHandle.get()) == static_cast<DWORD>(-1)) {
        const DWORD error = ::GetLastError();
        job.End(processHandle.get(), error);
        throw fail(error);
    }
    threadHandle.Close();
    // The child holds its own copies now; ours would keep the pipes open forever.
    outWrite.Close();
    errWrite.Close();
    inRead.Close();

    const ULONGLONG deadline = request.timeLimitMs ? ::GetTickCount64() + request.timeLimitMs : 0;
    bool ended = false;
    const std::atomic<bool>* cancel = request.cancel;
    auto cancelled = [&] { return cancel && cancel->load(); };
    // Reads both pipes until they end; once the child has ended, only
    // briefly more (a process it started may hold them for hours). False
    // when `until` (0: none) or the cancel came first.
    auto read = [&](ULONGLONG until) {
        ULONGLONG graceEnd = ended ? ::GetTickCount64() + kOutputGraceMs : 0;
        out.Read();
        err.Read();
        while (out.open || err.open) {
            const ULONGLONG now = ::GetTickCount64();
            if (graceEnd && now >= graceEnd) return true;
            if (!graceEnd && until && now >= until) return false;
            if (!graceEnd && cancelled()) return false;
            const ULONGLONG end = graceEnd ? graceEnd : until;
            DWORD timeout = end ? static_cast<DWORD>(end - now) : INFINITE;
            if (cancel && !graceEnd) timeout = std::min<DWORD>(timeout, kCancelPollMs);
            HANDLE waitFor[3];
            OutputPipe* owner[3] = {};
            DWORD count = 0;
            for (OutputPipe* pipe : {&out, &err})
                if (pipe->open) {
                    owner[count] = pipe;
                    waitFor[count++] = pipe->event.get();
                }
            if (!ended) waitFor[count++] = processHandle.get();
            const DWORD signalled = ::WaitForMultipleObjects(count, waitFor, FALSE, timeout);
            if (signalled == WAIT_TIMEOUT) continue;  // the checks above decide
            if (signalled >= WAIT_OBJECT_0 + count) throw fail(::GetLastError());
            const DWORD index = signalled - WAIT_OBJECT_0;
            if (owner[index] == nullptr) {
                ended = true;
                graceEnd = ::GetTickCount64() + kOutputGraceMs;
                continue;
            }
            owner[index]->Complete();
            owner[index]->Read();
        }
        return true;
    };
    bool inTime = read(deadline);
    // Waited for: also a child that closed its output and runs on.
    if (inTime && request.wait && !ended) {
        for (;;) {
            const ULONGLONG now = ::GetTickCount64();
            DWORD timeout = !deadline ? INFINITE : now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
            if (cancel) timeout = std::min<DWORD>(timeout, kCancelPollMs);
            inTime = ::WaitForSingleObject(processHandle.get(), timeout) == WAIT_OBJECT_0;
            if (inTime || cancelled() || (deadline && ::GetTickCount64() >= deadline)) break;
        }
    }
    if (!inTime) {
        // Cancelled by the user: ended whatever the limit would have done.
        result.cancelled = cancelled();
        result.timedOut = !result.cancelled;
        if (result.cancelled || !request.leaveRunningAtLimit) {
            job.End(processHandle.get(), result.cancelled ? ERROR_CANCELLED : ERROR_TIMEOUT);
            // What they wrote before they ended, while the pipes close.
            ::WaitForSingleObject(processHandle.get(), kExitGraceMs);
            ended = ::WaitForSingleObject(processHandle.get(), 0) == WAIT_OBJECT_0;
            read(::GetTickCount64() + kOutputGraceMs);
        }
    }
    out.Cancel();
    err.Cancel();

    // A child whose output has just ended is usually ending too.
    if (!result.timedOut && !request.wait) ::WaitForSingleObject(processHandle.get(), kExitGraceMs);
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(processHandle.get(), &code);
    result.exitCode = static_cast<int>(code);
    result.exited = ::WaitForSingleObject(processHandle.get(), 0) == WAIT_OBJECT_0;
    return result;
}

}  // namespace tv::platform
