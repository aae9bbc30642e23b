#include "MediaCheck.h"

#include "Mp4Scan.h"
#include "PosterImage.h"
#include "WorkerMedia.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace server {

using media::AvCodecContextPtr;
using media::AvFramePtr;
using media::AvPacketPtr;

namespace {

// Pictures fed to the decoder before the first one must have come out (a
// stream may start with pictures that need missing references): past this
// the file is broken.
constexpr int kMaxPacketsForFirstPicture = 500;

std::size_t readAt(int fd, std::uint64_t offset, char *buf, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        const ssize_t r = ::pread(fd, buf + done, n - done, off_t(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        done += std::size_t(r);
    }
    return done;
}

// Sample tables that name bytes past the end (a file still being written
// when it was sent) would play only up to where the data stops.
bool cutShort(AVFormatContext *in)
{
    const std::int64_t size = avio_size(in->pb);
    if (size < 0)
        return false;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const int n = avformat_index_get_entries_count(in->streams[i]);
        const AVIndexEntry *last = n > 0 ? avformat_index_get_entry(in->streams[i], n - 1) : nullptr;
        if (last && last->pos + last->size > size)
            return true;
    }
    return false;
}

bool writeDurably(int fd, const std::string &bytes) { return writeAll(fd, bytes) == 0 && ::fsync(fd) == 0; }

MediaOutcome proceed() { return MediaOutcome {MediaOutcome::Kind::Accepted, 0, 0, 0, false, {}}; }
bool ok(const MediaOutcome &o) { return o.kind == MediaOutcome::Kind::Accepted; }

// The first and last moment a packet covers, in microseconds.
void widen(std::int64_t &startUs, std::int64_t &endUs, const AVPacket *pkt, AVRational timeBase)
{
    const std::int64_t pts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : pkt->dts;
    if (pts == AV_NOPTS_VALUE)
        return;
    startUs = std::min(startUs, av_rescale_q(pts, timeBase, AV_TIME_BASE_Q));
    endUs = std::max(endUs, av_rescale_q(pts + pkt->duration, timeBase, AV_TIME_BASE_Q));
}

} // namespace

struct MediaCheck::Copy {
    int video = -1; // input stream of the picture
    int mp3Sound = -1; // input stream of MP3 sound, to be converted
    std::vector<int> outputOf; // input stream -> output stream, -1 dropped
    AvCodecContextPtr decoder;
    AvFramePtr picture;
    bool havePicture = false;
    int packetsFed = 0;
    std::int64_t startUs = INT64_MAX;
    std::int64_t endUs = INT64_MIN;
    std::int64_t soundStartUs = INT64_MAX;
    std::int64_t soundEndUs = INT64_MIN;
};

bool MediaCheck::openOutputs(const std::filesystem::path &video, const std::filesystem::path &poster, std::string &why)
{
    if (!openMp4Output(video, m_out, why))
        return false;
    m_poster = UniqueFd(::open(poster.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW));
    if (!m_poster.valid()) {
        why = "cannot open " + poster.string() + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

MediaOutcome MediaCheck::run(const std::filesystem::path &upload)
{
    Copy copy;
    MediaOutcome o = judgeFile(upload);
    if (ok(o))
        o = openUpload(upload);
    if (ok(o))
        o = prepareOutput(copy);
    if (ok(o))
        o = openDecoder(copy);
    if (ok(o))
        o = copyPackets(copy);
    return ok(o) ? finish(copy) : o;
}

// Before FFmpeg reads a byte: what the boxes declare.
MediaOutcome MediaCheck::judgeFile(const std::filesystem::path &upload)
{
    const UniqueFd fd(::open(upload.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        return MediaOutcome::failed("cannot read the upload: " + std::string(std::strerror(errno)));
    const std::uint64_t size = std::uint64_t(st.st_size);
    std::string why;
    const auto summary =
        scanMp4([&](std::uint64_t at, char *buf, std::size_t n) { return readAt(fd.get(), at, buf, n); }, size, why);
    if (!summary)
        return MediaOutcome::refused("not a usable MP4 file: " + why);
    why = judgeDeclared(*summary, size, m_limits);
    return why.empty() ? proceed() : MediaOutcome::refused(why);
}

MediaOutcome MediaCheck::openUpload(const std::filesystem::path &upload)
{
    const int err = openMp4Input(upload, m_limits.maxTracks, m_in);
    if (err == AVERROR_DEMUXER_NOT_FOUND)
        return MediaOutcome::failed("this FFmpeg has no MP4 reader");
    if (err < 0)
        return MediaOutcome::refused("not an MP4 file (" + avError(err) + ")");
    if (cutShort(m_in.get()))
        return MediaOutcome::refused("the file is cut short: its index points past its end");
    return proceed();
}

// The picture track and the first sound track go through; every other
// stream is discarded by the reader itself.
MediaOutcome MediaCheck::prepareOutput(Copy &copy)
{
    int audio = -1;
    copy.outputOf.assign(m_in->nb_streams, -1);
    for (unsigned i = 0; i < m_in->nb_streams; ++i) {
        const AVStream *st = m_in->streams[i];
        const AVMediaType type = st->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO && copy.video < 0 && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC))
            copy.video = int(i);
        else if (type == AVMEDIA_TYPE_AUDIO && audio < 0)
            audio = int(i);
        else
            m_in->streams[i]->discard = AVDISCARD_ALL;
    }
    if (copy.video < 0 || m_in->streams[copy.video]->codecpar->codec_id != AV_CODEC_ID_H264)
        return MediaOutcome::refused("the file has no H.264 video");
    // Copied as it is here; the service has it converted afterwards.
    if (audio >= 0 && m_in->streams[audio]->codecpar->codec_id == AV_CODEC_ID_MP3)
        copy.mp3Sound = audio;
    for (int i : {copy.video, audio}) {
        if (i < 0)
            continue;
        const AVStream *in = m_in->streams[i];
        if (avformat_query_codec(m_out->oformat, in->codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1)
            return MediaOutcome::refused(std::string("the sound is ") + avcodec_get_name(in->codecpar->codec_id)
                                         + ", which an MP4 file cannot carry");
        const AVStream *out = addCopiedStream(m_out.get(), in);
        if (!out)
            return MediaOutcome::refused("the check ran out of memory");
        copy.outputOf[std::size_t(i)] = out->index;
    }
    media::AvDictionary options;
    options.set("movflags", "+faststart");
    const int err = avformat_write_header(m_out.get(), options.address());
    if (err < 0)
        return isWriteFailure(err)
            ? MediaOutcome::failed("cannot write the video: " + avError(err))
            : MediaOutcome::refused("the tracks cannot be written as MP4 (" + avError(err) + ")");
    return proceed();
}

MediaOutcome MediaCheck::openDecoder(Copy &copy)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    copy.decoder.reset(codec ? avcodec_alloc_context3(codec) : nullptr);
    copy.picture.reset(av_frame_alloc());
    if (!copy.decoder || !copy.picture
        || avcodec_parameters_to_context(copy.decoder.get(), m_in->streams[copy.video]->codecpar) < 0)
        return MediaOutcome::refused("the check ran out of memory setting up the H.264 decoder");
    // One picture is all we need: a single thread keeps memory small, and
    // pictures larger than the limit are refused by the decoder itself
    // whatever a later parameter set in the stream says.
    copy.decoder->thread_count = 1;
    copy.decoder->max_pixels = m_limits.maxPixels;
    const int err = avcodec_open2(copy.decoder.get(), codec, nullptr);
    if (err < 0)
        return MediaOutcome::refused("cannot open the H.264 decoder (" + avError(err) + ")");
    return proceed();
}

void MediaCheck::feedDecoder(Copy &copy, const AVPacket *pkt)
{
    if (copy.havePicture || copy.packetsFed >= kMaxPacketsForFirstPicture)
        return;
    ++copy.packetsFed;
    // A packet the decoder refuses (a damaged one, as hostile uploads have)
    // is no fault of the copy: the picture may still come from a frame it
    // holds or from a later packet, and an upload with none is refused in
    // finish(). So its answer is deliberately not looked at.
    static_cast<void>(avcodec_send_packet(copy.decoder.get(), pkt));
    copy.havePicture = avcodec_receive_frame(copy.decoder.get(), copy.picture.get()) == 0;
}

MediaOutcome MediaCheck::copyPackets(Copy &copy)
{
    AvPacketPtr pkt(av_packet_alloc());
    for (;;) {
        const int rd = av_read_frame(m_in.get(), pkt.get());
        if (rd == AVERROR_EOF)
            return proceed();
        if (rd < 0)
            return MediaOutcome::refused("the file is damaged (" + avError(rd) + ")");
        const int target = copy.outputOf[std::size_t(pkt->stream_index)];
        if (target < 0) {
            av_packet_unref(pkt.get());
            continue;
        }
        const AVRational from = m_in->streams[pkt->stream_index]->time_base;
        if (pkt->stream_index == copy.video) {
            feedDecoder(copy, pkt.get());
            widen(copy.startUs, copy.endUs, pkt.get(), from);
        } else if (pkt->stream_index == copy.mp3Sound) {
            widen(copy.soundStartUs, copy.soundEndUs, pkt.get(), from);
        }
        av_packet_rescale_ts(pkt.get(), from, m_out->streams[target]->time_base);
        pkt->stream_index = target;
        pkt->pos = -1;
        const int wr = av_interleaved_write_frame(m_out.get(), pkt.get());
        if (wr < 0)
            return isWriteFailure(wr) ? MediaOutcome::failed("cannot write the video: " + avError(wr))
                                      : MediaOutcome::refused("the tracks cannot be copied (" + avError(wr) + ")");
    }
}

MediaOutcome MediaCheck::finish(Copy &copy)
{
    int err = av_write_trailer(m_out.get());
    if (err >= 0)
        err = avio_closep(&m_out->pb);
    if (err < 0)
        return MediaOutcome::failed("cannot write the video: " + avError(err));
    if (!copy.havePicture) {
        // Asks for what the decoder still holds. It can only fail when the
        // decoder was never opened or already drained, and then the receive
        // below finds no picture, which is refused just after.
        static_cast<void>(avcodec_send_packet(copy.decoder.get(), nullptr));
        copy.havePicture = avcodec_receive_frame(copy.decoder.get(), copy.picture.get()) == 0;
    }
    const AVFrame *pic = copy.picture.get();
    if (!copy.havePicture || pic->width <= 0 || pic->height <= 0)
        return MediaOutcome::refused("no picture could be decoded");
    if (pic->width > m_limits.maxWidth || pic->height > m_limits.maxHeight)
        return MediaOutcome::refused("the picture is larger than the limit");
    MediaOutcome o = proceed();
    o.width = pic->width;
    o.height = pic->height;
    o.durationMs = copy.endUs > copy.startUs ? (copy.endUs - copy.startUs) / 1000 : 0;
    if (copy.mp3Sound >= 0) {
        const std::int64_t soundUs = copy.soundEndUs > copy.soundStartUs ? copy.soundEndUs - copy.soundStartUs : 0;
        // 0 says there is nothing to convert: a sound too short to measure still is.
        o.soundToConvertMs = std::max<std::int64_t>(1, soundUs / 1000);
    }
    std::string why;
    const auto jpeg = posterJpeg(pic, why);
    o.hasPoster = jpeg && writeDurably(m_poster.get(), *jpeg);
    return o;
}

} // namespace server
