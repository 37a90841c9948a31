// The atomic replace on Windows where a real PC makes it fail half-way:
// ReplaceFileW has renamed the target away and cannot move the new file in
// (errors 1176 and 1177; Wine cannot produce them, so the two system calls
// are the test's), and a scanner holds the target. The file is never lost.
// Run under Wine by the Windows test script.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Platform.h"
#include "platform/win32/AtomicReplace.h"
#include "support/Fakes.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using platform::win32::ReplaceCalls;
using platform::win32::ReplaceWithTemporary;

// What the test's ReplaceFileW does before it fails, and how its MoveFileExW
// fails before it lets the system's do the move.
DWORD g_replaceError = 0;
bool g_renameTargetAway = false;  // 1177: the target lives on under another name
int g_moveFailures = 0;           // the next moves that fail as under a scanner's lock
int g_moves = 0;

BOOL FailingReplace(const wchar_t* target, const wchar_t* /*replacement*/) {
    if (g_renameTargetAway)
        ::MoveFileExW(target, (std::wstring(target) + L".replaced").c_str(), MOVEFILE_REPLACE_EXISTING);
    else
        ::DeleteFileW(target);
    ::SetLastError(g_replaceError);
    return FALSE;
}

BOOL Move(const wchar_t* from, const wchar_t* to) {
    ++g_moves;
    if (g_moveFailures > 0) {
        --g_moveFailures;
        ::SetLastError(ERROR_SHARING_VIOLATION);
        return FALSE;
    }
    return ::MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

const ReplaceCalls kFailingReplace{&FailingReplace, &Move};

std::wstring Wide(const std::string& path) { return fs::u8path(path).wstring(); }

struct Case {
    const char* name;
    DWORD error;
    bool renamedAway;
    int moveFailures;
};

TEST(WindowsAtomicReplace, AReplaceThatRenamedTheTargetAwayIsCompletedByAMove) {
    const Case cases[] = {
        {"1176, the target gone", ERROR_UNABLE_TO_MOVE_REPLACEMENT, false, 0},
        {"1177, the target renamed", ERROR_UNABLE_TO_MOVE_REPLACEMENT_2, true, 0},
        {"1176, the move held for a while", ERROR_UNABLE_TO_MOVE_REPLACEMENT, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const std::string target = dir.Write("my.php", "old");
        const std::string temp = dir.Write("my.php.tmp-1", "new");
        g_replaceError = c.error;
        g_renameTargetAway = c.renamedAway;
        g_moveFailures = c.moveFailures;
        g_moves = 0;
        EXPECT_NO_THROW(ReplaceWithTemporary(Wide(target), Wide(temp), target, kFailingReplace, 2000));
        EXPECT_EQ(dir.Read("my.php"), "new");
        EXPECT_FALSE(fs::exists(fs::u8path(temp))) << "the temporary file took the target's place";
        EXPECT_EQ(g_moves, c.moveFailures + 1);
    }
}

// A scanner's hold on the target, let go once the replace has met it (not
// after a time that a loaded machine could stretch past the retries).
HANDLE g_scannerHold = INVALID_HANDLE_VALUE;
int g_replaces = 0;

BOOL ReplaceUnderAScanner(const wchar_t* target, const wchar_t* replacement) {
    ++g_replaces;
    const BOOL replaced = platform::win32::SystemReplaceCalls().replace(target, replacement);
    if (!replaced && g_scannerHold != INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(g_scannerHold);
        g_scannerHold = INVALID_HANDLE_VALUE;
        ::SetLastError(error);
    }
    return replaced;
}

TEST(WindowsAtomicReplace, AHoldThatTheReplaceMetIsWaitedOut) {
    test::TempDir dir;
    const std::string target = dir.Write("config.user.json", "old");
    const std::string temp = dir.Write("config.user.json.tmp-1", "new");
    g_scannerHold = ::CreateFileW(Wide(target).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(g_scannerHold, INVALID_HANDLE_VALUE);
    g_replaces = 0;
    const ReplaceCalls underAScanner{&ReplaceUnderAScanner, platform::win32::SystemReplaceCalls().move};
    EXPECT_NO_THROW(ReplaceWithTemporary(Wide(target), Wide(temp), target, underAScanner));
    EXPECT_EQ(g_scannerHold, INVALID_HANDLE_VALUE) << "the hold was never met";
    EXPECT_GE(g_replaces, 2) << "not tried again";
    EXPECT_EQ(dir.Read("config.user.json"), "new");
    EXPECT_FALSE(fs::exists(fs::u8path(temp)));
}

TEST(WindowsAtomicReplace, AMoveThatNeverSucceedsKeepsTheOnlyCopyAndNamesIt) {
    test::TempDir dir;
    const std::string target = dir.Write("config.user.json", "old");
    const std::string temp = dir.Write("config.user.json.tmp-1", "new");
    g_replaceError = ERROR_UNABLE_TO_MOVE_REPLACEMENT;
    g_renameTargetAway = false;
    g_moveFailures = 1 << 30;
    try {
        ReplaceWithTemporary(Wide(target), Wide(temp), target, kFailingReplace, 300);
        FAIL() << "no error";
    } catch (const platform::SystemError& error) {
        EXPECT_EQ(error.code(), ERROR_SHARING_VIOLATION);
        EXPECT_NE(std::string(error.what()).find("config.user.json.tmp-1"), std::string::npos) << error.what();
    }
    g_moveFailures = 0;
    EXPECT_EQ(dir.Read("config.user.json.tmp-1"), "new") << "the new content is kept";
    // The next start does not remove it while the target is missing.
    platform::RemoveStaleTempFiles(target);
    EXPECT_EQ(dir.Read("config.user.json.tmp-1"), "new");
    // Once the target is back, a stale temporary file goes.
    dir.Write("config.user.json", "written again");
    platform::RemoveStaleTempFiles(target);
    EXPECT_FALSE(fs::exists(fs::u8path(temp)));
}

TEST(WindowsAtomicReplace, TheCheckBeforeAChangeNamesWhatTheWriteWouldMeet) {
    test::TempDir dir;
    const std::string path = dir.Write("my.php", "<?php");
    EXPECT_NO_THROW(platform::CheckFileReplaceable(path));
    EXPECT_EQ(std::distance(fs::directory_iterator(fs::u8path(dir.Path())), fs::directory_iterator()), 1)
        << "nothing left beside it";
    ASSERT_TRUE(::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    try {
        platform::CheckFileReplaceable(path);
        ADD_FAILURE() << "a read-only file passed";
    } catch (const platform::SystemError& error) {
        EXPECT_EQ(error.code(), ERROR_FILE_READ_ONLY);
        EXPECT_FALSE(error.reason().empty());
        EXPECT_NE(std::string(error.what()).find(error.reason()), std::string::npos);
    }
    ::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(dir.Read("my.php"), "<?php");
}

}  // namespace
}  // namespace tv
