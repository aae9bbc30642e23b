#pragma once

#include "AudioFormat.h"
#include "AudioGrabber.h"
#include "CaptureSources.h"
#include "EngineError.h"
#include "OutputFile.h"

#include <QByteArray>
#include <QRect>

namespace media {

// Everything one recording needs, as values: read from the encoder and the
// grabbers on the owner's thread when it starts, and checked as a whole
// before any source is opened, so nothing is set up for a recording that
// cannot be made.
struct RecordingRequest {
    OutputFile::Config output;
    ScreenOrigin screen;
    QRect captureRect;
    bool constantRate = false;
    QByteArray pulseServer;
    int audioDeviceIndex = 0;
    // Set: these instead of the device by index.
    QVector<AudioGrabber::Input> soundInputs;
    AudioFormat audioFormat;

    // What cannot be recorded as asked, found before anything is opened;
    // kind None when the request can be tried. A problem of the area is the
    // picture source's to report, a problem of the output the encoder's.
    EngineError validateArea() const;
    EngineError validateOutput() const;
};

} // namespace media
