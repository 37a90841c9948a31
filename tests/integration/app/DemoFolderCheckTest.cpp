// scripts/check-bundle-folder.sh, which demo.sh runs before it builds
// anything, must refuse exactly the folders the panel refuses and say it in
// the panel's words: both are run on the same folders, in every language.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "app/Settings.h"
#include "app/Startup.h"
#include "stack/Language.h"
#include "support/Fakes.h"

namespace tv {
namespace {

struct ScriptResult {
    int status = -1;
    std::string message;
};

std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

ScriptResult RunCheck(const std::string& folder, const std::string& language) {
    const std::string command = "TVDEMO_LANGUAGE=" + language + " " TV_SOURCE_DIR "/scripts/check-bundle-folder.sh " +
                                Quoted(folder) + " 2>&1 >/dev/null";
    ScriptResult result;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.message.append(buffer, n);
    const int status = pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(DemoFolderCheck, RefusesWhatThePanelRefusesWithItsWordsAndFollowsLinks) {
    test::TempDir dir;
    const std::string root = dir.Path();
    // A link with an allowed name to a folder the panel refuses, and the
    // other way round: the real path decides, as for the running panel.
    std::filesystem::create_directories(root + "my-real/inner");
    std::filesystem::create_directories(root + "fine_real");
    std::filesystem::create_directory_symlink(root + "my-real", root + "clean_link");
    std::filesystem::create_directory_symlink(root + "fine_real", root + "odd.link");
    struct Case {
        std::string folder;    // as given to demo.sh
        std::string location;  // where the panel finds itself
    } cases[] = {
        {root + "tv_1/bundle", root + "tv_1/bundle/"},
        {root + "fine_real/", root + "fine_real/"},
        {root + "odd.link/bundle", root + "fine_real/bundle/"},
        {root + "clean_link/inner", root + "my-real/inner/"},
        {root + "my web/bundle", root + "my web/bundle/"},
        {root + "tv.1/bundle", root + "tv.1/bundle/"},
        {root + "张三/bundle", root + "张三/bundle/"},
        {root + "a\\b/bundle", root + "a\\b/bundle/"},
        {root + "a:b", root + "a:b/"},
        {root + "a\tb", root + "a\tb/"},
        {root + "\xE5x", root + "\xE5x/"},
        {root + "a(1)", root + "a(1)/"},
    };
    for (const char* language : {"zh_cn", "zh_tw", "en"}) {
        test::FakeWorld w;
        LoadLanguage(w.ctx, language, true, TV_SOURCE_DIR "/bundle/runner/");
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.folder);
            w.ctx.ExecutablePath = c.location + "tvpanel";
            const ScriptResult result = RunCheck(c.folder, language);
            if (CheckAppLocation(c.location)) {
                EXPECT_EQ(result.status, 0);
                EXPECT_EQ(result.message, "");
            } else {
                EXPECT_EQ(result.status, 1);
                EXPECT_EQ(result.message, WrongAppLocationText(w.ctx, c.location) + "\n");
            }
        }
    }
}

}  // namespace
}  // namespace tv
