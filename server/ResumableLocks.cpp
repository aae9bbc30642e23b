/*
 * Keeps a mutex-guarded set of held keys. tryHold inserts a key and returns a Hold whose
 * destruction erases it, or an empty Hold when the key is already held.
 */
#include "ResumableLocks.h"

namespace server {

ResumableLocks::Hold &ResumableLocks::Hold::operator=(Hold &&o) noexcept
{
    // Releases this Hold's own key first, then empties the source so only one Hold erases the
    // moved key.
    if (this != &o) {
        release();
        m_owner = o.m_owner;
        m_key = std::move(o.m_key);
        o.m_owner = nullptr;
    }
    return *this;
}

void ResumableLocks::Hold::release()
{
    if (!m_owner)
        return;
    std::lock_guard lock(m_owner->m_mutex);
    m_owner->m_held.erase(m_key);
    m_owner = nullptr;
}

ResumableLocks::Hold ResumableLocks::tryHold(const std::string &key)
{
    std::lock_guard lock(m_mutex);
    if (!m_held.insert(key).second)
        return {};
    return Hold(this, key);
}

} // namespace server
