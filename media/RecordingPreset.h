#pragma once

#include "AudioFormat.h"
#include "EncoderGlobal.h"
#include "PictureSetting.h"
#include "SoundSettings.h"
#include "VideoCodecSettings.h"

#include <QString>

class AudioGrabber;
class Recorder;
class ScreenGrabber;

// The set-up every screen recording uses, in one place: the capture
// overlay, vidlark-rec and the tests record with it, and the benchmark
// reads its encoder settings from vidlark-rec --print-encoder-settings.
namespace RecordingPreset {

// 50 ms between frames: 20 frames a second, unless the settings say otherwise.
constexpr int kLatencyMs = 1000 / PictureSetting::kDefaultFramesPerSecond;

// Fast, sharp H.264 for screen content: loop filter, i4x4 and p8x8
// partitions, hexagon search, subpel quality 3 in a range of 16, a keyframe
// at least every 250 frames (scene cuts at 40 may add more, never closer than
// 25), fast P-skip, spatial direct prediction; the quality's rate factor.
VideoCodecSettings videoCodecSettings(PictureSetting::Quality quality = PictureSetting::Quality::Balanced);

// Stereo signed 16-bit at the codec's rate (48 kHz for AAC, 44.1 kHz for
// MP3), so the encoder takes the sound as captured, without resampling.
AudioFormat audioFormat(EncoderGlobal::AudioCodec codec = EncoderGlobal::AAC);

// Configures the engine objects for a recording: the picture (pace, rate
// factor, constant or variable rate, rings at clicks), the default audio
// input, the codecs (AAC sound), their tuning and the audio encoder's input
// matching what the audio grabber delivers. The area, file and mode are the
// caller's. Without a picture, the one the program's settings hold.
void configure(Recorder *recorder, ScreenGrabber *screen, AudioGrabber *audio);
void configure(Recorder *recorder, ScreenGrabber *screen, AudioGrabber *audio, const PictureSetting::Picture &picture);

// The picture of the next recordings. Between recordings only.
void setPicture(Recorder *recorder, ScreenGrabber *screen, const PictureSetting::Picture &picture);

// The sound of the next recordings: the codec, the audio grabber's format
// for it and the encoder's input to match. Between recordings only.
void setAudioCodec(Recorder *recorder, AudioGrabber *audio, EncoderGlobal::AudioCodec codec);

// Where the next recordings' sound comes from, as the Sound settings say:
// the microphone, the desktop's sound or both mixed, each at its level;
// the server's default input when they choose none (what "Record with
// sound" always meant). Between recordings only.
void setSound(AudioGrabber *audio, const SoundSettings &sound);

// What the engine hands to libx264 with these settings, one "key=value" per
// line (encoder, preset, x264-params), for a benchmark that must give
// ffmpeg exactly the same: the quality the program's settings hold.
QString encoderSettingsText();

} // namespace RecordingPreset
