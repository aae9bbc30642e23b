/*
 * Declares the reasons a request or connection is turned away and the counters behind /metrics,
 * each an atomic that any thread may change without a lock.
 */
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

namespace server {

// Why a request or connection was turned away, as counted in /metrics.
enum class Refusal {
    TooLarge,
    LengthRequired,
    ContentEncoding,
    HeadTooLarge,
    TooManyUploads,
    NoSpace,
    NotMp4,
    BadForm,
    BadQuery,
    HeadTimeout,
    IdleTimeout,
    SlowBody,
    MediaBusy,
    BadFraming,
    TooManyConnections,
    NoValidKey,
    KeyQuotaUsed,
    // Not a reason but the number of reasons, which sizes m_refusals and bounds render's loop, so
    // new reasons go above it.
    Count
};

const char *refusalName(Refusal r);

// Counters read by Prometheus. Thread-safe.
class ServerMetrics
{
public:
    void uploadStored(std::uint64_t bytes);
    void refused(Refusal r);
    void connectionOpened() { ++m_openConnections; }
    // Paired with connectionOpened; the count is signed, so an extra close shows as a negative
    // gauge rather than wrapping round.
    void connectionClosed() { --m_openConnections; }
    void sent(std::uint64_t bytes) { m_bytesSent += bytes; }
    void request() { ++m_requests; }
    void videoDeleted() { ++m_deleted; }

    std::int64_t openConnections() const { return m_openConnections; }
    std::uint64_t refusals(Refusal r) const { return m_refusals[std::size_t(r)]; }
    // The text exposition format, version 0.0.4.
    std::string render() const;

private:
    std::atomic<std::uint64_t> m_uploads {0};
    std::atomic<std::uint64_t> m_uploadBytes {0};
    std::atomic<std::uint64_t> m_bytesSent {0};
    std::atomic<std::uint64_t> m_requests {0};
    std::atomic<std::uint64_t> m_deleted {0};
    std::atomic<std::int64_t> m_openConnections {0};
    // One counter per reason, indexed by the Refusal's value.
    std::array<std::atomic<std::uint64_t>, std::size_t(Refusal::Count)> m_refusals {};
};

} // namespace server
