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
    int64_t shift = AV_NOPTS_VALUE; // subtracted from the picture's times
    int64_t end = AV_NOPTS_VALUE; // no presentation at or after this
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

bool createOutput(const QString &to, const AVFormatContext *in, int64_t endUs, AvOutputPtr *out,
                  std::vector<TrackPlan> *plans, QString *errorText)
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
    plans->assign(in->nb_streams, TrackPlan());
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
        if (endUs >= 0)
            plan.end = av_rescale_q(endUs, AV_TIME_BASE_Q, src->time_base);
    }
    return true;
}

// Adjusts one packet's times; false when it lies wholly past the end.
bool placePacket(AVPacket *pkt, TrackPlan &plan)
{
    // While recording, the fragmented writer moves the picture track later
    // by the encoder's reordering delay (two frames with B-frames) so that
    // no decoding time is negative, and has no edit list to say so. The
    // first picture was taken at the recording's start, so the track is
    // moved back here: it is shown from 0, in step with the sound, and the
    // ordinary writer records the delay in an edit list.
    if (plan.isVideo) {
        if (plan.shift == AV_NOPTS_VALUE)
            plan.shift = pkt->pts == AV_NOPTS_VALUE ? 0 : pkt->pts;
        if (pkt->pts != AV_NOPTS_VALUE)
            pkt->pts -= plan.shift;
        if (pkt->dts != AV_NOPTS_VALUE)
            pkt->dts -= plan.shift;
    }
    if (plan.end == AV_NOPTS_VALUE || pkt->pts == AV_NOPTS_VALUE)
        return true;
    if (pkt->pts >= plan.end)
        return false;
    if (pkt->duration > 0 && pkt->pts + pkt->duration > plan.end)
        pkt->duration = plan.end - pkt->pts;
    return true;
}

bool copyPackets(AVFormatContext *in, AVFormatContext *out, std::vector<TrackPlan> &plans, const QString &from,
                 const QString &to, QString *errorText)
{
    AvPacketPtr pkt(av_packet_alloc());
    for (;;) {
        int ret = av_read_frame(in, pkt.get());
        if (ret == AVERROR_EOF)
            return true;
        if (ret < 0) {
            // Anything but the true end would make a shortened copy replace
            // the whole recording: the caller keeps the original instead.
            *errorText = QStringLiteral("Cannot read %1: %2.").arg(from, avErrorText(ret));
            return false;
        }
        const unsigned index = unsigned(pkt->stream_index);
        if (index >= plans.size() || plans[index].target < 0 || !placePacket(pkt.get(), plans[index])) {
            av_packet_unref(pkt.get());
            continue;
        }
        const int target = plans[index].target;
        av_packet_rescale_ts(pkt.get(), in->streams[index]->time_base, out->streams[target]->time_base);
        pkt->stream_index = target;
        pkt->pos = -1;
        ret = av_interleaved_write_frame(out, pkt.get());
        if (ret < 0) {
            *errorText = QStringLiteral("Cannot write %1: %2.").arg(to, avErrorText(ret));
            return false;
        }
    }
}

bool remux(const QString &from, const QString &to, int64_t endUs, QString *errorText)
{
    AvInputPtr in;
    AvOutputPtr out;
    std::vector<TrackPlan> plans;
    if (!openInput(from, &in, errorText) || !createOutput(to, in.get(), endUs, &out, &plans, errorText))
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
