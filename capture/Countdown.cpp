/*
 * Counts whole seconds down on a repeating one-second timer. It emits changed for each digit and
 * finished after the last one.
 */
#include "Countdown.h"

namespace {
// One digit a second, as a spoken countdown goes.
const int stepMs = 1000;
} // namespace

Countdown::Countdown(QObject *parent)
    : QObject(parent)
{
    timer.setInterval(stepMs);
    connect(&timer, &QTimer::timeout, this, &Countdown::onTick);
}

void Countdown::start(int seconds)
{
    if (seconds <= 0)
        return;
    left = seconds;
    timer.start();
    emit changed(left);
}

void Countdown::cancel()
{
    timer.stop();
    left = 0;
}

void Countdown::onTick()
{
    // For start(3), changed(3) is emitted at start, then changed(2) and changed(1), then finished
    // on the third tick.
    if (--left > 0) {
        emit changed(left);
        return;
    }
    timer.stop();
    emit finished();
}
