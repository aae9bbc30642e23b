#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

namespace server {

// What each upload key may store in a rolling 24 hours. The stored part
// comes from the list of videos (shared by every instance); uploads of the
// key in progress on this instance are counted too, so parallel uploads
// cannot together pass a quota that each alone would fit. Thread-safe.
class KeyQuota
{
public:
    static constexpr std::int64_t kWindowS = 24 * 3600;

    // Holds its bytes for its key until destroyed; false when refused.
    class Claim
    {
    public:
        Claim() = default;
        Claim(Claim &&o) noexcept;
        Claim &operator=(Claim &&o) noexcept;
        Claim(const Claim &) = delete;
        Claim &operator=(const Claim &) = delete;
        ~Claim() { release(); }
        explicit operator bool() const { return m_granted; }

    private:
        friend class KeyQuota;
        void release();
        KeyQuota *m_owner = nullptr; // set while bytes are held
        std::string m_key;
        std::uint64_t m_bytes = 0;
        bool m_granted = false;
    };

    // 0: no limit.
    explicit KeyQuota(std::uint64_t bytesPerWindow)
        : m_limit(bytesPerWindow)
    {
    }
    bool limited() const { return m_limit > 0; }

    // `bytes` more for `key`, which stored `storedInWindow` in the window.
    Claim claim(const std::string &key, std::uint64_t bytes, std::uint64_t storedInWindow);

private:
    const std::uint64_t m_limit;
    std::mutex m_mutex;
    std::map<std::string, std::uint64_t> m_inProgress;
};

} // namespace server
