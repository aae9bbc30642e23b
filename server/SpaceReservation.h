#pragma once

#include <cstdint>
#include <mutex>

namespace server {

// Disk space promised to uploads in progress. An upload is admitted only
// when the free space, less what earlier uploads were promised, holds it
// and the minimum that must stay free; so parallel uploads cannot together
// fill the disk that each alone would fit on. Thread-safe.
class SpaceReservation
{
public:
    // Holds its bytes until destroyed; empty when there was no room.
    class Claim
    {
    public:
        Claim() = default;
        Claim(SpaceReservation *owner, std::uint64_t bytes)
            : m_owner(owner)
            , m_bytes(bytes)
        {
        }
        Claim(Claim &&o) noexcept
            : m_owner(o.m_owner)
            , m_bytes(o.m_bytes)
        {
            o.m_owner = nullptr;
        }
        Claim &operator=(Claim &&o) noexcept;
        Claim(const Claim &) = delete;
        Claim &operator=(const Claim &) = delete;
        ~Claim() { release(); }
        explicit operator bool() const { return m_owner != nullptr; }

    private:
        void release();
        SpaceReservation *m_owner = nullptr;
        std::uint64_t m_bytes = 0;
    };

    // `freeBytes` is the disk's free space now, which already lacks what
    // running uploads have written so far (so the promise errs on the safe
    // side by that much).
    Claim claim(std::uint64_t bytes, std::uint64_t freeBytes, std::uint64_t keepFree);
    std::uint64_t promised() const;

private:
    mutable std::mutex m_mutex;
    std::uint64_t m_promised = 0;
};

} // namespace server
