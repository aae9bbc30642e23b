#pragma once

#include "AudioFormat.h"
#include "EngineError.h"
#include "ScreenSource.h"
#include "SoundSource.h"

#include <QByteArray>
#include <QRect>

#include <memory>

namespace media {

class PipeWireStream;

// Where a recording's pictures come from, as values.
struct ScreenOrigin {
    // The X server's display ("DISPLAY"); empty: there is none.
    QByteArray displayName;
    bool drawPointer = true;
    // A fading ring where a mouse button is pressed. X11 only: under Wayland
    // no program learns of clicks outside its own windows.
    bool drawClicks = false;
    // Set: the pictures come from this monitor shared by the desktop portal
    // instead, its geometry in the capture rectangle's coordinates.
    std::shared_ptr<PipeWireStream> portalStream;
    QRect portalMonitor;
};

// The one place that decides which source serves `origin`: a monitor the
// desktop portal shares, or the X server. Nothing is opened yet.
std::unique_ptr<ScreenSource> makeScreenSource(const ScreenOrigin &origin);

// Opens the sound server's record stream of device `deviceIndex` (0: the
// server's default source) in `format`. `server` empty: the default server
// (PULSE_SERVER, then the session's). Null, with the reason, on failure.
std::unique_ptr<SoundSource> openSoundSource(const QByteArray &server, int deviceIndex, const AudioFormat &format,
                                             EngineError *failure);
// The same for the source the server calls `device` ("@DEFAULT_SOURCE@",
// "@DEFAULT_MONITOR@" and a sink's ".monitor" included).
std::unique_ptr<SoundSource> openSoundDevice(const QByteArray &server, const QByteArray &device,
                                             const AudioFormat &format, EngineError *failure);

} // namespace media
