// The last step of the atomic write on Windows: the written temporary file
// takes the target's place. Apart from the write so that tests can fail its
// two system calls as a scanner or the file system does on a real PC (Wine
// cannot make ReplaceFileW fail half-way).
#pragma once

#include <windows.h>

#include <string>

namespace tv::platform::win32 {

// How long a file held by a scanner or an indexer is tried again. Scanners
// on a real PC hold a file they have just seen for more than a second.
inline constexpr ULONGLONG kReplaceRetryMs = 5000;

// The system calls of the step; tests give their own.
struct ReplaceCalls {
    // ReplaceFileW of target by replacement, without a backup.
    BOOL (*replace)(const wchar_t* target, const wchar_t* replacement);
    // MoveFileExW of from onto to, replacing it, written through.
    BOOL (*move)(const wchar_t* from, const wchar_t* to);
};
const ReplaceCalls& SystemReplaceCalls();

// Puts temp in target's place (path: the target as the caller named it, for
// the error). A target that exists keeps its access list, attributes and
// streams (ReplaceFileW); a missing one takes the temporary file's. Passing
// locks are tried again for retryMs. The temporary file is never deleted
// while the target is gone: when ReplaceFileW has already renamed the target
// away (errors 1176 and 1177) the step is completed with MoveFileExW, and when
// even that fails, the error names the temporary file that holds the content.
void ReplaceWithTemporary(const std::wstring& target, const std::wstring& temp, const std::string& path,
                          const ReplaceCalls& calls, ULONGLONG retryMs = kReplaceRetryMs);

}  // namespace tv::platform::win32
