/*
 * Counts places under one mutex. enter tests the total cap, then the per-client cap, and on
 * success returns a Ticket whose release calls leave, so a place is given back when its ticket is
 * destroyed or overwritten.
 */
#include "ClientGate.h"

namespace server {

ClientGate::Ticket &ClientGate::Ticket::operator=(Ticket &&o) noexcept
{
    if (this != &o) {
        // Gives back this ticket's own place before taking over the other's, which is then emptied
        // so it releases nothing.
        release();
        m_gate = o.m_gate;
        m_client = std::move(o.m_client);
        o.m_gate = nullptr;
    }
    return *this;
}

void ClientGate::Ticket::release()
{
    if (m_gate)
        m_gate->leave(m_client);
    m_gate = nullptr;
}

ClientGate::Ticket ClientGate::enter(const std::string &client, Full *full, bool exempt)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_counts.find(client);
    const int n = it == m_counts.end() ? 0 : it->second;
    // The total is tested first, so Service is reported when both caps are reached; with
    // maxPerClient 2, a client already holding 2 places gets Client.
    const Full why = m_total >= m_maxTotal ? Full::Service : !exempt && n >= m_maxPerClient ? Full::Client : Full::No;
    if (full)
        *full = why;
    if (why != Full::No)
        return {};
    ++m_counts[client];
    ++m_total;
    return Ticket(this, client);
}

void ClientGate::leave(const std::string &client)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_counts.find(client);
    // Entries reaching zero are erased, so the map holds only clients with places open.
    if (it != m_counts.end() && --it->second <= 0)
        m_counts.erase(it);
    --m_total;
}

} // namespace server
