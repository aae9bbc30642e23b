/*
 * Builds the engine's sources: a portal monitor when one is given, else an X11 grab; sound always
 * through PulseCapture, by number (only 0) or by device name.
 */
#include "CaptureSources.h"

#include "PortalScreenSource.h"
#include "PulseCapture.h"
#include "X11Capture.h"

namespace media {

std::unique_ptr<ScreenSource> makeScreenSource(const ScreenOrigin &origin)
{
    // A set portal stream wins; the display name and pointer and click options then go unused.
    if (origin.portalStream)
        return std::make_unique<PortalScreenSource>(origin.portalStream, origin.portalMonitor);
    return std::make_unique<X11Capture>(origin.displayName, origin.drawPointer, origin.drawClicks);
}

std::unique_ptr<SoundSource> openSoundSource(const QByteArray &server, int deviceIndex, const AudioFormat &format,
                                             EngineError *failure)
{
    // The program only ever records the default input by number.
    if (deviceIndex != 0) {
        *failure = {EngineError::InvalidSettings,
                    QStringLiteral("Audio input %1 cannot be chosen: only the default input (0) can be recorded.")
                        .arg(deviceIndex)};
        return nullptr;
    }
    // An empty device name selects the server's default source.
    return PulseCapture::open(server, QByteArray(), format, failure);
}

std::unique_ptr<SoundSource> openSoundDevice(const QByteArray &server, const QByteArray &device,
                                             const AudioFormat &format, EngineError *failure)
{
    return PulseCapture::open(server, device, format, failure);
}

} // namespace media
