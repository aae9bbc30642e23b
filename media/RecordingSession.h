#pragma once

#include "AudioFormat.h"
#include "OutputFile.h"
#include "Recorder.h"

#include <QByteArray>
#include <QRect>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

class AudioGrabber;
class Encoder;
class ScreenGrabber;

namespace media {

class PipeWireStream;

// One recording from start to finished file, on three threads:
//  - the control thread opens the sources and the file, then encodes and
//    writes whatever the grabbing threads queue, and at the end finishes the
//    file (drain, trailer, index in front) whatever happened before;
//  - the screen thread grabs at each frame deadline and converts the picture
//    into a frame from a small fixed pool (no allocation per frame);
//  - the sound thread reads ~20 ms blocks from PulseAudio.
// Queues are bounded: when the encoder falls behind, grabs are skipped and
// the gaps are filled by repeating the previous picture, so the video keeps
// its constant rate. Threads wait on condition variables; nobody polls.
class RecordingSession
{
public:
    struct Config {
        OutputFile::Config output;
        QByteArray displayName;
        QRect captureRect;
        bool drawPointer = true;
        // Set: the pictures come from this monitor shared by the desktop
        // portal (its geometry in the capture rectangle's coordinates).
        std::shared_ptr<PipeWireStream> portalStream;
        QRect portalMonitor;
        QByteArray pulseServer;
        int audioDeviceIndex = 0;
        AudioFormat audioFormat;
    };

    // The objects must outlive the session (the Recorder sees to that).
    RecordingSession(const Config &config, Encoder *encoder, ScreenGrabber *screen, AudioGrabber *audio);
    ~RecordingSession();
    RecordingSession(const RecordingSession &) = delete;
    RecordingSession &operator=(const RecordingSession &) = delete;

    void start();
    // Ends the recording and waits until the file is finished. Idempotent.
    void stop();
    // False once the recording ended by itself after a failure, or stopped.
    bool isRunning() const { return !m_ended.load(); }
    Recorder::Statistics statistics() const;
    // After the end: the file could not be finished as an ordinary MP4, but
    // its complete crash-safe form is at the path and plays.
    bool fileKept() const { return m_fileKept.load(); }

private:
    struct VideoItem {
        int slot;
        int64_t index;
    };
    struct AudioItem {
        std::vector<uint8_t> data;
        int64_t startNs;
    };

    void runControl();
    void runScreen();
    void runSound();
    // With a deadline, pictures still queued after it are dropped instead of
    // encoded (sound is always written).
    bool process(std::deque<VideoItem> &video, std::deque<AudioItem> &audio,
                 std::chrono::steady_clock::time_point encodeUntil = std::chrono::steady_clock::time_point::max());
    bool writeVideo(const VideoItem &item);
    void releaseSlot(int slot);
    int64_t sinceStartNs() const;
    void fail();
    void reportScreen(int code, const QString &text);
    void reportAudio(int code, const QString &text);
    void reportEncoder(int code, const QString &text);

    Config m_config;
    Encoder *m_encoder;
    ScreenGrabber *m_screen;
    AudioGrabber *m_audio;

    std::thread m_control;
    std::thread m_screenThread;
    std::thread m_soundThread;

    // Everything below the mutex is shared between the threads.
    std::mutex m_mutex;
    std::condition_variable m_workReady;  // control thread: items or stop
    std::condition_variable m_grabberWake; // screen thread: stop, or a frame freed
    bool m_stopRequested = false;
    bool m_failed = false;
    std::deque<VideoItem> m_videoQueue;
    std::deque<AudioItem> m_audioQueue;
    size_t m_audioQueuedBytes = 0;
    std::vector<int> m_freeSlots;
    std::vector<std::vector<uint8_t>> m_spareBlocks;

    std::atomic<bool> m_ended{false};
    std::atomic<bool> m_encoderErrorReported{false};
    std::atomic<bool> m_fileKept{false};

    // Set up by the control thread before the grabbing threads start.
    std::chrono::steady_clock::time_point m_t0;
    std::vector<AvFramePtr> m_pool;
    std::unique_ptr<OutputFile> m_output;
    struct Sources;
    std::unique_ptr<Sources> m_sources;

    // Owned by the control thread.
    int m_heldSlot = -1;
    int64_t m_lastIndex = -1;
    // Sound is written up to here; set to the picture's end once it is known.
    int64_t m_audioLimitSamples = std::numeric_limits<int64_t>::max();

    std::atomic<int64_t> m_captured{0};
    std::atomic<int64_t> m_repeated{0};
    std::atomic<int64_t> m_skipped{0};
    std::atomic<int64_t> m_written{0};
    std::atomic<int64_t> m_samples{0};
    std::atomic<int64_t> m_silence{0};
};

} // namespace media
