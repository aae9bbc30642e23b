#pragma once

#include "ScreenSource.h"

#include <memory>

namespace media {

class PipeWireStream;
class PortalCapture;

// A monitor shared by the desktop portal as a screen source. The compositor
// sends a new picture only when something changed; a new one is compared
// with the previous one by the engine, a repeat is reported as no change.
class PortalScreenSource : public ScreenSource
{
public:
    // `monitor` is the monitor's geometry in the capture rectangle's
    // (global, logical) coordinates.
    PortalScreenSource(std::shared_ptr<PipeWireStream> stream, const QRect &monitor);
    ~PortalScreenSource() override;

    bool open(const QRect &rect, EngineError *error) override;
    bool grab(ScreenChange *change, EngineError *error) override;
    const uint8_t *pixels() const override;
    int stride() const override;
    QSize size() const override;

private:
    std::shared_ptr<PipeWireStream> m_stream;
    QRect m_monitor;
    std::unique_ptr<PortalCapture> m_capture;
};

} // namespace media
