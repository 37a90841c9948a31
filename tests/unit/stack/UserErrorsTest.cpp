#include "stack/UserErrors.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/JsonStore.h"
#include "platform/Platform.h"
#include "stack/Language.h"
#include "support/Fakes.h"

namespace tv {
namespace {

using test::FakeWorld;

// What the error boxes say: the system's reason inside a sentence of the
// window's language; errors that tell nothing keep their own text.
TEST(UserErrorText, ErrorsThatTellWhatFailedAreSaidInTheActiveLanguage) {
    const platform::SystemError open("Cannot open \"http://x/\": xdg-open ended with exit code 4", 4,
                                     {"open", "http://x/", "xdg-open ended with exit code 4"});
    const platform::SystemError read("Cannot read file \"/b/f\": Permission denied (system error 13)", 13,
                                     {"read", "/b/f", "Permission denied (system error 13)"});
    const platform::SystemError write("Cannot write file \"/b/f\": No space left on device (system error 28)", 28,
                                      {"write", "/b/f", "No space left on device (system error 28)"});
    const platform::SystemError replace("Cannot replace file \"/b/f\": Busy (system error 16)", 16,
                                        {"replace", "/b/f", "Busy (system error 16)"});
    const platform::SystemError untold("Cannot create a pipe: Too many open files (system error 24)", 24);
    const platform::SystemError protect("Cannot protect file \"/b/f\": Busy", 16, {"protect", "/b/f", "Busy"});
    const SettingsFileError settings("/b/runner/config.user.json", "is not valid JSON: syntax error at line 1");
    const std::runtime_error plain("Unexpected end");
    struct Case {
        const std::exception* error;
        std::string zh, en;
    } cases[] = {
        {&open, "无法打开 http://x/：xdg-open ended with exit code 4", "Cannot open http://x/: xdg-open ended with exit code 4"},
        {&read, "无法读取文件 /b/f：Permission denied (system error 13)",
         "Cannot read the file /b/f: Permission denied (system error 13)"},
        {&write, "无法写入文件 /b/f：No space left on device (system error 28)",
         "Cannot write the file /b/f: No space left on device (system error 28)"},
        {&replace, "无法写入文件 /b/f：Busy (system error 16)", "Cannot write the file /b/f: Busy (system error 16)"},
        {&untold, untold.what(), untold.what()},
        {&protect, protect.what(), protect.what()},
        {&settings, "设置文件 /b/runner/config.user.json 无法使用：is not valid JSON: syntax error at line 1",
         "The settings file /b/runner/config.user.json cannot be used: is not valid JSON: syntax error at line 1"},
        {&plain, "Unexpected end", "Unexpected end"},
    };
    for (const char* code : {"zh_cn", "en"}) {
        FakeWorld w;
        LoadLanguage(w.ctx, code, false, std::string(TV_SOURCE_DIR) + "/bundle/runner/");
        for (const Case& c : cases)
            EXPECT_EQ(UserErrorText(w.ctx, *c.error), std::string(code) == "en" ? c.en : c.zh) << c.error->what();
    }
}

TEST(OpenInShell, AFailedOpeningIsLoggedAndPassedOn) {
    FakeWorld w;
    OpenInShell(w.ctx, "http://127.0.0.1/", false);
    OpenInShell(w.ctx, "/b/backup", true);
    EXPECT_EQ(w.shell.opened, (std::vector<std::string>{"http://127.0.0.1/"}));
    EXPECT_EQ(w.shell.folders, (std::vector<std::string>{"/b/backup"}));
    EXPECT_EQ(w.Log(), "");

    w.shell.failReason = "xdg-open ended with exit code 4";
    EXPECT_THROW(OpenInShell(w.ctx, "/b/backup", true), platform::SystemError);
    EXPECT_EQ(w.Log(), "\r\n无法打开 /b/backup：xdg-open ended with exit code 4");
}

}  // namespace
}  // namespace tv
