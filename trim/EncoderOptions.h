#pragma once

#include <QByteArray>

namespace trim {

// What x264 wrote into a recording about its settings (the "options: ..."
// of its version message in the first key frame), found in a packet's data;
// empty when the packet has none.
QByteArray recordedX264Options(const QByteArray &packet);

// The preset's x264-params with the rate factor the recording was made at,
// when its options say (rc=crf, crf=N): frames encoded again then match the
// rest of the file even after the quality setting changed.
QByteArray withRecordedRateFactor(const QByteArray &params, const QByteArray &recordedOptions);

} // namespace trim
