#pragma once

#include "FfmpegHandles.h"

#include <filesystem>
#include <string>

namespace server {

// FFmpeg steps the media worker's jobs (the check, the sound conversion)
// share, so each is set up one way only.

// FFmpeg's text for an error code.
std::string avError(int err);

// Errors of the disk under the output, as opposed to errors of the input.
bool isWriteFailure(int err);

// Opens an MP4 file for reading with nothing but the file protocol and a
// small probing budget (the MP4 reader needs only the first box to know the
// file; more would only be spent on what a client made up), allowing at
// most `maxStreams` tracks. 0 or FFmpeg's error code.
int openMp4Input(const std::filesystem::path &path, int maxStreams, media::AvInputPtr &in);

// Creates `path` as a new MP4 file and its writer; false with the reason
// in `why`.
bool openMp4Output(const std::filesystem::path &path, media::AvOutputPtr &out, std::string &why);

// A new output stream carrying `in`'s packets unchanged: its parameters,
// time base, disposition and side data. Nothing when memory runs out.
AVStream *addCopiedStream(AVFormatContext *out, const AVStream *in);

} // namespace server
