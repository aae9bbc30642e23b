#pragma once

#include <QRect>
#include <QString>

namespace media {

// Every failure inside the engine, whichever part it comes from: what kind
// of thing went wrong and the sentence the user reads. The owner-facing
// codes of the grabbers and the encoder follow from the kind (the engine's
// EngineErrorCodes).
struct EngineError {
    enum Kind {
        None,
        NoServer, // no X display / no sound server reachable
        Device, // the screen area or sound device cannot be opened
        Read, // grabbing failed while recording
        InvalidSettings, // a size, codec, format or path that cannot be used
        Encoding, // the codec (or memory) failed
        File, // the output cannot be created or written
    };
    Kind kind = None;
    QString text;
};

// An area as the engine's messages name it: "320x240 at (64, 64)".
QString describeArea(const QRect &area);

} // namespace media
