#pragma once

#include "EngineError.h"
#include "FfmpegHandles.h"
#include "OutputFile.h"
#include "PauseClock.h"
#include "Recorder.h"
#include "RecordingRequest.h"
#include "SoundLapses.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class ErrorSlot;

namespace media {

class FramePacer;

// One recording from start to finished file, on three threads, in stages:
//  - sources: the control thread opens the screen and sound sources, then
//    the file (nothing is created when a source is missing);
//  - pacing and grabbing: the screen thread wakes at each tick, brings the
//    picture up to date where the screen changed and converts only those
//    rows into one persistent frame; the sound thread reads ~20 ms blocks;
//  - encoding and muxing: the control thread encodes and writes whatever
//    the grabbing threads queue;
//  - finishing: at the end, whatever happened before, the control thread
//    drains the encoders, ends the sound where the picture ends and rewrites
//    the file with its index in front.
// A tick on which nothing changed writes no frame: the previous one lasts
// longer (variable frame rate, time stamps on the tick grid), except that a
// frame still goes out every second and often enough for the encoder's
// output to keep up with the clock, so a killed recording keeps its still
// tail. With a constant rate every tick is written, the gaps left by late
// grabs filled by repeating the previous picture.
// Queues are bounded; threads wait on condition variables; nobody polls.
class RecordingSession
{
public:
    // Where the recording's failures go: the encoder's, the picture
    // source's and (with sound) the sound source's.
    struct Reports {
        std::shared_ptr<ErrorSlot> encoder;
        std::shared_ptr<ErrorSlot> screen;
        std::shared_ptr<ErrorSlot> audio;
    };

    // The request was validated. `onEnded` runs on the control thread as its very last step, once the
    // file is complete (whether the recording was stopped or failed), after
    // every error of the recording was reported: it must only hand the news
    // over to the owner's thread.
    RecordingSession(const RecordingRequest &request, Reports reports, std::function<void()> onEnded);
    ~RecordingSession();
    RecordingSession(const RecordingSession &) = delete;
    RecordingSession &operator=(const RecordingSession &) = delete;

    void start();
    // Asks the recording to end and returns at once: the control thread
    // then drains the encoders and finishes the file. Idempotent; this
    // function is thread-safe.
    void requestStop();
    // requestStop(), then waits until the file is finished. Idempotent.
    void stop();
    // While paused nothing is grabbed into the file: the picture holds its
    // last frame, sound captured meanwhile is left out, and both go on from
    // there on resume. The encoder and the file stay open, so a stop while
    // paused finishes as usual. A pause asked for before the recording's
    // clock starts holds from its start. This function is thread-safe.
    void setPaused(bool paused);
    // False once the recording ended by itself after a failure, or stopped.
    bool isRunning() const { return !m_ended.load(); }
    Recorder::Statistics statistics();
    // After the end: the file could not be finished as an ordinary MP4, but
    // its complete crash-safe form is at the path and plays.
    bool fileKept() const { return m_fileKept.load(); }
    // After the end: one message for the sources that stopped delivering
    // while the recording went on (they are silent from there); empty when
    // none did.
    QString soundWarning();

private:
    struct VideoItem {
        AvFramePtr frame; // a reference to the persistent picture as it was
        int64_t index;
        bool last = false; // closes the picture at the last tick: always written
        bool repeat = false; // a still picture sent again: may show later
    };
    struct AudioItem {
        std::vector<uint8_t> data;
        int64_t startNs;
    };

    // Control thread, in order.
    void runControl();
    bool openSources();
    std::unique_ptr<SoundSource> openSound(EngineError *error);
    // A source stopped delivering; any thread.
    void noteSoundLapse(const QString &name, const EngineError &why);
    bool openOutput();
    void startGrabbing();
    bool encodeUntilStopped();
    void finishRecording(bool encoderOk);
    void stopGrabbing(std::deque<VideoItem> *video, std::deque<AudioItem> *audio);
    // With a deadline, pictures still queued after it are dropped instead of
    // encoded (sound is always written).
    bool process(std::deque<VideoItem> &video, std::deque<AudioItem> &audio,
                 std::chrono::steady_clock::time_point encodeUntil = std::chrono::steady_clock::time_point::max());
    bool writeVideo(VideoItem &item);
    bool writeAudio(AudioItem &item);

    // Screen thread.
    void runScreen();
    bool waitForTick(FramePacer &pacer, int64_t *index);
    // Holds `lock` until the file's time `fileNs` comes round, however long
    // pauses put it off. False when the recording ends first.
    bool waitUntilDue(std::unique_lock<std::mutex> &lock, int64_t fileNs);
    bool takePicture(int64_t index);
    bool wantsFrame(int64_t index) const;
    void handOff(int64_t index, bool last);

    // Sound thread.
    void runSound();

    int64_t sinceStartNs() const;
    // The file's time of the stop (or of now, see stopRequestNs()).
    int64_t stopFileNs();
    // Since the start, when the stop was asked for (or now).
    int64_t stopRequestNs();
    bool stopWasRequested();
    void fail();
    void reportScreen(const EngineError &error);
    void reportAudio(const EngineError &error);
    void reportEncoder(const EngineError &error);

    RecordingRequest m_request;
    std::function<void()> m_onEnded;
    Reports m_reports;

    std::thread m_control;
    std::thread m_screenThread;
    std::thread m_soundThread;

    // Everything below the mutex is shared between the threads.
    std::mutex m_mutex;
    std::condition_variable m_workReady; // control thread: items or stop
    std::condition_variable m_grabberWake; // screen thread: stop
    bool m_stopRequested = false;
    std::chrono::steady_clock::time_point m_stopTime;
    bool m_failed = false;
    std::deque<VideoItem> m_videoQueue;
    std::deque<AudioItem> m_audioQueue;
    size_t m_audioQueuedBytes = 0;
    std::vector<std::vector<uint8_t>> m_spareBlocks;
    PauseClock m_pauses;
    uint64_t m_pauseChanges = 0; // wakes a grabber waiting for a deadline
    bool m_clockStarted = false; // m_t0 is set
    bool m_pausedAtStart = false;
    struct StoppedSound {
        QString name;
        std::chrono::steady_clock::time_point at;
        QString reason;
    };
    std::vector<StoppedSound> m_stoppedSounds;

    std::atomic<bool> m_ended {false};
    std::atomic<bool> m_encoderErrorReported {false};
    std::atomic<bool> m_fileKept {false};

    // Set up by the control thread before the grabbing threads start.
    std::chrono::steady_clock::time_point m_t0;
    std::unique_ptr<OutputFile> m_output;
    struct Sources;
    std::unique_ptr<Sources> m_sources;

    // Owned by the screen thread once it runs.
    int64_t m_handedIndex = -1; // the newest tick handed to the encoder
    int64_t m_handedCount = 0;
    bool m_changePending = false; // the picture changed since that hand-off

    // Owned by the control thread.
    AvFramePtr m_held; // with a constant rate: the picture repeated in gaps
    int64_t m_lastIndex = -1;
    // Sound is written up to here; set to the picture's end once it is known.
    int64_t m_audioLimitSamples = std::numeric_limits<int64_t>::max();
    int m_pausesCut = 0; // the pauses the sound's timeline has been told of

    // The tick up to which the encoder has let the picture out for the file.
    std::atomic<int64_t> m_fileEndIndex {-1};

    std::atomic<int64_t> m_startedAtMs {0};
    std::atomic<int64_t> m_stoppedAtMs {0};
    std::atomic<int64_t> m_captured {0};
    std::atomic<int64_t> m_unchanged {0};
    std::atomic<int64_t> m_repeated {0};
    std::atomic<int64_t> m_skipped {0};
    std::atomic<int64_t> m_written {0};
    std::atomic<int64_t> m_samples {0};
    std::atomic<int64_t> m_silence {0};
};

} // namespace media
