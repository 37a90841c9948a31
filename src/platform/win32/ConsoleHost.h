// The debug console on Windows lives in a child process of the panel, fed
// through a pipe: a console belongs to its processes, and closing its window
// (from the taskbar, from Windows Terminal) ends them. So it ends the child
// alone, and the panel goes on without a console.
#pragma once

#include <windows.h>

#include <string>

namespace tv::platform::win32 {

// The only argument of the panel's start as the console's host. The entry
// point hands such a start to RunConsoleHost before anything of the panel
// runs (no instance claim, no settings, no window).
inline constexpr wchar_t kConsoleHostArgument[] = L"--console-host";

// The host: opens a console, shows the UTF-8 text that comes on standard
// input (a pipe from the panel) until the pipe ends, which it does when the
// panel ends or dies. Returns the exit code.
int RunConsoleHost();

// The panel's side: starts `program` (a full path) with kConsoleHostArgument
// and sends the console's texts to it from now on. Returns the host's process
// id, 0 when it could not be started (the texts are dropped then).
DWORD StartConsoleHost(const std::wstring& program);

// Whether the console's texts still reach a host; false once it is gone
// (closed by the user) or could not be started.
bool ConsoleHostRunning();

}  // namespace tv::platform::win32
