#pragma once

#include <map>
#include <mutex>
#include <string>

namespace server {

// Counts uploads in progress per client address. Thread-safe.
class UploadGate
{
public:
    explicit UploadGate(int maxPerClient) : m_max(maxPerClient) {}

    // Holds one place until destroyed; empty when the client had no room.
    class Ticket
    {
    public:
        Ticket() = default;
        Ticket(UploadGate *gate, std::string client) : m_gate(gate), m_client(std::move(client)) {}
        Ticket(Ticket &&o) noexcept : m_gate(o.m_gate), m_client(std::move(o.m_client)) { o.m_gate = nullptr; }
        Ticket &operator=(Ticket &&o) noexcept;
        Ticket(const Ticket &) = delete;
        Ticket &operator=(const Ticket &) = delete;
        ~Ticket() { release(); }
        explicit operator bool() const { return m_gate != nullptr; }

    private:
        void release();
        UploadGate *m_gate = nullptr;
        std::string m_client;
    };

    Ticket enter(const std::string &client);
    int inProgress(const std::string &client) const;

private:
    void leave(const std::string &client);

    const int m_max;
    mutable std::mutex m_mutex;
    std::map<std::string, int> m_counts;
};

} // namespace server
