#include "Bt709Rows.h"

#include <cstring>

namespace media {

namespace {

// Fixed point with 16 fraction bits: the largest sum (two pixels' chroma)
// stays far inside 32 bits, and a coefficient's rounding moves a result by
// less than a hundredth of a level.
constexpr int kFraction = 16;
constexpr double kR = 0.2126;
constexpr double kB = 0.0722;
constexpr double kG = 1.0 - kR - kB;
// Full-range RGB to limited range: luma spans 219 levels above 16, chroma
// 224 levels around 128.
constexpr double kLumaScale = 219.0 / 255.0;
constexpr double kUScale = 224.0 / 255.0 / (2.0 * (1.0 - kB));
constexpr double kVScale = 224.0 / 255.0 / (2.0 * (1.0 - kR));

constexpr int32_t fixedPoint(double c) { return int32_t(c * (1 << kFraction) + (c < 0 ? -0.5 : 0.5)); }

constexpr int32_t kYR = fixedPoint(kR * kLumaScale);
constexpr int32_t kYG = fixedPoint(kG * kLumaScale);
constexpr int32_t kYB = fixedPoint(kB * kLumaScale);
constexpr int32_t kUR = fixedPoint(-kR * kUScale);
constexpr int32_t kUG = fixedPoint(-kG * kUScale);
constexpr int32_t kUB = fixedPoint((1.0 - kB) * kUScale);
constexpr int32_t kVR = fixedPoint((1.0 - kR) * kVScale);
constexpr int32_t kVG = fixedPoint(-kG * kVScale);
constexpr int32_t kVB = fixedPoint(-kB * kVScale);

// Plain loops over whole 32-bit pixels, which the compiler vectorises (this
// file is built with -O3); the AVX2 copy is taken where the processor has it.
uint32_t pixelAt(const uint8_t *row, int x)
{
    uint32_t p;
    std::memcpy(&p, row + 4 * x, sizeof p);
    return p;
}

__attribute__((target_clones("avx2", "default"))) void lumaRow(const uint8_t *__restrict px, uint8_t *__restrict y,
                                                               int width)
{
    constexpr int32_t offset = (16 << kFraction) + (1 << (kFraction - 1));
    for (int x = 0; x < width; ++x) {
        const uint32_t p = pixelAt(px, x);
        const int32_t b = int32_t(p & 0xff), g = int32_t((p >> 8) & 0xff), r = int32_t((p >> 16) & 0xff);
        y[x] = uint8_t((kYR * r + kYG * g + kYB * b + offset) >> kFraction);
    }
}

// Chroma of a pair of rows from the second row's pixels, two by two: where
// swscale's unscaled conversion takes it, so that colours sit where they did.
__attribute__((target_clones("avx2", "default"))) void chromaRow(const uint8_t *__restrict px, uint8_t *__restrict u,
                                                                 uint8_t *__restrict v, int chromaWidth)
{
    constexpr int shift = kFraction + 1; // two pixels summed
    constexpr int32_t offset = (128 << shift) + (1 << (shift - 1));
    for (int x = 0; x < chromaWidth; ++x) {
        const uint32_t p0 = pixelAt(px, 2 * x), p1 = pixelAt(px, 2 * x + 1);
        const int32_t b = int32_t(p0 & 0xff) + int32_t(p1 & 0xff);
        const int32_t g = int32_t((p0 >> 8) & 0xff) + int32_t((p1 >> 8) & 0xff);
        const int32_t r = int32_t((p0 >> 16) & 0xff) + int32_t((p1 >> 16) & 0xff);
        u[x] = uint8_t((kUR * r + kUG * g + kUB * b + offset) >> shift);
        v[x] = uint8_t((kVR * r + kVG * g + kVB * b + offset) >> shift);
    }
}

const uint8_t *pixelRow(const uint8_t *pixels, int stride, int row) { return pixels + size_t(row) * size_t(stride); }

uint8_t *planeRow(AVFrame *frame, int plane, int row)
{
    return frame->data[plane] + size_t(row) * size_t(frame->linesize[plane]);
}

} // namespace

void Bt709Rows::convert(const uint8_t *pixels, int stride, int width, int top, int rows, AVFrame *frame)
{
    for (int y = top; y < top + rows; y += 2) {
        lumaRow(pixelRow(pixels, stride, y), planeRow(frame, 0, y), width);
        lumaRow(pixelRow(pixels, stride, y + 1), planeRow(frame, 0, y + 1), width);
        chromaRow(pixelRow(pixels, stride, y + 1), planeRow(frame, 1, y / 2), planeRow(frame, 2, y / 2), width / 2);
    }
}

} // namespace media
