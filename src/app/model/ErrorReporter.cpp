#include "app/model/ErrorReporter.h"

#include <exception>

namespace tv::model {

std::string CurrentExceptionText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace tv::model
