#pragma once

#include <cerrno>
#include <cstdint>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace server {

// Owns a file descriptor and closes it once, on every way out.
class UniqueFd
{
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd)
        : m_fd(fd)
    {
    }
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd &&o) noexcept
        : m_fd(std::exchange(o.m_fd, -1))
    {
    }
    UniqueFd &operator=(UniqueFd &&o) noexcept
    {
        if (this != &o) {
            reset();
            m_fd = std::exchange(o.m_fd, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;

    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    void reset()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// Writes all of `bytes`, going on after interrupted and short writes.
// Returns 0, or the errno of the write that failed; `written` (when given)
// grows by what reached the file either way.
inline int writeAll(int fd, std::string_view bytes, std::uint64_t *written = nullptr)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        // Nothing taken and no reason given: asking again would not help.
        if (n == 0)
            return EIO;
        bytes.remove_prefix(std::size_t(n));
        if (written)
            *written += std::uint64_t(n);
    }
    return 0;
}

} // namespace server
