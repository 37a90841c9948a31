// Where the window models send an error that ended a command: the view shows
// it in its error box. The one place errors are caught is the models' command
// guard; the core never swallows them.
#pragma once

#include <string>

#include "core/Context.h"

namespace tv::model {

class IErrorReporter {
public:
    virtual ~IErrorReporter() = default;
    virtual void ShowError(const std::string& text) = 0;
};

// The text of the exception being handled; call only inside a catch block.
std::string CurrentExceptionText();
// The same in the active language where the error tells what failed
// (UserErrorText).
std::string CurrentExceptionText(const Context& ctx);

}  // namespace tv::model
