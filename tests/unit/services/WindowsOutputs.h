// The real Windows tool outputs of the fixtures folder, in the forms a child
// really writes them: LF, CR LF, and for Chinese Windows the GBK code page.
#pragma once

#include <string>
#include <vector>

namespace tv::test {

// The fixture's bytes as stored (UTF-8, LF); raises when it cannot be read.
std::string ReadWindowsOutput(const std::string& relative);

struct OutputForm {
    std::string name;   // "LF", "CRLF", "GBK CRLF"
    std::string bytes;
};
// LF and CR LF always; for a Chinese fixture (name containing "zh_cn") with
// non-ASCII text also its GBK copy (fixtures/gbk) with CR LF, as the last form.
std::vector<OutputForm> OutputForms(const std::string& relative);

}  // namespace tv::test
