#pragma once

#include <mutex>
#include <set>
#include <string>

namespace server {

// The resumable uploads a request of this service is working on: one
// request per upload at a time, so two PATCHes never write the same bytes
// and a completion never runs twice at once. Thread-safe.
class ResumableLocks
{
public:
    // Holds one upload until destroyed; empty when another request had it.
    class Hold
    {
    public:
        Hold() = default;
        Hold(ResumableLocks *owner, std::string key)
            : m_owner(owner)
            , m_key(std::move(key))
        {
        }
        Hold(Hold &&o) noexcept
            : m_owner(o.m_owner)
            , m_key(std::move(o.m_key))
        {
            o.m_owner = nullptr;
        }
        Hold &operator=(Hold &&o) noexcept;
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        ~Hold() { release(); }
        explicit operator bool() const { return m_owner != nullptr; }

    private:
        void release();
        ResumableLocks *m_owner = nullptr;
        std::string m_key;
    };

    Hold tryHold(const std::string &key);

private:
    std::mutex m_mutex;
    std::set<std::string> m_held;
};

} // namespace server
