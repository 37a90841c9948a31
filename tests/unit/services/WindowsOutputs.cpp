#include "unit/services/WindowsOutputs.h"

#include <iconv.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tv::test {

namespace {

std::string ToCrLf(const std::string& text) {
    std::string result;
    for (char c : text) {
        if (c == '\n') result += '\r';
        result += c;
    }
    return result;
}

std::string Utf8ToGbk(const std::string& text) {
    iconv_t converter = iconv_open("GBK", "UTF-8");
    if (converter == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv cannot convert UTF-8 to GBK");
    std::string input = text;
    std::string output(text.size() * 2 + 16, '\0');
    char* in = input.data();
    std::size_t inLeft = input.size();
    char* out = output.data();
    std::size_t outLeft = output.size();
    std::size_t done = iconv(converter, &in, &inLeft, &out, &outLeft);
    int error = errno;
    iconv_close(converter);
    if (done == static_cast<std::size_t>(-1))
        throw std::runtime_error("iconv to GBK failed, errno " + std::to_string(error));
    output.resize(output.size() - outLeft);
    return output;
}

}  // namespace

std::string ReadWindowsOutput(const std::string& relative) {
    std::string path = std::string(TV_FIXTURES_DIR) + "/windows-outputs/" + relative;
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read fixture " + path);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::vector<OutputForm> OutputForms(const std::string& relative) {
    std::string lf = ReadWindowsOutput(relative);
    std::vector<OutputForm> forms{{"LF", lf}, {"CRLF", ToCrLf(lf)}};
    if (relative.find("zh_cn") != std::string::npos) {
        // Some Chinese outputs are all ASCII; their GBK form is the CR LF one.
        std::string gbk = Utf8ToGbk(ToCrLf(lf));
        if (gbk != ToCrLf(lf)) forms.push_back({"GBK CRLF", gbk});
    }
    return forms;
}

}  // namespace tv::test
