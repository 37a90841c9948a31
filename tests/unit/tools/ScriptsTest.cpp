#include <gtest/gtest.h>

#include "core/Text.h"
#include "tools/Scripts.h"
#include "unit/PanelBundle.h"

namespace tv {
namespace {

using test::PanelBundle;
using test::ReadFixture;
using test::WithCrLf;

const std::string kIpconfig = TV_FIXTURES_DIR "/windows-outputs/ipconfig/";
// GBK copies of the Chinese outputs, and outputs made of the disconnected
// adapters of the real ones.
const std::string kOwnIpconfig = TV_SOURCE_DIR "/tests/unit/tools/fixtures/ipconfig/";

TEST(LocalAddress, LineRuleTakesTheLastColonBlankAddress) {
    struct Case {
        const char* line;
        const char* address;
    } cases[] = {
        {"   IPv4 Address. . . . . . . . . . . : 192.168.56.1", "192.168.56.1"},
        {": 10.0.0.1", "10.0.0.1"},
        {"a: 1.2.3.4 b: 5.6.7.8", "5.6.7.8"},
        {"a: 1.2.3.4 b: not one", "1.2.3.4"},
        {"mask: 255.255.255.0x", "255.255.255.0"},
        {"x: 1.2.3.4.5", "1.2.3.4"},
        {"x: 1.2.3", ""},
        {"x:1.2.3.4", ""},
        {"x:  1.2.3.4", ""},
        {"x: .1.2.3.4", ""},
        {"   Link-local IPv6 Address . . . . . : fe80::9dd2:4029:8524:b4f%3", ""},
        {"                                       10.43.55.167", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchIPv4Line(c.line), c.address) << c.line;
}

TEST(LocalAddress, LongLinesDoNotDefeatTheRule) {
    std::string colons;
    while (colons.size() < (1u << 20)) colons += ": 1.2.";
    EXPECT_EQ(MatchIPv4Line(colons), "");
    EXPECT_EQ(MatchIPv4Line(colons + ": 9.8.7.6"), "9.8.7.6");
    EXPECT_EQ(MatchIPv4Line(": 1.1.1.1" + std::string(1u << 20, ':')), "1.1.1.1");
    EXPECT_EQ(MatchIPv4Line(": " + std::string(1u << 20, '7')), "");
}

TEST(LocalAddress, RealIpconfigOutputsInEveryForm) {
    struct Case {
        std::string file;
        bool gbk;
        std::string address;
    } cases[] = {
        {kIpconfig + "en_one_adapter_ws2012r2_cmd.txt", false, "10.10.10.8"},
        // The first adapter listed wins, whatever it is.
        {kIpconfig + "en_multi_adapter_win10_powershell.txt", false, "192.168.56.1"},
        {kIpconfig + "zh_cn_one_connected_adapter_win10_cmd.txt", false, "192.168.31.208"},
        {kIpconfig + "zh_cn_two_adapters_win7.txt", false, "10.0.20.98"},
        {kOwnIpconfig + "zh_cn_one_connected_adapter_win10_cmd.gbk.txt", true, "192.168.31.208"},
        {kOwnIpconfig + "zh_cn_two_adapters_win7.gbk.txt", true, "10.0.20.98"},
        {kOwnIpconfig + "en_none_connected.txt", false, "127.0.0.1"},
        {kOwnIpconfig + "zh_cn_none_connected.txt", false, "127.0.0.1"},
        {kOwnIpconfig + "zh_cn_none_connected.gbk.txt", true, "127.0.0.1"},
    };
    for (const Case& c : cases) {
        std::string text = ReadFixture(c.file);
        ASSERT_FALSE(text.empty()) << c.file;
        for (const std::string& form : {text, WithCrLf(text)}) {
            PanelBundle world;
            world.spawner.On("ipconfig", form);
            EXPECT_EQ(GetLocalIP(world.ctx), c.address) << c.file;
            ASSERT_EQ(world.spawner.requests.size(), 1u);
            EXPECT_FALSE(world.spawner.requests[0].wait);
            EXPECT_TRUE(world.spawner.requests[0].hidden);
            EXPECT_NE(world.Console().find("\r\n> GetLocalIP: " + c.address), std::string::npos);
        }
    }
    PanelBundle silent;
    silent.spawner.On("ipconfig", "");
    EXPECT_EQ(GetLocalIP(silent.ctx), "127.0.0.1");
}

struct ScriptWorld : PanelBundle {
    ScriptWorld() {
        ctx.ProductSystemConfig.InitBat = NativePath(dir.Path() + "tarvo\\bin\\init.bat");
        ctx.ApacheConfig.Port = 8080;
        spawner.On("ipconfig", ReadFixture(kIpconfig + "zh_cn_one_connected_adapter_win10_cmd.txt"));
    }
    std::string ScriptCommand() const {
        return ctx.ProductSystemConfig.InitBat + " " + ctx.PhpConfig.Exe + " http://192.168.31.208:8080/tarvo/";
    }
};

TEST(InitBat, RunsTheScriptWithPhpAndTheAddressAndTakesItsExitCode) {
    for (int exitCode : {0, 1, 255}) {
        ScriptWorld world;
        world.spawner.On(world.ScriptCommand(), {"whatever it says\n", "", exitCode});
        EXPECT_EQ(InitBat(world.ctx), exitCode == 0);
        ASSERT_EQ(world.spawner.CommandLines(), (std::vector<std::string>{"ipconfig", world.ScriptCommand()}));
        EXPECT_TRUE(world.spawner.requests[1].wait);
        EXPECT_TRUE(world.spawner.requests[1].hidden);
        EXPECT_NE(world.Console().find(std::string("\r\n> InitBat: ") + (exitCode == 0 ? "true" : "false")),
                  std::string::npos);
        EXPECT_EQ(world.Log(), "") << "nothing of this goes to the activity log";
    }
    ScriptWorld unset;
    unset.ctx.ProductSystemConfig.InitBat.clear();
    EXPECT_FALSE(InitBat(unset.ctx));
    EXPECT_TRUE(unset.spawner.requests.empty());
}

TEST(InitBat, TheMenuCommandAsksOnSuccessAndReportsFailure) {
    struct Case {
        const char* name;
        bool configured;
        int exitCode;
        bool answer;
        std::vector<std::string> messages;
        bool asked;
        bool opened;  // the folder went to the shell
    } cases[] = {
        {"no script", false, 0, true, {}, false, false},
        {"failed", true, 1, true, {"执行失败。\n脚本 SCRIPT 以退出代码 1 结束。它没有任何输出。"}, false, false},
        {"done, No", true, 0, false, {}, true, false},
        {"done, Yes", true, 0, true, {}, true, true},
    };
    for (const Case& c : cases) {
        ScriptWorld world;
        if (!c.configured) world.ctx.ProductSystemConfig.InitBat.clear();
        const std::string folder = world.ctx.ProductSystemConfig.BinDir;
        world.spawner.On(world.ScriptCommand(), {"", "", c.exitCode});
        world.prompts.confirmAnswers.push_back(c.answer);

        MenuItemInitBatClick(world.ctx);
        std::vector<std::string> messages = c.messages;
        for (std::string& message : messages)
            if (std::size_t at = message.find("SCRIPT"); at != std::string::npos)
                message.replace(at, 6, world.ctx.ProductSystemConfig.InitBat);
        EXPECT_EQ(world.prompts.messages, messages) << c.name;
        if (c.asked) {
            EXPECT_EQ(world.prompts.confirms,
                      std::vector<std::string>{"成功生成批处理文件，是否到" + folder + "目录下查看？"});
        } else {
            EXPECT_TRUE(world.prompts.confirms.empty()) << c.name;
        }
        std::vector<std::string> lines = world.spawner.CommandLines();
        if (!c.configured) {
            EXPECT_TRUE(lines.empty());
        }
        EXPECT_EQ(world.shell.folders, c.opened ? std::vector<std::string>{folder} : std::vector<std::string>{})
            << c.name;
        // Done: the log says so, whatever the answer to the box.
        EXPECT_EQ(world.Log().find("已生成辅助脚本，位于 " + folder + " 目录。") != std::string::npos, c.asked)
            << c.name << world.Log();
    }
}

TEST(InitBat, AFailedRunShowsItsExitCodeAndLastLinesInTheLogAndTheBoxWithoutPasswords) {
    ScriptWorld world;
    world.ctx.UserConfiguration.ApacheAuthPassword = "Web_Secret_7";
    std::string out;
    for (int i = 1; i <= 8; ++i) out += "line " + std::to_string(i) + "\r\n";
    world.spawner.On(world.ScriptCommand(),
                     {out, "PHP Fatal error: cannot write bin\\tarvo.bat (login Web_Secret_7)\r\n\r\n", 255});
    MenuItemInitBatClick(world.ctx);
    const std::string script = world.ctx.ProductSystemConfig.InitBat;
    // The last five lines that say something, standard error's last.
    const std::vector<std::string> lines{"执行失败。",
                                         "脚本 " + script + " 以退出代码 255 结束。它最后的输出：",
                                         "    line 5",
                                         "    line 6",
                                         "    line 7",
                                         "    line 8",
                                         "    PHP Fatal error: cannot write bin\\tarvo.bat (login )"};
    std::string log, box;
    for (const std::string& line : lines) {
        log += "\r\n" + line;
        box += (box.empty() ? "" : "\n") + line;
    }
    EXPECT_EQ(world.Log(), log);
    EXPECT_EQ(world.prompts.messages, std::vector<std::string>{box});
    EXPECT_TRUE(world.prompts.confirms.empty());
}

}  // namespace
}  // namespace tv
