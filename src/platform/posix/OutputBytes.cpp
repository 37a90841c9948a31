// Memory for a child's captured output: one anonymous mapping, grown with
// mremap, which moves page tables and never copies the bytes. Once the output
// is large the mapping asks for transparent huge pages, so that 100 MB is
// some fifty page faults instead of twenty-five thousand; a small output
// keeps ordinary pages and touches only what it fills.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/Platform.h"

namespace tv::platform {

namespace {

constexpr std::size_t kFirstCapacity = 64 * 1024;
constexpr std::size_t kHugePages = 4 * 1024 * 1024;
constexpr std::size_t kHugePage = 2 * 1024 * 1024;

std::size_t RoundUp(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

}  // namespace

void OutputBytes::Grow(std::size_t needed) {
    if (needed < size_ || needed > (SIZE_MAX >> 2))
        throw SystemError("Cannot hold a child's output: it is too large", ENOMEM);
    std::size_t capacity = std::max({needed, capacity_ * 2, kFirstCapacity});
    capacity = RoundUp(capacity, capacity >= kHugePages ? kHugePage : static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));

    void* memory = MAP_FAILED;
    if (data_ == nullptr) {
        memory = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    } else {
#ifdef __linux__
        memory = ::mremap(data_, capacity_, capacity, MREMAP_MAYMOVE);
#else
        memory = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
            std::memcpy(memory, data_, size_);
            ::munmap(data_, capacity_);
        }
#endif
    }
    if (memory == MAP_FAILED) {
        int code = errno;
        throw SystemError("Cannot hold a child's output of " + std::to_string(needed) +
                              " bytes: " + std::strerror(code),
                          code);
    }
#ifdef MADV_HUGEPAGE
    // Advice only: where huge pages are off, ordinary pages serve the same.
    if (capacity >= kHugePages) ::madvise(memory, capacity, MADV_HUGEPAGE);
#endif
    data_ = static_cast<char*>(memory);
    capacity_ = capacity;
}

void OutputBytes::Release() noexcept {
    if (data_ != nullptr) ::munmap(data_, capacity_);
    data_ = nullptr;
    size_ = 0;
    capacity_ = 0;
}

}  // namespace tv::platform
