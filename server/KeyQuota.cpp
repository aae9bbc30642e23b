/*
 * Keeps a per-key byte quota. claim() adds the key's stored bytes to those held by live claims
 * and, if the request fits, records its bytes under the mutex; the returned Claim subtracts them
 * on release or destruction. A move hands the hold over, so its bytes are returned only once.
 */
#include "KeyQuota.h"

#include <utility>

namespace server {

KeyQuota::Claim::Claim(Claim &&o) noexcept
    : m_owner(std::exchange(o.m_owner, nullptr))
    , m_key(std::move(o.m_key))
    , m_bytes(o.m_bytes)
    , m_granted(std::exchange(o.m_granted, false))
{
}

KeyQuota::Claim &KeyQuota::Claim::operator=(Claim &&o) noexcept
{
    if (this != &o) {
        // Gives back this claim's own bytes before taking o's hold.
        release();
        m_owner = std::exchange(o.m_owner, nullptr);
        m_key = std::move(o.m_key);
        m_bytes = o.m_bytes;
        m_granted = std::exchange(o.m_granted, false);
    }
    return *this;
}

void KeyQuota::Claim::release()
{
    if (m_owner) {
        std::lock_guard lock(m_owner->m_mutex);
        const auto it = m_owner->m_inProgress.find(m_key);
        if (it != m_owner->m_inProgress.end() && (it->second -= m_bytes) == 0)
            m_owner->m_inProgress.erase(it);
    }
    m_owner = nullptr;
}

KeyQuota::Claim KeyQuota::claim(const std::string &key, std::uint64_t bytes, std::uint64_t storedInWindow)
{
    Claim c;
    // Granted with no owner, so release() subtracts nothing.
    if (!limited()) {
        c.m_granted = true;
        return c;
    }
    std::lock_guard lock(m_mutex);
    std::uint64_t &inProgress = m_inProgress[key];
    const std::uint64_t used = storedInWindow + inProgress;
    // Subtracting rather than adding avoids overflow: limit 100, used 90, bytes 20 gives 10 < 20,
    // so refused. The zero entry that operator[] created is erased.
    if (used > m_limit || m_limit - used < bytes) {
        if (inProgress == 0)
            m_inProgress.erase(key);
        return c;
    }
    inProgress += bytes;
    c.m_owner = this;
    c.m_key = key;
    c.m_bytes = bytes;
    c.m_granted = true;
    return c;
}

} // namespace server
