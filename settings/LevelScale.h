#pragma once

// How a peak of sound becomes the length of a level meter's bar.
class LevelScale
{
public:
    // The peak as the recording will have it: scaled by the gain it applies
    // when mixing, cut at full scale as the mix clips there. `peak` is the
    // absolute sample value, 1.0 being full scale.
    static double afterGain(double peak, int gainPercent);
    // 0 to 1 on a decibel scale: the ear hears level changes as ratios, so
    // speech at -30 dB shows half a bar instead of a sliver.
    static double barFraction(double level);
    // The quietest level the bar shows at all, in dB below full scale.
    static constexpr double kFloorDb = -60.0;
};
