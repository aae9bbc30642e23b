#pragma once

#include <map>
#include <mutex>
#include <string>

namespace server {

// Counts things in progress (uploads, open connections) per client and in
// all, each with its cap. Thread-safe.
class ClientGate
{
public:
    enum class Full { No, Client, Service };

    ClientGate(int maxPerClient, int maxTotal)
        : m_maxPerClient(maxPerClient)
        , m_maxTotal(maxTotal)
    {
    }

    // Holds one place until destroyed; empty when there was no room.
    class Ticket
    {
    public:
        Ticket() = default;
        Ticket(ClientGate *gate, std::string client)
            : m_gate(gate)
            , m_client(std::move(client))
        {
        }
        Ticket(Ticket &&o) noexcept
            : m_gate(o.m_gate)
            , m_client(std::move(o.m_client))
        {
            o.m_gate = nullptr;
        }
        Ticket &operator=(Ticket &&o) noexcept;
        Ticket(const Ticket &) = delete;
        Ticket &operator=(const Ticket &) = delete;
        ~Ticket() { release(); }
        explicit operator bool() const { return m_gate != nullptr; }

    private:
        void release();
        ClientGate *m_gate = nullptr;
        std::string m_client;
    };

    // `full` says which cap refused; a client that is exempt (a trusted
    // proxy carrying many users) meets only the total.
    Ticket enter(const std::string &client, Full *full = nullptr, bool exempt = false);

private:
    void leave(const std::string &client);

    const int m_maxPerClient;
    const int m_maxTotal;
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_counts;
    int m_total = 0;
};

} // namespace server
