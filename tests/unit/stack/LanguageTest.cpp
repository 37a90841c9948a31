#include "stack/Language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>

#include "support/Fakes.h"
#include "support/LanguageKeys.h"
#include "serverconfig/Auth.h"

namespace tv {
namespace {

using test::FakeWorld;
using test::TempDir;

class LanguageTest : public ::testing::Test {
protected:
    void SetUp() override { LoadLanguage(world.ctx, "", false, dir.Path()); }
    std::string Write(const std::string& code, const std::string& content) {
        return dir.Write("languages/" + code + ".ini", content);
    }
    std::string T(const std::string& key) { return Translate(world.ctx, key, "默认"); }

    TempDir dir;
    FakeWorld world;
};

TEST_F(LanguageTest, EmptyCatalogueGivesTheDefaults) {
    EXPECT_EQ(world.ctx.Language.LanguagesDir, dir.Path() + "languages");
    EXPECT_EQ(T("message/backupFailed"), "默认");
}

TEST_F(LanguageTest, LineRulesOfTheLanguageFiles) {
    Write("en",
          "\xEF\xBB\xBF[message]\r\n"
          "; comment = no\r\n"
          "backupFailed = Backup failed.\r\n"
          "empty =\n"
          "# note = hash is no comment mark\r"
          "  ; note2 = comment\n"
          "[UI]\n"
          "stop = Stop\n"
          "[ui]\n"
          "STOP = Stop now\n"
          "version = %s version: %s\n"
          "looseLine\n");
    LoadLanguage(world.ctx, "en", false, "");
    EXPECT_EQ(world.ctx.Language.CurrentLanguage, "en");
    EXPECT_EQ(T("message/backupFailed"), "Backup failed.");
    EXPECT_EQ(T("MESSAGE/BACKUPFAILED"), "Backup failed.");
    EXPECT_EQ(T("message/empty"), "默认");
    EXPECT_EQ(T("message/note"), "hash is no comment mark");
    EXPECT_EQ(T("message/note2"), "默认");
    EXPECT_EQ(T("message/comment"), "默认");
    // A repeated name (in any letter case): the later value wins, reading goes on.
    EXPECT_EQ(T("ui/stop"), "Stop now");
    EXPECT_EQ(T("UI/version"), "%s version: %s");
}

TEST_F(LanguageTest, ReloadsOnlyForANewCodeOrWhenForced) {
    Write("en", "[m]\nk = first\n");
    LoadLanguage(world.ctx, "en", false, "");
    Write("en", "[m]\nk = second\n");
    LoadLanguage(world.ctx, "en", false, "");
    EXPECT_EQ(T("m/k"), "first");
    LoadLanguage(world.ctx, "en", true, "");
    EXPECT_EQ(T("m/k"), "second");
}

TEST_F(LanguageTest, AnEmptyFileKeepsThePreviousTexts) {
    Write("en", "[m]\nk = English\n");
    Write("xx", "");
    LoadLanguage(world.ctx, "en", false, "");
    LoadLanguage(world.ctx, "xx", false, "");
    EXPECT_EQ(world.ctx.Language.CurrentLanguage, "xx");
    EXPECT_EQ(T("m/k"), "English");
}

TEST_F(LanguageTest, AMissingFileRaisesAnErrorNamingItsPath) {
    Write("en", "[m]\nk = English\n");
    LoadLanguage(world.ctx, "en", false, "");
    try {
        LoadLanguage(world.ctx, "zh_tw", false, "");
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find(dir.Path() + "languages/zh_tw.ini"), std::string::npos) << error.what();
    }
    EXPECT_EQ(world.ctx.Language.CurrentLanguage, "zh_tw");
    EXPECT_EQ(T("m/k"), "English");
}

// The placeholders of a text, in order.
std::vector<std::string> Placeholders(const std::string& text) {
    static const std::regex pattern("%[sd]");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
        found.push_back(it->str());
    return found;
}

bool IsUtf8(const std::string& text) {
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
        if (extra < 0 || i + extra >= text.size()) return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(text[i + k]) >> 6) != 0x2) return false;
        i += extra + 1;
    }
    return true;
}

// The bundled language files against the keys of the code, both ways:
// every key the code uses is in each file, not empty, with the placeholders
// of its built-in defaults in the same order, and zh_cn is one of those
// defaults; every key of a file is used by the code.
TEST(LanguageFiles, TheFilesHoldTheKeysOfTheCodeAndNoOthers) {
    const std::vector<test::LanguageKey> keys = test::ScanLanguageKeys(std::string(TV_SOURCE_DIR) + "/src");
    auto find = [&keys](const std::string& key) -> const test::LanguageKey* {
        for (const test::LanguageKey& k : keys)
            if (CaseInsensitiveLess{}(k.key, key) == CaseInsensitiveLess{}(key, k.key)) return &k;
        return nullptr;
    };
    // The scan reads each form a call site takes.
    const struct {
        const char* key;
        std::vector<std::string> defaults;
    } forms[] = {
        {"message/tarvoControl", {"控制面板 %s"}},                   // an argument beside the key
        {"UI/startTarvo", {"启动"}},                                  // a member beside the key
        {"message/portChanged", {"更换端口...", "已更换端口..."}},     // both branches of a condition
        {"message/accountAsciiOnly", {kHtpasswdRefusalDefault}},      // a key constant and its default
        {"UI/runing", {}},                                            // a caption rule's key only
    };
    for (const auto& form : forms) {
        const test::LanguageKey* found = find(form.key);
        ASSERT_TRUE(found != nullptr) << form.key;
        EXPECT_EQ(found->defaults, form.defaults) << form.key;
    }

    std::map<std::string, std::vector<std::string>> zhCn;  // the placeholders of each key in zh_cn
    for (const std::string code : {"zh_cn", "zh_tw", "en"}) {
        FakeWorld world;
        LoadLanguage(world.ctx, code, false, std::string(TV_SOURCE_DIR) + "/bundle/runner/");
        const NameValueTable& catalogue = *world.ctx.Language.Catalogue;
        for (const test::LanguageKey& entry : keys) {
            SCOPED_TRACE(code + " " + entry.key + " (" + entry.sites.front() + ")");
            const std::string* value = catalogue.Find(entry.key);
            ASSERT_TRUE(value != nullptr) << "missing from the file";
            EXPECT_FALSE(value->empty());
            EXPECT_TRUE(IsUtf8(*value));
            for (const std::string& defaultText : entry.defaults)
                EXPECT_EQ(Placeholders(*value), Placeholders(defaultText));
            // A key without a default of its own has the placeholders of its
            // zh_cn text in the other files.
            if (code == "zh_cn") {
                zhCn[entry.key] = Placeholders(*value);
                if (!entry.defaults.empty()) {
                    EXPECT_NE(std::find(entry.defaults.begin(), entry.defaults.end(), *value), entry.defaults.end());
                }
            } else {
                EXPECT_EQ(Placeholders(*value), zhCn[entry.key]);
            }
        }
        for (const auto& [name, value] : catalogue.Entries()) {
            if (name.rfind("product/", 0) == 0) continue;  // the product's title, by its id from config.ini
            EXPECT_TRUE(find(name) != nullptr) << code << ": " << name << " is used by no code";
        }
        const std::string* product = catalogue.Find("product/tarvo");
        ASSERT_TRUE(product != nullptr) << code;
        EXPECT_FALSE(product->empty());
    }
}

}  // namespace
}  // namespace tv
