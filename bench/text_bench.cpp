#include "bench_support.h"
#include "draw/font_rep.h"
#include "widgets/text_layout.h"

#include <random>
#include <string>

// The text element's layout of a long message, against measuring the same
// text once with its font: building and measuring the words and breaking
// them into lines at 480 pixels, and breaking the measured words again at
// another width (what a turn of the screen or a resize costs).
namespace {

struct Message {
    RefPtr<FontRep> font;
    std::u16string text;

    Message()
    {
        FontDesc desc;
        desc.size = 10;
        font = create_font(desc);
        // A thousand words of two to eleven letters, Latin and Cyrillic,
        // with a paragraph break now and then.
        std::mt19937 random(7);
        for (int word = 0; word < 1000; ++word) {
            int length = 2 + int(random() % 10);
            char16_t base = random() % 3 ? u'a' : u'\u0430';
            for (int i = 0; i < length; ++i)
                text.push_back(char16_t(base + random() % 26));
            text.push_back(word % 97 == 96 ? u'\n' : u' ');
        }
        // Every character's width is in the font's cache, as it is for a
        // message on the screen.
        font->measure(text);
    }
};

Message& message()
{
    static Message s_message;
    return s_message;
}

TextLayoutParams at_width(int32_t width)
{
    TextLayoutParams params;
    params.width = width;
    params.halign = HAlign::Left;
    params.wrap = true;
    return params;
}

void BM_Measure(benchmark::State& state)
{
    Message& m = message();
    std::vector<int32_t> positions;
    int32_t descent = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(m.font->measure(m.text, 0, nullptr, &descent, &positions));
}

void BM_LayOut(benchmark::State& state)
{
    Message& m = message();
    for (auto _ : state) {
        TextLayout layout;
        layout.set_text(m.text, m.font, Colour {}, true);
        layout.layout(at_width(480));
        benchmark::DoNotOptimize(layout.content_height());
    }
}

void BM_Relayout(benchmark::State& state)
{
    Message& m = message();
    TextLayout layout;
    layout.set_text(m.text, m.font, Colour {}, true);
    bool wide = false;
    for (auto _ : state) {
        wide = !wide;
        layout.layout(at_width(wide ? 480 : 320));
        benchmark::DoNotOptimize(layout.content_height());
    }
}

BENCHMARK(BM_Measure)->Repetitions(3);
BENCHMARK(BM_LayOut)->Repetitions(3);
BENCHMARK(BM_Relayout)->Repetitions(3);

}

int main(int argc, char** argv)
{
    std::map<std::string, double> times = bench::run_all(argc, argv);
    bench::figure("text.layout_1000_words_480 / measure", bench::ratio(times, "BM_LayOut", "BM_Measure"), "x", 6);
    // A new width breaks the measured words into lines again: it must not
    // measure them again.
    bench::figure("text.relayout_new_width / measure", bench::ratio(times, "BM_Relayout", "BM_Measure"), "x", 1);
    return 0;
}
