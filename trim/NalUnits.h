#pragma once

#include <QByteArray>

#include <cstdint>

namespace trim {

// H.264 in MP4 carries each NAL unit behind its length (1, 2 or 4 bytes, as
// the track's avcC says); the encoder gives them behind start codes
// (00 00 01 or 00 00 00 01). Pure, for table tests.
QByteArray startCodesToLengths(const QByteArray &annexB, int lengthSize);

// The NAL length size an avcC record declares; 0 when `extradata` is not
// an avcC record (the track then keeps start codes).
int nalLengthSize(const uint8_t *extradata, int size);

// The avcC record `avcC` with the SPS and PPS found in `annexB` (start
// codes) added after its own, for a track whose packets use both; empty
// when `avcC` is malformed or would hold more than 31 SPS or 255 PPS.
QByteArray avcConfigWith(const QByteArray &avcC, const QByteArray &annexB);

} // namespace trim
