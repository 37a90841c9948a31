// A FakeWorld whose records describe a bundle in a temporary folder, laid out
// as the stack layout lays it out, with the debug trace at its most detailed.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/Text.h"
#include "support/Fakes.h"

namespace tv::test {

struct PanelBundle : FakeWorld {
    TempDir dir;

    PanelBundle() {
        ctx.DebugMode = 2;
        const std::string location = dir.Path();
        ctx.OsEnvironment.Location = location;
        ctx.OsEnvironment.RunnerLocation = location + "runner/";
        std::filesystem::create_directories(location + "runner");
        ctx.PhpConfig.Exe = NativePath(location + "php\\php.exe");
        ctx.PhpConfig.LogDir = NativePath(location + "php\\logs\\");
        ctx.ApacheConfig.LogDir = NativePath(location + "apache\\logs\\");
        ctx.ApacheConfig.Status = "running";
        ctx.MysqlConfig.ClientExe = NativePath(location + "mysql\\bin\\mysql.exe");
        ctx.MysqlConfig.Dir = NativePath(location + "mysql\\");
        ctx.MysqlConfig.Status = "running";
        SetProduct("tarvo", "");
    }

    void SetProduct(const std::string& id, const std::string& proVersion) {
        const std::string& location = dir.Path();
        ProductSystemConfigRecord& product = ctx.ProductSystemConfig;
        product.Id = id;
        product.Dir = NativePath(location + id + "\\");
        product.BinDir = NativePath(location + id + "\\bin\\");
        product.LogDir = NativePath(location + id + "\\tmp\\log\\");
        product.MyConfigFile = NativePath(location + id + "\\config\\my.php");
        product.ProVersion = proVersion;
        product.ProDir = proVersion.empty() ? "" : NativePath(location + proVersion + "\\");
        product.ProMyConfigFile = proVersion.empty() ? "" : NativePath(location + proVersion + "\\config\\my.php");
        product.ProLogDir = proVersion.empty() ? "" : NativePath(location + proVersion + "\\tmp\\log\\");
    }

    const std::string& Console() const { return console.Text(); }
};

// A fixture file's bytes.
inline std::string ReadFixture(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// LF line ends turned into CR LF, as a child writes them on Windows.
inline std::string WithCrLf(const std::string& text) {
    std::string result;
    for (char c : text) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

}  // namespace tv::test
