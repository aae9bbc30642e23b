#pragma once

#include <QByteArray>
#include <QList>

// Edits real MP4 files into hostile ones: boxes found by path, bytes
// spliced in with every enclosing box's size kept right, an H.264 SPS
// rewritten to declare another picture size. Sample offsets are not
// touched, so edits go into an MP4 whose index comes after its media
// (or only grow the last box).
namespace mp4test {

struct Box {
    qsizetype start = -1;
    qsizetype size = 0;
    qsizetype payload() const { return start + 8; }
    qsizetype end() const { return start + size; }
    bool found() const { return start >= 0; }
};

// The boxes directly inside `parent` (the whole file when parent is not found).
QList<Box> children(const QByteArray &file, const Box &parent = {});
QByteArray typeOf(const QByteArray &file, const Box &box);
// The chain of boxes along `path` ("moov/trak/mdia/minf/stbl/stsz"), each
// the first of its name, starting inside `from` (or at the top).
QList<Box> chain(const QByteArray &file, const QByteArray &path, const Box &from = {});
// The 'trak' boxes whose handler is `handler` ("vide", "soun").
QList<Box> tracks(const QByteArray &file, const QByteArray &handler);

// Replaces `removed` bytes at `at` with `inserted`, growing or shrinking the
// boxes of `enclosing` (outermost first) to match.
QByteArray splice(QByteArray file, const QList<Box> &enclosing, qsizetype at, qsizetype removed,
                  const QByteArray &inserted);

// The SPS rewritten to declare `width`x`height` (whole macroblocks) and
// `refs` reference frames, everything else kept.
QByteArray rewriteSps(const QByteArray &sps, int width, int height, int refs);
// The file with the first video track's SPS (in its 'avcC') rewritten.
QByteArray withDeclaredPicture(const QByteArray &file, int width, int height, int refs);
// The file with `track` copied `copies` more times into its movie box.
QByteArray withTrackCopies(const QByteArray &file, const Box &track, int copies);
// The file with `track`'s sample size table replaced by one that claims
// `count` samples of `size` bytes each, with no table.
QByteArray withConstantSamples(const QByteArray &file, const Box &track, quint32 count, quint32 size);

// A faststart MP4 (one H.264 track, as ffmpeg writes it) grown to about
// `size` bytes by filler data NAL units (type 12) after each picture, one
// chunk per sample: still valid media, so a rewrite keeps every byte. The
// file is `head`, then for each piece its bytes, `fill` bytes of 0xFF and
// the stop bit; it is meant to be streamed, not held.
struct GrownVideo {
    struct Piece {
        QByteArray bytes; // the picture and the filler's length and header
        qint64 fill = 0;
    };
    QByteArray head;
    QList<Piece> pieces;
    qint64 size() const;
    QByteArray whole() const;
};
GrownVideo grownVideo(const QByteArray &faststartMp4, qint64 size);

} // namespace mp4test
