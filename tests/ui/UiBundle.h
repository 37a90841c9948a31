// A temporary bundle folder for the window tests: runner/config.ini, the
// shipped language files, optionally config.user.json; the program's path
// points into it so LoadConfig finds everything there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <QApplication>
#include <QWidget>

#include "support/Fakes.h"
#include "ui/qt/ErrorBox.h"

namespace tv::test {

class UiBundle {
public:
    // folder: the bundle's own folder name below the temporary folder.
    explicit UiBundle(const std::string& folder = "bundle") : root_(temp_.Path() + folder + "/") {
        std::filesystem::create_directories(root_);
        const std::filesystem::path languages = std::filesystem::path(TV_SOURCE_DIR) / "bundle/runner/languages";
        std::filesystem::create_directories(root_ + "runner/languages");
        for (const char* code : {"zh_cn", "zh_tw", "en"})
            std::filesystem::copy_file(languages / (std::string(code) + ".ini"),
                                       root_ + "runner/languages/" + code + ".ini");
        Write("runner/config.ini", "[product]\r\nid = tarvo\r\n");
    }

    const std::string& Root() const { return root_; }
    std::string ExecutablePath() const { return root_ + "tvpanel"; }
    std::string Write(const std::string& relative, const std::string& content) const {
        return temp_.Write(Relative(relative), content);
    }
    std::string Read(const std::string& relative) const { return temp_.Read(Relative(relative)); }
    bool Exists(const std::string& relative) const { return std::filesystem::exists(root_ + relative); }

private:
    std::string Relative(const std::string& relative) const {
        return root_.substr(temp_.Path().size()) + relative;
    }
    TempDir temp_;
    std::string root_;
};

// An error box that records the texts it is given; hand .box to what shows errors.
struct ErrorBoxCapture {
    ErrorBoxCapture() = default;
    ErrorBoxCapture(const ErrorBoxCapture&) = delete;
    ErrorBoxCapture& operator=(const ErrorBoxCapture&) = delete;
    std::vector<std::string> texts;
    ui::ErrorBox box{[this](const std::string& text) { texts.push_back(text); }};
};

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace tv::test
