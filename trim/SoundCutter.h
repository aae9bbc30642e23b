#pragma once

#include "FfmpegHandles.h"

#include <QString>

#include <cstdint>
#include <vector>

// Cuts a recording's sound to a time range exact to the sample: the packets
// around it are decoded, the samples inside the range kept (a gap in the
// source becomes silence, an overlap is dropped) and encoded again as
// AAC-LC at the source's rate, channels and bit rate. MP3 sound comes out as
// AAC too: that is what new recordings carry.
// Not thread-safe: one trim's thread uses it.
class SoundCutter
{
public:
    SoundCutter(int64_t startUs, int64_t endUs);

    // Opens the decoder for `source` and the encoder, and describes the
    // encoded sound in `target`'s parameters.
    bool open(const AVStream *source, AVStream *target, QString *errorText);
    // Whether a source packet at `pts` (source time base) can hold samples of the range.
    bool wants(const AVPacket *packet) const;
    bool feed(const AVPacket *packet, QString *errorText);
    // Encodes what is left and drains the encoder.
    bool finish(QString *errorText);
    // The packets encoded since the last call, in the encoder's time base.
    std::vector<media::AvPacketPtr> takePackets();
    AVRational timeBase() const;

private:
    bool openDecoder(const AVStream *source, QString *errorText);
    bool openEncoder(AVStream *target, QString *errorText);
    bool keepSamples(const AVFrame *frame, QString *errorText);
    bool encodeQueued(bool final, QString *errorText);
    bool encode(AVFrame *frame, QString *errorText);

    int64_t m_startUs = 0;
    int64_t m_endUs = 0;
    int64_t m_startSample = 0;
    int64_t m_endSample = 0;
    int64_t m_queuedSamples = 0; // samples of the range put into the queue so far
    int64_t m_encodedSamples = 0;
    AVRational m_sourceTimeBase {1, 1};
    media::AvCodecContextPtr m_decoder;
    media::AvCodecContextPtr m_encoder;
    media::AvAudioFifoPtr m_queue;
    media::AvFramePtr m_decoded;
    std::vector<media::AvPacketPtr> m_packets;
};
