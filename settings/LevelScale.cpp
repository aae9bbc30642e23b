/*
 * Turns a measured peak into the level after mixing gain, and a level into a bar length on a 60 dB
 * scale.
 */
#include "LevelScale.h"

#include <algorithm>
#include <cmath>

double LevelScale::afterGain(double peak, int gainPercent)
{
    if (!(peak > 0.0) || gainPercent <= 0)
        return 0.0;
    return std::min(1.0, peak * gainPercent / 100.0);
}

double LevelScale::barFraction(double level)
{
    if (!(level > 0.0))
        return 0.0;
    const double db = 20.0 * std::log10(std::min(level, 1.0));
    // Example: 0.1 is -20 dB, giving 1 - (-20 / -60), about 0.67.
    return std::clamp(1.0 - db / kFloorDb, 0.0, 1.0);
}
