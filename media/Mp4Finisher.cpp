/*
 * Rewrites a finished MP4 so that its index comes before the media data. remux copies the video
 * and audio packets unchanged into a hidden temporary file beside the recording, using the mp4
 * muxer's faststart flag. finishAsIndexedMp4 then renames that file over the original. On any
 * failure the temporary file is removed, the original stays as it was, and errorText holds the
 * reason. No packet is decoded or re-encoded.
 */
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

// The "file:" prefix makes FFmpeg treat the path as a local file, so a name with a colon in it is
// never taken for another protocol.
QString ioPath(const QString &path) { return QStringLiteral("file:") + path; }

bool remux(const QString &from, const QString &to, QString *errorText)
{
    AVFormatContext *rawIn = nullptr;
    const QByteArray fromUrl = ioPath(from).toUtf8();
    int ret = avformat_open_input(&rawIn, fromUrl.constData(), nullptr, nullptr);
    if (ret < 0) {
        *errorText = QStringLiteral("Cannot read %1: %2.").arg(from, avErrorText(ret));
        return false;
    }
    // From here on, every return closes the input through AvInputPtr.
    AvInputPtr in(rawIn);

    AVFormatContext *rawOut = nullptr;
    const QByteArray toUrl = ioPath(to).toUtf8();
    // The url is needed again by the second pass that moves the index.
    ret = avformat_alloc_output_context2(&rawOut, nullptr, "mp4", toUrl.constData());
    if (ret < 0 || !rawOut) {
        *errorText = QStringLiteral("The MP4 writer is not available: %1.").arg(avErrorText(ret));
        return false;
    }
    AvOutputPtr out(rawOut);

    // map[i] is the output index of input stream i, or -1 for a dropped stream, one that is
    // neither video nor audio, such as subtitles or data.
    std::vector<int> map(in->nb_streams, -1);
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVStream *src = in->streams[i];
        const AVMediaType type = src->codecpar->codec_type;
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream *dst = avformat_new_stream(out.get(), nullptr);
        if (!dst || avcodec_parameters_copy(dst->codecpar, src->codecpar) < 0) {
            *errorText = QStringLiteral("Out of memory while finishing %1.").arg(to);
            return false;
        }
        // A zero tag lets the mp4 muxer choose its own tag for the codec instead of carrying over
        // the input's.
        dst->codecpar->codec_tag = 0;
        // The muxer may change this time base in avformat_write_header; packets are rescaled below
        // to whatever value it holds by then.
        dst->time_base = src->time_base;
        dst->avg_frame_rate = src->avg_frame_rate;
        dst->r_frame_rate = src->r_frame_rate;
        dst->sample_aspect_ratio = src->sample_aspect_ratio;
        map[i] = dst->index;
    }

    // If a later step fails, the AvOutputPtr deleter closes this file, because the mp4 format has
    // a file.
    ret = avio_open(&out->pb, toUrl.constData(), AVIO_FLAG_WRITE);
    if (ret < 0) {
        *errorText = QStringLiteral("Cannot create %1: %2.").arg(to, avErrorText(ret));
        return false;
    }
    AvDictionary opts;
    // The index goes in front of the media data once everything is written.
    opts.set("movflags", "faststart+write_colr");
    ret = avformat_write_header(out.get(), opts.address());
    if (ret < 0) {
        *errorText = QStringLiteral("Cannot write %1: %2.").arg(to, avErrorText(ret));
        return false;
    }
    AvPacketPtr pkt(av_packet_alloc());
    for (;;) {
        ret = av_read_frame(in.get(), pkt.get());
        if (ret == AVERROR_EOF)
            break;
        if (ret < 0) {
            // Anything but the true end would make a shortened copy replace
            // the whole recording: the caller keeps the original instead.
            *errorText = QStringLiteral("Cannot read %1: %2.").arg(from, avErrorText(ret));
            return false;
        }
        // A packet whose stream index lies outside map is dropped, like a packet of an unmapped
        // stream.
        const int target = pkt->stream_index < int(map.size()) ? map[pkt->stream_index] : -1;
        if (target < 0) {
            av_packet_unref(pkt.get());
            continue;
        }
        av_packet_rescale_ts(pkt.get(), in->streams[pkt->stream_index]->time_base,
                             out->streams[target]->time_base);
        pkt->stream_index = target;
        // A byte position in the old file means nothing in the new one.
        pkt->pos = -1;
        // av_interleaved_write_frame takes over the packet's data and leaves pkt blank, so the
        // loop reuses it without an unref.
        ret = av_interleaved_write_frame(out.get(), pkt.get());
        if (ret < 0) {
            *errorText = QStringLiteral("Cannot write %1: %2.").arg(to, avErrorText(ret));
            return false;
        }
    }
    // The trailer writes the index, and with faststart the muxer then moves it in front of the
    // data, rewriting the file.
    ret = av_write_trailer(out.get());
    if (ret < 0) {
        *errorText = QStringLiteral("Cannot write %1: %2.").arg(to, avErrorText(ret));
        return false;
    }
    // The file is closed here so that a failing final flush is reported; avio_closep sets pb to
    // null, so the deleter does not close it again.
    ret = avio_closep(&out->pb);
    if (ret < 0) {
        *errorText = QStringLiteral("Cannot write %1: %2.").arg(to, avErrorText(ret));
        return false;
    }
    return true;
}

} // namespace

bool finishAsIndexedMp4(const QString &path, QString *errorText)
{
    const QFileInfo info(path);
    // For /tmp/a.mp4 the template is /tmp/.a.mp4.XXXXXX: the dot hides the file, and the same
    // directory keeps it on the same filesystem, which rename needs.
    QByteArray tmpl = QString(info.absolutePath() + QStringLiteral("/.") + info.fileName()
                              + QStringLiteral(".XXXXXX")).toLocal8Bit();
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
    // If stat fails, the temporary file keeps the 0600 mode that mkstemp gives it.
    if (stat(QFile::encodeName(path).constData(), &st) == 0)
        fchmod(fd, st.st_mode & 07777);
    // Only the name is reserved; remux reopens the file by that name through FFmpeg.
    close(fd);

    if (!remux(path, tmp, errorText)) {
        // mkstemp wrote the real name into tmpl, so this removes the file it created.
        unlink(tmpl.constData());
        return false;
    }
    // rename replaces the file in one step, so a reader sees the old file or the new one, never a
    // partial copy.
    if (std::rename(tmpl.constData(), QFile::encodeName(path).constData()) != 0) {
        const int err = errno;
        unlink(tmpl.constData());
        *errorText = QStringLiteral("Cannot replace %1: %2.").arg(path, systemErrorText(err));
        return false;
    }
    return true;
}

} // namespace media
