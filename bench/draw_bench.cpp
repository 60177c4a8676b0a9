/*
 * Times the drawing primitives on 16-bit surfaces and prints each as a ratio to plainer work
 * measured just before it. All the benchmarks share one set of surfaces, filled on first use from
 * a fixed random seed, and draw into the same target, so each starts on what the one before left
 * there. Full-screen operations are divided by a memcpy, and the line of text by a fill of its own
 * box. The ratios are looked up by benchmark name, so the names registered and those used in main
 * must agree.
 */
#include "bench_support.h"
#include "draw/bitmap_picture.h"
#include "draw/blit.h"
#include "draw/font_rep.h"
#include "draw/picture_ref.h"
#include "draw/render_surface.h"

#include <cstring>
#include <random>

// Drawing on a 480 x 640 surface against memcpy of the same bytes, all in
// one run.
namespace {

constexpr Point screen { 480, 640 };
// Two bytes a pixel: 480 * 640 * 2 = 614,400 bytes. The memcpy baseline copies them as one block
// from the first pixel on.
constexpr size_t screen_bytes = size_t(screen.x) * screen.y * 2;

struct Surfaces {
    RenderSurface target;
    RenderSurface opaque;
    RenderSurface keyed;
    RenderSurface translucent;
    PictureRef frame;
    RefPtr<FontRep> font;

    Surfaces()
    {
        // The constant seed gives the same pixels in every run. Each later call draws from this
        // one sequence, so adding or moving a call changes all the pixels after it.
        std::mt19937 random(1);
        target.recreate(screen);
        for (RenderSurface* surface : { &opaque, &keyed, &translucent }) {
            surface->recreate(screen);
            for (int y = 0; y < screen.y; ++y)
                for (int x = 0; x < screen.x; ++x)
                    surface->surface()->set_pixel(x, y, uint16_t(random()));
        }
        // A quarter of the keyed pixels are the key; a third of the
        // translucent ones are solid.
        for (int y = 0; y < screen.y; ++y)
            for (int x = 0; x < screen.x; ++x) {
                // The key pixels are scattered, not gathered in areas, so the keyed blit meets a
                // mix of skipped and copied pixels all along a row.
                if (random() % 4 == 0)
                    keyed.surface()->set_pixel(x, y, KEY_COLOUR);
                uint16_t pixel = translucent.surface()->pixel(x, y);
                translucent.surface()->set_pixel(x, y, random() % 3 ? uint16_t(pixel & ~SOLID_BIT) : pixel);
            }
        // A 40 x 40 frame with 10-pixel borders, doubled.
        auto pixels = host::PixelSurface::create(40, 40);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 40; ++x)
                pixels->set_pixel(x, y, uint16_t(random()));
        // The picture takes over the pixels. The positions below are in drawn units, twice the
        // source's because shift is 1: the border ends at 10 * 2 = 20, the middle at 30 * 2 = 60
        // and the frame at 40 * 2 = 80.
        frame.picture = make_ref<BitmapPicture>(u"frame", std::move(pixels));
        frame.mid_start = { 20, 20 };
        frame.mid_end = { 60, 60 };
        frame.end = { 80, 80 };
        frame.shift = 1;
        FontDesc desc;
        desc.size = 10;
        font = create_font(desc);
    }
};

Surfaces& surfaces()
{
    // Made on first use; the benchmarks ask for it before their loops, so filling the surfaces is
    // not timed.
    static Surfaces s_surfaces;
    return s_surfaces;
}

const char16_t* const s_line = u"Привет! See you at 7 pm, bring the books"; // 40 units

// The second parameter only receives the argument that BENCHMARK_CAPTURE must pass. The capture's
// name is what tells the registrations apart, as in "BM_Memcpy/fade".
void BM_Memcpy(benchmark::State& state, const char*)
{
    Surfaces& s = surfaces();
    for (auto _ : state) {
        std::memcpy(s.target.surface()->pixels(), s.opaque.surface()->pixels(), screen_bytes);
        // Nothing reads the target afterwards; this makes the compiler treat the written pixels as
        // used, so it cannot drop the work.
        benchmark::ClobberMemory();
    }
}

void BM_FillRect(benchmark::State& state)
{
    Surfaces& s = surfaces();
    for (auto _ : state) {
        fill_rect(s.target, { 0, 0 }, screen, { 12, 34, 56 });
        benchmark::ClobberMemory();
    }
}

void BM_Fade(benchmark::State& state)
{
    Surfaces& s = surfaces();
    FadeOp fade(128);
    for (auto _ : state) {
        // Renews only the first 64 bytes, 32 pixels, which costs next to nothing beside the
        // 614,400 bytes faded. The other pixels go on from the result of the pass before.
        std::memcpy(s.target.surface()->pixels(), s.opaque.surface()->pixels(), 64);
        apply_rect(s.target, { 0, 0 }, screen, fade);
        benchmark::ClobberMemory();
    }
}

// The source is as large as the target and drawn at its corner, so every pixel goes through the
// operation. Each caller picks the surface whose pixels suit its operation.
template<typename Op> void blit_whole(benchmark::State& state, RenderSurface& source)
{
    Surfaces& s = surfaces();
    Op op;
    for (auto _ : state) {
        draw_surface(source, s.target, { 0, 0 }, op);
        benchmark::ClobberMemory();
    }
}

void BM_CopyBlit(benchmark::State& state)
{
    blit_whole<CopyOp>(state, surfaces().opaque);
}
void BM_KeyCopyBlit(benchmark::State& state)
{
    blit_whole<KeyCopyOp>(state, surfaces().keyed);
}
void BM_AddHalfBlit(benchmark::State& state)
{
    blit_whole<AddHalfOp>(state, surfaces().translucent);
}

void BM_NineSliceShift1(benchmark::State& state)
{
    Surfaces& s = surfaces();
    CopyOp copy;
    for (auto _ : state) {
        // With borders of 20 on each side, the 40 x 40 middle has to cover 440 x 600 of the
        // screen.
        draw_ref(s.frame, s.target, { 0, 0 }, screen, copy);
        benchmark::ClobberMemory();
    }
}

void BM_TextLine(benchmark::State& state)
{
    Surfaces& s = surfaces();
    Point box = s.font->measure(s_line);
    // Drawn once before the loop, so that anything done only for a first drawing stays out of the
    // time.
    s.font->draw_text(s.target, { 0, 0, 0 }, s_line, { 10, 10 }, box, HAlign::Left, VAlign::Top, false);
    for (auto _ : state) {
        s.font->draw_text(s.target, { 0, 0, 0 }, s_line, { 10, 10 }, box, HAlign::Left, VAlign::Top, false);
        benchmark::ClobberMemory();
    }
}

// Fills the same box at the same place as BM_TextLine draws in. A memcpy of the whole screen would
// be no measure for so small an area.
void BM_TextBoxFill(benchmark::State& state)
{
    Surfaces& s = surfaces();
    Point box = s.font->measure(s_line);
    for (auto _ : state) {
        fill_rect(s.target, { 10, 10 }, box, { 255, 255, 255 });
        benchmark::ClobberMemory();
    }
}

// Each operation runs right after its own baseline, so that a change of
// the machine's load between the two spoils as little as possible.
BENCHMARK_CAPTURE(BM_Memcpy, fill_rect, "");
BENCHMARK(BM_FillRect);
BENCHMARK_CAPTURE(BM_Memcpy, fade, "");
BENCHMARK(BM_Fade);
BENCHMARK_CAPTURE(BM_Memcpy, copy, "");
BENCHMARK(BM_CopyBlit);
BENCHMARK_CAPTURE(BM_Memcpy, key_copy, "");
BENCHMARK(BM_KeyCopyBlit);
BENCHMARK_CAPTURE(BM_Memcpy, add_half, "");
BENCHMARK(BM_AddHalfBlit);
BENCHMARK_CAPTURE(BM_Memcpy, nine_slice, "");
BENCHMARK(BM_NineSliceShift1);
BENCHMARK(BM_TextBoxFill);
BENCHMARK(BM_TextLine);

}

int main(int argc, char** argv)
{
    auto times = bench::run_all(argc, argv);
    // Puts the baseline's full name together: "fade" becomes "BM_Memcpy/fade", the name its
    // capture was registered under. A bound of 1.5 stands for one and a half times the copy's
    // time.
    auto against_memcpy = [&](const char* name, const char* operation, const char* baseline, double bound) {
        bench::figure(name, bench::ratio(times, operation, std::string("BM_Memcpy/") + baseline), "x", bound);
    };
    against_memcpy("draw.fill_rect / memcpy", "BM_FillRect", "fill_rect", 1.5);
    against_memcpy("draw.fade / memcpy", "BM_Fade", "fade", 1.5);
    against_memcpy("draw.copy_blit / memcpy", "BM_CopyBlit", "copy", 2);
    against_memcpy("draw.key_copy_blit / memcpy", "BM_KeyCopyBlit", "key_copy", 2);
    against_memcpy("draw.add_half_blit / memcpy", "BM_AddHalfBlit", "add_half", 3);
    against_memcpy("draw.nine_slice_shift1 / memcpy", "BM_NineSliceShift1", "nine_slice", 4);
    // Glyphs are blended onto what lies below, pixel by pixel.
    bench::figure("draw.text_line_tahoma10 / fill_rect of its box",
        bench::ratio(times, "BM_TextLine", "BM_TextBoxFill"), "x", 60);
    return 0;
}
