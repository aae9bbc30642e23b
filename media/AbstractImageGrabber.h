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

    // Adds this grabber's pictures (their source and area; the pace is the
    // recorder's to add) to a recording's request; false, with the reason,
    // for a grabber whose pictures cannot be recorded.
    virtual bool addPicture(media::RecordingRequest *request, QString *why) const;

private:
    int m_latencyMs = 50;
};
