#pragma once

#include "EncoderGlobal.h"

#include <QString>

#include <optional>

// The "Audio format" setting: the sound new recordings carry. "AAC" is the
// default, because MP3 in MP4 plays silently on iPhones, iPads, Safari and
// older QuickTime and is refused by Chromium's Media Source Extensions;
// "MP3" stays for whoever relies on it. The program and vidlark-rec read it
// from the program's settings file.
namespace AudioFormatSetting {

inline constexpr char key[] = "Audio format";

// "AAC" or "MP3" in any letter case, blanks around ignored; nothing for any
// other text.
std::optional<EncoderGlobal::AudioCodec> parse(const QString &value);
// "AAC" or "MP3".
QString nameOf(EncoderGlobal::AudioCodec codec);

// The setting as the program's settings hold it: AAC when it is not set,
// and AAC with one warning on standard error (once per value and process,
// naming the file) when it is neither name. Reads the settings file: call
// it where a recording is prepared, not per frame.
EncoderGlobal::AudioCodec read();

} // namespace AudioFormatSetting
