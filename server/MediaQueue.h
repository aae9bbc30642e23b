#pragma once

#include <atomic>

namespace server {

// Places for media checks: `running` checks at once and `waiting` more
// queued behind them. A check without a place is refused (503), so the
// queue, and the time an upload waits in it, stay bounded. Thread-safe.
class MediaQueue
{
public:
    MediaQueue(int running, int waiting)
        : m_capacity(running + waiting)
    {
    }

    // Holds one place until destroyed; empty when every place was taken.
    class Place
    {
    public:
        Place() = default;
        explicit Place(MediaQueue *q)
            : m_queue(q)
        {
        }
        Place(Place &&o) noexcept
            : m_queue(o.m_queue)
        {
            o.m_queue = nullptr;
        }
        Place &operator=(Place &&o) noexcept;
        Place(const Place &) = delete;
        Place &operator=(const Place &) = delete;
        ~Place() { release(); }
        explicit operator bool() const { return m_queue != nullptr; }

    private:
        void release();
        MediaQueue *m_queue = nullptr;
    };

    Place enter();
    bool full() const { return m_taken.load() >= m_capacity; }
    int taken() const { return m_taken.load(); }

private:
    const int m_capacity;
    std::atomic<int> m_taken {0};
};

} // namespace server
