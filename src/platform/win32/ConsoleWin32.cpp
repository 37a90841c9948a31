// The debug console on Windows: a window of its own beside the panel that must
// never end, freeze or re-encode the panel.
#include <windows.h>

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/Platform.h"
#include "platform/win32/Win32Util.h"

// windows.h maps this name to its own A/W functions.
#undef WriteConsole

namespace tv::platform {

using namespace win32;

namespace {

// Ctrl+C and Ctrl+Break in the console end the panel by default; they are only
// for the console's own text here. (The close event cannot be refused once it
// comes: the close command is taken off the console's window instead.)
BOOL WINAPI ConsoleEvent(DWORD event) { return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT; }

// The console's writes go through a queue to a thread of their own: a write
// to a console blocks while the user selects text in it (Mark, or a window
// of Windows Terminal), and the panel's threads must never wait for that.
// When the queue is full, texts are dropped and counted; the count is
// written once the console takes text again.
class ConsoleQueue {
public:
    static ConsoleQueue& Instance() {
        // Never destroyed: the writing thread may still run at the end.
        static ConsoleQueue* queue = new ConsoleQueue;
        return *queue;
    }
    void Push(std::string text) {
        std::lock_guard lock(mutex_);
        if (bytes_ + text.size() > kMaxBytes) {
            ++dropped_;
            return;
        }
        bytes_ += text.size();
        texts_.push_back(std::move(text));
        ready_.notify_one();
    }

private:
    static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;

    ConsoleQueue() { std::thread([this] { Run(); }).detach(); }
    void Run() {
        for (;;) {
            std::string text;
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
            }
            Write(text);
        }
    }
    static void Write(const std::string& utf8) {
        std::wstring wide = Wide(utf8);
        DWORD written = 0;
        ::WriteConsoleW(::GetStdHandle(STD_OUTPUT_HANDLE), wide.data(), static_cast<DWORD>(wide.size()), &written,
                        nullptr);
    }

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::string> texts_;
    std::size_t bytes_ = 0;
    std::size_t dropped_ = 0;
};

}  // namespace

void OpenConsole() {
    // A windowed program has no console of its own; this one gets a fresh one.
    // Its code page is left alone: the text goes in as UTF-16.
    ::AllocConsole();
    FILE* ignored = nullptr;
    ::freopen_s(&ignored, "CONOUT$", "w", stdout);
    ::freopen_s(&ignored, "CONOUT$", "w", stderr);
    ::freopen_s(&ignored, "CONIN$", "r", stdin);
    ::SetConsoleCtrlHandler(ConsoleEvent, TRUE);
    // Closing the console window would end the whole panel without saving.
    if (HWND window = ::GetConsoleWindow())
        if (HMENU menu = ::GetSystemMenu(window, FALSE)) ::DeleteMenu(menu, SC_CLOSE, MF_BYCOMMAND);
    // One click in a console with QuickEdit selects text and blocks every write
    // to it, and so the panel, until a key is pressed.
    Handle input(::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
    DWORD mode = 0;
    if (input.valid() && ::GetConsoleMode(input.get(), &mode))
        ::SetConsoleMode(input.get(), (mode & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE)) | ENABLE_EXTENDED_FLAGS);
}

void WriteConsole(const std::string& utf8) {
    HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out && out != INVALID_HANDLE_VALUE && ::GetConsoleMode(out, &mode)) {
        ConsoleQueue::Instance().Push(utf8);
    } else {
        // Redirected (a test's pipe, a file): written at once, nothing is lost at the end.
        std::fwrite(utf8.data(), 1, utf8.size(), stdout);
        std::fflush(stdout);
    }
}

}  // namespace tv::platform
