/*
 * Wraps the FFmpeg calls the media worker shares: opening an MP4 for reading under fixed limits,
 * creating an MP4 writer, and adding output streams that copy an input stream's packets without
 * re-encoding. Errors come back as FFmpeg codes or a reason string.
 */
#include "WorkerMedia.h"

#include <cerrno>
#include <cstring>

namespace server {

namespace {

constexpr const char *kProbeBytes = "1048576";
constexpr const char *kAnalyzeMicroseconds = "1000000";

void copySideData(const AVStream *from, AVStream *to)
{
    // An entry whose copy cannot be allocated is skipped, so the output simply lacks it.
    for (int i = 0; i < from->nb_side_data; ++i) {
        const AVPacketSideData &sd = from->side_data[i];
        if (std::uint8_t *dst = av_stream_new_side_data(to, sd.type, sd.size))
            std::memcpy(dst, sd.data, sd.size);
    }
}

} // namespace

std::string avError(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

bool isWriteFailure(int err)
{
    // These are out of space, file too large, quota exceeded and I/O error.
    return err == AVERROR(ENOSPC) || err == AVERROR(EFBIG) || err == AVERROR(EDQUOT) || err == AVERROR(EIO);
}

int openMp4Input(const std::filesystem::path &path, int maxStreams, media::AvInputPtr &in)
{
    const AVInputFormat *mp4 = av_find_input_format("mp4");
    if (!mp4)
        return AVERROR_DEMUXER_NOT_FOUND;
    AVFormatContext *raw = avformat_alloc_context();
    if (!raw)
        return AVERROR(ENOMEM);
    raw->max_streams = maxStreams;
    media::AvDictionary options;
    options.set("protocol_whitelist", "file");
    options.set("probesize", kProbeBytes);
    options.set("analyzeduration", kAnalyzeMicroseconds);
    // On failure avformat_open_input frees the context itself, so `in` takes ownership only on
    // success, and any non-negative result is reported as 0.
    const int err = avformat_open_input(&raw, path.c_str(), mp4, options.address());
    if (err >= 0)
        in.reset(raw);
    return err < 0 ? err : 0;
}

bool openMp4Output(const std::filesystem::path &path, media::AvOutputPtr &out, std::string &why)
{
    AVFormatContext *raw = nullptr;
    if (avformat_alloc_output_context2(&raw, nullptr, "mp4", path.c_str()) < 0 || !raw) {
        why = "this FFmpeg has no MP4 writer";
        return false;
    }
    // The context is owned by `out` before avio_open, so it is released even when the file cannot
    // be opened.
    out.reset(raw);
    const int err = avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (err < 0) {
        why = "cannot open " + path.string() + ": " + avError(err);
        return false;
    }
    return true;
}

AVStream *addCopiedStream(AVFormatContext *out, const AVStream *in)
{
    AVStream *st = avformat_new_stream(out, nullptr);
    if (!st || avcodec_parameters_copy(st->codecpar, in->codecpar) < 0)
        return nullptr;
    // Cleared so the MP4 writer chooses the tag for the codec instead of keeping the input's.
    st->codecpar->codec_tag = 0;
    st->time_base = in->time_base;
    st->disposition = in->disposition;
    copySideData(in, st);
    return st;
}

} // namespace server
