// The window driver of the tests under Wine (tests/wine/driver.py is its
// other end): answers questions about the panel's windows and posts the
// messages a click or a menu choice sends. Clicks with the mouse and key
// presses go through the X server (xdotool) instead, as a user's do.
//
// Two programs serve it: tvdrive.exe from beside the panel (the real
// tvpanel.exe of the end-to-end run) and tvpanel_viewtest.exe from inside the
// panel's process, where the menus can be read too (Wine's menus are
// invisible to other processes).
#pragma once

#include <windows.h>

namespace tv::test {

// Reads one request per line from `in` and writes one answer per line to
// `out` until `in` ends. A request is a command and its arguments separated
// by tabs; an answer is "@@ok" or "@@error" followed by tab-separated values.
// Tabs, line breaks and backslashes inside a value are escaped as \t, \n, \r
// and \\.
void ServeDriver(HANDLE in, HANDLE out);

}  // namespace tv::test
