/*
 * Walks an MP4 file's box tree through the caller's ReadAt callback and checks what the boxes
 * declare before a demuxer or decoder sees the file. Scanner reads each box header and descends
 * only into 'moov', the track path down to 'stbl', and 'moof'/'traf'. It fills an Mp4Summary with
 * each track's kind, format, picture size, 'avcC' payload and sample table sizes. The first
 * overrun or short read stops the walk and writes a reason into the caller's string. judgeDeclared
 * then holds the summary to MediaLimits and the file size, and parses each video track's SPS so
 * that coded sizes meet the same limits.
 */
#include "Mp4Scan.h"

#include "H264Sps.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <string_view>

namespace server {

namespace {

// Sample descriptions hold a few small boxes; past this they are a way to
// make the reader copy a lot.
constexpr std::uint64_t kMaxSampleDescriptionBytes = 64 * 1024;
// The sample size table is summed in pieces of this many bytes.
constexpr std::size_t kTableChunkBytes = 64 * 1024;
// A visual sample entry's fields before its boxes (ISO 14496-12).
constexpr int kVisualEntryFixedBytes = 78;

// Packs four letters big-endian, so fourcc("moov") equals be32 of a box's type bytes; being
// constexpr, it can serve as a case label.
constexpr std::uint32_t fourcc(const char (&s)[5])
{
    return std::uint32_t(std::uint8_t(s[0])) << 24 | std::uint32_t(std::uint8_t(s[1])) << 16
        | std::uint32_t(std::uint8_t(s[2])) << 8 | std::uint32_t(std::uint8_t(s[3]));
}

// Each byte goes through uint8_t first, so a byte with its high bit set is not sign-extended into
// the upper bits.
std::uint32_t be32(const char *p)
{
    return std::uint32_t(std::uint8_t(p[0])) << 24 | std::uint32_t(std::uint8_t(p[1])) << 16
        | std::uint32_t(std::uint8_t(p[2])) << 8 | std::uint32_t(std::uint8_t(p[3]));
}

std::uint16_t be16(const char *p) { return std::uint16_t(std::uint8_t(p[0]) << 8 | std::uint8_t(p[1])); }

// Bytes outside printable ASCII become '?', so any type taken from the file can go into an error
// text.
std::string typeName(std::uint32_t t)
{
    std::string s(4, '?');
    for (int i = 0; i < 4; ++i) {
        const char c = char(t >> (24 - 8 * i));
        s[std::size_t(i)] = c >= 0x20 && c < 0x7f ? c : '?';
    }
    return s;
}

// Offsets are absolute in the file, and size() is the payload's length without the header.
struct Box {
    std::uint32_t type = 0;
    std::uint64_t payload = 0; // offset of the payload
    std::uint64_t end = 0; // offset after the box
    std::uint64_t size() const { return end - payload; }
};

// Keeps references to the reader and to the caller's reason string, so both must outlive it.
// fail() stores the reason and returns false, so every check can end a walk with `return
// fail(...)`.
class Scanner
{
public:
    Scanner(const ReadAt &read, std::uint64_t fileSize, std::string &why)
        : m_read(read)
        , m_size(fileSize)
        , m_why(why)
    {
    }

    bool scanFile();
    Mp4Summary summary;

private:
    bool header(std::uint64_t pos, std::uint64_t parentEnd, Box &box);
    bool readExactly(std::uint64_t at, char *buf, std::size_t n);
    template <class F>
    bool children(const Box &parent, F &&visit);
    bool scanTrack(const Box &trak);
    bool scanTrackBox(const Box &box, Mp4Track &track);
    bool scanSampleDescription(const Box &stsd, Mp4Track &track);
    bool scanSampleSizes(const Box &stsz, Mp4Track &track);
    bool scanCompactSizes(const Box &stz2, Mp4Track &track);
    bool scanTable(const Box &box, std::uint64_t entryBytes, Mp4Track &track);
    bool scanFragment(const Box &moof);
    bool fail(std::string text)
    {
        m_why = std::move(text);
        return false;
    }

    const ReadAt &m_read;
    std::uint64_t m_size;
    std::string &m_why;
};

bool Scanner::readExactly(std::uint64_t at, char *buf, std::size_t n) { return m_read(at, buf, n) == n; }

// The room left in the parent is checked before each read, so no box reaches past what holds it. A
// size of 1 means a 64-bit size follows, and 0 means the box runs to the parent's end. Example: at
// pos 100 with parentEnd 200, a stated size of 120 fails (over 100 left), and so does a size of 4
// (under the 8 header bytes).
bool Scanner::header(std::uint64_t pos, std::uint64_t parentEnd, Box &box)
{
    char h[16];
    if (parentEnd - pos < 8 || !readExactly(pos, h, 8))
        return fail("a box is cut short");
    std::uint64_t size = be32(h);
    box.type = be32(h + 4);
    std::uint64_t headerBytes = 8;
    if (size == 1) {
        if (parentEnd - pos < 16 || !readExactly(pos + 8, h + 8, 8))
            return fail("a box is cut short");
        size = std::uint64_t(be32(h + 8)) << 32 | be32(h + 12);
        headerBytes = 16;
    } else if (size == 0) {
        size = parentEnd - pos;
    }
    if (size < headerBytes || size > parentEnd - pos)
        return fail("the '" + typeName(box.type) + "' box overruns what holds it");
    box.payload = pos + headerBytes;
    box.end = pos + size;
    return true;
}

template <class F>
bool Scanner::children(const Box &parent, F &&visit)
{
    // A child's end is at least pos + 8 and at most parent.end, so every turn moves forward and
    // the loop always ends.
    for (std::uint64_t pos = parent.payload; pos < parent.end;) {
        Box child;
        if (!header(pos, parent.end, child) || !visit(child))
            return false;
        pos = child.end;
    }
    return true;
}

bool Scanner::scanFile()
{
    std::uint64_t pos = 0;
    // At the top level only 'moov' and 'moof' are read; every other box is skipped whole by its
    // end.
    while (pos < m_size) {
        Box box;
        if (!header(pos, m_size, box)) {
            // Bytes after the movie that are no box (an archive glued to the
            // end) are left behind by the rewrite; before it they are fatal.
            if (summary.movieBoxes > 0)
                break;
            return false;
        }
        if (box.type == fourcc("moov")) {
            ++summary.movieBoxes;
            if (!children(box, [this](const Box &b) { return b.type != fourcc("trak") || scanTrack(b); }))
                return false;
        } else if (box.type == fourcc("moof") && !scanFragment(box)) {
            return false;
        }
        pos = box.end;
    }
    return true;
}

bool Scanner::scanTrack(const Box &trak)
{
    // The track is kept even when a child fails, but that failure ends the walk, so scanMp4
    // returns no summary.
    Mp4Track track;
    const bool ok = children(trak, [&](const Box &b) { return scanTrackBox(b, track); });
    summary.tracks.push_back(std::move(track));
    return ok;
}

// The boxes on the way from 'mdia' down to the sample tables.
bool Scanner::scanTrackBox(const Box &box, Mp4Track &track)
{
    // Recursing with this same function through 'mdia', 'minf' and 'stbl' finds the tables at any
    // of those depths. The entry widths passed to scanTable are one 32-bit field for
    // 'stco'/'stss', two for 'stts'/'ctts'/'co64', and three for 'stsc'.
    switch (box.type) {
    case fourcc("mdia"):
    case fourcc("minf"):
    case fourcc("stbl"):
        return children(box, [&](const Box &b) { return scanTrackBox(b, track); });
    case fourcc("hdlr"): {
        char h[12];
        // The handler type follows 4 bytes of version/flags and 4 pre-defined bytes, hence offset
        // 8. The kind must be set here before 'stsd' is reached, or the picture size is not read.
        if (box.size() < 12 || !readExactly(box.payload, h, 12))
            return fail("the track's handler box is cut short");
        const std::uint32_t handler = be32(h + 8);
        track.kind = handler == fourcc("vide") ? Mp4Track::Kind::Video
            : handler == fourcc("soun")        ? Mp4Track::Kind::Audio
                                               : Mp4Track::Kind::Other;
        return true;
    }
    case fourcc("stsd"):
        return scanSampleDescription(box, track);
    case fourcc("stsz"):
        return scanSampleSizes(box, track);
    case fourcc("stz2"):
        return scanCompactSizes(box, track);
    case fourcc("stts"):
    case fourcc("ctts"):
        return scanTable(box, 8, track);
    case fourcc("stsc"):
        return scanTable(box, 12, track);
    case fourcc("stco"):
    case fourcc("stss"):
        return scanTable(box, 4, track);
    case fourcc("co64"):
        return scanTable(box, 8, track);
    default:
        return true;
    }
}

bool Scanner::scanSampleDescription(const Box &stsd, Mp4Track &track)
{
    // The size cap comes before the allocation, so the copy is at most 64 KiB whatever the box
    // claims.
    if (stsd.size() > kMaxSampleDescriptionBytes)
        return fail("the track's sample description is too large");
    std::string data(std::size_t(stsd.size()), '\0');
    if (data.size() < 8 || !readExactly(stsd.payload, data.data(), data.size()))
        return fail("the track's sample description is cut short");
    // The payload is version/flags (4), entry count (4), then the first entry's size and type.
    // Only this first entry is read.
    track.sampleEntries = int(be32(data.data() + 4));
    if (track.sampleEntries < 1 || data.size() < 16)
        return true;
    const std::uint32_t entrySize = be32(data.data() + 8);
    if (entrySize < 16 || entrySize > data.size() - 8)
        return fail("the track's sample entry overruns its description");
    const std::string_view entry(data.data() + 8, entrySize);
    track.format = typeName(be32(entry.data() + 4));
    if (track.kind != Mp4Track::Kind::Video || entry.size() < 8 + kVisualEntryFixedBytes)
        return true;
    // Inside the entry, width sits after the 8-byte box header, 6 reserved bytes, the 2-byte data
    // reference index and 16 pre-defined/reserved bytes: offset 32, with height at 34.
    track.width = be16(entry.data() + 32);
    track.height = be16(entry.data() + 34);
    // Child boxes start after the 78 fixed bytes, and each must fit the entry. When several 'avcC'
    // boxes are present, the last one is kept.
    for (std::size_t pos = 8 + kVisualEntryFixedBytes; pos + 8 <= entry.size();) {
        const std::uint32_t size = be32(entry.data() + pos);
        if (size < 8 || size > entry.size() - pos)
            return fail("a box in the video's sample entry overruns it");
        if (be32(entry.data() + pos + 4) == fourcc("avcC"))
            track.avcConfig = std::string(entry.substr(pos + 8, size - 8));
        pos += size;
    }
    return true;
}

bool Scanner::scanSampleSizes(const Box &stsz, Mp4Track &track)
{
    char h[12];
    if (stsz.size() < 12 || !readExactly(stsz.payload, h, 12))
        return fail("the sample size table is cut short");
    track.constantSampleSize = be32(h + 4);
    track.sampleCount = be32(h + 8);
    if (track.constantSampleSize != 0)
        return true;
    // The claimed table must fit the box before anything is read, so a large count cannot drive
    // reads past it.
    if (std::uint64_t(track.sampleCount) * 4 > stsz.size() - 12)
        return fail("the sample size table lists more samples than it holds");
    std::array<char, kTableChunkBytes> buf;
    std::uint64_t left = std::uint64_t(track.sampleCount) * 4;
    // Summing in 64 KiB pieces (16384 sizes each) keeps memory fixed. The loop stops once the sum
    // passes the file size, because judgeSampleTables rejects the track at that point anyway.
    for (std::uint64_t at = stsz.payload + 12; left > 0 && track.listedSampleBytes <= m_size;) {
        const std::size_t n = std::size_t(std::min<std::uint64_t>(left, buf.size()));
        if (!readExactly(at, buf.data(), n))
            return fail("the sample size table is cut short");
        for (std::size_t i = 0; i + 4 <= n; i += 4)
            track.listedSampleBytes += be32(buf.data() + i);
        at += n;
        left -= n;
    }
    return true;
}

// Compact sizes (4, 8 or 16 bits each) are not summed: their count is held
// to the file's size, each sample being at least a byte.
bool Scanner::scanCompactSizes(const Box &stz2, Mp4Track &track)
{
    char h[12];
    if (stz2.size() < 12 || !readExactly(stz2.payload, h, 12))
        return fail("the sample size table is cut short");
    // The field size is the byte after version/flags and three reserved bytes. Example: 1000
    // samples of 4 bits need (4000 + 7) / 8 = 500 bytes of table.
    const unsigned bits = std::uint8_t(h[7]);
    track.sampleCount = be32(h + 8);
    if ((bits != 4 && bits != 8 && bits != 16) || (std::uint64_t(track.sampleCount) * bits + 7) / 8 > stz2.size() - 12)
        return fail("the compact sample size table lists more samples than it holds");
    track.listedSampleBytes = std::uint64_t(track.sampleCount);
    return true;
}

bool Scanner::scanTable(const Box &box, std::uint64_t entryBytes, Mp4Track &track)
{
    char h[8];
    if (box.size() < 8 || !readExactly(box.payload, h, 8))
        return fail("the '" + typeName(box.type) + "' table is cut short");
    const std::uint64_t entries = be32(h + 4);
    // The entry count is below 2^32 and the width at most 12, so the product cannot overflow 64
    // bits.
    if (entries * entryBytes > box.size() - 8)
        return fail("the '" + typeName(box.type) + "' table lists more entries than it holds");
    // Only the largest table per track is kept; judgeSampleTables compares it with the sample
    // count.
    track.mostTableEntries = std::max(track.mostTableEntries, std::int64_t(entries));
    return true;
}

// Each 'trun' of each 'traf' adds samples; without per-sample fields its
// count costs the file nothing, so fragments are counted against the limit.
bool Scanner::scanFragment(const Box &moof)
{
    return children(moof, [this](const Box &traf) {
        if (traf.type != fourcc("traf"))
            return true;
        return children(traf, [this](const Box &trun) {
            if (trun.type != fourcc("trun"))
                return true;
            char h[8];
            if (trun.size() < 8 || !readExactly(trun.payload, h, 8))
                return fail("a track fragment is cut short");
            const std::uint32_t flags = be32(h) & 0xffffff;
            const std::uint64_t count = be32(h + 4);
            // Bits 8 to 11 of tr_flags each add one 4-byte field per sample (duration, size,
            // flags, composition offset). Example: flags 0x000300 set two bits, giving 8 bytes per
            // sample.
            const std::uint64_t perSample = 4 * std::bitset<4>((flags >> 8) & 0xf).count();
            if (count * perSample > trun.size() - 8)
                return fail("a track fragment lists more samples than it holds");
            summary.fragmentSamples += std::int64_t(count);
            return true;
        });
    });
}

std::string judgeVideoTrack(const Mp4Track &t, const MediaLimits &limits)
{
    // Checks run in order: the format, then the entry's declared size, then the 'avcC' record,
    // then each SPS's coded size. An 'avc3' track without 'avcC' passes, while 'avc1' needs one.
    if (t.format != "avc1" && t.format != "avc3")
        return "the video is '" + t.format + "', not H.264";
    // The 64-bit product keeps w * h exact. Example: 4000x3000 gives 12,000,000, compared with
    // maxPixels.
    const auto tooLarge = [&](std::int64_t w, std::int64_t h) {
        return w > limits.maxWidth || h > limits.maxHeight || w * h > limits.maxPixels;
    };
    const auto sizeText = [](std::int64_t w, std::int64_t h) { return std::to_string(w) + "x" + std::to_string(h); };
    if (tooLarge(t.width, t.height))
        return "the video declares a " + sizeText(t.width, t.height) + " picture, over the limit";
    if (t.avcConfig.empty())
        return t.format == "avc1" ? "the H.264 video has no configuration record" : std::string();
    std::string why;
    const auto sets = spsOfAvcConfig(t.avcConfig, why);
    if (!sets)
        return why;
    for (std::string_view nal : *sets) {
        const auto sps = parseH264Sps(nal, why);
        if (!sps)
            return why;
        if (tooLarge(sps->codedWidth, sps->codedHeight))
            return "the H.264 video declares a " + sizeText(sps->codedWidth, sps->codedHeight)
                + " picture, over the limit";
    }
    return {};
}

std::string judgeSampleTables(const Mp4Track &t, std::uint64_t fileSize)
{
    // Example: 1000 samples of constant size 5000 declare 5,000,000 bytes, which is rejected for a
    // 4,000,000-byte file.
    const std::uint64_t declared =
        t.constantSampleSize != 0 ? std::uint64_t(t.sampleCount) * t.constantSampleSize : t.listedSampleBytes;
    if (declared > fileSize)
        return "the sample tables describe " + std::to_string(declared) + " bytes in a file of "
            + std::to_string(fileSize);
    // The floor of 1 lets a track with no samples keep tables of a single entry.
    if (t.mostTableEntries > std::max<std::int64_t>(t.sampleCount, 1))
        return "a sample table has more entries than the track has samples";
    return {};
}

} // namespace

std::optional<Mp4Summary> scanMp4(const ReadAt &read, std::uint64_t fileSize, std::string &why)
{
    Scanner s(read, fileSize, why);
    if (!s.scanFile())
        return std::nullopt;
    // The summary is returned only after the whole file was walked; on failure, `why` already
    // holds the reason.
    return std::move(s.summary);
}

std::string judgeDeclared(const Mp4Summary &summary, std::uint64_t fileSize, const MediaLimits &limits)
{
    // Exactly one movie box is required. The later checks stop at the first failing track, and
    // more than one sample description is tolerated only on tracks that are neither video nor
    // sound.
    if (summary.movieBoxes != 1)
        return summary.movieBoxes == 0 ? "not an MP4 file (no movie box)" : "the file has more than one movie box";
    if (int(summary.tracks.size()) > limits.maxTracks)
        return "the file has " + std::to_string(summary.tracks.size()) + " tracks; at most "
            + std::to_string(limits.maxTracks) + " are read";
    int videos = 0, audios = 0;
    std::int64_t samples = summary.fragmentSamples;
    for (const Mp4Track &t : summary.tracks) {
        videos += t.kind == Mp4Track::Kind::Video;
        audios += t.kind == Mp4Track::Kind::Audio;
        // The total starts from the fragments' samples, so samples declared in 'trun' boxes count
        // toward maxSamples too.
        samples += t.sampleCount;
        if (t.sampleEntries > 1 && t.kind != Mp4Track::Kind::Other)
            return "a track has more than one sample description";
        std::string why = judgeSampleTables(t, fileSize);
        if (why.empty() && t.kind == Mp4Track::Kind::Video)
            why = judgeVideoTrack(t, limits);
        if (!why.empty())
            return why;
    }
    if (videos == 0)
        return "the file has no video";
    if (videos > limits.maxVideoTracks || audios > limits.maxAudioTracks)
        return "the file has " + std::to_string(videos) + " video and " + std::to_string(audios)
            + " sound tracks; one of each is accepted";
    if (samples > limits.maxSamples)
        return "the file declares " + std::to_string(samples) + " samples; at most " + std::to_string(limits.maxSamples)
            + " are read";
    return {};
}

} // namespace server
