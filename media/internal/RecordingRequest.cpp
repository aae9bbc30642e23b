/*
 * Checks a recording request in two parts. validateArea() refuses an empty capture area.
 * validateOutput() checks the output path, video size and frame interval, then whether the
 * encoder's audio matches the sound source's format. Each returns the first problem as an
 * InvalidSettings error with a message for the user, or a default error when the request can be
 * tried.
 */
#include "RecordingRequest.h"

namespace media {

namespace {

// H.264 levels top out at 8192 pixels a side; below 2 there is no 4:2:0.
constexpr int kMinSide = 2;
constexpr int kMaxSide = 8192;

EngineError invalid(const QString &text) { return {EngineError::InvalidSettings, text}; }

// Checks run in order and stop at the first failure. A 3000x1081 size passes the range check, then
// fails on its odd height.
EngineError checkOutput(const OutputFile::Config &output)
{
    if (output.path.isEmpty())
        return invalid(QStringLiteral("No output file is set for the recording."));
    const QSize size = output.videoSize;
    // Both sides must lie in 2..8192 inclusive: 8192x4320 passes, while 8194x4320 or 1x2 fail.
    if (size.width() < kMinSide || size.height() < kMinSide || size.width() > kMaxSide || size.height() > kMaxSide)
        return invalid(QStringLiteral("The video size %1x%2 cannot be recorded; use 2 to 8192 pixels a side.")
                           .arg(size.width())
                           .arg(size.height()));
    if (size.width() % 2 || size.height() % 2)
        return invalid(QStringLiteral("The video size %1x%2 has an odd side; H.264 in YUV 4:2:0 needs an even "
                                      "width and height.")
                           .arg(size.width())
                           .arg(size.height()));
    // The interval is in milliseconds, so 1000 is one picture a second at the slowest. Zero and
    // negative values are refused.
    if (output.frameIntervalMs < 1 || output.frameIntervalMs > 1000)
        return invalid(
            QStringLiteral("The frame interval %1 ms is out of range (1 to 1000 ms).").arg(output.frameIntervalMs));
    return {};
}

} // namespace

EngineError RecordingRequest::validateArea() const
{
    // QRect::isEmpty is true for a zero or negative width or height, so a 0x100 area is refused.
    if (captureRect.isEmpty())
        return invalid(QStringLiteral("The capture area %1 is empty: choose an area of at least one pixel.")
                           .arg(describeArea(captureRect)));
    return {};
}

EngineError RecordingRequest::validateOutput() const
{
    const EngineError outputError = checkOutput(output);
    // Output problems are reported first. The sound format is compared only for a valid output
    // that records audio: 48000 Hz stereo against a 44100 Hz source fails.
    if (outputError.kind != EngineError::None)
        return outputError;
    // The encoder's input must be what the sound source delivers.
    if (output.withAudio
        && (output.audio.sampleRate() != audioFormat.sampleRate()
            || output.audio.channelCount() != audioFormat.channelCount()))
        return invalid(QStringLiteral("The audio settings (%1 Hz, %2 channels) differ from the audio grabber's "
                                      "format (%3 Hz, %4 channels).")
                           .arg(output.audio.sampleRate())
                           .arg(output.audio.channelCount())
                           .arg(audioFormat.sampleRate())
                           .arg(audioFormat.channelCount()));
    return {};
}

} // namespace media
