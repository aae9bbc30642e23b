#pragma once

#include <QObject>
#include <QTimer>

// The seconds counted down before a recording starts, one a second. It only
// counts: the overlay shows the digits and starts the recording at the end.
class Countdown : public QObject
{
    Q_OBJECT
public:
    explicit Countdown(QObject *parent = nullptr);

    // Counts `seconds` down to 1, then finished(); nothing for 0 or less.
    void start(int seconds);
    void cancel();
    bool isRunning() const { return timer.isActive(); }
    // The digit to show: `seconds` at the start, 1 in the last second.
    int secondsLeft() const { return left; }

signals:
    void changed(int secondsLeft);
    void finished();

private:
    void onTick();

    QTimer timer;
    int left = 0;
};
