#pragma once
#include "draw/colour.h"

#include <cstdint>
#include <memory>

// What an operator makes of a source pixel of one class (the key, a solid
// pixel, any other): the destination stays, the source pixel replaces it,
// or the two are combined.
enum class PixelAction : uint8_t { Keep, Take, Combine };
struct PixelActions {
    PixelAction key = PixelAction::Combine;
    PixelAction solid = PixelAction::Combine;
    PixelAction other = PixelAction::Combine;
};

// Row operators: how source pixels are combined with destination pixels.
// Each operator is one per-pixel rule applied by four row loops (1:1, scaled
// in 10-bit fixed point, shifted for doubled pictures, tiled for the middle
// of a nine-slice picture). They are virtual per row, never per pixel, and
// use only shifts, masks, additions and comparisons per pixel.
class SpanOp {
public:
    virtual ~SpanOp() = default;

    // dst[i] = combine(dst[i], src[i]) for dst_first <= dst + i < dst_last.
    virtual void copy_row(uint16_t* dst_first, uint16_t* dst_last, const uint16_t* src) const = 0;
    // The source of pixel i is src_row[x >> 10], x = x0 + i * dx.
    virtual void scale_row(
        uint16_t* dst_first, uint16_t* dst_last, const uint16_t* src_row, int32_t x0, int32_t dx) const = 0;
    // The source of pixel i is src_row[(start + i) >> shift]; a shift of 32
    // or more counts as 31 (a negative one as 0).
    virtual void shift_row(
        uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count, int32_t shift) const = 0;
    // As shift_row, but the unshifted index k goes back to wrap_to whenever
    // k + 1 reaches wrap_at.
    virtual void tile_row(uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count, int32_t shift,
        int32_t wrap_to, int32_t wrap_at) const = 0;
    virtual std::unique_ptr<SpanOp> clone() const = 0;
    // Lets a drawing that shows the same source row many times copy the
    // pixels an operator takes as they are; by default every pixel is
    // combined.
    virtual PixelActions actions() const { return {}; }
};

// The per-pixel rules.
struct CopyRule {
    static constexpr PixelActions actions { PixelAction::Take, PixelAction::Take, PixelAction::Take };
    static uint16_t combine(uint16_t, uint16_t s) { return s; }
};
struct KeyCopyRule {
    static constexpr PixelActions actions { PixelAction::Keep, PixelAction::Take, PixelAction::Take };
    static uint16_t combine(uint16_t d, uint16_t s) { return s == KEY_COLOUR ? d : s; }
};
// The add rules keep a solid source pixel and blend a translucent one with
// a quarter, a half or three quarters of the destination; the key test
// comes first (the key itself is not solid). The solid bit becomes a mask
// that removes the destination's share, which keeps the loops short.
inline uint16_t solid_mask(uint16_t s)
{
    return uint16_t(int16_t(uint16_t(s << 10)) >> 15);
}
struct AddQuarterRule {
    static constexpr PixelActions actions { PixelAction::Keep, PixelAction::Take, PixelAction::Combine };
    static uint16_t combine(uint16_t d, uint16_t s)
    {
        const uint16_t solid = solid_mask(s);
        uint16_t blended = uint16_t(s + (((d >> 2) & 0x39E7) & ~solid));
        return s == KEY_COLOUR ? d : blended;
    }
};
struct AddHalfRule {
    static constexpr PixelActions actions { PixelAction::Keep, PixelAction::Take, PixelAction::Combine };
    static uint16_t combine(uint16_t d, uint16_t s)
    {
        const uint16_t solid = solid_mask(s);
        uint16_t blended = uint16_t(s + (((d >> 1) & 0x7BEF) & ~solid));
        return s == KEY_COLOUR ? d : blended;
    }
};
struct AddThreeQuartersRule {
    static constexpr PixelActions actions { PixelAction::Keep, PixelAction::Take, PixelAction::Combine };
    static uint16_t combine(uint16_t d, uint16_t s)
    {
        const uint16_t solid = solid_mask(s);
        uint16_t blended = uint16_t(s + ((((d >> 2) & 0x39E7) + ((d >> 1) & 0x7BEF)) & ~solid));
        return s == KEY_COLOUR ? d : blended;
    }
};
struct SolidOnlyRule {
    static constexpr PixelActions actions { PixelAction::Keep, PixelAction::Take, PixelAction::Keep };
    static uint16_t combine(uint16_t d, uint16_t s) { return (s & SOLID_BIT) ? s : d; }
};
// Text drawing: a pixel the font engine changed comes back solid.
struct TextMarkRule {
    static constexpr PixelActions actions {};
    static uint16_t combine(uint16_t d, uint16_t s) { return s == d ? s : uint16_t(s | SOLID_BIT); }
};

// An operator made of one rule. The row loops live in span_ops.cpp, which
// is compiled for speed.
template<typename Rule> class RuleOp final : public SpanOp {
public:
    void copy_row(uint16_t* dst_first, uint16_t* dst_last, const uint16_t* src) const override;
    void scale_row(
        uint16_t* dst_first, uint16_t* dst_last, const uint16_t* src_row, int32_t x0, int32_t dx) const override;
    void shift_row(uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count, int32_t shift) const override;
    void tile_row(uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count, int32_t shift, int32_t wrap_to,
        int32_t wrap_at) const override;
    std::unique_ptr<SpanOp> clone() const override { return std::make_unique<RuleOp>(); }
    PixelActions actions() const override { return Rule::actions; }
};

using CopyOp = RuleOp<CopyRule>;
using KeyCopyOp = RuleOp<KeyCopyRule>;
using AddQuarterOp = RuleOp<AddQuarterRule>;
using AddHalfOp = RuleOp<AddHalfRule>;
using AddThreeQuartersOp = RuleOp<AddThreeQuartersRule>;
using SolidOnlyOp = RuleOp<SolidOnlyRule>;
using TextMarkOp = RuleOp<TextMarkRule>;

// A plain copy lays the tiled middle out in place, repeating what it already
// wrote; the blends lay it out in a buffer first.
template<>
void RuleOp<CopyRule>::tile_row(uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count, int32_t shift,
    int32_t wrap_to, int32_t wrap_at) const;

extern template class RuleOp<CopyRule>;
extern template class RuleOp<KeyCopyRule>;
extern template class RuleOp<AddQuarterRule>;
extern template class RuleOp<AddHalfRule>;
extern template class RuleOp<AddThreeQuartersRule>;
extern template class RuleOp<SolidOnlyRule>;
extern template class RuleOp<TextMarkRule>;

// One of five shared, immutable blend operators chosen by alpha: level =
// alpha / 64 within 0..4 gives KeyCopyOp, AddQuarterOp, AddHalfOp,
// AddThreeQuartersOp, SolidOnlyOp. A larger alpha lets more of the
// destination show through translucent pixels; 256 and more draws only
// solid pixels.
class AlphaOp final : public SpanOp {
public:
    explicit AlphaOp(int32_t alpha);

    static int level_of(int32_t alpha);
    static const SpanOp& shared_level(int level);
    const SpanOp& shared() const { return *m_shared; }

    void copy_row(uint16_t* dst_first, uint16_t* dst_last, const uint16_t* src) const override
    {
        m_shared->copy_row(dst_first, dst_last, src);
    }
    void scale_row(
        uint16_t* dst_first, uint16_t* dst_last, const uint16_t* src_row, int32_t x0, int32_t dx) const override
    {
        m_shared->scale_row(dst_first, dst_last, src_row, x0, dx);
    }
    void shift_row(uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count, int32_t shift) const override
    {
        m_shared->shift_row(dst, src_row, start, count, shift);
    }
    void tile_row(uint16_t* dst, const uint16_t* src_row, int32_t start, int32_t count, int32_t shift, int32_t wrap_to,
        int32_t wrap_at) const override
    {
        m_shared->tile_row(dst, src_row, start, count, shift, wrap_to, wrap_at);
    }
    std::unique_ptr<SpanOp> clone() const override { return std::unique_ptr<SpanOp>(new AlphaOp(*this)); }
    PixelActions actions() const override { return m_shared->actions(); }

private:
    const SpanOp* m_shared;
};

// The skins' alpha convention ("cache_alpha", an image's "alpha"): -1 is a
// plain copy, anything else an AlphaOp of that value.
std::unique_ptr<SpanOp> op_for_alpha(int32_t alpha);
