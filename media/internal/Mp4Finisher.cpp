#include "Mp4Finisher.h"

#include "FfmpegHandles.h"
#include "MediaErrors.h"

#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace media {

namespace {

QString ioPath(const QString &path) { return QStringLiteral("file:") + path; }

// What happens to each input stream's packets on the way out.
struct TrackPlan {
    int target = -1; // output stream, -1: left out
    bool isVideo = false;
    int64_t shift = 0; // subtracted from the track's times
    int64_t end = AV_NOPTS_VALUE; // no presentation at or after this
    // The sound's first two packets, until the third shows the packet
    // length (the reader gives no lengths) and so where the first starts.
    std::vector<AvPacketPtr> heldSound;
    bool soundPlaced = false;
};

// The first picture's time in the fragmented file, and its time base.
struct PictureLead {
    int64_t pts = 0;
    AVRational timeBase = {1, 1};
};

bool openInput(const QString &from, AvInputPtr *in, QString *errorText)
{
    AVFormatContext *raw = nullptr;
    const QByteArray url = ioPath(from).toUtf8();
    const int ret = avformat_open_input(&raw, url.constData(), nullptr, nullptr);
    if (ret < 0) {
        *errorText = QStringLiteral("Cannot read %1: %2.").arg(from, avErrorText(ret));
        return false;
    }
    in->reset(raw);
    return true;
}

bool createOutput(const QString &to, const AVFormatContext *in, int64_t endUs, const PictureLead &lead,
                  AvOutputPtr *out, std::vector<TrackPlan> *plans, QString *errorText)
{
    AVFormatContext *raw = nullptr;
    // The url is needed again by the second pass that moves the index.
    const QByteArray url = ioPath(to).toUtf8();
    const int ret = avformat_alloc_output_context2(&raw, nullptr, "mp4", url.constData());
    if (ret < 0 || !raw) {
        *errorText = QStringLiteral("The MP4 writer is not available: %1.").arg(avErrorText(ret));
        return false;
    }
    out->reset(raw);
    plans->clear();
    plans->resize(in->nb_streams);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream *src = in->streams[i];
        const AVMediaType type = src->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream *dst = avformat_new_stream(raw, nullptr);
        if (!dst || avcodec_parameters_copy(dst->codecpar, src->codecpar) < 0) {
            *errorText = QStringLiteral("Out of memory while finishing %1.").arg(to);
            return false;
        }
        dst->codecpar->codec_tag = 0;
        dst->time_base = src->time_base;
        dst->avg_frame_rate = src->avg_frame_rate;
        dst->r_frame_rate = src->r_frame_rate;
        dst->sample_aspect_ratio = src->sample_aspect_ratio;
        TrackPlan &plan = (*plans)[i];
        plan.target = dst->index;
        plan.isVideo = type == AVMEDIA_TYPE_VIDEO;
        plan.shift = av_rescale_q(lead.pts, lead.timeBase, src->time_base);
        if (endUs >= 0)
            plan.end = av_rescale_q(endUs, AV_TIME_BASE_Q, src->time_base);
    }
    return true;
}

// While recording, the fragmented writer moves every track later by the
// picture encoder's reordering delay (two frames with B-frames) so that no
// decoding time is negative, and has no edit list to say so. The first
// picture was taken at the recording's start, so its time in the file is
// that delay; it is read before copying because the sound's first packet
// may come ahead of it.
bool readPictureLead(const QString &from, PictureLead *lead, QString *errorText)
{
    AvInputPtr in;
    if (!openInput(from, &in, errorText))
        return false;
    AvPacketPtr pkt(av_packet_alloc());
    while (av_read_frame(in.get(), pkt.get()) >= 0) {
        const AVStream *st = in->streams[pkt->stream_index];
        const bool picture = st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        if (picture && pkt->pts != AV_NOPTS_VALUE) {
            *lead = {pkt->pts, st->time_base};
            break;
        }
        av_packet_unref(pkt.get());
    }
    return true;
}

// The fragmented writer starts each track at 0: the sound's first packet,
// which the encoder times before 0 by its priming, is put at 0 and a gap
// left before the second, so the sound would play late by the picture's
// delay. The encoder's packets follow each other without gaps: the first
// truly starts one packet length before the second. The ordinary writer
// then skips the priming through an edit list, as players expect.
void restoreFirstSoundPacket(AVPacket *first, const AVPacket *second, int64_t packetLength)
{
    if (first->pts == AV_NOPTS_VALUE || second->pts == AV_NOPTS_VALUE || packetLength <= 0)
        return;
    const int64_t start = second->pts - packetLength;
    if (start <= first->pts)
        return;
    first->pts = start;
    first->dts = start;
}

// Adjusts one packet's times; false when it lies wholly past the end.
bool placePacket(AVPacket *pkt, const TrackPlan &plan)
{
    if (pkt->pts != AV_NOPTS_VALUE)
        pkt->pts -= plan.shift;
    if (pkt->dts != AV_NOPTS_VALUE)
        pkt->dts -= plan.shift;
    if (plan.end == AV_NOPTS_VALUE || pkt->pts == AV_NOPTS_VALUE)
        return true;
    if (pkt->pts >= plan.end)
        return false;
    if (pkt->duration > 0 && pkt->pts + pkt->duration > plan.end)
        pkt->duration = plan.end - pkt->pts;
    return true;
}

bool writePlaced(AVFormatContext *in, AVFormatContext *out, unsigned index, const TrackPlan &plan, AVPacket *pkt,
                 const QString &to, QString *errorText)
{
    if (!placePacket(pkt, plan)) {
        av_packet_unref(pkt);
        return true;
    }
    av_packet_rescale_ts(pkt, in->streams[index]->time_base, out->streams[plan.target]->time_base);
    pkt->stream_index = plan.target;
    pkt->pos = -1;
    const int ret = av_interleaved_write_frame(out, pkt);
    if (ret < 0) {
        *errorText = QStringLiteral("Cannot write %1: %2.").arg(to, avErrorText(ret));
        return false;
    }
    return true;
}

// Sound packets go out once the track's first packet has been placed;
// true when `pkt` is held instead of written.
bool holdForFirstSound(TrackPlan &plan, AVPacket *pkt)
{
    constexpr size_t kPacketsToPlaceTheFirst = 2;
    if (plan.isVideo || plan.soundPlaced || plan.heldSound.size() >= kPacketsToPlaceTheFirst)
        return false;
    AvPacketPtr held(av_packet_alloc());
    if (!held)
        return false;
    av_packet_move_ref(held.get(), pkt);
    plan.heldSound.push_back(std::move(held));
    return true;
}

// Writes the held packets, the first placed by the two after it (`next`
// may be null at the end of the file: the encoder's own packet length is
// used then, if the reader knows it).
bool releaseHeld(AVFormatContext *in, AVFormatContext *out, TrackPlan &plan, const AVPacket *next, unsigned index,
                 const QString &to, QString *errorText)
{
    if (plan.isVideo || plan.soundPlaced)
        return true;
    plan.soundPlaced = true;
    std::vector<AvPacketPtr> held = std::move(plan.heldSound);
    if (held.size() == 2) {
        const int64_t length = next && next->pts != AV_NOPTS_VALUE && held[1]->pts != AV_NOPTS_VALUE
            ? next->pts - held[1]->pts
            : in->streams[index]->codecpar->frame_size;
        restoreFirstSoundPacket(held[0].get(), held[1].get(), length);
    }
    for (AvPacketPtr &p : held) {
        if (!writePlaced(in, out, index, plan, p.get(), to, errorText))
            return false;
    }
    return true;
}

bool copyPackets(AVFormatContext *in, AVFormatContext *out, std::vector<TrackPlan> &plans, const QString &from,
                 const QString &to, QString *errorText)
{
    AvPacketPtr pkt(av_packet_alloc());
    for (;;) {
        int ret = av_read_frame(in, pkt.get());
        if (ret == AVERROR_EOF)
            break;
        if (ret < 0) {
            // Anything but the true end would make a shortened copy replace
            // the whole recording: the caller keeps the original instead.
            *errorText = QStringLiteral("Cannot read %1: %2.").arg(from, avErrorText(ret));
            return false;
        }
        const unsigned index = unsigned(pkt->stream_index);
        if (index >= plans.size() || plans[index].target < 0) {
            av_packet_unref(pkt.get());
            continue;
        }
        if (holdForFirstSound(plans[index], pkt.get()))
            continue;
        if (!releaseHeld(in, out, plans[index], pkt.get(), index, to, errorText)
            || !writePlaced(in, out, index, plans[index], pkt.get(), to, errorText))
            return false;
    }
    for (unsigned index = 0; index < plans.size(); ++index) {
        if (plans[index].target >= 0 && !releaseHeld(in, out, plans[index], nullptr, index, to, errorText))
            return false;
    }
    return true;
}

bool remux(const QString &from, const QString &to, int64_t endUs, QString *errorText)
{
    AvInputPtr in;
    AvOutputPtr out;
    std::vector<TrackPlan> plans;
    PictureLead lead;
    if (!readPictureLead(from, &lead, errorText) || !openInput(from, &in, errorText)
        || !createOutput(to, in.get(), endUs, lead, &out, &plans, errorText))
        return false;
    const QByteArray url = ioPath(to).toUtf8();
    int ret = avio_open(&out->pb, url.constData(), AVIO_FLAG_WRITE);
    if (ret < 0) {
        *errorText = QStringLiteral("Cannot create %1: %2.").arg(to, avErrorText(ret));
        return false;
    }
    AvDictionary opts;
    // The index goes in front of the media data once everything is written.
    opts.set("movflags", "faststart+write_colr");
    ret = avformat_write_header(out.get(), opts.address());
    if (ret >= 0 && !copyPackets(in.get(), out.get(), plans, from, to, errorText))
        return false;
    if (ret >= 0)
        ret = av_write_trailer(out.get());
    if (ret >= 0)
        ret = avio_closep(&out->pb);
    if (ret < 0) {
        *errorText = QStringLiteral("Cannot write %1: %2.").arg(to, avErrorText(ret));
        return false;
    }
    return true;
}

} // namespace

bool finishAsIndexedMp4(const QString &path, QString *errorText, int64_t endUs)
{
    const QFileInfo info(path);
    QByteArray tmpl =
        QString(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX")).toLocal8Bit();
    // mkstemp creates the name exclusively: nothing planted there is followed.
    const int fd = mkstemp(tmpl.data());
    if (fd < 0) {
        const int err = errno;
        *errorText = QStringLiteral("Cannot create a file beside %1: %2.").arg(path, systemErrorText(err));
        return false;
    }
    const QString tmp = QString::fromLocal8Bit(tmpl);
    // The finished file keeps the permissions the recording was created with.
    struct stat st = {};
    if (stat(QFile::encodeName(path).constData(), &st) == 0)
        fchmod(fd, st.st_mode & 07777);
    close(fd);

    if (!remux(path, tmp, endUs, errorText)) {
        unlink(tmpl.constData());
        return false;
    }
    if (std::rename(tmpl.constData(), QFile::encodeName(path).constData()) != 0) {
        const int err = errno;
        unlink(tmpl.constData());
        *errorText = QStringLiteral("Cannot replace %1: %2.").arg(path, systemErrorText(err));
        return false;
    }
    return true;
}

} // namespace media
