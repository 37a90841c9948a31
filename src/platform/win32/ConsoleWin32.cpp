// The debug console on Windows: a window of its own beside the panel that must
// never end, freeze or re-encode the panel. It is hosted by a child process
// (ConsoleHost.h): closing the window ends that child, never the panel.
#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Platform.h"
#include "platform/win32/ConsoleHost.h"
#include "platform/win32/Win32Util.h"

// windows.h maps this name to its own A/W functions.
#undef WriteConsole

namespace tv::platform {

using namespace win32;

namespace {

// Ctrl+C and Ctrl+Break in the console would end its host by default; they
// are only for the console's own text here. A close ends the host, as it should.
BOOL WINAPI ConsoleEvent(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

// Where the console's texts go: standard output as it is (a test's pipe, a
// file), the host's pipe, or nowhere once the host is gone.
enum class ConsoleTarget { Output, Host, Gone };

// The console's writes go through a queue to a thread of their own: a write
// to the host's pipe blocks while the host blocks (the user selects text in
// its window, Mark, or a window of Windows Terminal), and the panel's threads
// must never wait for that. When the queue is full, texts are dropped and
// counted; the count is written once the host takes text again.
class ConsoleQueue {
public:
    static ConsoleQueue& Instance() {
        // Never destroyed: the writing thread may still run at the end.
        static ConsoleQueue* queue = new ConsoleQueue;
        return *queue;
    }

    // From now on the texts go into `pipe`, the host's standard input (once
    // per host: the console is opened once).
    void SendTo(HANDLE pipe) {
        std::lock_guard lock(mutex_);
        pipe_ = pipe;
        target_ = ConsoleTarget::Host;
        if (!started_) {
            started_ = true;
            std::thread([this] { Run(); }).detach();
        }
    }
    void SetTarget(ConsoleTarget target) {
        std::lock_guard lock(mutex_);
        target_ = target;
    }

    void Push(std::string text) {
        std::unique_lock lock(mutex_);
        switch (target_) {
            case ConsoleTarget::Gone:
                return;
            case ConsoleTarget::Output:
                // Written at once, so that nothing is lost at the end.
                lock.unlock();
                std::fwrite(text.data(), 1, text.size(), stdout);
                std::fflush(stdout);
                return;
            case ConsoleTarget::Host:
                break;
        }
        if (bytes_ + text.size() > kMaxBytes) {
            ++dropped_;
            return;
        }
        bytes_ += text.size();
        texts_.push_back(std::move(text));
        ready_.notify_one();
    }

    bool Shown() {
        std::lock_guard lock(mutex_);
        return target_ != ConsoleTarget::Gone;
    }

private:
    static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;

    void Run() {
        for (;;) {
            std::string text;
            HANDLE pipe = nullptr;
            {
                std::unique_lock lock(mutex_);
                ready_.wait(lock, [this] { return !texts_.empty() || dropped_ > 0; });
                if (dropped_ > 0 && texts_.empty()) {
                    text = "\r\n[" + std::to_string(dropped_) + " console texts dropped]\r\n";
                    dropped_ = 0;
                } else {
                    text = std::move(texts_.front());
                    texts_.pop_front();
                    bytes_ -= text.size();
                }
                pipe = pipe_;
            }
            if (!WriteAll(pipe, text)) {
                // The host has ended (its window was closed): the panel goes
                // on without a console, and what waits is let go.
                std::lock_guard lock(mutex_);
                target_ = ConsoleTarget::Gone;
                ::CloseHandle(pipe_);
                pipe_ = nullptr;
                started_ = false;
                texts_.clear();
                bytes_ = 0;
                dropped_ = 0;
                return;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> texts_;
    std::size_t bytes_ = 0;
    std::size_t dropped_ = 0;
    ConsoleTarget target_ = ConsoleTarget::Output;
    HANDLE pipe_ = nullptr;
    bool started_ = false;
};

// The length of `bytes` without an incomplete UTF-8 character at its end:
// a character may come in two reads of the pipe.
std::size_t CompleteUtf8Length(const std::string& bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const unsigned char c = static_cast<unsigned char>(bytes[size - back]);
        if ((c & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

// Standard output of a program whose output was redirected (a test's pipe,
// a file): the texts go there, as they always did.
bool OutputRedirected() {
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    if (!out || out == INVALID_HANDLE_VALUE) return false;
    const DWORD type = ::GetFileType(out);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

}  // namespace

namespace win32 {

int RunConsoleHost() {
    // The panel's pipe, taken before the console replaces the standard handles.
    const HANDLE pipe = ::GetStdHandle(STD_INPUT_HANDLE);
    // A windowed program gets no console from its start (CREATE_NEW_CONSOLE
    // does not apply to it): it asks for one. One it already has is kept.
    ::AllocConsole();
    ::SetConsoleCtrlHandler(ConsoleEvent, TRUE);
    // One click in a console with QuickEdit selects text and holds every write
    // to it until a key is pressed; the panel's texts would wait in the pipe.
    Handle input(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
    DWORD mode = 0;
    if (input.valid() && ::GetConsoleMode(input.get(), &mode))
        ::SetConsoleMode(input.get(), (mode & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE)) | ENABLE_EXTENDED_FLAGS);
    Handle output(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr));

    // UTF-8 from the panel, shown as UTF-16: the console's code page is left alone.
    std::string pending;
    std::vector<char> buffer(65536);
    for (;;) {
        DWORD n = 0;
        if (!pipe || pipe == INVALID_HANDLE_VALUE ||
            !::ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), &n, nullptr) || n == 0)
            break;  // the panel has ended (or died)
        pending.append(buffer.data(), n);
        const std::size_t complete = CompleteUtf8Length(pending);
        const std::wstring wide = Wide(std::string_view(pending).substr(0, complete));
        pending.erase(0, complete);
        DWORD written = 0;
        if (output.valid())
            ::WriteConsoleW(output.get(), wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    }
    return 0;
}

DWORD StartConsoleHost(const std::wstring& program) {
    ConsoleQueue& queue = ConsoleQueue::Instance();
    // Only the reading end may reach the host, and through nothing else: a
    // copy of the writing end anywhere would keep the host from seeing the
    // panel's end. The reading end is inheritable for the start alone.
    Handle read, write;
    if (!::CreatePipe(read.out(), write.out(), nullptr, 0) ||
        !::SetHandleInformation(read.get(), HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
        queue.SetTarget(ConsoleTarget::Gone);
        return 0;
    }
    HANDLE inherited[1] = {read.get()};
    SIZE_T listSize = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<unsigned char> listBuffer(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
    bool started = false;
    PROCESS_INFORMATION process{};
    if (::InitializeProcThreadAttributeList(list, 1, 0, &listSize)) {
        if (::UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited, sizeof inherited,
                                        nullptr, nullptr)) {
            STARTUPINFOEXW startup{};
            startup.StartupInfo.cb = sizeof startup;
            startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
            startup.StartupInfo.hStdInput = read.get();
            // The full path as the application: never looked up by a bare name.
            // It works in the system folder, not in the bundle that users may write.
            std::wstring commandLine = L"\"" + program + L"\" " + kConsoleHostArgument;
            const std::wstring folder = SystemDirectory();
            started = ::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                       EXTENDED_STARTUPINFO_PRESENT | CREATE_NEW_CONSOLE, nullptr, folder.c_str(),
                                       &startup.StartupInfo, &process) != FALSE;
        }
        ::DeleteProcThreadAttributeList(list);
    }
    if (!started) {
        queue.SetTarget(ConsoleTarget::Gone);
        return 0;
    }
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // The host holds its own copy now; ours would keep the pipe open after it ends.
    read.Close();
    queue.SendTo(write.get());
    *write.out() = nullptr;  // the queue owns it now
    return process.dwProcessId;
}

bool ConsoleHostRunning() { return ConsoleQueue::Instance().Shown(); }

}  // namespace win32

void OpenConsole() {
    if (OutputRedirected()) return;
    // The host is this program again, by its full path: the panel runs
    // elevated in a folder that ordinary users may write.
    std::wstring program;
    try {
        program = Wide(ExecutablePath());
    } catch (const SystemError&) {
        // Without its path no host: the texts are dropped, the panel goes on.
        ConsoleQueue::Instance().SetTarget(ConsoleTarget::Gone);
        return;
    }
    StartConsoleHost(program);
}

void WriteConsole(const std::string& utf8) { ConsoleQueue::Instance().Push(utf8); }

bool ConsoleShown() { return ConsoleQueue::Instance().Shown(); }

}  // namespace tv::platform
