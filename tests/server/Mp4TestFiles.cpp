/*
 * Reads and rewrites MP4 files held in memory to build unusual test inputs. Boxes are found by
 * walking their size-and-type headers (children, chain, tracks). Each edit goes through splice,
 * which patches the size of every enclosing box it is given, so the file stays well formed.
 * rewriteSps re-encodes an H.264 sequence parameter set bit by bit to declare another picture size
 * and reference count. grownVideo pads each video sample up to a target file size and keeps the
 * padding as a count per piece, not as bytes in memory.
 */
#include "Mp4TestFiles.h"

#include <QtEndian>

namespace mp4test {

namespace {

// Every MP4 size and count field is a big-endian 32-bit value; there is no bounds check, so
// callers keep at + 4 within b.
quint32 be32(const QByteArray &b, qsizetype at) { return qFromBigEndian<quint32>(b.constData() + at); }

void putBe32(QByteArray &b, qsizetype at, quint32 v) { qToBigEndian<quint32>(v, b.data() + at); }

// Where the boxes inside a box of this type begin, after its own fields.
qsizetype fieldsBefore(const QByteArray &type)
{
    // A type not listed here counts as a pure container, so its children are read from the start
    // of its payload.
    if (type == "stsd")
        return 8;
    if (type == "avc1" || type == "avc3")
        return 78;
    if (type == "mp4a")
        return 28;
    return 0;
}

// Reads most significant bit first, keeping a bit position. It holds a reference, so the array
// must outlive the reader, and reads past the end are not checked.
class BitReader
{
public:
    explicit BitReader(const QByteArray &d)
        : m_d(d)
    {
    }
    quint32 bit()
    {
        const quint32 b = (quint8(m_d[m_pos / 8]) >> (7 - m_pos % 8)) & 1;
        ++m_pos;
        return b;
    }
    quint32 bits(int n)
    {
        quint32 v = 0;
        while (n--)
            v = (v << 1) | bit();
        return v;
    }
    quint32 ue()
    {
        int zeros = 0;
        while (bit() == 0)
            ++zeros;
        // Exp-Golomb: count the zeros before the first 1, then read that many bits. For example,
        // 00101 has two zeros and then 01, giving 3 + 1 = 4.
        return ((1u << zeros) - 1) + bits(zeros);
    }
    qsizetype position() const { return m_pos; }

private:
    const QByteArray &m_d;
    qsizetype m_pos = 0;
};

// Appends bits most significant first and adds a zero byte whenever a new byte starts, so bytes()
// ends on a partly filled byte padded with zeros.
class BitWriter
{
public:
    void bit(quint32 b)
    {
        if (m_bits % 8 == 0)
            m_out.append('\0');
        if (b)
            m_out[m_out.size() - 1] = char(quint8(m_out.back()) | (0x80 >> (m_bits % 8)));
        ++m_bits;
    }
    void bits(quint32 v, int n)
    {
        while (n--)
            bit((v >> n) & 1);
    }
    void ue(quint32 v)
    {
        // Writes v + 1 in binary, preceded by one zero fewer than its bit length. For example, v =
        // 4 gives x = 5 (101) and len 2, so 00 then 101.
        const quint32 x = v + 1;
        int len = 0;
        while ((x >> len) > 1)
            ++len;
        bits(0, len);
        bits(x, len + 1);
    }
    QByteArray bytes() const { return m_out; }

private:
    QByteArray m_out;
    qsizetype m_bits = 0;
};

// Drops each 3 byte that follows two or more zeros, removing emulation prevention; the zero count
// restarts after a dropped byte.
QByteArray unescape(const QByteArray &nal)
{
    QByteArray out;
    int zeros = 0;
    for (char c : nal) {
        if (c == 3 && zeros >= 2) {
            zeros = 0;
            continue;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        out.append(c);
    }
    return out;
}

// The reverse of unescape: before any byte from 0 to 3 that follows two zeros, inserts a 3. For
// example, 00 00 01 becomes 00 00 03 01.
QByteArray escape(const QByteArray &rbsp)
{
    QByteArray out;
    int zeros = 0;
    for (char c : rbsp) {
        if (zeros >= 2 && quint8(c) <= 3) {
            out.append('\3');
            zeros = 0;
        }
        zeros = c == 0 ? zeros + 1 : 0;
        out.append(c);
    }
    return out;
}

// Copies the fields before the picture size as they are (the
// profiles x264 writes: no scaling lists).
void copyLeadingFields(BitReader &r, BitWriter &w)
{
    const quint32 profile = r.bits(8);
    w.bits(profile, 8);
    w.bits(r.bits(16), 16);
    w.ue(r.ue()); // parameter set id
    // These profiles carry the chroma format and bit depths before the frame number size; chroma
    // format 3 adds one more flag.
    if (profile == 100 || profile == 110 || profile == 122 || profile == 244) {
        const quint32 chroma = r.ue();
        w.ue(chroma);
        if (chroma == 3)
            w.bit(r.bit());
        w.ue(r.ue());
        w.ue(r.ue());
        w.bit(r.bit());
        w.bit(r.bit()); // scaling matrices: x264 writes none
    }
    w.ue(r.ue()); // frame number size
    const quint32 poc = r.ue();
    w.ue(poc);
    if (poc == 0)
        w.ue(r.ue());
}

} // namespace

// The four type bytes follow the four size bytes at the start of the box.
QByteArray typeOf(const QByteArray &file, const Box &box) { return file.mid(box.start + 4, 4); }

QList<Box> children(const QByteArray &file, const Box &parent)
{
    QList<Box> out;
    // A not-found parent (a default Box) means the top level of the file. A size under 8 or one
    // running past the end stops the walk, so boxes with 64-bit or to-end sizes end it too.
    qsizetype pos = parent.found() ? parent.payload() + fieldsBefore(typeOf(file, parent)) : 0;
    const qsizetype end = parent.found() ? parent.end() : file.size();
    while (pos + 8 <= end) {
        const qsizetype size = be32(file, pos);
        if (size < 8 || pos + size > end)
            break;
        out.append({pos, size});
        pos += size;
    }
    return out;
}

QList<Box> chain(const QByteArray &file, const QByteArray &path, const Box &from)
{
    // Takes the first child of each type named in the slash-separated path. It returns every box
    // along the way, outermost first, or an empty list if any step is missing; the full list is
    // what splice needs to fix sizes.
    QList<Box> out;
    Box at = from;
    for (const QByteArray &name : path.split('/')) {
        Box next;
        for (const Box &b : children(file, at)) {
            if (typeOf(file, b) == name) {
                next = b;
                break;
            }
        }
        if (!next.found())
            return {};
        out.append(next);
        at = next;
    }
    return out;
}

QList<Box> tracks(const QByteArray &file, const QByteArray &handler)
{
    QList<Box> out;
    const QList<Box> moov = chain(file, "moov");
    for (const Box &b : moov.isEmpty() ? QList<Box>() : children(file, moov.first())) {
        const QList<Box> hdlr = chain(file, "mdia/hdlr", b);
        // The handler type sits 8 bytes into the hdlr payload, after version, flags and the
        // pre-defined field; for example, "vide" for video.
        if (typeOf(file, b) == "trak" && !hdlr.isEmpty() && file.mid(hdlr.last().payload() + 8, 4) == handler)
            out.append(b);
    }
    return out;
}

QByteArray splice(QByteArray file, const QList<Box> &enclosing, qsizetype at, qsizetype removed,
                  const QByteArray &inserted)
{
    // Each box in enclosing must contain the edited range, and each grows by the length change;
    // for example, replacing 10 bytes with 14 adds 4 to each. Sizes are patched before the
    // replace, while their offsets, all before at, still hold.
    const qsizetype delta = inserted.size() - removed;
    for (const Box &b : enclosing)
        putBe32(file, b.start, quint32(b.size + delta));
    file.replace(at, removed, inserted);
    return file;
}

QByteArray rewriteSps(const QByteArray &sps, int width, int height, int refs)
{
    // The first byte is the NAL header and is kept as is; the rest is unescaped before its bits
    // are read.
    const QByteArray rbsp = unescape(sps.mid(1));
    BitReader r(rbsp);
    BitWriter w;
    copyLeadingFields(r, w);
    r.ue(); // reference frames
    w.ue(quint32(refs));
    w.bit(r.bit()); // gaps
    // The old width and height are read and dropped.
    r.ue();
    r.ue();
    // Sizes are written in 16-pixel macroblocks minus one, so width and height should be multiples
    // of 16; for example, 1920 gives 119.
    w.ue(quint32(width / 16 - 1));
    w.ue(quint32(height / 16 - 1));
    const quint32 framesOnly = r.bit();
    // Declaring frames only makes the height count macroblocks, not field pairs, so the old field
    // flag is read and dropped when it is present.
    w.bit(1); // progressive: the height is in macroblocks
    if (!framesOnly)
        r.bit();
    w.bit(r.bit()); // direct 8x8
    // Any cropping offsets are skipped, since the new size is exact.
    if (r.bit()) {
        for (int i = 0; i < 4; ++i)
            r.ue();
    }
    w.bit(0); // no cropping
    // The rest (VUI and the stop bit) as it is; the stop bit is the last 1.
    qsizetype last = rbsp.size() * 8 - 1;
    // Searches back from the last bit for the final 1, the stop bit, never going before the
    // reader's position. Bits up to it are copied, and the writer redoes the zero padding after
    // it.
    while (last > r.position() && !((quint8(rbsp[last / 8]) >> (7 - last % 8)) & 1))
        --last;
    while (r.position() <= last)
        w.bit(r.bit());
    return sps.left(1) + escape(w.bytes());
}

QByteArray withDeclaredPicture(const QByteArray &file, int width, int height, int refs)
{
    const QList<Box> video = tracks(file, "vide");
    QList<Box> path = chain(file, "moov");
    path += video.first();
    path += chain(file, "mdia/minf/stbl/stsd/avc1/avcC", video.first());
    const Box avcC = path.last();
    // The SPS length sits 6 bytes into the avcC payload, after five header bytes and the SPS
    // count. The whole path from moov down to avcC is collected so splice fixes every size on the
    // way. Expects a video track with an avc1 entry.
    const qsizetype spsLengthAt = avcC.payload() + 6;
    const qsizetype spsLength = qFromBigEndian<quint16>(file.constData() + spsLengthAt);
    const QByteArray sps = rewriteSps(file.mid(spsLengthAt + 2, spsLength), width, height, refs);
    QByteArray inserted(2, '\0');
    qToBigEndian<quint16>(quint16(sps.size()), inserted.data());
    return splice(file, path, spsLengthAt, 2 + spsLength, inserted + sps);
}

QByteArray withTrackCopies(const QByteArray &file, const Box &track, int copies)
{
    const QByteArray trak = file.mid(track.start, track.size);
    QByteArray more;
    for (int i = 0; i < copies; ++i)
        more += trak;
    // Duplicates sit at the track's own level inside moov, so only moov's size changes.
    return splice(file, chain(file, "moov"), track.end(), 0, more);
}

QByteArray withConstantSamples(const QByteArray &file, const Box &track, quint32 count, quint32 size)
{
    QList<Box> path = chain(file, "moov");
    path += track;
    path += chain(file, "mdia/minf/stbl/stsz", track);
    const Box stsz = path.last();
    // New payload: version and flags, one size for all samples, then the count, with no per-sample
    // table. For example, count 1000 and size 4 declare 1000 samples of 4 bytes, whatever the data
    // holds.
    QByteArray payload(12, '\0');
    putBe32(payload, 4, size);
    putBe32(payload, 8, count);
    return splice(file, path, stsz.payload(), stsz.size - 8, payload);
}

qint64 GrownVideo::size() const
{
    qint64 n = head.size();
    // Each piece adds its bytes, its fill and one closing byte, matching whole() without building
    // the file.
    for (const Piece &p : pieces)
        n += p.bytes.size() + p.fill + 1;
    return n;
}

QByteArray GrownVideo::whole() const
{
    // Allocates the full file, so it suits only targets that fit in memory.
    QByteArray out = head;
    for (const Piece &p : pieces)
        out += p.bytes + QByteArray(qsizetype(p.fill), '\xff') + '\x80';
    return out;
}

GrownVideo grownVideo(const QByteArray &mp4, qint64 size)
{
    const Box track = tracks(mp4, "vide").first();
    const QList<Box> stbl = chain(mp4, "moov", {}) + QList<Box> {track} + chain(mp4, "mdia/minf/stbl", track);
    const Box stsz = chain(mp4, "stsz", stbl.last()).first();
    const Box mdat = children(mp4).last();
    const int count = int(be32(mp4, stsz.payload() + 8));
    // Padding per sample is the growth divided by the count, truncated, so the result can fall
    // short of size by up to count - 1 bytes. For example, growing 1,000 bytes to 1,000,000 with
    // 100 samples gives 9,990 each.
    const qint64 fillerEach = (size - mp4.size()) / count;
    QByteArray file = mp4.left(mdat.start);
    QList<qsizetype> sizes;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = stsz.payload() + 12 + 4 * i;
        sizes.append(be32(file, at));
        // Each sample's declared size grows by its padding.
        putBe32(file, at, quint32(sizes.last() + fillerEach));
    }
    // One sample per chunk, each chunk's offset listed.
    const Box stsc = chain(file, "stsc", stbl.last()).first();
    QByteArray oneEach(20, '\0');
    putBe32(oneEach, 4, 1);
    putBe32(oneEach, 8, 1);
    putBe32(oneEach, 12, 1);
    putBe32(oneEach, 16, 1);
    file = splice(file, stbl + QList<Box> {stsc}, stsc.payload(), stsc.size - 8, oneEach);
    const Box track2 = tracks(file, "vide").first();
    const QList<Box> stbl2 = chain(file, "moov", {}) + QList<Box> {track2} + chain(file, "mdia/minf/stbl", track2);
    const Box stco = chain(file, "stco", stbl2.last()).first();
    // The chunk offset table is resized to one zeroed entry per sample. Its count and entries are
    // written through a fresh lookup, because the splices moved the boxes.
    file = splice(file, stbl2 + QList<Box> {stco}, stco.payload() + 4, stco.size - 12, QByteArray(4 + 4 * count, '\0'));
    const Box stco2 = chain(file, "mdia/minf/stbl/stco", tracks(file, "vide").first()).last();
    putBe32(file, stco2.payload() + 4, quint32(count));
    GrownVideo g;
    // Offsets start just after the 8-byte mdat header that follows the tables.
    qint64 offset = file.size() + 8;
    qsizetype from = mdat.payload();
    for (int i = 0; i < count; ++i) {
        putBe32(file, stco2.payload() + 8 + 4 * i, quint32(offset));
        QByteArray nal(5, '\x0c');
        // Each padding unit is a 4-byte length of fillerEach - 4 plus one header byte. With
        // fillerEach - 6 fill bytes and one closing byte, a piece adds exactly fillerEach.
        putBe32(nal, 0, quint32(fillerEach - 4));
        g.pieces.append({mp4.mid(from, sizes[i]) + nal, fillerEach - 6});
        from += sizes[i];
        offset += sizes[i] + fillerEach;
    }
    QByteArray mdatHeader(8, '\0');
    // offset now equals file.size() + 8 plus every sample and its padding, so mdat's size covers
    // its header and all pieces.
    putBe32(mdatHeader, 0, quint32(offset - file.size()));
    mdatHeader.replace(4, 4, "mdat");
    g.head = file + mdatHeader;
    return g;
}

} // namespace mp4test
