#pragma once

#include "AudioFormat.h"
#include "VideoCodecSettings.h"

// The tuning every screen recording uses, in one place: the capture overlay
// and vidlark-rec record with it, and the benchmark compares it with ffmpeg.
namespace RecordingPreset {

// Fast, sharp H.264 for screen content: loop filter, i4x4 and p8x8
// partitions, hexagon search, subpel quality 3 in a range of 16, a keyframe
// at least every 250 frames (scene cuts at 40 may add more, never closer than
// 25), fast P-skip, spatial direct prediction.
VideoCodecSettings videoCodecSettings();

// Stereo signed 16-bit at 44100 Hz.
AudioFormat audioFormat();

} // namespace RecordingPreset
