// The product's helper-script generation and the machine's address.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Context.h"

namespace tv {

// What the product's script generator left behind.
struct ScriptRun {
    std::string script;  // the script that ran
    int exitCode = 0;
    std::vector<std::string> lastLines;  // its last output lines, decoded, without passwords
};
// Runs the product's script generator; true when it ended with exit code 0.
// run, when given, receives what a failed run left behind.
bool InitBat(Context& ctx, ScriptRun* run = nullptr);
// The first IPv4 address that ipconfig reports, or "127.0.0.1".
std::string GetLocalIP(Context& ctx);
// The "生成脚本" menu command.
void MenuItemInitBatClick(Context& ctx);

// The pure rules behind GetLocalIP (also used by the fuzzer and the benchmark).

// The last dotted address in the line that follows a colon and a blank
// (".*: (\d+\.\d+\.\d+\.\d+)", searched), or empty. Linear in the line's length.
std::string MatchIPv4Line(std::string_view line);
// The first line's match, or empty when no line has one.
std::string FindLocalIP(std::span<const std::string_view> lines);

}  // namespace tv
