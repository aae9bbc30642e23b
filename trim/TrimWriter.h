#pragma once

#include "FfmpegHandles.h"
#include "RecordingIndex.h"
#include "SegmentEncoder.h"
#include "SoundCutter.h"
#include "TrimPlan.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>

// Writes one planned trim of a recording into a new MP4: one pass over the
// source's packets, copying the planned picture packets with their times
// moved to the new zero, and sending the rest through the encoders.
// Not thread-safe: one trim's thread uses it.
class TrimWriter
{
public:
    struct Cut {
        int64_t startUs = 0;
        int64_t endUs = 0;
        int64_t startTs = 0; // the same in the picture track's time base
        int64_t endTs = 0;
    };
    TrimWriter(const trim::RecordingIndex &index, const trim::TrimPlan &plan, const Cut &cut);
    ~TrimWriter();

    bool run(const QString &source, const QString &target, const std::atomic<bool> &cancelled,
             const std::function<void(double)> &progress, QString *errorText);

private:
    bool openInput(const QString &source, QString *errorText);
    bool createOutput(const QString &target, QString *errorText);
    bool addParameterSets(AVCodecParameters *par, QString *errorText);
    bool pump(const std::atomic<bool> &cancelled, const std::function<void(double)> &progress, QString *errorText);
    bool takeVideo(AVPacket *packet, QString *errorText);
    bool takeAudio(AVPacket *packet, QString *errorText);
    bool feedRange(SegmentEncoder *encoder, const trim::EncodedRange &range, AVPacket *packet, bool *done,
                   QString *errorText);
    bool writeEncoded(SegmentEncoder *encoder, bool beforeCopy, QString *errorText);
    bool writeVideo(AVPacket *packet, int64_t dtsOut, QString *errorText);
    bool writeSound(QString *errorText);
    bool finish(QString *errorText);
    int64_t outPts(int64_t pts) const;

    const trim::RecordingIndex &m_index;
    const trim::TrimPlan &m_plan;
    Cut m_cut;
    QVector<int64_t> m_times; // every frame time of the source, ascending
    QString m_target;
    media::AvInputPtr m_in;
    media::AvOutputPtr m_out;
    int m_videoIn = -1;
    int m_audioIn = -1;
    int m_videoOut = -1;
    int m_audioOut = -1;
    int m_nalLengthSize = 0;
    int m_videoPacket = 0; // decode-order number of the next picture packet
    int64_t m_lastDts = INT64_MIN; // of the last picture packet written, new time base
    std::unique_ptr<SegmentEncoder> m_head;
    std::unique_ptr<SegmentEncoder> m_tail;
    bool m_headDone = false;
    bool m_tailDone = false;
    std::unique_ptr<SoundCutter> m_sound;
};
