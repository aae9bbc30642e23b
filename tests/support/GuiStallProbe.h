#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// How long the thread it lives on (the GUI thread) was kept from its event
// loop: a timer due every few milliseconds, and the worst lateness of its
// ticks. A stall of N ms shows as a tick about N ms late. Needs no widgets,
// so tests and benchmarks alike can wrap the moment they care about:
//     GuiStallProbe probe;
//     probe.start();
//     ... the work, with the event loop running ...
//     probe.stop();
//     qInfo("worst stall: %lld ms", probe.worstLatenessMs());
// Not thread-safe: use it on the thread it was made on.
class GuiStallProbe : public QObject
{
public:
    explicit GuiStallProbe(QObject *parent = nullptr);

    // Starts measuring from zero.
    void start();
    // Ends the measurement; a stall still going on counts up to now.
    void stop();
    bool isRunning() const { return m_timer.isActive(); }
    // The worst lateness seen since start(), in milliseconds.
    qint64 worstLatenessMs() const { return m_worstNs / 1000000; }
    int ticks() const { return m_ticks; }

private:
    void onTick();
    void account(qint64 nowNs);

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_worstNs = 0;
    int m_ticks = 0;
};
