/*
 * Times list scrolling as a ratio to a plain fill measured in the same run. Both benchmarks draw
 * into the surface of one shared Screen, whose list gets its items from Rows; each TextRow is
 * given its index on creation and builds its text from it in refresh. The list's position and
 * direction carry over from frame to frame.
 */
#include "bench_support.h"
#include "draw/blit.h"
#include "draw/font_desc.h"
#include "draw/font_rep.h"
#include "draw/render_surface.h"
#include "skin/form.h"
#include "widgets/text_box.h"
#include "widgets/vlist.h"

#include <memory>
#include <string>

// One frame of a flinging list of 500 text rows on a 480 x 640 screen
// (the list's tick and its drawing), against one fill_rect of the screen.
namespace {

constexpr Point screen { 480, 640 };
constexpr int32_t row_count = 500;
constexpr double fling_speed = 1500; // pixels per second
// At 1500 pixels per second, 0.016 s moves the content about 24 pixels a frame.
constexpr double frame_seconds = 0.016;

class TextRow : public ListItem {
public:
    explicit TextRow(const RefPtr<FontRep>& font)
    {
        set_design_size({ 0, 60 });
        m_text = new TextBox(this);
        m_text->set_font(font);
        m_text->set_alignment(HAlign::Left, VAlign::VCenter);
    }

    void refresh(VList& list, bool first_time) override
    {
        // The digits are ASCII, so widening them char by char gives valid UTF-16.
        std::string number = std::to_string(m_index);
        m_text->set_text(
            u"Message " + std::u16string(number.begin(), number.end()) + u": Привет! See you at 7 pm, bring the books");
    }
    void set_index(int32_t index) { m_index = index; }

private:
    TextBox* m_text = nullptr;
    int32_t m_index = 0;
};

class Rows : public ListAdapter {
public:
    Rows()
    {
        FontDesc desc;
        desc.size = 10;
        font = create_font(desc);
    }
    void on_item_click(VList& list, int32_t index) override { }
    std::unique_ptr<ListItem> create_item(VList& list, int32_t index) override
    {
        auto row = std::make_unique<TextRow>(font);
        row->set_index(index);
        return row;
    }

    // Created once and shared by the rows, so a row made in mid-fling creates no font.
    RefPtr<FontRep> font;
};

struct Screen {
    Form form;
    VList* list = nullptr;
    Rows rows;
    RenderSurface target;
    double direction = -1;

    Screen()
    {
        list = new VList(&form);
        form.place_x(0, screen.x);
        form.place_y(0, screen.y);
        form.set_visible(true);
        list->set_adapter(&rows);
        list->reset(row_count);
        target.recreate(screen);
    }

    // Keeps the content flying, turning round at either end.
    void frame()
    {
        // Negative velocity runs towards the last row. When next() reaches 500 the sign turns
        // positive, when first() is -1 it turns back, and in between it is kept.
        if (list->next() >= row_count)
            direction = 1;
        else if (list->first() == -1)
            direction = -1;
        // Set again each frame, so any slowing inside tick cannot build up.
        list->set_velocity(direction * fling_speed);
        list->tick(frame_seconds);
        list->draw(target, { 0, 0 });
    }
};

Screen& the_screen()
{
    // Built on the first call, which the benchmarks make before their timed loops.
    static Screen s_screen;
    return s_screen;
}

void BM_FillRect(benchmark::State& state)
{
    Screen& s = the_screen();
    for (auto _ : state) {
        fill_rect(s.target, { 0, 0 }, screen, { 12, 34, 56 });
        benchmark::ClobberMemory();
    }
}

void BM_FlingFrame(benchmark::State& state)
{
    Screen& s = the_screen();
    // Ten untimed frames keep the cost of the first rows out of the result.
    for (int i = 0; i < 10; ++i)
        s.frame();
    for (auto _ : state) {
        s.frame();
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_FillRect);
BENCHMARK(BM_FlingFrame);

}

int main(int argc, char** argv)
{
    auto times = bench::run_all(argc, argv);
    // The names must match the registered functions; 12 is the bound on the ratio.
    bench::figure("list.fling_frame_500_text_rows / fill_rect of the screen",
        bench::ratio(times, "BM_FlingFrame", "BM_FillRect"), "x", 12);
    return 0;
}
