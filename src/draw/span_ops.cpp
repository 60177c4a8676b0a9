#include "draw/span_ops.h"

#include <algorithm>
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

// Every source pixel drawn twice: the doubled pictures of high-resolution
// screens.
template<typename Rule> void combine_doubled(uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count)
{
    if (count <= 0)
        return;
    int32_t i = 0;
    if (start & 1) {
        dst[0] = Rule::combine(dst[0], src_row[start >> 1]);
        i = 1;
    }
    const uint16_t* src = src_row + ((start + i) >> 1);
    int32_t pairs = (count - i) >> 1;
    uint16_t* out = dst + i;
    for (int32_t j = 0; j < pairs; ++j) {
        uint16_t s = src[j];
        out[2 * j] = Rule::combine(out[2 * j], s);
        out[2 * j + 1] = Rule::combine(out[2 * j + 1], s);
    }
    if ((count - i) & 1)
        dst[count - 1] = Rule::combine(dst[count - 1], src[pairs]);
}

// Doubled plain copies write each source pixel as one word of two.
template<> void combine_doubled<CopyRule>(uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count)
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

template<typename Rule>
void combine_shifted(uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count, int32_t shift)
{
    switch (shift) {
    case 0:
        if (count > 0)
            combine_run<Rule>(dst, src_row + start, count);
        return;
    case 1:
        combine_doubled<Rule>(dst, src_row, start, count);
        return;
    default:
        for (int32_t i = 0; i < count; ++i)
            dst[i] = Rule::combine(dst[i], src_row[(start + i) >> shift]);
    }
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

// The tiled middle runs in stretches up to the wrap point, each one a
// shifted run, so the index is compared once per stretch, not per pixel.
template<typename Rule>
void RuleOp<Rule>::tile_row(uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count, int32_t shift,
    int32_t wrap_to, int32_t wrap_at) const
{
    shift = effective_shift(shift);
    int32_t k = start;
    int32_t done = 0;
    while (done < count) {
        int32_t run = count - done;
        if (k < wrap_at && wrap_at - k < run)
            run = wrap_at - k;
        combine_shifted<Rule>(dst + done, src_row, k, run, shift);
        done += run;
        k += run;
        if (k == wrap_at)
            k = wrap_to;
    }
}

template<>
void RuleOp<CopyRule>::tile_row(uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count, int32_t shift,
    int32_t wrap_to, int32_t wrap_at) const
{
    if (count <= 0)
        return;
    shift = effective_shift(shift);
    if (start >= wrap_at) {
        combine_shifted<CopyRule>(dst, src_row, start, count, shift);
        return;
    }
    // Up to the first wrap, then one whole period drawn from the source;
    // the rest repeats that period, copied in doubling blocks.
    int32_t done = std::min(count, wrap_at - start);
    combine_shifted<CopyRule>(dst, src_row, start, done, shift);
    if (done == count)
        return;
    int32_t period = wrap_at - wrap_to;
    if (period <= 0) {
        combine_shifted<CopyRule>(dst + done, src_row, wrap_to, count - done, shift);
        return;
    }
    uint16_t* pattern = dst + done;
    int32_t have = std::min(period, count - done);
    combine_shifted<CopyRule>(pattern, src_row, wrap_to, have, shift);
    done += have;
    while (done < count) {
        int32_t block = std::min(have, count - done);
        std::memcpy(dst + done, pattern, size_t(block) * sizeof(uint16_t));
        done += block;
        have += block;
    }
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
