/*
 * A value type for interleaved audio: channel count, sample rate and sample format, defaulting to
 * two channels of S16LE at 44100 Hz, where two formats are equal only when all three fields match.
 */
#pragma once

// What an audio grabber delivers: interleaved samples.
class AudioFormat
{
public:
    enum Format {
        UnknownFormat = 0,
        U8 = 1,
        S16LE = 2, // signed 16-bit little-endian, the only one captured today
    };

    int channelCount() const { return m_channelCount; }
    void setChannelCount(int count) { m_channelCount = count; }
    int sampleRate() const { return m_sampleRate; }
    void setSampleRate(int rate) { m_sampleRate = rate; }
    Format format() const { return m_format; }
    void setFormat(Format format) { m_format = format; }

    // Every format other than U8 counts as two bytes, UnknownFormat included.
    int bytesPerSample() const { return m_format == U8 ? 1 : 2; }

    bool operator==(const AudioFormat &o) const
    {
        return m_channelCount == o.m_channelCount && m_sampleRate == o.m_sampleRate && m_format == o.m_format;
    }
    bool operator!=(const AudioFormat &o) const { return !(*this == o); }

private:
    int m_channelCount = 2;
    int m_sampleRate = 44100;
    Format m_format = S16LE;
};
