/*
 * Keeps a running total of promised bytes under one mutex; claim adds to it, and each Claim takes
 * its bytes off again when it is released.
 */
#include "SpaceReservation.h"

namespace server {

SpaceReservation::Claim &SpaceReservation::Claim::operator=(Claim &&o) noexcept
{
    if (this != &o) {
        release();
        m_owner = o.m_owner;
        m_bytes = o.m_bytes;
        o.m_owner = nullptr;
    }
    return *this;
}

void SpaceReservation::Claim::release()
{
    if (m_owner) {
        std::lock_guard lock(m_owner->m_mutex);
        m_owner->m_promised -= m_bytes;
    }
    m_owner = nullptr;
}

SpaceReservation::Claim SpaceReservation::claim(std::uint64_t bytes, std::uint64_t freeBytes, std::uint64_t keepFree)
{
    std::lock_guard lock(m_mutex);
    // Each subtraction runs only after the comparison before it has shown it cannot wrap. E.g.
    // free 10, keep 2, promised 5, asking 4: 10 - 2 = 8, 8 - 5 = 3 < 4, so the claim comes back
    // empty.
    if (freeBytes < keepFree || freeBytes - keepFree < m_promised || freeBytes - keepFree - m_promised < bytes)
        return {};
    m_promised += bytes;
    return Claim(this, bytes);
}

std::uint64_t SpaceReservation::promised() const
{
    std::lock_guard lock(m_mutex);
    return m_promised;
}

} // namespace server
