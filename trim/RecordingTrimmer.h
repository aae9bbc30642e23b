#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// Cuts a recording to [start, end), exact to the frame and to the sample,
// into `destination` (which may be the source itself). The picture packets
// from the first key frame after the start are copied unchanged; only the
// frames before it, and those of a group the end cuts through where the
// reordered frames need it, are encoded again with the recording's own
// settings. The sound is cut to the sample and encoded again as AAC-LC.
// Times start at zero in the result. The result is written beside the
// destination and put in its place only when complete and checked; on any
// failure the destination is left as it was and errorString() says why.
//
// trim() blocks: run it off the GUI thread. cancel() and the progress
// callback are safe across threads (the callback runs on trim()'s thread).
class RecordingTrimmer
{
public:
    using Progress = std::function<void(double fraction)>;

    RecordingTrimmer();
    ~RecordingTrimmer();

    void setProgressCallback(Progress progress);
    bool trim(const QString &source, const QString &destination, int64_t startUs, int64_t endUs);
    // Thread-safe: the running trim stops at its next packet and fails.
    void cancel();
    QString errorString() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};
