#include "NalUnits.h"

#include <QVector>

namespace trim {

namespace {

// Offsets of the first byte after each start code, and of each start code.
struct StartCode {
    int codeAt;
    int payloadAt;
};

QVector<StartCode> startCodes(const QByteArray &data)
{
    QVector<StartCode> found;
    const int n = data.size();
    for (int i = 0; i + 2 < n; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1)
            continue;
        // A four-byte start code is a zero byte more in front.
        const int codeAt = (i > 0 && data[i - 1] == 0) ? i - 1 : i;
        found.append({codeAt, i + 3});
        i += 2;
    }
    return found;
}

} // namespace

QByteArray startCodesToLengths(const QByteArray &annexB, int lengthSize)
{
    const QVector<StartCode> codes = startCodes(annexB);
    QByteArray out;
    out.reserve(annexB.size() + codes.size());
    for (int k = 0; k < codes.size(); ++k) {
        const int from = codes[k].payloadAt;
        int to = k + 1 < codes.size() ? codes[k + 1].codeAt : annexB.size();
        // Trailing zero bytes belong to no NAL unit.
        while (to > from && annexB[to - 1] == 0)
            --to;
        const int length = to - from;
        if (length <= 0)
            continue;
        for (int b = lengthSize - 1; b >= 0; --b)
            out.append(char((length >> (8 * b)) & 0xff));
        out.append(annexB.constData() + from, length);
    }
    return out;
}

namespace {

constexpr int kNalTypeSps = 7;
constexpr int kNalTypePps = 8;

// The NAL units of an avcC's list at `pos` (a count, then 16-bit lengths),
// appended to `units`; false when the record ends early.
bool readUnits(const QByteArray &avcC, int *pos, int count, QVector<QByteArray> *units)
{
    for (int i = 0; i < count; ++i) {
        if (*pos + 2 > avcC.size())
            return false;
        const int length = (uint8_t(avcC[*pos]) << 8) | uint8_t(avcC[*pos + 1]);
        if (*pos + 2 + length > avcC.size())
            return false;
        units->append(avcC.mid(*pos + 2, length));
        *pos += 2 + length;
    }
    return true;
}

void writeUnits(QByteArray *out, const QVector<QByteArray> &units)
{
    for (const QByteArray &unit : units) {
        out->append(char(unit.size() >> 8));
        out->append(char(unit.size() & 0xff));
        out->append(unit);
    }
}

} // namespace

QByteArray avcConfigWith(const QByteArray &avcC, const QByteArray &annexB)
{
    if (avcC.size() < 7 || avcC[0] != 1)
        return {};
    int pos = 6; // after the SPS count
    QVector<QByteArray> sps, pps;
    if (!readUnits(avcC, &pos, avcC[5] & 0x1f, &sps) || pos + 1 > avcC.size())
        return {};
    const int ppsCount = uint8_t(avcC[pos++]);
    if (!readUnits(avcC, &pos, ppsCount, &pps))
        return {};
    const QByteArray rest = avcC.mid(pos); // the High profiles' chroma and bit depth
    const QByteArray framed = startCodesToLengths(annexB, 2);
    for (int at = 0; at + 2 < framed.size();) {
        const int length = (uint8_t(framed[at]) << 8) | uint8_t(framed[at + 1]);
        const QByteArray unit = framed.mid(at + 2, length);
        at += 2 + length;
        const int type = unit.isEmpty() ? 0 : unit[0] & 0x1f;
        if (type == kNalTypeSps)
            sps.append(unit);
        else if (type == kNalTypePps)
            pps.append(unit);
    }
    if (sps.size() > 31 || pps.size() > 255)
        return {};
    QByteArray out = avcC.left(5);
    out.append(char(0xe0 | sps.size()));
    writeUnits(&out, sps);
    out.append(char(pps.size()));
    writeUnits(&out, pps);
    return out + rest;
}

int nalLengthSize(const uint8_t *extradata, int size)
{
    // configurationVersion 1, then profile, compatibility, level, and the
    // length size minus one in the low two bits of the fifth byte.
    if (!extradata || size < 7 || extradata[0] != 1)
        return 0;
    return (extradata[4] & 0x3) + 1;
}

} // namespace trim
