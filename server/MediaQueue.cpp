/*
 * Counts taken places in one atomic. enter claims a place only while the count is under capacity,
 * and each Place gives its place back once, on release or destruction.
 */
#include "MediaQueue.h"

namespace server {

MediaQueue::Place &MediaQueue::Place::operator=(Place &&o) noexcept
{
    if (this != &o) {
        release();
        m_queue = o.m_queue;
        o.m_queue = nullptr;
    }
    return *this;
}

void MediaQueue::Place::release()
{
    if (m_queue)
        --m_queue->m_taken;
    m_queue = nullptr;
}

MediaQueue::Place MediaQueue::enter()
{
    int taken = m_taken.load();
    // A failed exchange reloads taken, so the loop retries against the current count.
    while (taken < m_capacity) {
        if (m_taken.compare_exchange_weak(taken, taken + 1))
            return Place(this);
    }
    return {};
}

} // namespace server
