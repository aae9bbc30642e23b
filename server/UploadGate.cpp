/*
 * Each Ticket gives its place back through leave(), so every successful enter() is matched by one
 * decrement under the gate's mutex.
 */
#include "UploadGate.h"

namespace server {

UploadGate::Ticket &UploadGate::Ticket::operator=(Ticket &&o) noexcept
{
    if (this != &o) {
        release();
        m_gate = o.m_gate;
        m_client = std::move(o.m_client);
        o.m_gate = nullptr;
    }
    return *this;
}

void UploadGate::Ticket::release()
{
    if (m_gate)
        m_gate->leave(m_client);
    m_gate = nullptr;
}

UploadGate::Ticket UploadGate::enter(const std::string &client)
{
    std::lock_guard lock(m_mutex);
    // operator[] adds a zero entry. It is erased on refusal, so a refused client leaves nothing
    // behind when the limit is 0 or below.
    int &n = m_counts[client];
    if (n >= m_max) {
        if (n == 0)
            m_counts.erase(client);
        return {};
    }
    ++n;
    return Ticket(this, client);
}

int UploadGate::inProgress(const std::string &client) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_counts.find(client);
    return it == m_counts.end() ? 0 : it->second;
}

void UploadGate::leave(const std::string &client)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_counts.find(client);
    // An entry is dropped when it reaches zero, so the map holds only clients with uploads in
    // progress.
    if (it != m_counts.end() && --it->second <= 0)
        m_counts.erase(it);
}

} // namespace server
