/*
 * Runs template expansion, the rewriting of port lines and the operation that joins the two,
 * against real files in temporary folders with a faked environment. Tables of rows drive the rules
 * for single lines: a row's text goes into a file, the function under test runs, and the bytes
 * read back are compared whole, line breaks included. The fixture for the joined operation lays
 * out a small bundle and checks which outputs exist after a success or a failure, and so pins the
 * order of the steps. The last tests compare the line matcher with a regular expression on random
 * lines and feed it lines of about a megabyte.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "serverconfig/Templates.h"
#include "support/Fakes.h"
#include "support/ServerConfigBundle.h"

namespace tv {
namespace {

using test::FakeWorld;
using test::ServerConfigBundle;
using ::testing::HasSubstr;

const std::string kAuthBlockWindows =
    "AuthName \"demo runner authentication required\"\r\n"
    "AuthType Basic\r\n"
    "AuthUserFile \"C:/bundle/apache/auth/.htaccess\"\r\n"
    "Require valid-user";

// ---------------------------------------------------------------- templates

struct TemplateCase {
    // Also becomes the test's name through the lambda at the end of the table, so it must be
    // unique in its table and made of letters, digits or underscores, as GoogleTest requires.
    const char* name;
    std::string templateText;
    bool auth;
    // The complete output file, not a part of it.
    std::string expected;
};

class FixConfigFileRules : public ::testing::TestWithParam<TemplateCase> {};

// Expands one row's template with fixed settings and compares the whole output. The fixed values
// are the ones spelled out in the rows' expected texts, so a change here means a change in the
// table.
TEST_P(FixConfigFileRules, ExpandsAsTheRowSays) {
    const TemplateCase& row = GetParam();
    FakeWorld world;
    test::TempDir dir;
    // The values only go into the text, so a Windows location shows the
    // backslashes turning into slashes.
    world.ctx.OsEnvironment.Location = "C:\\bundle\\";
    // Two different ports, so that mixing up the placeholders would show in the output.
    world.ctx.ApacheConfig.Port = 8080;
    world.ctx.MysqlConfig.Port = 3307;
    world.ctx.ProductSystemConfig.Id = "demo";
    world.ctx.UserConfiguration.EnableApacheAuth = row.auth;
    const std::string source = dir.Write("tpl.conf", row.templateText);
    // A longer old output must be replaced whole.
    const std::string output = dir.Write("out.conf", std::string(4096, 'z'));

    EXPECT_TRUE(FixConfigFile(world.ctx, source, output));
    // Had the old 4096 bytes only been overwritten from the start, the rest of the z characters
    // would still follow the expected text.
    EXPECT_EQ(dir.Read("out.conf"), row.expected);
}

// LF, CR and CR LF input all come out as CR LF, and a last line without a break gains one, but an
// empty template has no line and stays empty. Placeholders are matched exactly: lower case, or a
// missing closing percent sign, leaves the text as it is. The access text goes in where the
// placeholder stands, so the two blanks before it indent only the first of its four lines. Bytes
// that are not valid UTF-8 pass through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, FixConfigFileRules,
    ::testing::Values(
        TemplateCase{"AllPlaceholders", "%APP_LOCATION%|%APACHE_PORT%|%MYSQL_PORT%|%PRODUCT_ID%\r\n", false,
                     "C:/bundle/|8080|3307|demo\r\n"},
        TemplateCase{"NoFinalLineBreak", "a\r\nb", false, "a\r\nb\r\n"},
        TemplateCase{"LfInput", "a\nb\n", false, "a\r\nb\r\n"},
        TemplateCase{"CrInput", "a\rb\r", false, "a\r\nb\r\n"},
        TemplateCase{"EmptyLinesKept", "a\n\n\nb\n", false, "a\r\n\r\n\r\nb\r\n"},
        TemplateCase{"EmptyTemplate", "", true, ""},
        TemplateCase{"PlaceholderTwice", "%MYSQL_PORT% and %MYSQL_PORT%%MYSQL_PORT%\n", false,
                     "3307 and 33073307\r\n"},
        TemplateCase{"LowerCaseUntouched", "%app_location% %Apache_Port%\n", false, "%app_location% %Apache_Port%\r\n"},
        TemplateCase{"BrokenPlaceholderUntouched", "%APP_LOCATION %MYSQL_PORT\n", false,
                     "%APP_LOCATION %MYSQL_PORT\r\n"},
        TemplateCase{"AuthOff", "<Directory>\n  %AUTH_CONFIG%\n</Directory>\n", false,
                     "<Directory>\r\n  Require all granted\r\n</Directory>\r\n"},
        TemplateCase{"AuthOnFourLinesOnlyFirstIndented", "<Directory>\n  %AUTH_CONFIG%\n</Directory>", true,
                     "<Directory>\r\n  " + kAuthBlockWindows + "\r\n</Directory>\r\n"},
        TemplateCase{"AuthTwiceOnOneLine", "%AUTH_CONFIG%;%AUTH_CONFIG%", false,
                     "Require all granted;Require all granted\r\n"},
        TemplateCase{"BytesKeptAsRead", "\xE4\xB8\xAD %PRODUCT_ID% \xFF\xFE\t\x01\n", false,
                     "\xE4\xB8\xAD demo \xFF\xFE\t\x01\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Uses the real temporary folder as the location, where the table uses a made-up Windows one. The
// expected root goes through Slashed because expansion writes slashes on whichever platform the
// test runs.
TEST(FixConfigFile, NativeBundleLocation) {
    FakeWorld world;
    ServerConfigBundle bundle;
    bundle.FillLayout(world.ctx);
    const std::string source = bundle.dir.Write("t", "root=%APP_LOCATION%\n%AUTH_CONFIG%\n");
    // The name is appended directly, which relies on Root ending with a separator.
    FixConfigFile(world.ctx, source, bundle.Root() + "out");
    const std::string root = test::Slashed(bundle.Root());
    EXPECT_EQ(bundle.dir.Read("out"), "root=" + root +
                                          "\r\nAuthName \"tarvo runner authentication required\"\r\n"
                                          "AuthType Basic\r\nAuthUserFile \"" +
                                          root + "apache/auth/.htaccess\"\r\nRequire valid-user\r\n");
}

// Expands one template twice with the same context and flips only the setting in between. An
// access text worked out once and kept would make the second output wrong.
TEST(FixConfigFile, AccessTextFollowsTheSettingAtEachExpansion) {
    FakeWorld world;
    test::TempDir dir;
    world.ctx.OsEnvironment.Location = "C:\\bundle\\";
    world.ctx.ProductSystemConfig.Id = "demo";
    const std::string source = dir.Write("t", "%AUTH_CONFIG%");
    world.ctx.UserConfiguration.EnableApacheAuth = false;
    FixConfigFile(world.ctx, source, dir.Path() + "off");
    world.ctx.UserConfiguration.EnableApacheAuth = true;
    FixConfigFile(world.ctx, source, dir.Path() + "on");
    EXPECT_EQ(dir.Read("off"), "Require all granted\r\n");
    EXPECT_EQ(dir.Read("on"), kAuthBlockWindows + "\r\n");
}

// Compares the whole console text, so an additional or reordered trace line fails the test too.
TEST(FixConfigFile, TracesSourceAndDestinationWithSlashes) {
    FakeWorld world;
    world.ctx.DebugMode = 1;
    test::TempDir dir;
    // Putting the template in the subfolder also creates the folder that the output below needs.
    const std::string source = dir.Write("a/t.ini", "x\n");
    // A backslash in a path is a separator: it is turned into a slash.
    const std::string output = dir.Path() + "a\\out.ini";
    FixConfigFile(world.ctx, source, output);
    EXPECT_EQ(world.console.Text(), "=== Debug Console [Mode: 1] ===\r\n\r\n\r\n> FixConfigFile\r\n    src: " +
                                        test::Slashed(source) + "\r\n    dest:" + test::Slashed(dir.Path()) +
                                        "a/out.ini\r\n    saved! |<");
    // Read back by its slash path: the backslash was taken as a separator and did not become part
    // of a file name.
    EXPECT_EQ(dir.Read("a/out.ini"), "x\r\n");
}

// Covers both ends of the copy. The error text must contain the path in its slashed form, so the
// comparison converts the path first.
TEST(FixConfigFile, MissingTemplateOrOutputFolderRaisesAnErrorNamingTheFile) {
    FakeWorld world;
    test::TempDir dir;
    // An output that already exists, to show what a failed read does to it.
    const std::string kept = dir.Write("out.ini", "old");
    const std::string missing = dir.Path() + "no/such.ini";
    try {
        FixConfigFile(world.ctx, missing, kept);
        FAIL() << "no error for a missing template";
    } catch (const std::exception& error) {
        EXPECT_THAT(error.what(), HasSubstr(test::Slashed(missing)));
    }
    // The old content survives, so the template has to be read before the output is opened for
    // writing.
    EXPECT_EQ(dir.Read("out.ini"), "old");

    const std::string source = dir.Write("t.ini", "x\n");
    const std::string unwritable = dir.Path() + "missing-folder/out.ini";
    try {
        FixConfigFile(world.ctx, source, unwritable);
        FAIL() << "no error for an output in a missing folder";
    } catch (const std::exception& error) {
        EXPECT_THAT(error.what(), HasSubstr(test::Slashed(unwritable)));
    }
}

// ------------------------------------------------------- ApplyServerConfig

struct ServerConfigFixture : ::testing::Test {
    FakeWorld world;
    ServerConfigBundle bundle;

    // Builds the bundle with ports 8081 and 3310, which differ from the 3306 in the product files,
    // so a rewritten file can be told from an untouched one. An empty proVersion means no
    // professional edition, and then no second my.php is written.
    void Prepare(const std::string& proVersion) {
        bundle.FillLayout(world.ctx, "tarvo", proVersion);
        world.ctx.ApacheConfig.Port = 8081;
        world.ctx.MysqlConfig.Port = 3310;
        bundle.dir.Write("runner/res/mysql/my.ini", "[mysqld]\nport=%MYSQL_PORT%\nbasedir=%APP_LOCATION%mysql\n");
        bundle.dir.Write("runner/res/php/php.ini", "extension_dir=\"%APP_LOCATION%php/ext\"\n");
        bundle.dir.Write("runner/res/apache/conf/httpd.conf", "Listen %APACHE_PORT%\n");
        // The placeholder files make the three output folders exist; expansion does not create a
        // missing folder.
        bundle.dir.Write("mysql/.keep", "");
        bundle.dir.Write("php/.keep", "");
        bundle.dir.Write("apache/conf/.keep", "");
        // Written with LF on purpose: a file that was processed comes back with CR LF, so the line
        // breaks also tell whether it was touched.
        bundle.dir.Write("tarvo/config/my.php", "<?php\n$config->db->port = '3306';\n");
        if (!proVersion.empty()) bundle.dir.Write(proVersion + "/config/my.php", "$config['port'] = 3306;");
    }
};

// Both kinds of work in one run: three templates are expanded, then the port in the product's own
// my.php is changed in place, from '3306' to '3310' with its quotes kept.
TEST_F(ServerConfigFixture, WritesThreeFilesThenTheProductsDatabasePort) {
    Prepare("");
    EXPECT_TRUE(ApplyServerConfig(world.ctx));
    const std::string root = test::Slashed(bundle.Root());
    EXPECT_EQ(bundle.dir.Read("mysql/my.ini"), "[mysqld]\r\nport=3310\r\nbasedir=" + root + "mysql\r\n");
    EXPECT_EQ(bundle.dir.Read("php/php.ini"), "extension_dir=\"" + root + "php/ext\"\r\n");
    EXPECT_EQ(bundle.dir.Read("apache/conf/httpd.conf"), "Listen 8081\r\n");
    EXPECT_EQ(bundle.dir.Read("tarvo/config/my.php"), "<?php\r\n$config->db->port = '3310';\r\n");
}

TEST_F(ServerConfigFixture, AProfessionalEditionGetsItsDatabasePortToo) {
    Prepare("tarvopro");
    ApplyServerConfig(world.ctx);
    EXPECT_EQ(bundle.dir.Read("tarvo/config/my.php"), "<?php\r\n$config->db->port = '3310';\r\n");
    EXPECT_EQ(bundle.dir.Read("tarvopro/config/my.php"), "$config['port'] = 3310;\r\n");
}

// Pins the order MySQL, PHP, Apache, product port. With the second template gone, the first output
// exists and the third does not.
TEST_F(ServerConfigFixture, AMissingTemplateEndsTheOperationAtThatPair) {
    Prepare("");
    std::filesystem::remove(world.ctx.PhpConfig.IniTemplate);
    EXPECT_THROW(ApplyServerConfig(world.ctx), std::exception);
    EXPECT_TRUE(platform::FileExists(world.ctx.MysqlConfig.IniFile));     // written before the failure
    EXPECT_FALSE(platform::FileExists(world.ctx.ApacheConfig.ConfFile));  // never reached
    // Still the old port and still LF, so the port step was not reached either.
    EXPECT_EQ(bundle.dir.Read("tarvo/config/my.php"), "<?php\n$config->db->port = '3306';\n");
}

#ifndef _WIN32
// A file that cannot be written is no applied configuration: each such file
// is named in the log with the system's reason, the cure follows, the others
// are still written, and the caller hears false.
TEST_F(ServerConfigFixture, FilesThatCannotBeWrittenAreNamedWithTheirReasonAndTheCure) {
    Prepare("tarvopro");
    const std::string myPhp = world.ctx.ProductSystemConfig.MyConfigFile;
    // Takes away the write permission but leaves the file readable, so its port line can still be
    // found and only the writing is refused.
    std::filesystem::permissions(myPhp, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                            std::filesystem::perms::others_read);
    // php.ini's folder is gone: the write fails (also as root).
    std::filesystem::remove_all(bundle.Root() + "php");
    // The log is compared whole: the two files appear in the order they are handled, and the
    // advice comes once after both, not once per file.
    EXPECT_FALSE(ApplyServerConfig(world.ctx));
    EXPECT_EQ(world.Log(), "\r\n无法写入文件 " + world.ctx.PhpConfig.IniFile + "：No such file or directory (system error 2)"
                                "\r\n无法写入文件 " + myPhp + "：the file is read-only (system error 13)" +
                                "\r\n请去掉上述文件的只读属性、关闭正在使用它们的程序，或让控制面板有权写入它们。");
    // The rest is written; the read-only file keeps its old port.
    EXPECT_EQ(bundle.dir.Read("apache/conf/httpd.conf"), "Listen 8081\r\n");
    // The professional edition's file is handled after the refused one, so one failure does not
    // end the loop of work.
    EXPECT_EQ(bundle.dir.Read("tarvopro/config/my.php"), "$config['port'] = 3310;\r\n");
    EXPECT_EQ(bundle.dir.Read("tarvo/config/my.php"), "<?php\n$config->db->port = '3306';\n");
}
#endif

// -------------------------------------------------------- UpdateConfigPort

struct PortCase {
    const char* name;
    // Without a line break; the test adds LF when it writes the file.
    std::string line;
    bool apache;           // the Apache service name (port 8080), else MySQL (3307)
    std::string expected;  // the rewritten line; empty: the line stays as it was
};

class UpdateConfigPortLines : public ::testing::TestWithParam<PortCase> {};

// Puts the row's line alone in a file, rewrites it for the chosen service and checks both the
// returned value and the file.
TEST_P(UpdateConfigPortLines, RewritesOnlyPortLines) {
    const PortCase& row = GetParam();
    FakeWorld world;
    world.ctx.ApacheConfig.Port = 8080;
    world.ctx.MysqlConfig.Port = 3307;
    test::TempDir dir;
    const std::string path = dir.Write("my.php", row.line + "\n");
    const ServiceId service = row.apache ? ServiceId::Apache : ServiceId::Mysql;

    // An empty expected text stands for no match, so a matching row must spell out its result even
    // where the line does not change. AlreadyTheWantedPort does so: the result is true because a
    // port line was found, not because the text differs.
    const bool matched = !row.expected.empty();
    EXPECT_EQ(UpdateConfigPort(world.ctx, service, path), matched);
    // Written back in any case, with CR LF.
    EXPECT_EQ(dir.Read("my.php"), (matched ? row.expected : row.line) + "\r\n");
}

// The number is replaced and everything around it kept. In LongerNumber the first six digits,
// 123456, give way to 3307 and the remaining 78 stays, which makes 330778. In
// BacktracksToAnEarlierPort the last "port" has no blank before its number and so does not
// qualify, and the earlier one is taken. Listen has no greedy prefix, so the leftmost one is
// rewritten, and only when no "port" on the line qualifies.
INSTANTIATE_TEST_SUITE_P(
    Matching, UpdateConfigPortLines,
    ::testing::Values(
        PortCase{"ObjectProperty", "$config->db->port = '3306';", false, "$config->db->port = '3307';"},
        PortCase{"ArrayKey", "$config['port'] = 3306;", false, "$config['port'] = 3307;"},
        PortCase{"PlainKey", "port = 3306", false, "port = 3307"},
        PortCase{"Listen", "Listen 80", true, "Listen 8080"},
        PortCase{"ListenAfterOtherText", "  Listen 80", true, "  Listen 8080"},
        PortCase{"TabAndNoBlankAfterEquals", "port\t=3306", false, "port\t=3307"},
        PortCase{"BlankWithoutEquals", "port 3306", false, "port 3307"},
        PortCase{"KeyEndingInPort", "dbport   =   '1'", false, "dbport   =   '3307'"},
        PortCase{"AlreadyTheWantedPort", "port = 3307", false, "port = 3307"},
        PortCase{"TrailingComment", "$config->db->port = '3306'; // local", false,
                 "$config->db->port = '3307'; // local"},
        PortCase{"BlankBeforeSemicolon", "$config->db->port = '3306' ;", false, "$config->db->port = '3307' ;"},
        // Six digits at most are the number; the rest of the line is kept.
        PortCase{"LongerNumber", "port = 12345678", false, "port = 330778"},
        // Greedy ".*port": the last "port" with a valid rest is the key.
        PortCase{"LastValidPortWins", "port = 1; // port 2", false, "port = 1; // port 3307"},
        PortCase{"BacktracksToAnEarlierPort", "port = 5 port=6", false, "port = 3307 port=6"},
        PortCase{"PortBeatsAnEarlierListen", "Listen 80 port 1", true, "Listen 80 port 8080"},
        PortCase{"LeftmostListen", "Listen 80 Listen 81", true, "Listen 8080 Listen 81"}),
    [](const auto& info) { return std::string(info.param.name); });

// At least one blank must stand between the key and the number, so "port=3306" is left alone while
// "port\t=3306" in the table above is not. The keys are case-sensitive, and digits are required.
INSTANTIATE_TEST_SUITE_P(
    NotMatching, UpdateConfigPortLines,
    ::testing::Values(PortCase{"NoBlankBeforeNumber", "port=3306", false, ""},
                      PortCase{"CapitalPort", "Port = 3306", false, ""},
                      PortCase{"LowerCaseListen", "listen 80", true, ""},
                      PortCase{"NotANumber", "$config->db->port = 'abc';", false, ""},
                      PortCase{"NoNumber", "port = ", false, ""},
                      PortCase{"OtherKey", "$config->db->host = 'localhost';", false, ""},
                      PortCase{"EmptyLine", "", false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Rewrites two of four lines, one number bare and one in quotes, and expects a trace line only for
// those two. The rewriting goes on after the first hit, unlike within a single line, where one
// number is replaced.
TEST(UpdateConfigPort, RewritesEveryPortLineAndTracesOldBesideNew) {
    FakeWorld world;
    world.ctx.DebugMode = 1;
    world.ctx.MysqlConfig.Port = 3307;
    test::TempDir dir;
    // The last line has no break, and the output gains one.
    const std::string path = dir.Write("my.php", "<?php\n$a->port = 1;\n$b = 2;\n$c->port = '3';");
    EXPECT_TRUE(UpdateConfigPort(world.ctx, ServiceId::Mysql, path));
    EXPECT_EQ(dir.Read("my.php"), "<?php\r\n$a->port = 3307;\r\n$b = 2;\r\n$c->port = '3307';\r\n");
    EXPECT_EQ(world.console.Text(),
              "=== Debug Console [Mode: 1] ===\r\n\r\n> UpdateConfigPort: serviceName: mysqltv, configFile: " + path +
                  "\r\n * $a->port = 1; > $a->port = 3307;\r\n * $c->port = '3'; > $c->port = '3307';");
    // Replaced through a temporary file beside it, which is gone afterwards.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// Both cases return false, the same as a file without a port line. The empty file must not gain a
// CR LF, and the missing one must not be created.
TEST(UpdateConfigPort, EmptyOrMissingFileIsLeftAlone) {
    FakeWorld world;
    world.ctx.DebugMode = 1;
    test::TempDir dir;
    const std::string empty = dir.Write("empty.php", "");
    EXPECT_FALSE(UpdateConfigPort(world.ctx, ServiceId::Mysql, empty));
    EXPECT_EQ(dir.Read("empty.php"), "");

    const std::string missing = dir.Path() + "missing.php";
    EXPECT_FALSE(UpdateConfigPort(world.ctx, ServiceId::Mysql, missing));
    EXPECT_FALSE(platform::FileExists(missing));
    // The system's reason follows.
    EXPECT_THAT(world.console.Text(),
                HasSubstr("\r\n   Can not open file. Cannot read file \"" + missing + "\": "));
}

#ifndef _WIN32
// Shows that false also covers a failed write: the line does match, so the result can come only
// from the replace.
TEST(UpdateConfigPort, AFailedWriteKeepsTheOldFileAndReportsFalse) {
    FakeWorld world;
    world.ctx.DebugMode = 1;
    test::TempDir dir;
    // The file itself can be read, but the temporary name beside it exceeds
    // the file-name limit, so the replace fails (also when run as root).
    const std::string name(250, 'p');
    const std::string path = dir.Write(name, "port = 3306\n");
    EXPECT_FALSE(UpdateConfigPort(world.ctx, ServiceId::Mysql, path));
    // Still the old port and the old LF, so nothing was written into the file before the replace
    // failed.
    EXPECT_EQ(dir.Read(name), "port = 3306\n");
    // The line says that the write failed, and why.
    EXPECT_THAT(world.console.Text(), HasSubstr("\r\n   Can not write file. Cannot write file \"" + path + "\": "));
    EXPECT_THAT(world.console.Text(), HasSubstr("File name too long"));
}
#endif

// The hand-written matcher against a backtracking regular-expression engine,
// on short lines assembled from the pieces that matter.
TEST(RewritePortLine, AgreesWithABacktrackingEngine) {
    // The rule in four groups: the key, the separator with at least one blank, one to six digits,
    // and an optional quote and semicolon. Only the third group is replaced. The greedy prefix
    // before "port" prefers the last one on the line that qualifies.
    const std::regex pattern(R"((.*port|Listen)('?\]?\s+=?\s*'?)(\d{1,6})('?;?))");
    // Includes near misses: wrong case, a seven-digit number that exceeds the limit of six, and
    // the halves "po" and "rt", which make a key only when they land side by side.
    const std::vector<std::string> pieces = {"port", "Listen", "Port", "listen", " ", "  ", "\t", "=", "'", "]",
                                             ";",    "3306",   "7",    "1234567", "x", "po", "rt", "$c->", "['"};
    // The fixed seed gives the same lines on each run, so a disagreement can be reproduced.
    std::mt19937 random(20260517);
    for (int round = 0; round < 20000; ++round) {
        std::string line;
        // Takes zero to eight pieces, so the empty line is tried as well.
        for (int count = random() % 9; count > 0; --count) line += pieces[random() % pieces.size()];
        std::smatch match;
        // Stays without a value when the pattern finds nothing, which is how the matcher must
        // report a line it does not change.
        std::optional<std::string> expected;
        // Rebuilds the line around the new number: "port = 3306;" becomes "port = 99;". The prefix
        // holds what stands before a Listen match, and the suffix holds what follows, such as a
        // seventh digit.
        if (std::regex_search(line, match, pattern))
            expected = match.prefix().str() + match[1].str() + match[2].str() + "99" + match[4].str() +
                       match.suffix().str();
        // Stops at the first disagreement; the brackets make blanks at either end of the line
        // visible.
        ASSERT_EQ(RewritePortLine(line, "99"), expected) << "line: [" << line << "]";
    }
}

// Lines of a megabyte: a backtracking engine either overflows its stack or
// takes quadratic time on these; the matcher must do neither.
struct LongLineCase {
    const char* name;
    std::string line;
    std::string expected;  // empty: unchanged
};

// Appends whole pieces until the text has at least the wanted size, so it may overshoot by less
// than one piece: "port " for 1048576 bytes gives 1048580. The reserve covers that overshoot. The
// piece must not be empty, or the loop would not end.
std::string Repeat(const std::string& piece, std::size_t bytes) {
    std::string text;
    text.reserve(bytes + piece.size());
    while (text.size() < bytes) text += piece;
    return text;
}

class UpdateConfigPortLongLines : public ::testing::TestWithParam<LongLineCase> {};

// Goes through the file function and not the matcher alone, so reading and writing such lines is
// covered too.
TEST_P(UpdateConfigPortLongLines, Completes) {
    const LongLineCase& row = GetParam();
    FakeWorld world;
    world.ctx.MysqlConfig.Port = 3307;
    test::TempDir dir;
    const std::string path = dir.Write("my.php", row.line);
    EXPECT_EQ(UpdateConfigPort(world.ctx, ServiceId::Mysql, path), !row.expected.empty());
    // Compares inside EXPECT_TRUE, because EXPECT_EQ would print both megabyte texts on a failure.
    EXPECT_TRUE(dir.Read("my.php") == (row.expected.empty() ? row.line : row.expected) + "\r\n");
}

constexpr std::size_t kMegabyte = 1 << 20;

// The rows put the length in different places: before the key, after the number, in keys that lack
// a number, and in the blanks on both sides of the equals sign. In ManyValidPortsLastWins every
// "port 1" would qualify by itself, yet only the final 2 becomes 3307.
INSTANTIATE_TEST_SUITE_P(
    Megabyte, UpdateConfigPortLongLines,
    ::testing::Values(
        LongLineCase{"PortAtTheEnd", std::string(kMegabyte, 'x') + "port = 3306",
                     std::string(kMegabyte, 'x') + "port = 3307"},
        LongLineCase{"TrailingTextKept", "port = 3306" + std::string(kMegabyte, ';'),
                     "port = 3307" + std::string(kMegabyte, ';')},
        LongLineCase{"ManyPortsNoNumber", Repeat("port ", kMegabyte), ""},
        LongLineCase{"ManyListensNoNumber", Repeat("Listen ", kMegabyte), ""},
        LongLineCase{"BlanksWithoutNumber", "port" + std::string(kMegabyte, ' ') + "=" + std::string(kMegabyte, ' '), ""},
        LongLineCase{"ManyValidPortsLastWins", Repeat("port 1 ", kMegabyte) + "port 2",
                     Repeat("port 1 ", kMegabyte) + "port 3307"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tv
