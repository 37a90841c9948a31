/*
 * Settings are loaded from a JSON file in a temporary folder, read and changed through slash
 * paths, and compared as the text Serialize returns or Save writes. That text keeps the order of
 * the members, so the expected strings check where a change lands as well as what it stores.
 * Faulty content throws from the constructor and a failed write throws from Save; both errors
 * carry the file name.
 */
#include "core/JsonStore.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/Fakes.h"

namespace tv {
namespace {

// The folder lives only for this call, which is enough because the store is built and serialized
// within the one statement.
std::string Reformatted(const std::string& content) {
    test::TempDir dir;
    return JsonStore(dir.Write("settings.json", content)).Serialize();
}

TEST(JsonStore, WritesTheSingleLineForm) {
    // Empty objects and arrays get no inner blanks, unlike filled ones. The big number is 2^64 -
    // 1: it must stay an integer, since a double would round it.
    struct Case {
        std::string content;
        std::string expected;
    } cases[] = {
        {"{}", "{}"},
        {"{\"b\":1,\"a\":{\"c\":\"x\"},\"e\":{},\"f\":[],\"g\":[1,{\"h\":null}],\"t\":true}",
         R"({ "b" : 1, "a" : { "c" : "x" }, "e" : {}, "f" : [], "g" : [ 1, { "h" : null } ], "t" : true })"},
        // UTF-8 stays as it is; quotes, backslashes and control characters are escaped.
        {R"({"s":"中文 é \" \\ / \n \u0001","k\"":-5})", R"({ "s" : "中文 é \" \\ / \n \u0001", "k\"" : -5 })"},
        // Floating-point numbers in exponent notation, with digits that read back the same.
        {R"({"t":46159.4375,"u":0.1,"v":1E3,"w":-2.5e-7})",
         R"({ "t" : 4.61594375e+04, "u" : 1e-01, "v" : 1e+03, "w" : -2.5e-07 })"},
        {R"({"big":18446744073709551615})", R"({ "big" : 18446744073709551615 })"},
    };
    for (const Case& c : cases) EXPECT_EQ(Reformatted(c.content), c.expected) << c.content;
}

TEST(JsonStore, SlashPathsAddressTopLevelAndNestedMembers) {
    test::TempDir dir;
    JsonStore store(dir.Write("settings.json", R"({"apache/port":8080,"language":"en","mysql":{"port":3307}})"));
    EXPECT_EQ(store.GetInteger("apache/port"), std::nullopt) << "the literal member is no nested path";
    EXPECT_EQ(store.GetString("/language"), "en");
    EXPECT_EQ(store.GetString("language"), "en");
    EXPECT_EQ(store.GetInteger("mysql/port"), 3307);
    // An integer member can be read as a number, but the reverse is not tested here.
    EXPECT_EQ(store.GetNumber("mysql/port"), 3307.0);
    EXPECT_EQ(store.GetInteger("/missing"), std::nullopt);
    // A missing parent object reads as missing too, without an exception.
    EXPECT_EQ(store.GetInteger("missing/port"), std::nullopt);

    // The path means member "port" of an object "apache", which does not exist yet, so one is
    // added at the end and the literal "apache/port" member keeps its 8080.
    store.SetInteger("apache/port", 80);
    store.SetInteger("mysql/port", 3306);
    store.SetString("/language", "zh_cn");
    store.SetBoolean("/AutoChangePort", false);
    EXPECT_EQ(store.Serialize(), R"({ "apache/port" : 8080, "language" : "zh_cn", "mysql" : { "port" : 3306 }, )"
                                 R"("apache" : { "port" : 80 }, "AutoChangePort" : false })");
}

TEST(JsonStore, AnotherTypeMovesTheMemberToTheEndOfItsObject) {
    test::TempDir dir;
    JsonStore store(dir.Write("settings.json", R"({"apache":{"port":"80","ssl":true},"language":5,"mysql":3306,)"
                                               R"("n":1,"keep":[{"x":1}]})"));
    // Members of an unexpected type read as missing.
    EXPECT_EQ(store.GetInteger("apache/port"), std::nullopt);
    EXPECT_EQ(store.GetString("/language"), std::nullopt);
    EXPECT_EQ(store.GetInteger("mysql/port"), std::nullopt);
    // The integer 1 is not taken as true; types are not converted on reading.
    EXPECT_EQ(store.GetBoolean("/n"), std::nullopt);

    store.SetInteger("apache/port", 81);     // string -> integer: to the end of "apache"
    store.SetString("/language", "en");      // number -> string: to the end
    store.SetInteger("mysql/port", 3306);    // "mysql" is no object: a new object at the end
    store.SetNumber("/n", 2.5);              // integer -> floating point: both numbers, stays
    // Language and mysql leave their places and are appended in the order they were set, which
    // turns apache, language, mysql, n, keep into apache, n, keep, language, mysql.
    EXPECT_EQ(store.Serialize(), R"({ "apache" : { "ssl" : true, "port" : 81 }, "n" : 2.5e+00, )"
                                 R"("keep" : [ { "x" : 1 } ], "language" : "en", "mysql" : { "port" : 3306 } })");
}

TEST(JsonStore, LoadErrorsNameTheFileAndTheFault) {
    // The unclosed object and the second "{}" are both syntax faults, while a valid array, string
    // or null fails because the top level must be an object. 84e484 is well-formed but far beyond
    // the largest double, about 1.8e308.
    struct Case {
        std::string content;
        std::string fault;
    } cases[] = {
        {"", "not valid JSON"},
        {R"({ "apache" : { "port" : 80 )", "not valid JSON"},
        {"not json", "not valid JSON"},
        {"{} {}", "not valid JSON"},
        {"[1, 2]", "top level but array"},
        {"\"text\"", "top level but string"},
        {"null", "top level but null"},
        {"{\"a\":" + std::string(100000, '[') + std::string(100000, ']') + "}", "nested deeper than"},
        // Found by fuzzing: the library's own overflow error named no file.
        {R"({ "apache" : { "port" : 84e484 } })", "number out of range"},
    };
    test::TempDir dir;
    // The path is taken once, before the loop, because each case rewrites this same file and each
    // error must name it.
    const std::string path = dir.Write("config.user.json", "");
    for (const Case& c : cases) {
        dir.Write("config.user.json", c.content);
        try {
            JsonStore store(path);
            // This records the failure and lets the remaining cases run; the text is cut to 40
            // bytes because the nested case is 200,000 brackets long.
            ADD_FAILURE() << "no error for " << c.content.substr(0, 40);
        } catch (const std::runtime_error& error) {
            std::string text = error.what();
            EXPECT_NE(text.find(path), std::string::npos) << text;
            EXPECT_NE(text.find(c.fault), std::string::npos) << text;
        }
    }
    std::filesystem::remove(path);
    // A folder takes over the file's name, so the path exists but has no content to read. That
    // must throw, whereas the missing file below starts an empty object: otherwise a store could
    // begin empty over settings it failed to read.
    std::filesystem::create_directory(path);
    EXPECT_THROW(JsonStore{path}, std::runtime_error) << "a file that exists but cannot be read";
    EXPECT_EQ(JsonStore(dir.Path() + "missing.json").Serialize(), "{}");
}

TEST(JsonStore, SaveReplacesTheFileForTheOwnerOnly) {
    test::TempDir dir;
    const std::string path = dir.Write("config.user.json", R"({"a":1})");
    // The file starts open to everybody, so the check after Save proves that saving narrows the
    // permissions rather than keeping those of the old file.
    std::filesystem::permissions(path, std::filesystem::perms::all);
    JsonStore store(path);
    store.SetString("/b", "x");
    store.Save();
    EXPECT_EQ(dir.Read("config.user.json"), R"({ "a" : 1, "b" : "x" })");
#ifndef _WIN32
    // The mask leaves just the owner, group and other bits to compare. Windows is left out because
    // its file system does not model these bits.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
#endif

    // Failed saves name the file and leave it as it was.
    JsonStore elsewhere(dir.Path() + "missing/config.user.json");
    // SetString accepts the bytes; the fault shows only when Save has to write them as JSON text.
    store.SetString("/c", "\xD6\xD0");  // not UTF-8
    // One store fails because its folder does not exist, the other because of its content.
    for (const JsonStore* failing : {&elsewhere, &store}) {
        try {
            failing->Save();
            ADD_FAILURE() << failing->FileName();
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(failing->FileName()), std::string::npos) << error.what();
        }
    }
    // The content is still that of the first Save, so the text that could not be written did not
    // truncate the file.
    EXPECT_EQ(dir.Read("config.user.json"), R"({ "a" : 1, "b" : "x" })");
    // Save does not create the missing folder on its way to failing.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() + "missing"));
}

}  // namespace
}  // namespace tv
