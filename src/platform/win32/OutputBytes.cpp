// Memory for a child's captured output, from the C heap, doubled as it grows.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/Platform.h"

namespace tv::platform {

// Grows the buffer by reallocating, keeping the old block and its fields intact if that fails, and
// frees it back to the empty state.
void OutputBytes::Grow(std::size_t needed) {
    // A size sum that wrapped round comes out below size_.
    if (needed < size_ || needed > (SIZE_MAX >> 2))
        throw SystemError("Cannot hold a child's output: it is too large", ENOMEM);
    // From empty, 100 bytes give 65536; then 70000 give 131072.
    std::size_t capacity = std::max({needed, capacity_ * 2, std::size_t{64 * 1024}});
    void* memory = std::realloc(data_, capacity);
    if (memory == nullptr)
        throw SystemError("Cannot hold a child's output of " + std::to_string(needed) + " bytes: out of memory",
                          ENOMEM);
    data_ = static_cast<char*>(memory);
    capacity_ = capacity;
}

void OutputBytes::Release() noexcept {
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

}  // namespace tv::platform
