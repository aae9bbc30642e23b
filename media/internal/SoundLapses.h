#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace media {

// A source of a recording's sound that stopped delivering while the
// recording went on: from then on it is silent in the file.
struct SoundLapse {
    QString name; // "microphone"; empty for the recording's only source
    int64_t atNs = 0; // since the recording started
    QString reason; // the sound server's words, as a sentence
};

// The one message the user gets after the stop for every source that
// stopped, saying what the rest of the recording holds; `names` are all the
// recording's sources. Empty when nothing stopped.
QString describeSoundLapses(const std::vector<SoundLapse> &lapses, const QStringList &names);

} // namespace media
