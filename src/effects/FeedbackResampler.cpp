#include "effects/FeedbackResampler.h"

#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
using juce::uint32;
using juce::uint8;

constexpr uint32 evenLanes = 0x00ff00ffu;

forcedinline uint32 load (const uint8* pixel) noexcept
{
    uint32 value;
    std::memcpy (&value, pixel, sizeof (value));
    return value;
}

/** The premultiplied pixel times multiplier / 256 (1 to 256), truncated per channel. */
forcedinline uint32 scaled (uint32 pixel, uint32 multiplier) noexcept
{
    return ((multiplier * ((pixel >> 8) & evenLanes)) & 0xff00ff00u) |
           (((multiplier * (pixel & evenLanes)) >> 8) & evenLanes);
}

forcedinline uint32 clampedLanes (uint32 lanes) noexcept
{
    return (lanes | (0x01000100u - ((lanes >> 8) & evenLanes))) & evenLanes;
}

/** Premultiplied src over dst. */
forcedinline uint32 over (uint32 src, uint32 dst) noexcept
{
    const uint32 remaining = 0x100u - (src >> 24);
    const uint32 rb = (src & evenLanes) + (((dst & evenLanes) * remaining >> 8) & evenLanes);
    const uint32 ag = ((src >> 8) & evenLanes) + ((((dst >> 8) & evenLanes) * remaining >> 8) & evenLanes);
    return clampedLanes (rb) | (clampedLanes (ag) << 8);
}

/** p0 and p1 mixed by the weight of p1, f (0 to 256), rounded per channel. */
forcedinline uint32 mix (uint32 p0, uint32 p1, uint32 f) noexcept
{
    const uint32 g = 256 - f;
    const uint32 rb = ((p0 & evenLanes) * g + (p1 & evenLanes) * f + 0x00800080u) >> 8;
    const uint32 ag = ((p0 >> 8) & evenLanes) * g + ((p1 >> 8) & evenLanes) * f + 0x00800080u;
    return (rb & evenLanes) | (ag & 0xff00ff00u);
}

/** Four pixels (top left, top right, bottom left, bottom right) weighted by fx and fy, each faded
    by fadeMultiplier first with fadeOver. */
template <bool fadeOver>
forcedinline uint32 blockAverage (uint32 p00, uint32 p10, uint32 p01, uint32 p11, uint32 fx, uint32 fy,
                                  uint32 fadeMultiplier) noexcept
{
    if constexpr (fadeOver)
    {
        p00 = scaled (p00, fadeMultiplier);
        p10 = scaled (p10, fadeMultiplier);
        p01 = scaled (p01, fadeMultiplier);
        p11 = scaled (p11, fadeMultiplier);
    }
    return mix (mix (p00, p10, fx), mix (p01, p11, fx), fy);
}

#if defined(__SSE2__)
/** The 2 x 2 block at topLeft weighted across by fx: its top row's sum in the low four lanes and
    its bottom row's in the high four, each faded first with fadeOver, then weighted down by fy. */
template <bool fadeOver>
forcedinline __m128i weightedRows (const uint8* topLeft, int lineStride, uint32 fx, uint32 fy,
                                   __m128i multiplier) noexcept
{
    const auto zero = _mm_setzero_si128();
    const auto gx = (short)(256 - fx), wx = (short)fx, gy = (short)(256 - fy), wy = (short)fy;
    const auto weightsX = _mm_set_epi16 (wx, wx, wx, wx, gx, gx, gx, gx);
    const auto row = [&] (const uint8* pixels)
    {
        auto pair = _mm_unpacklo_epi8 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (pixels)), zero);
        if constexpr (fadeOver)
            pair = _mm_srli_epi16 (_mm_mullo_epi16 (pair, multiplier), 8);
        return _mm_mullo_epi16 (pair, weightsX);
    };
    const auto top = row (topLeft), bottom = row (topLeft + lineStride);
    const auto rows = _mm_add_epi16 (_mm_unpacklo_epi64 (top, bottom), _mm_unpackhi_epi64 (top, bottom));
    return _mm_mullo_epi16 (_mm_srli_epi16 (_mm_add_epi16 (rows, _mm_set1_epi16 (128)), 8),
                            _mm_set_epi16 (wy, wy, wy, wy, gy, gy, gy, gy));
}

/** Rounds weighted sums (one pixel per four lanes) into pixels; with fadeOver, lays them over the
    own pixels (packed bytes) faded by multiplier. */
template <bool fadeOver>
forcedinline __m128i finishPixels (__m128i sums, __m128i ownPixels, __m128i multiplier) noexcept
{
    auto result = _mm_srli_epi16 (_mm_add_epi16 (sums, _mm_set1_epi16 (128)), 8);
    if constexpr (fadeOver)
    {
        auto below = _mm_srli_epi16 (
            _mm_mullo_epi16 (_mm_unpacklo_epi8 (ownPixels, _mm_setzero_si128()), multiplier), 8);
        const auto alphas = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (result, 0xff), 0xff);
        below = _mm_srli_epi16 (_mm_mullo_epi16 (below, _mm_sub_epi16 (_mm_set1_epi16 (256), alphas)), 8);
        result = _mm_add_epi16 (result, below);
    }
    else
    {
        juce::ignoreUnused (ownPixels, multiplier);
    }
    return _mm_packus_epi16 (result, result);
}

/** Two neighbouring pixels at once, as interiorPixel, from their blocks at topLeftA and topLeftB;
    ownPair (read with fadeOver only) holds their own two pixels. A is in the low four bytes. */
template <bool fadeOver>
forcedinline __m128i interiorPair (const uint8* topLeftA, uint32 fxA, uint32 fyA, const uint8* topLeftB,
                                   uint32 fxB, uint32 fyB, int lineStride, const uint8* ownPair,
                                   uint32 fadeMultiplier) noexcept
{
    const auto multiplier = _mm_set1_epi16 ((short)fadeMultiplier);
    const auto a = weightedRows<fadeOver> (topLeftA, lineStride, fxA, fyA, multiplier);
    const auto b = weightedRows<fadeOver> (topLeftB, lineStride, fxB, fyB, multiplier);
    __m128i own = _mm_setzero_si128();
    if constexpr (fadeOver)
        own = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (ownPair));
    else
        juce::ignoreUnused (ownPair);
    return finishPixels<fadeOver> (_mm_add_epi16 (_mm_unpacklo_epi64 (a, b), _mm_unpackhi_epi64 (a, b)), own,
                                   multiplier);
}
#endif

/** One pixel from the 2 x 2 block at topLeft (all four inside the source), weighted by fx and fy;
    with fadeOver, faded by fadeMultiplier and laid over own faded by the same. */
template <bool fadeOver>
forcedinline uint32 interiorPixel (const uint8* topLeft, int pixelStride, int lineStride, uint32 fx,
                                   uint32 fy, uint32 own, uint32 fadeMultiplier) noexcept
{
#if defined(__SSE2__)
    juce::ignoreUnused (pixelStride);
    const auto multiplier = _mm_set1_epi16 ((short)fadeMultiplier);
    const auto rows = weightedRows<fadeOver> (topLeft, lineStride, fx, fy, multiplier);
    return (uint32)_mm_cvtsi128_si32 (finishPixels<fadeOver> (
        _mm_add_epi16 (rows, _mm_unpackhi_epi64 (rows, rows)), _mm_cvtsi32_si128 ((int)own), multiplier));
#else
    const auto* bottomLeft = topLeft + lineStride;
    const auto result =
        blockAverage<fadeOver> (load (topLeft), load (topLeft + pixelStride), load (bottomLeft),
                                load (bottomLeft + pixelStride), fx, fy, fadeMultiplier);
    if constexpr (fadeOver)
        return over (result, scaled (own, fadeMultiplier));
    else
        return result;
#endif
}

/** Anti-aliased coverage (0 to 1) along one axis of a pixel whose centre lies at position within
    an edge [0, size] of the source, with scale destination pixels per source pixel. */
float edgeCoverage (float position, float size, float scale) noexcept
{
    return juce::jlimit (0.0f, 1.0f, 0.5f + juce::jmin (position, size - position) * scale);
}

/** The columns [first, last) of a line whose pixel centres px = x + 0.5 map, through
    position = slope * px + offset, at least a pixel inside [0, size]; a column short of the
    exact bound on either side. */
juce::Range<int> interiorColumns (float slope, float offset, float size, int columns) noexcept
{
    if (slope == 0.0f)
        return offset >= 1.0f && offset <= size - 1.0f ? juce::Range<int> (0, columns) : juce::Range<int>();
    auto low = (1.0f - offset) / slope - 0.5f, high = (size - 1.0f - offset) / slope - 0.5f;
    if (slope < 0.0f)
        std::swap (low, high);
    const auto first = juce::jlimit (0.0f, (float)columns, std::ceil (low) + 1.0f);
    const auto last = juce::jlimit (first, (float)columns, std::floor (high));
    return {(int)first, (int)last};
}

/** Resamples source through destToSource (pixel centres mapped) into every pixel of dest, with
    clamped edges. With fadeOver, the samples and dest's own pixel are faded by fadeMultiplier
    (1 to 256) and the transformed source is laid over dest's faded pixel with its edge coverage. */
template <bool fadeOver>
void resample (const juce::Image& sourceImage, juce::Image& destImage,
               const juce::AffineTransform& destToSource, uint32 fadeMultiplier, float edgeScale) noexcept
{
    const juce::Image::BitmapData source (sourceImage, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dest (destImage, juce::Image::BitmapData::writeOnly);
    jassert (source.pixelFormat == juce::Image::ARGB && dest.pixelFormat == juce::Image::ARGB);
    const int maxX = source.width - 1, maxY = source.height - 1;
    const int pixelStride = source.pixelStride, lineStride = source.lineStride;
    const auto width = (float)source.width, height = (float)source.height;
    const auto& t = destToSource;
    constexpr float fixedOne = 65536.0f;
    const auto stepX = (int)std::lround (t.mat00 * fixedOne), stepY = (int)std::lround (t.mat10 * fixedOne);

    for (int y = 0; y < dest.height; ++y)
    {
        auto* line = dest.getLinePointer (y);
        const auto* ownLine = source.getLinePointer (juce::jmin (y, maxY));
        const float py = (float)y + 0.5f;
        const float offsetU = t.mat01 * py + t.mat02, offsetV = t.mat11 * py + t.mat12;

        const auto edgePixel = [&] (int x)
        {
            const float px = (float)x + 0.5f;
            const float u = t.mat00 * px + offsetU, v = t.mat10 * px + offsetV;
            const int hiX = (int)(u * 256.0f) - 128, hiY = (int)(v * 256.0f) - 128;
            const int x0 = hiX >> 8, y0 = hiY >> 8;
            const auto fx = (uint32)(hiX & 255), fy = (uint32)(hiY & 255);
            const int left = juce::jlimit (0, maxX, x0), right = juce::jlimit (0, maxX, x0 + 1);
            const int top = juce::jlimit (0, maxY, y0), bottom = juce::jlimit (0, maxY, y0 + 1);
            uint32 result = blockAverage<fadeOver> (
                load (source.getPixelPointer (left, top)), load (source.getPixelPointer (right, top)),
                load (source.getPixelPointer (left, bottom)), load (source.getPixelPointer (right, bottom)),
                fx, fy, fadeMultiplier);
            if constexpr (fadeOver)
            {
                const uint32 faded = scaled (load (ownLine + x * pixelStride), fadeMultiplier);
                const auto coverage = juce::roundToInt (edgeCoverage (u, width, edgeScale) *
                                                        edgeCoverage (v, height, edgeScale) * 255.0f);
                if (coverage == 0)
                    result = faded;
                else
                    result = over (coverage < 0xfe ? scaled (result, (uint32)coverage) : result, faded);
            }
            std::memcpy (line + x * dest.pixelStride, &result, sizeof (result));
        };

        const auto span = interiorColumns (t.mat00, offsetU, width, dest.width)
                              .getIntersectionWith (interiorColumns (t.mat10, offsetV, height, dest.width));
        const int first = span.isEmpty() ? dest.width : span.getStart(),
                  last = span.isEmpty() ? dest.width : span.getEnd();
        for (int x = 0; x < first; ++x)
            edgePixel (x);

        const float startX = (float)first + 0.5f;
        int fixedX = (int)std::lround ((t.mat00 * startX + offsetU) * fixedOne) - (int)(fixedOne / 2.0f);
        int fixedY = (int)std::lround ((t.mat10 * startX + offsetV) * fixedOne) - (int)(fixedOne / 2.0f);
        int x = first;
#if defined(__SSE2__)
        for (; x + 1 < last; x += 2, fixedX += 2 * stepX, fixedY += 2 * stepY)
        {
            const int hiXA = fixedX >> 8, hiYA = fixedY >> 8;
            const int hiXB = (fixedX + stepX) >> 8, hiYB = (fixedY + stepY) >> 8;
            const auto pair = interiorPair<fadeOver> (
                source.getPixelPointer (hiXA >> 8, hiYA >> 8), (uint32)(hiXA & 255), (uint32)(hiYA & 255),
                source.getPixelPointer (hiXB >> 8, hiYB >> 8), (uint32)(hiXB & 255), (uint32)(hiYB & 255),
                lineStride, ownLine + x * pixelStride, fadeMultiplier);
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (line + x * dest.pixelStride), pair);
        }
#endif
        for (; x < last; ++x, fixedX += stepX, fixedY += stepY)
        {
            const int hiX = fixedX >> 8, hiY = fixedY >> 8;
            const auto result = interiorPixel<fadeOver> (
                source.getPixelPointer (hiX >> 8, hiY >> 8), pixelStride, lineStride, (uint32)(hiX & 255),
                (uint32)(hiY & 255), fadeOver ? load (ownLine + x * pixelStride) : 0u, fadeMultiplier);
            std::memcpy (line + x * dest.pixelStride, &result, sizeof (result));
        }

        for (x = last; x < dest.width; ++x)
            edgePixel (x);
    }
}
} // namespace

void FeedbackResampler::fadeAndTransform (juce::Image& image, juce::Image& scratch, float fade,
                                          const juce::AffineTransform& transform)
{
    jassert (image.getBounds() == scratch.getBounds() && image != scratch);
    {
        const juce::Image::BitmapData from (image, juce::Image::BitmapData::readOnly);
        juce::Image::BitmapData to (scratch, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < from.height; ++y)
            std::memcpy (to.getLinePointer (y), from.getLinePointer (y),
                         (size_t)(from.width * from.pixelStride));
    }
    const auto fadeMultiplier = (uint32)juce::jlimit (0, 255, (int)(fade * 255.0f)) + 1;
    const auto edgeScale = std::sqrt (std::abs (transform.getDeterminant()));
    resample<true> (scratch, image, transform.inverted(), fadeMultiplier, edgeScale);
}

void FeedbackResampler::stretch (const juce::Image& source, juce::Image& dest)
{
    const auto toSource = juce::AffineTransform::scale ((float)source.getWidth() / (float)dest.getWidth(),
                                                        (float)source.getHeight() / (float)dest.getHeight());
    resample<false> (source, dest, toSource, 256, 1.0f);
}
