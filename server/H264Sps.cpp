/*
 * Reads an H.264 sequence parameter set just far enough to learn the coded picture size and the
 * reference frame count. BitReader walks the payload bit by bit, removing emulation prevention
 * bytes, and sets a failed flag, without throwing, when data runs out or a code is too long. The
 * skip helpers discard the fields before the size, and parseH264Sps tests the flag once, after its
 * last read. spsOfAvcConfig returns views into the avcC record, which must outlive them.
 */
#include "H264Sps.h"

#include <cstdint>

namespace server {

namespace {

constexpr int kNalSps = 7;
// Exp-Golomb codes longer than this do not fit the 32-bit fields of an SPS.
constexpr int kMaxGolombZeros = 31;
// Widths and heights in macroblocks past this are nonsense by any level,
// and would overflow the multiplications that follow.
constexpr std::uint64_t kMaxMacroblocksPerSide = 1 << 16;

// Reads bits from the RBSP, dropping the emulation prevention byte of each
// 00 00 03 sequence as it goes.
class BitReader
{
public:
    explicit BitReader(std::string_view data)
        : m_data(data)
    {
    }

    bool failed() const { return m_failed; }

    unsigned bit()
    {
        // Past the end each call returns 0 and the failed flag stays set, so later reads yield
        // zeros and never touch memory beyond the data.
        if (m_bit == 0 && !loadByte()) {
            m_failed = true;
            return 0;
        }
        --m_bit;
        return (m_byte >> m_bit) & 1u;
    }
    std::uint32_t bits(int n)
    {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 1) | bit();
        return v;
    }
    std::uint64_t ue()
    {
        int zeros = 0;
        // Count zeros up to the first 1, then read that many more bits: 00101 gives zeros 2 and (4
        // - 1) + 1 = 4.
        while (!m_failed && bit() == 0) {
            if (++zeros > kMaxGolombZeros) {
                m_failed = true;
                return 0;
            }
        }
        return ((std::uint64_t(1) << zeros) - 1) + bits(zeros);
    }
    std::int64_t se()
    {
        const std::uint64_t k = ue();
        // Odd codes map to positive values and even codes to negative ones: 3 gives 2, 4 gives -2.
        return (k & 1) ? std::int64_t((k + 1) / 2) : -std::int64_t(k / 2);
    }

private:
    bool loadByte()
    {
        if (m_pos >= m_data.size())
            return false;
        const auto b = static_cast<unsigned char>(m_data[m_pos++]);
        // In 00 00 03 the 03 is dropped and the next byte is read in its place; the zero count
        // restarts, so two fresh zeros are needed before another 03 is dropped.
        if (b == 3 && m_zeros >= 2) {
            m_zeros = 0;
            return loadByte();
        }
        m_zeros = b == 0 ? m_zeros + 1 : 0;
        m_byte = b;
        m_bit = 8;
        return true;
    }

    std::string_view m_data;
    std::size_t m_pos = 0;
    int m_zeros = 0;
    unsigned m_byte = 0;
    int m_bit = 0;
    bool m_failed = false;
};

bool hasChromaFormat(unsigned profile)
{
    // The profiles listed here carry the chroma format, bit depths and scaling matrices that
    // skipHighProfileFields reads.
    switch (profile) {
    case 100:
    case 110:
    case 122:
    case 244:
    case 44:
    case 83:
    case 86:
    case 118:
    case 128:
    case 138:
    case 139:
    case 134:
    case 135:
        return true;
    default:
        return false;
    }
}

void skipScalingList(BitReader &r, int size)
{
    std::int64_t last = 8, next = 8;
    for (int j = 0; j < size && !r.failed(); ++j) {
        // Once a computed next scale is 0 no further deltas are read for this list, and last keeps
        // its value.
        if (next != 0)
            next = (last + r.se() + 256) % 256;
        last = next == 0 ? last : next;
    }
}

void skipHighProfileFields(BitReader &r)
{
    const std::uint64_t chroma = r.ue();
    if (chroma == 3)
        r.bit(); // separate colour planes
    r.ue(); // luma bit depth
    r.ue(); // chroma bit depth
    r.bit(); // transform bypass
    if (r.bit()) {
        // Twelve lists when the chroma format is 3, eight otherwise; the first six hold 16 entries
        // and the rest 64.
        const int lists = chroma == 3 ? 12 : 8;
        for (int i = 0; i < lists && !r.failed(); ++i) {
            if (r.bit())
                skipScalingList(r, i < 6 ? 16 : 64);
        }
    }
}

void skipPictureOrderFields(BitReader &r)
{
    const std::uint64_t type = r.ue();
    if (type == 0) {
        r.ue();
    } else if (type == 1) {
        r.bit();
        r.se();
        r.se();
        const std::uint64_t cycle = r.ue();
        // The cycle length comes from the stream, so the loop is capped at 256 reads.
        for (std::uint64_t i = 0; i < cycle && i < 256 && !r.failed(); ++i)
            r.se();
    }
}

} // namespace

std::optional<H264SpsInfo> parseH264Sps(std::string_view nal, std::string &why)
{
    if (nal.empty() || (static_cast<unsigned char>(nal[0]) & 0x1f) != kNalSps) {
        why = "the picture parameters are not an H.264 sequence parameter set";
        return std::nullopt;
    }
    BitReader r(nal.substr(1));
    const unsigned profile = r.bits(8);
    r.bits(16); // constraint flags, level
    r.ue(); // parameter set id
    if (hasChromaFormat(profile))
        skipHighProfileFields(r);
    r.ue(); // frame number size
    skipPictureOrderFields(r);
    H264SpsInfo info;
    const std::uint64_t refs = r.ue();
    r.bit(); // gaps allowed
    const std::uint64_t widthMbs = r.ue() + 1;
    const std::uint64_t heightUnits = r.ue() + 1;
    const bool framesOnly = r.bit();
    // One test after all reads: any read past the end, or sizes and counts beyond the caps,
    // rejects the set.
    if (r.failed() || widthMbs > kMaxMacroblocksPerSide || heightUnits > kMaxMacroblocksPerSide || refs > 255) {
        why = "the H.264 sequence parameter set is malformed";
        return std::nullopt;
    }
    info.codedWidth = int(widthMbs * 16);
    // When frames_mbs_only is 0 each height unit covers two macroblock rows: 68 units give 1088
    // lines, or 2176 when not frames only.
    info.codedHeight = int(heightUnits * 16 * (framesOnly ? 1 : 2));
    info.refFrames = int(refs);
    return info;
}

std::optional<std::vector<std::string_view>> spsOfAvcConfig(std::string_view avcC, std::string &why)
{
    // version, profile, compatibility, level, length size, SPS count
    constexpr std::size_t kFixedBytes = 6;
    if (avcC.size() < kFixedBytes || avcC[0] != 1) {
        why = "the H.264 configuration record is malformed";
        return std::nullopt;
    }
    const int count = static_cast<unsigned char>(avcC[5]) & 0x1f;
    std::vector<std::string_view> out;
    std::size_t pos = kFixedBytes;
    for (int i = 0; i < count; ++i) {
        if (pos + 2 > avcC.size()) {
            why = "the H.264 configuration record is cut short";
            return std::nullopt;
        }
        const std::size_t len =
            (std::size_t(static_cast<unsigned char>(avcC[pos])) << 8) | static_cast<unsigned char>(avcC[pos + 1]);
        pos += 2;
        if (pos + len > avcC.size()) {
            why = "the H.264 configuration record is cut short";
            return std::nullopt;
        }
        out.push_back(avcC.substr(pos, len));
        pos += len;
    }
    return out;
}

} // namespace server
