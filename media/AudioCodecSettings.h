/*
 * A plain holder with no checks: any int is accepted for every field.
 */
#pragma once

// Audio encoder input description, in the numbering of EncoderGlobal.
class AudioCodecSettings
{
public:
    int sampleRate() const { return m_sampleRate; }
    void setSampleRate(int v) { m_sampleRate = v; }
    int channelCount() const { return m_channelCount; }
    void setChannelCount(int v) { m_channelCount = v; }
    int sampleFormat() const { return m_sampleFormat; }
    void setSampleFormat(int v) { m_sampleFormat = v; }

private:
    // The defaults are 44100 Hz and two channels.
    int m_sampleRate = 44100;
    int m_channelCount = 2;
    int m_sampleFormat = 1;
};
