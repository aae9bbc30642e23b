#include "CaptureSources.h"

#include "PortalScreenSource.h"
#include "PulseCapture.h"
#include "X11Capture.h"

namespace media {

std::unique_ptr<ScreenSource> makeScreenSource(const ScreenOrigin &origin)
{
    if (origin.portalStream)
        return std::make_unique<PortalScreenSource>(origin.portalStream, origin.portalMonitor);
    return std::make_unique<X11Capture>(origin.displayName, origin.drawPointer);
}

std::unique_ptr<SoundSource> openSoundSource(const QByteArray &server, int deviceIndex, const AudioFormat &format,
                                             EngineError *failure)
{
    return PulseCapture::open(server, deviceIndex, format, failure);
}

} // namespace media
