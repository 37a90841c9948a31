// Temporary: marks a routine whose implementation has not landed yet.
#pragma once
#include <stdexcept>
#include <string>
namespace tv {
[[noreturn]] inline void NotBuiltYet(const char* routine) {
    throw std::logic_error(std::string(routine) + " is not built yet");
}
}  // namespace tv
