#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace media {

// Moves the repeats of a still picture later in the file, towards the time
// the encoder lets them out.
//
// The encoder holds several pictures back (B-frames, lookahead, frame
// threads) and lets one out for each one it takes in. A still picture sent
// again once in a while would therefore reach the file only many repeats
// after it was sent, and a recording killed during a still stretch would
// lose that time. A repeat shows the same picture as the one before it, so
// when it is shown does not matter to the viewer, only that it is shown
// before the next picture that differs: each repeat is placed as late as
// the pictures sent after it allow, a tick before the next, so that a
// changed picture sent at the very next tick still finds a tick for each of
// those the encoder holds. Changed pictures keep their own ticks, and all
// stay on the tick grid, as tools that convert the file expect.
//
// The encoder's decoding times lag its pictures by two (its B-frame delay),
// and a fragmented file ends at the decoding time of the newest picture in
// it: a repeat is decoded as late as it can be instead, as close to its own
// time as the first picture was when no picture the encoder still holds is
// shown before it.
// Not thread-safe: used by the encoding thread only.
class StillRetimer
{
public:
    struct Times {
        int64_t pts = 0;
        int64_t dts = 0;
    };

    // A picture sent to the encoder at `tick` (ticks increase); `repeat`
    // when it shows the same as the one sent before it.
    void sent(int64_t tick, bool repeat);
    // The file's times of a picture the encoder handed out with these
    // times; each call's decoding time is later than the one before.
    Times handedOut(int64_t ptsTick, int64_t dtsTick);
    // The file's time of a picture's presentation time, or of a time
    // between them as the encoder derives it. Fixes the place of every
    // picture sent at or before `tick`. A time before the first picture
    // (the encoder's first decoding times) stays as it is.
    int64_t map(int64_t tick);

private:
    struct Picture {
        int64_t tick = 0;
        bool repeat = false;
        bool placed = false;
        bool out = false;
        int64_t placedAt = 0;
    };
    void place(size_t at);
    Picture *find(int64_t tick);
    // The earliest time a picture the encoder still holds can be shown at.
    int64_t earliestHeld() const;
    void forgetBefore(int64_t tick);

    std::deque<Picture> m_pictures;
    bool m_anyOut = false;
    int64_t m_lastDts = 0;
    // The first picture's decoding delay (the encoder's B-frame delay):
    // players and muxers take the track's start from it, so no repeat is
    // decoded closer to its time than that.
    int64_t m_decodeDelay = 0;
};

} // namespace media
