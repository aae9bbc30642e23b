#pragma once

#include "AbstractGrabber.h"

// A grabber of pictures at a fixed pace.
class AbstractImageGrabber : public AbstractGrabber
{
    Q_OBJECT
public:
    explicit AbstractImageGrabber(QObject *parent = nullptr);
    ~AbstractImageGrabber() override;

    // Interval between two frames in milliseconds (50 gives 20 frames a second).
    int latency() const;
    void setLatency(int ms);

private:
    int m_latencyMs = 50;
};
