// The contacts screen's keystroke on a phone with 1,000 contacts and 3,000
// numbers, on the program's default skin: the filter over the whole number
// list, the list reset and the next frame (its rows made and the screen
// drawn), against lower-casing every name and number once (the
// least any filter that compares lower-cased texts must do).
#include "bench_device.h"
#include "bench_support.h"
#include "chats/chat_model.h"
#include "chats/types/number_key.h"
#include "draw/render_surface.h"
#include "host/headless_kit.h"
#include "host/text.h"
#include "screen_layer/application.h"
#include "screens/contacts_owner.h"
#include "screens/form_contacts.h"
#include "skin/properties.h"
#include "widgets/vlist.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int s_contacts = 1000;
constexpr double s_frame = 0.02;

const char16_t* const s_first_names[] = { u"Anna", u"Bernd", u"Carla", u"Dmitri", u"Elena", u"Frank", u"Галина",
    u"Иван", u"Joanna", u"Ksenia", u"Леонид", u"Marta", u"Наталья", u"Oskar", u"Павел", u"Quentin" };
const char16_t* const s_last_names[] = { u"Berg", u"Андреева", u"Schulz", u"Петров", u"Novak", u"Wagner", u"Смирнова",
    u"Keller", u"Волков", u"Fischer", u"Lange", u"Морозов", u"Hoffmann", u"Klein" };
const char16_t* const s_labels[] = { u"mobile", u"business", u"home" };

// The form wants an owner to report to; these handlers do nothing, so a measured keystroke carries
// no work from outside the form.
class NoOwner : public ContactsOwner {
public:
    void open_chat(const Chat&) override { }
    void copies_changed() override { }
};

// Pads on the left with zeros up to width: digits(53, 7) gives "0000053". A value already wider
// than width is kept whole, since max holds the count of added zeros at 0 instead of letting a
// negative one become a huge size_t.
std::u16string digits(int value, int width)
{
    std::string text = std::to_string(value);
    text.insert(0, size_t(std::max(0, width - int(text.size()))), '0');
    return host::to_utf16(text);
}

// The device is declared first, so it exists before the constructor body runs and is destroyed
// after all the other members.
struct Picker {
    bench::BenchDevice device { "contacts_bench", bench::BenchDevice::Store::Empty };
    std::unique_ptr<Application> application;
    std::unique_ptr<ChatModel> model;
    Properties properties;
    NoOwner owner;
    std::unique_ptr<FormContacts> form;
    RenderSurface screen;

    Picker()
    {
        host::install_kit(std::make_unique<host::HeadlessKit>());
        application = std::make_unique<Application>(u"Pellora");
        application->set_direct_mode(application->screen_metrics().orientation);
        ScreenMetrics metrics = application->screen_metrics();
        // The surface takes its size from the application's client area, so paint has a target of
        // the whole screen.
        screen.recreate({ metrics.client_width, metrics.client_height });
        // The program's own skin, with its artwork, as the build made it.
        std::filesystem::path bin = device.root() / "files" / "Temp" / "bin";
        // The device's files folder is the root of the paths the program sees: what is copied to
        // files/Temp/bin here is loaded below as \Temp\bin\default.skin. If the copy fails, the
        // load is not tried and the run ends, as a figure without the skin would mean nothing.
        std::error_code error;
        std::filesystem::copy(PELLORA_BINARY_DIR "/skins/bin", bin, std::filesystem::copy_options::recursive, error);
        if (error || !properties.load_skin(u"\\Temp\\bin\\default.skin", application->screen_metrics())) {
            std::fprintf(stderr, "contacts_bench: the program's default skin did not load\n");
            std::exit(1);
        }
        model = std::make_unique<ChatModel>();
        for (int contact = 0; contact < s_contacts; ++contact) {
            // Adding contact / 16 shifts the last names by one after each round of first names,
            // which varies the pairs. Contact 17 takes first name 1 and last name (1 + 17) % 14 =
            // 4: "Bernd Novak 17". The number at the end keeps every name distinct.
            std::u16string name = std::u16string(s_first_names[contact % 16]) + u" "
                + s_last_names[(contact / 16 + contact) % 14] + u" " + digits(contact, 1);
            for (int kind = 0; kind < 3; ++kind) {
                // contact * 3 + kind differs for every entry, so no number occurs twice. Contact
                // 17 with kind 2 gives 50 + 20 + 3 = 73 and 53, hence "+49 173 0000053".
                std::u16string number
                    = u"+49 1" + digits(50 + kind * 10 + contact % 7, 2) + u" " + digits(contact * 3 + kind, 7);
                model->numbers().add({ name, number, s_labels[kind], number_key(number), contact, 0 });
            }
        }
        // The entries went straight into the model's list in contact order, so they are sorted
        // once here, before the form is made over them.
        model->sort_numbers();
        form = std::make_unique<FormContacts>(properties, *model, owner);
        form->set_multi_mode(false);
        form->reset(true);
        application->push_form(form.get(), false);
        frame();
        form->edit().focus();
        // Leaves "a" in the box, the text from which BM_FilterKeystroke starts to alternate.
        application->on_char(u"a");
        frame();
    }
    // Takes things down in the reverse of the order they were made. Left to the members' own
    // destruction, the form and the application would go only after this body, when the kit is
    // already removed.
    ~Picker()
    {
        form.reset();
        application.reset();
        model.reset();
        host::install_kit(nullptr);
    }

    // The next frame: time advanced (the list makes its rows) and the
    // screen drawn.
    void frame()
    {
        application->advance(s_frame);
        application->paint(screen);
    }
};

Picker& the_picker()
{
    // Built on the first call, which each benchmark makes before its timed loop, so the setup is
    // not measured. Both benchmarks share it, and the text in the box carries over from run to
    // run.
    static Picker s_picker;
    return s_picker;
}

void BM_LowerNamesAndNumbers(benchmark::State& state)
{
    Picker& picker = the_picker();
    for (auto _ : state) {
        for (const NumberEntry& entry : picker.model->numbers().entries()) {
            std::u16string name = host::lower(entry.name);
            std::u16string number = host::lower(entry.number);
            benchmark::DoNotOptimize(name.data());
            benchmark::DoNotOptimize(number.data());
        }
    }
}

// One keystroke each: "a" becomes "an", then "an" becomes "a" again, with
// the frame that follows it.
void BM_FilterKeystroke(benchmark::State& state)
{
    Picker& picker = the_picker();
    KeyEvent backspace { int(KeyCode::Backspace), true, true };
    // The branch looks at the text itself and keeps no count, because a run may end on "an" and
    // the next one must go on from there. The time reported is the mean over typing and deleting.
    for (auto _ : state) {
        if (picker.form->edit().text() == u"a")
            picker.application->on_char(u"n");
        else
            picker.application->on_key(backspace);
        picker.frame();
        benchmark::DoNotOptimize(picker.form->list().item_count());
    }
    // Holds for "a" and "an" alike: some rows must be left, but fewer than all 3,000, or the
    // keystrokes timed did no real filtering.
    if (picker.form->list().item_count() == 0 || picker.form->filtered().size() >= size_t(3 * s_contacts))
        state.SkipWithError("the filter did not narrow the list");
}

BENCHMARK(BM_LowerNamesAndNumbers);
BENCHMARK(BM_FilterKeystroke);

}

int main(int argc, char** argv)
{
    auto times = bench::run_all(argc, argv);
    bench::figure("contacts.filter_keystroke_3000_numbers / lower-casing them once",
        bench::ratio(times, "BM_FilterKeystroke", "BM_LowerNamesAndNumbers"), "x", 4);
    return 0;
}
