#pragma once

#include <QList>
#include <QString>

#include <optional>

class QSettings;

// The picture of new recordings as the program's settings hold it: frames a
// second ("Frames per second"), the trade between size and sharpness
// ("Picture quality": "smaller file", "balanced" or "sharper") and whether
// every tick is written ("Constant frame rate", for video editors that
// mishandle a variable rate) and whether clicks are ringed ("Show clicks",
// X11 only). The overlay and vidlark-rec read it where a recording is
// configured.
namespace PictureSetting {

inline constexpr char framesPerSecondKey[] = "Frames per second";
inline constexpr char qualityKey[] = "Picture quality";
inline constexpr char constantRateKey[] = "Constant frame rate";
inline constexpr char showClicksKey[] = "Show clicks";

// 20 a second is what recordings have always had: smooth enough for
// pointer movement and typing, light on the CPU.
inline constexpr int kDefaultFramesPerSecond = 20;

enum class Quality { SmallerFile, Balanced, Sharper };

struct Picture {
    int framesPerSecond = kDefaultFramesPerSecond;
    // Balanced is x264's own default quality, which recordings have always had.
    Quality quality = Quality::Balanced;
    bool constantRate = false;
    bool showClicks = false;
};

// 10, 15, 20, 30 and 60.
const QList<int>& framesPerSecondChoices();
// The interval between frames (ms), rounded: 67 ms for 15 a second.
int latencyMsFor(int framesPerSecond);
// x264's constant rate factor: 28, 23 or 18.
int crfOf(Quality quality);

// One of the choices, in digits, blanks around ignored; nothing otherwise.
std::optional<int> parseFramesPerSecond(const QString& value);
// The stored names in any letter case; nothing for any other text.
std::optional<Quality> parseQuality(const QString& value);
QString nameOf(Quality quality);

// The defaults for what is not set, and for what is set but not understood
// with one warning on standard error (once per value and process, naming
// the file). Reads the settings file: call it where a recording is
// prepared, not per frame.
Picture read();
Picture readFrom(const QSettings& settings);

} // namespace PictureSetting
