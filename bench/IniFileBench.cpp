// Load time of INI files with one long hostile line: the time per megabyte
// must stay flat as the line grows (no quadratic matching).
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "core/TIniFile.h"
#include "platform/Platform.h"

int main() {
    const std::string path = (std::filesystem::temp_directory_path() / "tv_ini_bench.ini").string();
    struct Shape {
        const char* name;
        std::string unit;
    } shapes[] = {{"word runs, no '='", "ab "}, {"brackets", "["}, {"long value", "x"}};
    std::printf("%-20s %8s %12s %12s\n", "line", "MB", "ms", "ms per MB");
    for (const Shape& shape : shapes) {
        for (std::size_t mb : {1, 4, 16}) {
            std::string line = shape.unit == "x" ? "k = " : "";
            while (line.size() < (mb << 20)) line += shape.unit;
            tv::platform::WriteFile(path, line + "\nafter = 1\n");
            auto start = std::chrono::steady_clock::now();
            tv::TIniFile ini(path);
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            if (ini.ReadValue("/after", "") != "1") return 1;
            std::printf("%-20s %8zu %12.1f %12.2f\n", shape.name, mb, ms, ms / static_cast<double>(mb));
        }
    }
    std::filesystem::remove(path);
}
