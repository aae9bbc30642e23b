#include "RecordingFlow.h"

RecordingFlow::Step RecordingFlow::handle(Event event, bool complete)
{
    Step step = ignore();
    if (event == Event::Close)
        step = at(Phase::Idle, false, m_phase != Phase::Idle);
    else if (m_phase == Phase::Idle)
        step = event == Event::Start ? at(Phase::Recording) : ignore();
    else if (m_phase == Phase::Recording)
        step = recording(event, complete);
    else
        step = stopped(event, complete);
    m_phase = step.phase;
    if (m_phase != Phase::Recording)
        m_paused = false;
    else if (!step.ignored && (event == Event::Pause || event == Event::Resume))
        m_paused = event == Event::Pause;
    return step;
}

RecordingFlow::Step RecordingFlow::recording(Event event, bool complete) const
{
    switch (event) {
    case Event::Stop:
        return at(complete ? Phase::Ready : Phase::Finishing, true);
    case Event::EncoderFailed:
        // What was recorded until the failure plays: it stays offered
        // rather than being overwritten by the next recording, once the
        // engine says its file is complete.
        return complete ? at(Phase::Finishing, true) : at(Phase::Idle, false, true);
    case Event::SoundFailed:
        return at(Phase::Idle, false, true);
    case Event::Pause:
        return m_paused ? ignore() : at(Phase::Recording);
    case Event::Resume:
        return m_paused ? at(Phase::Recording) : ignore();
    case Event::Start:
    case Event::FileComplete:
    case Event::Close:
        break;
    }
    return ignore();
}

// Finishing or Ready: the finished panel is up.
RecordingFlow::Step RecordingFlow::stopped(Event event, bool complete) const
{
    switch (event) {
    case Event::FileComplete:
        return m_phase == Phase::Finishing ? at(Phase::Ready) : ignore();
    case Event::EncoderFailed:
        // A kept file is still offered, as soon as (or as long as) it is
        // complete.
        return complete ? at(m_phase) : at(Phase::Idle, false, true);
    case Event::SoundFailed:
        return at(Phase::Idle, false, true);
    case Event::Start:
    case Event::Stop:
    case Event::Close:
    case Event::Pause:
    case Event::Resume:
        break;
    }
    return ignore();
}

RecordingFlow::Step RecordingFlow::at(Phase phase, bool showPanel, bool close) const
{
    return {phase, showPanel, close, phase == Phase::Ready, false};
}

RecordingFlow::Step RecordingFlow::ignore() const { return {m_phase, false, false, m_phase == Phase::Ready, true}; }
