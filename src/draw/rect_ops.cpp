#include "draw/rect_ops.h"

#include <cstddef>

// Compiled with -O3; the word loops vectorise for plain x86-64.

namespace {

// A pair of pixels read and written as one word; the type may alias the
// 16-bit rows it is laid over.
using PixelPair = uint32_t __attribute__((__may_alias__));

constexpr uint32_t pair_of(uint32_t pattern)
{
    return pattern | pattern << 16;
}

// Kind::word(x) works on both halves of a word; a single pixel goes
// through it in the low half (what lands in the high half is dropped).
template<typename Kind> void for_pairs(uint16_t* first, uint16_t* last)
{
    if (first >= last)
        return;
    if (reinterpret_cast<uintptr_t>(first) & 2) {
        *first = uint16_t(Kind::word(*first));
        ++first;
    }
    ptrdiff_t pairs = (last - first) >> 1;
    PixelPair* words = reinterpret_cast<PixelPair*>(first);
    for (ptrdiff_t i = 0; i < pairs; ++i)
        words[i] = Kind::word(words[i]);
    if ((last - first) & 1)
        last[-1] = uint16_t(Kind::word(last[-1]));
}

// x * level / 16, per field, for both pixels of a word at once. The terms
// never borrow or carry across fields, so a word gives the same result as
// its two pixels one by one.
template<int level> uint32_t fade_word(uint32_t x)
{
    const uint32_t h1 = (x >> 1) & pair_of(0x7BEF);
    const uint32_t h2 = (x >> 2) & pair_of(0x39E7);
    const uint32_t h3 = (x >> 3) & pair_of(0x18E3);
    const uint32_t h4 = (x >> 4) & pair_of(0x0861);
    const uint32_t bias = pair_of(0x0861);
    if constexpr (level == 1)
        return h4;
    else if constexpr (level == 2)
        return h3;
    else if constexpr (level == 3)
        return h2 - h4;
    else if constexpr (level == 4)
        return h2;
    else if constexpr (level == 5)
        return h2 + h4 + bias;
    else if constexpr (level == 6)
        return h1 - h3;
    else if constexpr (level == 7)
        return h1 - h4;
    else if constexpr (level == 8)
        return h1;
    else if constexpr (level == 9)
        return h1 + h4 + bias;
    else if constexpr (level == 10)
        return h1 + h3 + bias;
    else if constexpr (level == 11)
        return h1 + h3 + h4 + bias;
    else if constexpr (level == 12)
        return x - h2;
    else if constexpr (level == 13)
        return x - h2 + h4;
    else if constexpr (level == 14)
        return x - h3;
    else
        return x - h4;
}

template<int level> struct Fade {
    static uint32_t word(uint32_t x) { return fade_word<level>(x); }
};

struct Black {
    static uint32_t word(uint32_t) { return 0; }
};

template<int level> void fade(uint16_t* first, uint16_t* last)
{
    for_pairs<Fade<level>>(first, last);
}

void blacken(uint16_t* first, uint16_t* last)
{
    for_pairs<Black>(first, last);
}
void keep(uint16_t*, uint16_t*) { }

const FadeOp::Routine s_fade_routines[17] = { blacken, fade<1>, fade<2>, fade<3>, fade<4>, fade<5>, fade<6>, fade<7>,
    fade<8>, fade<9>, fade<10>, fade<11>, fade<12>, fade<13>, fade<14>, fade<15>, keep };

}

void FillOp::apply(uint16_t* first, uint16_t* last) const
{
    if (first >= last)
        return;
    if (reinterpret_cast<uintptr_t>(first) & 2)
        *first++ = m_colour;
    ptrdiff_t pairs = (last - first) >> 1;
    PixelPair* words = reinterpret_cast<PixelPair*>(first);
    const uint32_t pair = pair_of(m_colour);
    for (ptrdiff_t i = 0; i < pairs; ++i)
        words[i] = pair;
    if ((last - first) & 1)
        last[-1] = m_colour;
}

int FadeOp::level_of(int32_t alpha)
{
    int64_t level = (int64_t(alpha) + 8) / 16;
    if (level < 0)
        return 0;
    return level > 16 ? 16 : int(level);
}

FadeOp::FadeOp(int32_t alpha)
    : m_level(level_of(alpha))
    , m_routine(s_fade_routines[m_level])
{
}
