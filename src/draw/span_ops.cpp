#include "draw/span_ops.h"

#include <algorithm>
#include <climits>
#include <cstring>

// The loops below are written so that the compiler can vectorise them for
// plain x86-64 (SSE2): straight indices, selects instead of branches. This
// file is compiled with -O3.

namespace {

int32_t effective_shift(int32_t shift)
{
    if (shift < 0)
        return 0;
    return shift >= 32 ? 31 : shift;
}

template<typename Rule> void combine_run(uint16_t* dst, const uint16_t* src, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = Rule::combine(dst[i], src[i]);
}

template<> void combine_run<CopyRule>(uint16_t* dst, const uint16_t* src, int32_t count)
{
    std::memmove(dst, src, size_t(count) * sizeof(uint16_t));
}

// Every source pixel written twice, as one word of two: the doubled
// pictures of high-resolution screens.
void copy_doubled(uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count)
{
    if (count <= 0)
        return;
    int32_t i = 0;
    if (start & 1) {
        dst[0] = src_row[start >> 1];
        i = 1;
    }
    const uint16_t* src = src_row + ((start + i) >> 1);
    int32_t pairs = (count - i) >> 1;
    uint16_t* out = dst + i;
    for (int32_t j = 0; j < pairs; ++j) {
        uint32_t pair = uint32_t(src[j]) | uint32_t(src[j]) << 16;
        std::memcpy(out + 2 * j, &pair, sizeof pair);
    }
    if ((count - i) & 1)
        dst[count - 1] = src[pairs];
}

// The source pixels of a shifted run laid out one per destination pixel.
void copy_shifted(uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count, int32_t shift)
{
    if (count <= 0)
        return;
    switch (shift) {
    case 0:
        std::memmove(dst, src_row + start, size_t(count) * sizeof(uint16_t));
        return;
    case 1:
        copy_doubled(dst, src_row, start, count);
        return;
    default:
        for (int32_t i = 0; i < count; ++i)
            dst[i] = src_row[(start + i) >> shift];
    }
}

// Where a tiled run stands after n more pixels: the unshifted index goes
// back to wrap_to whenever it reaches wrap_at, as tile_row describes (an
// index that starts at or past wrap_at never wraps).
int32_t tile_advance(int32_t k, int32_t n, int32_t wrap_to, int32_t wrap_at)
{
    if (k >= wrap_at || n < wrap_at - k)
        return k + n;
    n -= wrap_at - k;
    int32_t period = wrap_at - wrap_to;
    return period > 0 ? wrap_to + n % period : wrap_to + n;
}

// The source pixels of a shifted or tiled run, laid out one per destination
// pixel: up to the first wrap, then one whole period drawn from the source;
// the rest repeats that period, copied in doubling blocks.
void expand_tiled(uint16_t* out, const uint16_t* src_row, int32_t start, int32_t count, int32_t shift, int32_t wrap_to,
    int32_t wrap_at)
{
    if (count <= 0)
        return;
    if (start >= wrap_at) {
        copy_shifted(out, src_row, start, count, shift);
        return;
    }
    int32_t done = std::min(count, wrap_at - start);
    copy_shifted(out, src_row, start, done, shift);
    if (done == count)
        return;
    int32_t period = wrap_at - wrap_to;
    if (period <= 0) {
        copy_shifted(out + done, src_row, wrap_to, count - done, shift);
        return;
    }
    uint16_t* pattern = out + done;
    int32_t have = std::min(period, count - done);
    copy_shifted(pattern, src_row, wrap_to, have, shift);
    done += have;
    while (done < count) {
        int32_t block = std::min(have, count - done);
        std::memcpy(out + done, pattern, size_t(block) * sizeof(uint16_t));
        done += block;
        have += block;
    }
}

// A blend over pixels that repeat source pixels (doubled pictures, tiled
// middles) goes in two steps: the source pixels are first laid out one per
// destination pixel in a small buffer, then combined in one straight run,
// which the compiler vectorises; combining them where they repeat would
// take a pixel or two at a time.
constexpr int32_t s_expand_chunk = 512;

template<typename Rule>
void combine_expanded(uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count, int32_t shift,
    int32_t wrap_to, int32_t wrap_at)
{
    alignas(32) uint16_t buffer[s_expand_chunk];
    int32_t k = start;
    for (int32_t done = 0; done < count;) {
        int32_t n = std::min(count - done, s_expand_chunk);
        expand_tiled(buffer, src_row, k, n, shift, wrap_to, wrap_at);
        combine_run<Rule>(dst + done, buffer, n);
        k = tile_advance(k, n, wrap_to, wrap_at);
        done += n;
    }
}

template<typename Rule>
void combine_shifted(uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count, int32_t shift)
{
    if (count <= 0)
        return;
    if (shift == 0) {
        combine_run<Rule>(dst, src_row + start, count);
        return;
    }
    // A run that never wraps: the wrap point lies before any start.
    combine_expanded<Rule>(dst, src_row, start, count, shift, 0, INT32_MIN);
}

template<>
void combine_shifted<CopyRule>(uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count, int32_t shift)
{
    copy_shifted(dst, src_row, start, count, shift);
}

}

template<typename Rule> void RuleOp<Rule>::copy_row(uint16_t* dst_first, uint16_t* dst_last, const uint16_t* src) const
{
    combine_run<Rule>(dst_first, src, int32_t(dst_last - dst_first));
}

template<typename Rule>
void RuleOp<Rule>::scale_row(
    uint16_t* dst_first, uint16_t* dst_last, const uint16_t* src_row, int32_t x0, int32_t dx) const
{
    int32_t count = int32_t(dst_last - dst_first);
    int32_t x = x0;
    for (int32_t i = 0; i < count; ++i) {
        dst_first[i] = Rule::combine(dst_first[i], src_row[x >> 10]);
        x += dx;
    }
}

template<typename Rule>
void RuleOp<Rule>::shift_row(uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count, int32_t shift) const
{
    combine_shifted<Rule>(dst, src_row, start, count, effective_shift(shift));
}

template<typename Rule>
void RuleOp<Rule>::tile_row(uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count, int32_t shift,
    int32_t wrap_to, int32_t wrap_at) const
{
    combine_expanded<Rule>(dst, src_row, start, count, effective_shift(shift), wrap_to, wrap_at);
}

// A plain copy lays the pixels out in place.
template<>
void RuleOp<CopyRule>::tile_row(uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count, int32_t shift,
    int32_t wrap_to, int32_t wrap_at) const
{
    expand_tiled(dst, src_row, start, count, effective_shift(shift), wrap_to, wrap_at);
}

template class RuleOp<CopyRule>;
template class RuleOp<KeyCopyRule>;
template class RuleOp<AddQuarterRule>;
template class RuleOp<AddHalfRule>;
template class RuleOp<AddThreeQuartersRule>;
template class RuleOp<SolidOnlyRule>;
template class RuleOp<TextMarkRule>;

int AlphaOp::level_of(int32_t alpha)
{
    int32_t level = alpha / 64;
    if (level < 0)
        return 0;
    return level > 4 ? 4 : int(level);
}

const SpanOp& AlphaOp::shared_level(int level)
{
    static const KeyCopyOp s_key_copy;
    static const AddQuarterOp s_add_quarter;
    static const AddHalfOp s_add_half;
    static const AddThreeQuartersOp s_add_three_quarters;
    static const SolidOnlyOp s_solid_only;
    static const SpanOp* const s_levels[5]
        = { &s_key_copy, &s_add_quarter, &s_add_half, &s_add_three_quarters, &s_solid_only };
    return *s_levels[level < 0 ? 0 : (level > 4 ? 4 : level)];
}

AlphaOp::AlphaOp(int32_t alpha)
    : m_shared(&shared_level(level_of(alpha)))
{
}

std::unique_ptr<SpanOp> op_for_alpha(int32_t alpha)
{
    if (alpha == -1)
        return std::make_unique<CopyOp>();
    return std::make_unique<AlphaOp>(alpha);
}
