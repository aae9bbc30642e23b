#pragma once

#include "AbstractGrabber.h"
#include "Encoder.h"
#include "EngineError.h"

namespace media {

// The code a grabber reports for a failure of its own source.
AbstractGrabber::Error grabberErrorFor(EngineError::Kind kind);
// The code the encoder reports for a failure of the file or the codecs.
Encoder::Error encoderErrorFor(EngineError::Kind kind);

} // namespace media
