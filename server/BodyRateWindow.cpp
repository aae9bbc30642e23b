#include "BodyRateWindow.h"

namespace server {

namespace {

// Reads closer together than this share one sample, so a body trickled a
// byte at a time keeps at most window / kBucket samples; the judgement is
// at most this much lenient.
constexpr auto kBucket = std::chrono::milliseconds(100);

} // namespace

BodyRateWindow::BodyRateWindow(std::uint64_t bytesPerSecond, Clock::duration window, Clock::duration grace,
                               Clock::time_point start)
    : m_windowBytes(std::uint64_t(double(bytesPerSecond) * std::chrono::duration<double>(window).count()))
    , m_window(window)
    , m_earliest(start + grace)
{
    m_samples.push_back({start, 0});
}

void BodyRateWindow::received(Clock::time_point now, std::uint64_t total)
{
    if (now - m_samples.back().at < kBucket)
        m_samples.back().total = total;
    else
        m_samples.push_back({now, total});
    // What arrived more than a window ago only matters through the last
    // sample before the window, the count at its start.
    while (m_samples.size() > 1 && m_samples[1].at <= now - m_window)
        m_samples.pop_front();
}

BodyRateWindow::Clock::time_point BodyRateWindow::deadline() const
{
    if (m_windowBytes == 0)
        return Clock::time_point::max();
    // With nothing more arriving, a window ending at T fails once the count
    // at T - window is above (total - window bytes): the window then fails
    // a window after the first sample above that floor, or after the first
    // sample at all while the total is still under one window's bytes.
    const std::uint64_t total = m_samples.back().total;
    Clock::time_point from = m_samples.front().at;
    if (total >= m_windowBytes) {
        for (const Sample &s : m_samples) {
            if (s.total > total - m_windowBytes) {
                from = s.at;
                break;
            }
        }
    }
    return std::max(m_earliest, from + m_window);
}

} // namespace server
