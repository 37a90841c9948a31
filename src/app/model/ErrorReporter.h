// Where the window models send an error that ended a command: the view shows
// it in its error box. The one place errors are caught is the models' command
// guard; the core never swallows them.
#pragma once

#include <string>

namespace tv::model {

class IErrorReporter {
public:
    virtual ~IErrorReporter() = default;
    virtual void ShowError(const std::string& text) = 0;
};

// The text of the exception being handled; call only inside a catch block.
std::string CurrentExceptionText();

}  // namespace tv::model
