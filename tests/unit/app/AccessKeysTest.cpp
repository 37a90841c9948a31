// The access keys: how a caption shows its key in each form, and the table's
// letters (unique where Alt + the letter must find one control, and found in
// the English captions themselves).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "app/model/Controls.h"

namespace tv {
namespace {

using model::AccessKeyForm;
using model::Control;
using C = Control;

TEST(AccessKeys, CaptionsMarkTheirLetterOrTakeTheBracket) {
    struct Case {
        const char* caption;
        char key;
        AccessKeyForm form;
        const char* shown;
    } cases[] = {
        {"Services", 'S', AccessKeyForm::Inline, "&Services"},
        {"Start\u00a0", 'R', AccessKeyForm::Inline, "Sta&rt\u00a0"},
        // A letter at the start of a word before an earlier one inside a word.
        {"Tarvo Website", 'W', AccessKeyForm::Inline, "Tarvo &Website"},
        {"Official Forum", 'O', AccessKeyForm::Inline, "&Official Forum"},
        {"Flowchart", 'C', AccessKeyForm::Inline, "Flow&chart"},
        // Without the letter, and in the Chinese form, the bracket; before a closing ellipsis.
        {"简体中文", 'S', AccessKeyForm::Inline, "简体中文(&S)"},
        {"服务", 'S', AccessKeyForm::After, "服务(&S)"},
        {"Apache 日志", 'A', AccessKeyForm::After, "Apache 日志(&A)"},
        {"配置端口…", 'P', AccessKeyForm::After, "配置端口(&P)…"},
        {"Run Command...", 'Z', AccessKeyForm::Inline, "Run Command(&Z)..."},
        // An "&" of the text stays an "&".
        {"R&D", 'D', AccessKeyForm::Inline, "R&&&D"},
        {"A&B", 0, AccessKeyForm::After, "A&&B"},
        {"", 'S', AccessKeyForm::After, "(&S)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(model::WithAccessKey(c.caption, c.key, c.form), c.shown) << c.caption;
        EXPECT_EQ(model::WithoutAccessKey(c.shown), c.caption) << c.shown;
    }
}

TEST(AccessKeys, FormFollowsTheLanguage) {
    EXPECT_EQ(model::AccessKeyFormOf("zh_cn"), AccessKeyForm::After);
    EXPECT_EQ(model::AccessKeyFormOf("zh_tw"), AccessKeyForm::After);
    EXPECT_EQ(model::AccessKeyFormOf("en"), AccessKeyForm::Inline);
    EXPECT_EQ(model::AccessKeyFormOf("de"), AccessKeyForm::Inline);
}

TEST(AccessKeys, EachLetterFindsOneControl) {
    // Alt + a letter looks among the window's controls and the menu-bar
    // entries together; inside an open menu, among its entries.
    std::map<std::string, std::set<char>> scopes;
    auto add = [&](const std::string& scope, Control control) {
        const char key = model::AccessKeyOf(control);
        if (!key) return;
        EXPECT_TRUE(key >= 'A' && key <= 'Z') << model::ControlName(control);
        EXPECT_TRUE(scopes[scope].insert(key).second)
            << "'" << key << "' twice in " << scope << " (" << model::ControlName(control) << ")";
    };
    for (Control control : {C::ButtonRun, C::ButtonVisit, C::ButtonStop, C::ButtonTvOffical, C::apacheAuthToggle,
                            C::apacheAuthLabel, C::apacheAuthChangeBtn, C::copyAuthPassword})
        add("the window", control);
    for (const model::MenuEntry& entry : model::MenuTree()) {
        if (entry.separator) {
            EXPECT_EQ(model::AccessKeyOf(entry.id), 0) << model::ControlName(entry.id);
            continue;
        }
        EXPECT_NE(model::AccessKeyOf(entry.id), 0) << model::ControlName(entry.id);
        add(entry.parent ? model::ControlName(*entry.parent) : "the window", entry.id);
    }
    std::set<char> tray;
    for (const model::TrayRule& rule : model::TrayRules())
        EXPECT_TRUE(tray.insert(rule.accessKey).second) << "'" << rule.accessKey << "' twice in the tray menu";
}

}  // namespace
}  // namespace tv
