/*
 * Reads stored tool outputs and gives them back in the line ends and encodings a test should try.
 * OutputForms takes the stored text as the LF form, derives CR LF from it, and for Chinese
 * fixtures adds the separate GBK copy.
 */
#include "unit/services/WindowsOutputs.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tv::test {

namespace {

std::string ToCrLf(const std::string& text) {
    std::string result;
    for (char c : text) {
        // Expects bare LF: a CR LF already in the text would come out as CR CR LF.
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

std::string ReadFixture(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read fixture " + path);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

bool IsAscii(const std::string& text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

}  // namespace

std::string ReadWindowsOutput(const std::string& relative) {
    return ReadFixture(std::string(TV_FIXTURES_DIR) + "/windows-outputs/" + relative);
}

std::vector<OutputForm> OutputForms(const std::string& relative) {
    std::string lf = ReadWindowsOutput(relative);
    std::vector<OutputForm> forms{{"LF", lf}, {"CRLF", ToCrLf(lf)}};
    // Some Chinese outputs are all ASCII; their GBK form is the CR LF one.
    if (relative.find("zh_cn") != std::string::npos && !IsAscii(lf)) {
        std::string gbk = ReadFixture(std::string(TV_FIXTURES_DIR) + "/gbk/" + relative);
        // A copy equal to the UTF-8 text, or pure ASCII, would let tests pass without trying GBK.
        if (gbk == lf || IsAscii(gbk)) throw std::runtime_error("GBK copy is not converted: " + relative);
        forms.push_back({"GBK CRLF", ToCrLf(gbk)});
    }
    return forms;
}

}  // namespace tv::test
