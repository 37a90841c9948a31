/*
 * Gets the text of the exception in flight by rethrowing it and catching it again by type, so a
 * catch-all handler can still report the details.
 */
#include "app/model/ErrorReporter.h"

#include <exception>

#include "stack/UserErrors.h"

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

std::string CurrentExceptionText(const Context& ctx) {
    try {
        throw;
    } catch (const std::exception& error) {
        return UserErrorText(ctx, error);
    } catch (...) {
        return "Unknown error";
    }
}

}  // namespace tv::model
