#include "RecordingTrimmer.h"

#include "FfmpegHandles.h"
#include "FfmpegText.h"
#include "RecordingIndex.h"
#include "ReplacingFile.h"
#include "TrimPlan.h"
#include "TrimWriter.h"

#include <QMutex>

#include <algorithm>
#include <cstdlib>

namespace {

// Shares of the progress bar: reading the index is a quick pass over the
// file, the writing pass does the work.
constexpr double kIndexShare = 0.1;
constexpr double kWriteShare = 0.85;

} // namespace

struct RecordingTrimmer::Private {
    std::atomic<bool> cancelled {false};
    Progress progress;
    mutable QMutex errorLock;
    QString error;

    void report(double fraction)
    {
        if (progress)
            progress(std::clamp(fraction, 0.0, 1.0));
    }
    bool fail(const QString &text)
    {
        QMutexLocker lock(&errorLock);
        error = text;
        return false;
    }
    bool check(const QString &path, int64_t plannedUs, bool withAudio, QString *errorText);
};

RecordingTrimmer::RecordingTrimmer()
    : d(std::make_unique<Private>())
{
}

RecordingTrimmer::~RecordingTrimmer() = default;

void RecordingTrimmer::setProgressCallback(Progress progress) { d->progress = std::move(progress); }

void RecordingTrimmer::cancel() { d->cancelled.store(true); }

QString RecordingTrimmer::errorString() const
{
    QMutexLocker lock(&d->errorLock);
    return d->error;
}

bool RecordingTrimmer::trim(const QString &source, const QString &destination, int64_t startUs, int64_t endUs)
{
    d->fail(QString());
    QString error;
    trim::RecordingIndex index;
    if (!trim::readRecordingIndex(source, &index, &error, &d->cancelled))
        return d->fail(error);
    d->report(kIndexShare);

    TrimWriter::Cut cut;
    cut.startUs = std::max<int64_t>(0, startUs);
    cut.endUs = std::min(endUs, index.durationUs());
    // Times a timeline took from the frames come back to those frames: the
    // start rounds up onto its frame, the end down, never past it.
    const AVRational tb {index.timeBaseNum, index.timeBaseDen};
    cut.startTs = av_rescale_q_rnd(cut.startUs, AV_TIME_BASE_Q, tb, AV_ROUND_UP);
    cut.endTs = av_rescale_q_rnd(cut.endUs, AV_TIME_BASE_Q, tb, AV_ROUND_DOWN);
    const trim::TrimPlan plan = trim::planTrim(index.video, cut.startTs, cut.endTs);
    if (!plan.error.isEmpty())
        return d->fail(plan.error);

    ReplacingFile file;
    if (!file.create(destination, source, &error))
        return d->fail(error);
    TrimWriter writer(index, plan, cut);
    const auto progress = [this](double f) { d->report(kIndexShare + kWriteShare * f); };
    if (!writer.run(source, file.temporaryPath(), d->cancelled, progress, &error)) {
        // The user knows the file by its own name, not by the one beside it.
        return d->fail(error.replace(file.temporaryPath(), destination));
    }
    if (!d->check(file.temporaryPath(), cut.endUs - cut.startUs, index.hasAudio, &error)) {
        return d->fail(QStringLiteral("The trimmed recording did not come out right (%1); %2 is unchanged.")
                           .arg(error, destination));
    }
    if (!file.commit(&error))
        return d->fail(error);
    d->report(1.0);
    return true;
}

// The written file opens, has its tracks and lasts as long as planned (the
// last frame may be up to one frame interval of the source off, never more
// than 100 ms: 2 frames at 20 a second).
bool RecordingTrimmer::Private::check(const QString &path, int64_t plannedUs, bool withAudio, QString *errorText)
{
    constexpr int64_t kDurationToleranceUs = 100000;
    AVFormatContext *raw = nullptr;
    int ret = avformat_open_input(&raw, trim::fileUrl(path).constData(), nullptr, nullptr);
    if (ret < 0) {
        *errorText = trim::avErrorText(ret);
        return false;
    }
    media::AvInputPtr in(raw);
    ret = avformat_find_stream_info(raw, nullptr);
    if (ret < 0) {
        *errorText = trim::avErrorText(ret);
        return false;
    }
    if (av_find_best_stream(raw, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) < 0
        || (withAudio && av_find_best_stream(raw, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) < 0)) {
        *errorText = QStringLiteral("a track is missing");
        return false;
    }
    if (std::llabs(raw->duration - plannedUs) > kDurationToleranceUs) {
        *errorText = QStringLiteral("it lasts %1 ms instead of %2 ms").arg(raw->duration / 1000).arg(plannedUs / 1000);
        return false;
    }
    return true;
}
