/*
 * Translates the engine's internal error kinds into the public codes of a grabber and of the
 * encoder. Each side maps the kinds it owns one to one, and every other kind falls through to that
 * side's catch-all code.
 */
#include "EngineErrorCodes.h"

namespace media {

AbstractGrabber::Error grabberErrorFor(EngineError::Kind kind)
{
    switch (kind) {
    case EngineError::None:
        return AbstractGrabber::NoError;
    case EngineError::NoServer:
        return AbstractGrabber::NoServerError;
    case EngineError::Device:
        return AbstractGrabber::DeviceError;
    case EngineError::InvalidSettings:
        return AbstractGrabber::InvalidSettingsError;
    case EngineError::Read:
    case EngineError::Encoding:
    case EngineError::File:
        break;
    }
    // Read, Encoding and File, and any value outside the enum, leave the switch and end here, so
    // they reach callers as a read error.
    return AbstractGrabber::ReadError;
}

Encoder::Error encoderErrorFor(EngineError::Kind kind)
{
    switch (kind) {
    case EngineError::None:
        return Encoder::NoError;
    case EngineError::InvalidSettings:
        return Encoder::InvalidSettingsError;
    case EngineError::Encoding:
        return Encoder::EncoderError;
    case EngineError::File:
        return Encoder::FileError;
    case EngineError::NoServer:
    case EngineError::Device:
    case EngineError::Read:
        break;
    }
    // A source's failure reaches the encoder as the grabber stopping it.
    return Encoder::GrabberError;
}

} // namespace media
