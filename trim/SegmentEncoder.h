#pragma once

#include "FfmpegHandles.h"
#include "TrimPlan.h"

#include <QString>

#include <vector>

// Decodes a run of a recording's pictures and encodes the frames of one time
// range again with the recording's own H.264 settings (the preset the
// engine records with). The new packets use parameter sets of their own,
// under an id the recording's (0) does not use; both go into the track's
// header, so one MP4 sample description serves copied and new packets.
// Not thread-safe: one trim's thread uses it.
class SegmentEncoder
{
public:
    // `parameterSetId`: 1 to 31, the id of this encoder's SPS and PPS;
    // `recordedOptions`: what x264 wrote about the recording's settings.
    SegmentEncoder(const trim::EncodedRange &range, int parameterSetId, const QByteArray &recordedOptions);

    bool open(const AVStream *source, QString *errorText);
    // A packet of the source's picture track, in decode order.
    bool feed(const AVPacket *packet, QString *errorText);
    // Drains decoder and encoder.
    bool finish(QString *errorText);
    // The encoder's SPS and PPS, with start codes (after open()).
    QByteArray parameterSets() const;
    // The new packets in decode order, their times the source frames' own
    // (in the source track's time base).
    std::vector<media::AvPacketPtr> &packets() { return m_packets; }

private:
    bool openDecoder(const AVStream *source, QString *errorText);
    bool openEncoder(const AVStream *source, QString *errorText);
    bool takeFrame(AVFrame *frame, QString *errorText);
    bool encode(AVFrame *frame, QString *errorText);

    trim::EncodedRange m_range;
    int m_parameterSetId = 1;
    QByteArray m_recordedOptions;
    media::AvCodecContextPtr m_decoder;
    media::AvCodecContextPtr m_encoder;
    media::AvFramePtr m_frame;
    std::vector<media::AvPacketPtr> m_packets;
};
