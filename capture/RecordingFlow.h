#pragma once

// Where the overlay's recording stands, and what its finished panel offers,
// without widgets or the engine: the overlay tells it what happened and
// acts on the step it gets back.
//
//   Idle --start--> Recording --stop--> Finishing --file complete--> Ready
//                                   \-------(file already complete)-> Ready
// A failure of the file or the codec closes everything unless what was
// recorded is kept as a playable file (offered once the engine says it is
// complete); a failure of the sound always closes.
// Closing returns to Idle from anywhere, while the engine goes on
// completing the file.
// While Recording the recording may be paused and resumed any number of
// times: the phase stays Recording (the engine and its file stay open) and
// whatever ends the recording ends the pause too.
class RecordingFlow
{
public:
    enum class Phase {
        Idle, // no recording and no finished panel
        Recording, // the engine runs (or is about to start)
        Finishing, // stopped: the panel shows, the file is still being completed
        Ready, // the panel shows and its file can be read
    };
    enum class Event {
        Start,
        // The engine was told to stop; `complete` says whether its file
        // already was by then.
        Stop,
        FileComplete,
        // The engine failed; `complete` says whether a playable file is
        // kept all the same.
        EncoderFailed,
        SoundFailed,
        Close,
        Pause,
        Resume,
    };
    struct Step {
        Phase phase;
        bool showFinishedPanel; // the finished and social panels appear
        bool closeOverlay; // everything of this recording goes away
        bool readersEnabled; // save, upload and share may read the file
        bool ignored; // the event means nothing in this phase
    };

    Phase phase() const { return m_phase; }
    bool paused() const { return m_paused; }
    Step handle(Event event, bool complete = false);

private:
    Step recording(Event event, bool complete) const;
    Step stopped(Event event, bool complete) const;
    Step at(Phase phase, bool showPanel = false, bool close = false) const;
    Step ignore() const;

    Phase m_phase = Phase::Idle;
    bool m_paused = false;
};
