#pragma once

#include <chrono>
#include <cstdint>
#include <deque>

namespace server {

// Judges an upload body's rate over a sliding window: once the grace period
// is over, every `window` of the body must have brought at least
// rate x window bytes. An average since the start would let a fast burst
// buy minutes of trickling.
class BodyRateWindow
{
public:
    using Clock = std::chrono::steady_clock;

    BodyRateWindow(std::uint64_t bytesPerSecond, Clock::duration window, Clock::duration grace,
                   Clock::time_point start);

    // `total` bytes of the body have arrived by `now`.
    void received(Clock::time_point now, std::uint64_t total);
    // When more bytes must have arrived; Clock::time_point::max() when the
    // rate is not judged (a rate of 0).
    Clock::time_point deadline() const;

private:
    struct Sample {
        Clock::time_point at;
        std::uint64_t total = 0;
    };

    std::uint64_t m_windowBytes;
    Clock::duration m_window;
    Clock::time_point m_earliest; // the start plus the grace period
    std::deque<Sample> m_samples; // oldest first
};

} // namespace server
