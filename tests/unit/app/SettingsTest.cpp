/*
 * Checks how settings are loaded, saved and released, how the version text is made, and which
 * folders a bundle may sit in. The settings tests build a Bundle, put files in its runner folder,
 * call LoadConfig on its context, then look at the context, the file on disk and the console.
 * SaveConfig and CloseConfig work from what that load left in the context: the store, the record
 * and the failure flag. Time comes from the fake world's clock, so saved files and the names of
 * damaged copies can be compared exactly. The version and location tests need no bundle.
 */
#include "app/Settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#ifndef _WIN32
#endif

#include "core/Format.h"
#include "stack/Version.h"
#include "support/Fakes.h"

namespace tv {
namespace {

// The virtual clock's 2026-05-17 10:30 as days since 1899-12-30.
const std::string kSavedTime = "4.61594375e+04";

// A bundle in a temporary folder with the program at its root.
struct Bundle {
    test::TempDir dir;
    test::FakeWorld world;
    // Refers to this object's own world, so a member-wise copy would still point at the first
    // one's context.
    Context& ctx = world.ctx;

    Bundle() {
        // Path() ends in a separator, as names are appended to it without one. LoadConfig derives
        // the bundle's folders from this path, so it is set before any load.
        ctx.ExecutablePath = dir.Path() + "tvpanel";
        // A save does not create a missing runner folder, so it has to exist from the start.
        std::filesystem::create_directory(dir.Path() + "runner");
    }
    std::string UserFile() const { return dir.Path() + "runner/config.user.json"; }
    // Call it before LoadConfig: the load picks the content up, and a later save rewrites the
    // file.
    void WriteUserFile(const std::string& content) const { dir.Write("runner/config.user.json", content); }
    std::string ReadUserFile() const { return dir.Read("runner/config.user.json"); }
};

TEST(Settings, EnvironmentComesFromTheExecutablesFolder) {
    Bundle bundle;
    const std::string root = bundle.dir.Path();
    // False because there is no user file to read; the defaults still apply.
    EXPECT_FALSE(LoadConfig(bundle.ctx));
    const OsEnvironmentRecord& os = bundle.ctx.OsEnvironment;
    EXPECT_EQ(os.Exe, root + "tvpanel");
    EXPECT_EQ(os.Location, root);
    EXPECT_EQ(os.RunnerLocation, root + "runner/");
    EXPECT_EQ(os.ConfigFile, root + "runner/config.ini");
    EXPECT_EQ(os.UserConfigFile, root + "runner/config.user.json");
    EXPECT_EQ(os.Architecture, "x86");
    // Both objects exist although neither file was written, so a later save has a store to work
    // with.
    ASSERT_TRUE(bundle.ctx.ConfigIni);
    ASSERT_TRUE(bundle.ctx.UserConfigStore);
    EXPECT_EQ(bundle.ctx.DebugMode, 0);
}

TEST(Settings, FirstSaveWritesEveryMemberInTheTablesOrder) {
    Bundle bundle;
    LoadConfig(bundle.ctx);
    const UserConfigurationRecord& user = bundle.ctx.UserConfiguration;
    EXPECT_EQ(user.LastRunTime, 0);
    EXPECT_EQ(user.ApachePort, 80);
    EXPECT_EQ(user.MysqlPort, 3306);
    EXPECT_EQ(user.Language, "zh_cn");
    EXPECT_FALSE(user.AutoChangePort);
    EXPECT_TRUE(user.EnableApacheAuth);
    EXPECT_EQ(user.ApacheAuthAccount, "");
    EXPECT_EQ(user.ApacheAuthPassword, "");

    bundle.ctx.UserConfiguration.ApacheAuthAccount = "tarvo";
    // The quote inside the password shows that strings are escaped when written and restored when
    // read.
    bundle.ctx.UserConfiguration.ApacheAuthPassword = "Pw\"1";
    // The second argument, false, keeps the store in the context; true releases it after the save.
    EXPECT_TRUE(SaveConfig(bundle.ctx, false));
    // The text is compared whole, so member order, spacing and number format are all part of what
    // is checked.
    EXPECT_EQ(bundle.ReadUserFile(),
              R"({ "LastRunTime" : )" + kSavedTime + R"(, "language" : "zh_cn", "apache" : { "port" : 80 }, )"
              R"("mysql" : { "port" : 3306 }, "AutoChangePort" : false, "EnableApacheAuth" : true, )"
              R"("ApacheAuthAccount" : "tarvo", "ApacheAuthPassword" : "Pw\"1" })");
#ifndef _WIN32
    // The file holds the account and its password, so group and others get no access. The mask
    // drops bits beyond the nine permission bits before comparing.
    EXPECT_EQ(std::filesystem::status(bundle.UserFile()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif
    ASSERT_TRUE(bundle.ctx.UserConfigStore) << "kept for later saves";
    EXPECT_EQ(bundle.ctx.UserConfiguration.LastRunTime, 0) << "the saved time goes into the file only";

    // The next run reads it all back.
    Bundle next;
    std::filesystem::copy_file(bundle.UserFile(), next.UserFile());
    EXPECT_TRUE(LoadConfig(next.ctx));
    // The file holds 46159.4375, the day with its time; the record keeps the whole day, without
    // the .4375 that stands for 10:30.
    EXPECT_EQ(next.ctx.UserConfiguration.LastRunTime, 46159);
    EXPECT_EQ(next.ctx.UserConfiguration.ApacheAuthAccount, "tarvo");
    EXPECT_EQ(next.ctx.UserConfiguration.ApacheAuthPassword, "Pw\"1");
}

TEST(Settings, ExistingFilesKeepTheirOrderAndUnknownMembers) {
    // Members already in the file stay in place and missing ones are appended in the table's
    // order. A known member of the wrong type counts as missing: in the third case port is the
    // string "8080", so ApachePort is 80 and the saved object becomes { "ssl" : true, "port" : 80
    // }, with port moved to the end.
    struct Case {
        const char* what;
        // A top-level "apache/port" is a plain member with a slash in its name, not a path into
        // the apache object: its 8080 survives the save, but ApachePort stays 80.
        std::string content;
        // 4294967376 is 2^32 + 80, too large for 32 bits, and gives 80, which is also the default.
        // -3 fits an int and passes through load and save unchanged.
        int apachePort, mysqlPort;
        std::string language;
        bool autoChangePort;
        // The whole file after one load and one save with no change in between. An existing
        // numeric LastRunTime keeps its place but takes the clock's time.
        std::string saved;
    } cases[] = {
        {"only apache", R"({ "apache" : { "port" : 8080 } })", 8080, 3306, "zh_cn", false,
         R"({ "apache" : { "port" : 8080 }, "LastRunTime" : )" + kSavedTime +
             R"(, "language" : "zh_cn", "mysql" : { "port" : 3306 }, "AutoChangePort" : false, )"
             R"("EnableApacheAuth" : true, "ApacheAuthAccount" : "", "ApacheAuthPassword" : "" })"},
        {"a literal top-level \"apache/port\"", R"({"apache/port":8080,"mysql":{"port":3307,"x":"y"}})", 80, 3307,
         "zh_cn", false,
         R"({ "apache/port" : 8080, "mysql" : { "port" : 3307, "x" : "y" }, "LastRunTime" : )" + kSavedTime +
             R"(, "language" : "zh_cn", "apache" : { "port" : 80 }, "AutoChangePort" : false, )"
             R"("EnableApacheAuth" : true, "ApacheAuthAccount" : "", "ApacheAuthPassword" : "" })"},
        {"members of other types", R"({"extra":[1,{"n":null}],"LastRunTime":4.5e4,"language":7,)"
                                   R"("apache":{"port":"8080","ssl":true},"mysql":3307,"AutoChangePort":true,)"
                                   R"("EnableApacheAuth":"no","ApacheAuthAccount":"中文","ApacheAuthPassword":"p"})",
         80, 3306, "zh_cn", true,
         R"({ "extra" : [ 1, { "n" : null } ], "LastRunTime" : )" + kSavedTime +
             R"(, "apache" : { "ssl" : true, "port" : 80 }, "AutoChangePort" : true, "ApacheAuthAccount" : "中文", )"
             R"("ApacheAuthPassword" : "p", "language" : "zh_cn", "mysql" : { "port" : 3306 }, )"
             R"("EnableApacheAuth" : true })"},
        {"ports out of range", R"({"apache":{"port":4294967376},"mysql":{"port":-3},"language":"en"})", 80, -3,
         "en", false,
         R"({ "apache" : { "port" : 80 }, "mysql" : { "port" : -3 }, "language" : "en", "LastRunTime" : )" +
             kSavedTime +
             R"(, "AutoChangePort" : false, "EnableApacheAuth" : true, "ApacheAuthAccount" : "", )"
             R"("ApacheAuthPassword" : "" })"},
    };
    for (const Case& c : cases) {
        Bundle bundle;
        bundle.WriteUserFile(c.content);
        LoadConfig(bundle.ctx);
        const UserConfigurationRecord& user = bundle.ctx.UserConfiguration;
        EXPECT_EQ(user.ApachePort, c.apachePort) << c.what;
        EXPECT_EQ(user.MysqlPort, c.mysqlPort) << c.what;
        EXPECT_EQ(user.Language, c.language) << c.what;
        EXPECT_EQ(user.AutoChangePort, c.autoChangePort) << c.what;
        SaveConfig(bundle.ctx, false);
        EXPECT_EQ(bundle.ReadUserFile(), c.saved) << c.what;
    }
}

TEST(Settings, DebugModeAndTheEnvironmentBlockOnTheConsole) {
    struct Case {
        // Section and key names match in either case and a plus sign is accepted. An empty value,
        // or a mode outside [debug], counts as 0.
        std::string configIni;
        int mode;
    } cases[] = {
        {"[debug]\nmode = 1", 1}, {"[DEBUG]\nMode=+2", 2}, {"[debug]\nmode = -1", -1},
        {"[debug]\nmode =", 0},   {"mode = 3", 0},
    };
    for (const Case& c : cases) {
        Bundle bundle;
        const std::string root = bundle.dir.Path();
        bundle.dir.Write("runner/config.ini", c.configIni);
        LoadConfig(bundle.ctx);
        EXPECT_EQ(bundle.ctx.DebugMode, c.mode) << c.configIni;
        std::string expected;
        // With a mode of 0 or -1 the expected text stays empty, so any console output fails the
        // case.
        if (c.mode > 0)
            expected = "=== Debug Console [Mode: " + std::to_string(c.mode) +
                       "] ===\r\n"
                       "\r\nOS environment info:"
                       "\r\n    os.Architecture  : x86"
                       "\r\n    os.Exe           : " + root + "tvpanel"
                       "\r\n    os.Location      : " + root +
                       "\r\n    os.RunnerLocation: " + root + "runner/";
        EXPECT_EQ(bundle.world.console.Text(), expected) << c.configIni;
    }
}

TEST(Settings, DebugModeThatIsNoWholeNumberRaises) {
    // A value is refused as a whole, not read up to its first bad character: "2x" does not become
    // 2, nor "1.5" 1. 99999999999 is a whole number but exceeds 2147483647, the largest 32-bit
    // int.
    for (const char* value : {"abc", "1.5", "2x", "99999999999", "0x10", "- 1"}) {
        Bundle bundle;
        bundle.dir.Write("runner/config.ini", std::string("[debug]\nmode = ") + value);
        // This file is valid, so a change to it could only come from the failed load or the close
        // after it.
        bundle.WriteUserFile(R"({"apache":{"port":8080}})");
        try {
            LoadConfig(bundle.ctx);
            ADD_FAILURE() << value;
        } catch (const std::runtime_error& error) {
            // The message has to name the setting, so that the user can find it in config.ini.
            EXPECT_NE(std::string(error.what()).find("debug/mode"), std::string::npos) << error.what();
        }
        // The settings were never read, so the exit must not write defaults over them.
        EXPECT_NO_THROW(CloseConfig(bundle.ctx));
        // A save would show here at once: it would add spaces and the missing members to this
        // compact text.
        EXPECT_EQ(bundle.ReadUserFile(), R"({"apache":{"port":8080}})");
        EXPECT_FALSE(bundle.ctx.ConfigIni);
    }
}

TEST(Settings, ADamagedFileIsMovedAsideAndTheDefaultsApply) {
    // The name carries the virtual clock's 2026-05-17 10:30:00. As the test puts a file there
    // first, the damaged one gets "-2" after this name.
    const std::string copy = "runner/config.user.json.damaged-20260517-103000";
    // Cut-off JSON, plain text, a valid array where an object is needed, an empty file and 300
    // unclosed brackets all count as damage.
    for (const std::string& content :
         std::vector<std::string>{R"({ "apache" : { "port" : 8080 )", "not json", "[]", "", std::string(300, '[')}) {
        SCOPED_TRACE(content);
        Bundle bundle;
        bundle.WriteUserFile(content);
        // A copy of an earlier damage in the same second is not written over.
        bundle.dir.Write(copy, "earlier");
        EXPECT_FALSE(LoadConfig(bundle.ctx));
        // Damage is dealt with by moving the file, so the flag stays clear and saving remains
        // possible, unlike after a file that could not be read.
        EXPECT_FALSE(bundle.ctx.UserConfigLoadFailed);
        EXPECT_EQ(bundle.ctx.UserConfigDamagedCopy, bundle.dir.Path() + copy + "-2");
        EXPECT_EQ(bundle.dir.Read(copy + "-2"), content);
        EXPECT_EQ(bundle.dir.Read(copy), "earlier");
        // The file was moved, not copied, which leaves its path free for the next save.
        EXPECT_FALSE(std::filesystem::exists(bundle.UserFile()));
        EXPECT_EQ(bundle.ctx.UserConfiguration.ApachePort, 80);

        // The next save makes a new file; the copy stays.
        SaveConfig(bundle.ctx, false);
        EXPECT_NE(bundle.ReadUserFile().find(R"("apache" : { "port" : 80 })"), std::string::npos);
        EXPECT_EQ(bundle.dir.Read(copy + "-2"), content);
    }
}

TEST(Settings, AFileThatCannotBeReadIsNeverOverwritten) {
    // A folder in the file's place.
    Bundle bundle;
    // A folder at this path exists but cannot be read as a file, so the load can neither parse it
    // nor treat it as missing.
    std::filesystem::create_directory(bundle.UserFile());
    try {
        LoadConfig(bundle.ctx);
        ADD_FAILURE() << "loaded a folder";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find(bundle.UserFile()), std::string::npos) << error.what();
    }
    EXPECT_TRUE(bundle.ctx.UserConfigLoadFailed);
    // An explicit save raises, while the close at exit passes quietly and still releases both
    // objects.
    EXPECT_THROW(SaveConfig(bundle.ctx, false), std::runtime_error);
    EXPECT_NO_THROW(CloseConfig(bundle.ctx));
    EXPECT_TRUE(std::filesystem::is_directory(bundle.UserFile()));
    EXPECT_FALSE(bundle.ctx.ConfigIni);
    EXPECT_FALSE(bundle.ctx.UserConfigStore);
}

TEST(Settings, CloseConfigSavesAndReleasesEverything) {
    Bundle bundle;
    LoadConfig(bundle.ctx);
    // The change is made in memory after the load, so a 3307 in the file can only have been
    // written by the close.
    bundle.ctx.UserConfiguration.MysqlPort = 3307;
    CloseConfig(bundle.ctx);
    EXPECT_NE(bundle.ReadUserFile().find(R"("mysql" : { "port" : 3307 })"), std::string::npos);
    EXPECT_FALSE(bundle.ctx.UserConfigStore);
    EXPECT_FALSE(bundle.ctx.ConfigIni);

    // Closing before anything was loaded writes nothing.
    Bundle unloaded;
    EXPECT_NO_THROW(CloseConfig(unloaded.ctx));
    EXPECT_FALSE(std::filesystem::exists(unloaded.UserFile()));
}

TEST(Settings, AFailedWriteRaisesNamesTheFileAndStillReleases) {
    Bundle bundle;
    // Debug mode 1 turns the console on, where the last check looks for the failed save.
    bundle.dir.Write("runner/config.ini", "[debug]\nmode = 1");
    LoadConfig(bundle.ctx);
    // The folder goes after the load and before the saves, so the store is in place and only the
    // writing fails.
    std::filesystem::remove_all(bundle.dir.Path() + "runner");
    // The order matters: the pass with false must leave the store in place, so that the pass with
    // true still has one to release, even though its write fails as well.
    for (bool release : {false, true}) {
        try {
            SaveConfig(bundle.ctx, release);
            ADD_FAILURE() << "saved into a missing folder";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(bundle.UserFile()), std::string::npos) << error.what();
        }
        EXPECT_EQ(bundle.ctx.UserConfigStore == nullptr, release);
    }
    EXPECT_FALSE(std::filesystem::exists(bundle.dir.Path() + "runner"));
    EXPECT_NE(bundle.world.console.Text().find("\r\nSaveConfig: " + bundle.UserFile()), std::string::npos);
}

TEST(Settings, AReadOnlyFileIsLeftUnchanged) {
    Bundle bundle;
    const std::string content = R"({"apache":{"port":8080}})";
    bundle.WriteUserFile(content);
    std::filesystem::permissions(bundle.UserFile(), std::filesystem::perms::owner_read);
    LoadConfig(bundle.ctx);
    EXPECT_THROW(SaveConfig(bundle.ctx, false), std::runtime_error);
    EXPECT_EQ(bundle.ReadUserFile(), content);
    // Windows refuses to delete a read-only file, so write permission is added back before the
    // temporary folder goes out of scope.
    std::filesystem::permissions(bundle.UserFile(), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
}

TEST(Settings, GetAppVersion) {
    // "%s" gives the release name, "auto" the ready-made version text, and three "%d" take major,
    // minor and patch in that order. Another conversion such as "%n" raises.
    EXPECT_EQ(GetAppVersion("%s"), "Release");
    EXPECT_EQ(GetAppVersion("auto"), TV_VERSION_TEXT);
    EXPECT_EQ(GetAppVersion("v%d-%d-%d"), "v" + std::to_string(TV_VERSION_MAJOR) + "-" + std::to_string(TV_VERSION_MINOR) +
                                               "-" + std::to_string(TV_VERSION_PATCH));
    EXPECT_THROW(GetAppVersion("%n"), FormatError);
    EXPECT_EQ(GetOsArchitecture(), "x86");
}

TEST(Settings, CheckAppLocation) {
    for (const char* path : {"D:\\web\\", "", "/opt/tv_Panel2/", "C:/x/y"}) EXPECT_TRUE(CheckAppLocation(path)) << path;
    // A colon is accepted after a drive letter but not inside "/opt/a:b/", and a backslash is
    // refused in a path that starts with a slash. Spaces, dashes, dots, tabs and non-ASCII letters
    // are refused in either kind.
    for (const char* path : {"D:\\my web\\", "D:\\web-1\\", "D:\\web.1\\", "D:\\网站\\", "D:\\web\\\t", "D:\\é", "/opt/a:b/", "/opt/a\\b/"})
        EXPECT_FALSE(CheckAppLocation(path)) << path;
}

TEST(Settings, TheFirstRefusedCharacterOfALocationIsFoundWhole) {
    struct Case {
        const char* path;
        bool found;
        // Both count bytes, not characters: "C:\Users\" takes nine bytes, so the first Chinese
        // letter is at offset 9 with length 3. In "D:\my web\x-y" the space at 5 is reported and
        // the later dash is not.
        std::size_t offset, length;
        // 0 stands for a byte that is not part of valid UTF-8. In the last case E5 announces three
        // bytes but x follows 9C, so E5 alone is reported, with length 1.
        std::uint32_t codePoint;
    } cases[] = {
        {"D:\\web\\", false, 0, 0, 0},
        {"D:\\my web\\x-y", true, 5, 1, ' '},
        {"C:\\Users\\张三\\tv\\", true, 9, 3, 0x5F20},
        {"C:\\tv\\caf\xC3\xA9", true, 9, 2, 0xE9},
        {"/home/\xF0\x9F\x98\x80/", true, 6, 4, 0x1F600},
        // Bytes that are no UTF-8 are shown one by one.
        {"D:\\\xC3", true, 3, 1, 0},
        {"D:\\\xE5\x9Cx", true, 3, 1, 0},
    };
    for (const Case& c : cases) {
        const LocationFault fault = FindLocationFault(c.path);
        EXPECT_EQ(fault.found, c.found) << c.path;
        if (!c.found) continue;
        EXPECT_EQ(fault.offset, c.offset) << c.path;
        EXPECT_EQ(fault.length, c.length) << c.path;
        EXPECT_EQ(fault.codePoint, c.codePoint) << c.path;
    }
    // The drive is kept and written in upper case; a path without a drive gets a folder under
    // /opt.
    EXPECT_EQ(SuggestedBundleFolder("d:\\my web\\"), "D:\\tvbundle\\");
    EXPECT_EQ(SuggestedBundleFolder("C:\\Users\\张三\\"), "C:\\tvbundle\\");
    EXPECT_EQ(SuggestedBundleFolder("/home/my web/"), "/opt/tvbundle/");
}

}  // namespace
}  // namespace tv
