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

int nalLengthSize(const uint8_t *extradata, int size)
{
    // configurationVersion 1, then profile, compatibility, level, and the
    // length size minus one in the low two bits of the fifth byte.
    if (!extradata || size < 7 || extradata[0] != 1)
        return 0;
    return (extradata[4] & 0x3) + 1;
}

} // namespace trim
