#include "GuiStallProbe.h"

namespace {
// The tick: short enough that a stall worth noticing (the 50 ms at which
// an interface starts to feel stuck) spans several ticks, long enough that
// the probe itself costs nothing measurable.
constexpr int kIntervalMs = 5;
constexpr qint64 kIntervalNs = qint64(kIntervalMs) * 1000000;
} // namespace

GuiStallProbe::GuiStallProbe(QObject *parent)
    : QObject(parent)
{
    // A coarse timer may fire up to 5% of its interval late on purpose.
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(kIntervalMs);
    connect(&m_timer, &QTimer::timeout, this, &GuiStallProbe::onTick);
}

void GuiStallProbe::start()
{
    m_worstNs = 0;
    m_ticks = 0;
    m_clock.start();
    m_lastNs = 0;
    m_timer.start();
}

void GuiStallProbe::stop()
{
    if (!m_timer.isActive())
        return;
    account(m_clock.nsecsElapsed());
    m_timer.stop();
}

void GuiStallProbe::onTick()
{
    ++m_ticks;
    const qint64 now = m_clock.nsecsElapsed();
    account(now);
    m_lastNs = now;
}

void GuiStallProbe::account(qint64 nowNs) { m_worstNs = qMax(m_worstNs, nowNs - m_lastNs - kIntervalNs); }
