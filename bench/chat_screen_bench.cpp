#include "bench_device.h"
#include "bench_support.h"
#include "chats/chat_model.h"
#include "core/registry_access.h"
#include "draw/blit.h"
#include "host/clock.h"
#include "host/headless_kit.h"
#include "host/message_queue.h"
#include "host/store_admin.h"
#include "host/text.h"
#include "screen_layer/application.h"
#include "screens/form_chat.h"
#include "screens/recipient_picker.h"
#include "skin/properties.h"
#include "widgets/text_edit.h"
#include "widgets/vlist.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

// The chat screen on a 480 x 640 phone at 192 dpi with a conversation of
// 2,000 messages known from the cache (so every message is read from the
// store when it is first shown):
// - opening it (set_chat to its first frame) against reading the messages
//   that first frame shows, and against opening a chat of 20 messages (the
//   open must not grow with the chat);
// - one keystroke in the reply box to the next frame against one fill_rect
//   of the screen.
namespace {

constexpr int s_messages = 2000;
constexpr int s_small_messages = 20;
constexpr double s_frame = 0.02;
const std::u16string s_number = u"+79161234567";
const std::u16string s_small_number = u"+79035550123";

class NoPicker : public RecipientPicker {
public:
    void pick_recipients(bool) override { }
};

std::unique_ptr<bench::BenchDevice> s_device;

[[noreturn]] void fail(const std::string& why)
{
    std::fprintf(stderr, "chat_screen_bench: %s\n", why.c_str());
    std::exit(1);
}

// A conversation over some weeks in two languages, texts of every length,
// ending at the same time whatever its length, so that every chat opens to
// the same rows.
void fill_chat(host::StoreAdmin& admin, const std::u16string& number, int count)
{
    std::string error;
    int64_t store = *admin.sms_store();
    std::optional<int64_t> incoming = admin.find_folder(store, u"Pellora/Incoming");
    std::optional<int64_t> sent = admin.find_folder(store, u"Pellora/Sent");
    if (!incoming || !sent)
        fail("no own folders");
    const std::u16string texts[] = {
        u"Привет! Ты где?",
        u"On my way, see you at seven at the usual place. Bring the books, please, I need them back by Friday.",
        u"Ок",
        u"Купи хлеба и молока по дороге домой, а ещё позвони маме, она просила перезвонить вечером.",
        u"Thanks!",
    };
    std::vector<host::NewMessage> received;
    std::vector<host::NewMessage> written;
    int64_t time = 133500000000000000LL;
    for (int m = 0; m < s_messages; ++m) {
        // A few messages a day: the separators show up between them.
        time += (m % 7 == 0 ? 86400LL : 1200LL) * 10000000LL;
        if (m < s_messages - count)
            continue;
        host::NewMessage message;
        message.record.subject = texts[m % 5];
        message.record.modified = time;
        message.record.message_class = u"IPM.SMStext";
        if (m % 2 == 0) {
            message.record.flags = host::MSGFLAG_READ;
            message.record.sender_name = number;
            message.record.sender_address = number;
            received.push_back(std::move(message));
        } else {
            message.record.flags = host::MSGFLAG_READ | host::MSGFLAG_FROMME;
            host::RecipientRecord recipient;
            recipient.type = host::MAPI_TO;
            recipient.display_name = number;
            recipient.email_address = number;
            recipient.address_type = u"SMS";
            message.recipients.push_back(std::move(recipient));
            written.push_back(std::move(message));
        }
    }
    if (!admin.add_messages(*incoming, received, nullptr, error) || !admin.add_messages(*sent, written, nullptr, error))
        fail(error);
}

void fill_store()
{
    std::string error;
    std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open_device(error);
    if (!admin)
        fail(error);
    fill_chat(*admin, s_number, s_messages);
    fill_chat(*admin, s_small_number, s_small_messages);
}

// The program's own compiled skins, installed as `phone install` installs
// them.
void install_skin()
{
    std::filesystem::path from = PELLORA_BINARY_DIR "/skins/bin";
    std::filesystem::path to = host::Device::the().files_dir() / "Program Files" / "Pellora" / "skins" / "bin";
    std::error_code code;
    std::filesystem::create_directories(to, code);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive, code);
    if (code)
        fail("no compiled skins in " + from.string() + ": " + code.message());
}

struct Screen {
    std::unique_ptr<ChatModel> model;
    std::unique_ptr<Application> application;
    Properties skin;
    NoPicker picker;
    std::unique_ptr<FormChat> form;
    Chat* chat = nullptr;
    Chat* small_chat = nullptr;
    RenderSurface target;

    Screen()
    {
        host::use_virtual_clock(true);
        host::install_kit(std::make_unique<host::HeadlessKit>());
        application = std::make_unique<Application>(u"Pellora");
        application->set_direct_mode(application->screen_metrics().orientation);
        // The chats as the cache knows them: identifiers only.
        model = std::make_unique<ChatModel>();
        chat = find_chat(s_messages);
        small_chat = find_chat(s_small_messages);
        if (!skin.load_skin(u"%app_path%/skins/bin/default.skin", application->screen_metrics()))
            fail("the skin does not load");
        form = std::make_unique<FormChat>(skin, *model, picker);
        ScreenMetrics metrics = application->screen_metrics();
        target.recreate({ metrics.client_width, metrics.client_height });
        model->select_by_key(chat->key);
        application->push_form(form.get(), false);
    }

    Chat* find_chat(int messages)
    {
        for (int32_t index = 0; index < model->chat_count(); ++index) {
            if (model->chat(index)->messages.size() == size_t(messages))
                return model->chat(index);
        }
        fail("the chats were not rebuilt from the cache");
    }

    // Opened as the chat list opens it: the chat is the one selected, so
    // it has no copy line.
    void open(Chat& which)
    {
        model->select_by_key(which.key);
        form->set_chat(which);
        frame();
    }

    void frame()
    {
        application->advance(s_frame);
        application->paint(target);
    }

    // The messages near the end (where a chat opens) back to what the
    // cache gives: not read yet.
    void forget_tail(Chat& which)
    {
        size_t count = which.messages.size();
        for (size_t index = count - std::min<size_t>(count, 60); index < count; ++index) {
            Message& message = which.messages[index];
            message = Message { message.id, {}, {}, {}, {}, 0, 0, message.kind, {}, {} };
        }
    }
};

std::unique_ptr<Screen> s_screen;

Screen& the_screen()
{
    if (!s_screen)
        s_screen = std::make_unique<Screen>();
    return *s_screen;
}

void open_repeatedly(benchmark::State& state, Chat& chat)
{
    Screen& s = the_screen();
    s.model->select_by_key(chat.key);
    for (auto _ : state) {
        state.PauseTiming();
        s.forget_tail(chat);
        state.ResumeTiming();
        s.form->set_chat(chat);
        s.frame();
        benchmark::ClobberMemory();
    }
}

void BM_OpenChat(benchmark::State& state)
{
    open_repeatedly(state, *the_screen().chat);
}

void BM_OpenSmallChat(benchmark::State& state)
{
    open_repeatedly(state, *the_screen().small_chat);
}

// What the first frame of an opened chat reads: the messages of its rows,
// and the one above the first row, whose date decides that row's separator.
void BM_LoadShownRows(benchmark::State& state)
{
    Screen& s = the_screen();
    s.forget_tail(*s.chat);
    s.open(*s.chat);
    int32_t from = std::max(s.form->list().first(), 0);
    int32_t to = s.form->list().next();
    state.counters["rows"] = double(to - from);
    state.counters["items"] = double(s.form->list().item_count());
    for (auto _ : state) {
        state.PauseTiming();
        s.forget_tail(*s.chat);
        state.ResumeTiming();
        for (int32_t index = from; index < to; ++index)
            benchmark::DoNotOptimize(s.model->ensure_loaded(s.chat->messages[size_t(index)]));
        benchmark::ClobberMemory();
    }
}

// The drawing alone of an opened chat's first frame: its rows are built and
// read, and only their pictures and the screen are drawn again. Reported
// beside the open to show how much of it is drawing at this screen size.
void BM_PaintOpenedChat(benchmark::State& state)
{
    Screen& s = the_screen();
    s.forget_tail(*s.chat);
    s.open(*s.chat);
    VList& list = s.form->list();
    for (auto _ : state) {
        for (int32_t position = 0; position < list.item_count(); ++position)
            list.item_at(position)->mark_redraw();
        s.application->paint(s.target);
        benchmark::ClobberMemory();
    }
}

void BM_Keystroke(benchmark::State& state)
{
    Screen& s = the_screen();
    s.open(*s.chat);
    s.form->edit().focus();
    s.form->edit().set_text(u"");
    s.frame();
    int typed = 0;
    for (auto _ : state) {
        // A reply of up to two messages' length, then a fresh one.
        if (++typed == 300) {
            state.PauseTiming();
            s.form->edit().set_text(u"");
            s.frame();
            typed = 0;
            state.ResumeTiming();
        }
        s.application->on_char(typed % 6 == 5 ? u" " : u"ж");
        s.frame();
        benchmark::ClobberMemory();
    }
}

void BM_FillRect(benchmark::State& state)
{
    Screen& s = the_screen();
    Point size = s.target.size();
    for (auto _ : state) {
        fill_rect(s.target, { 0, 0 }, size, { 12, 34, 56 });
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_OpenChat);
BENCHMARK(BM_OpenSmallChat);
BENCHMARK(BM_LoadShownRows);
BENCHMARK(BM_PaintOpenedChat);
BENCHMARK(BM_Keystroke);
BENCHMARK(BM_FillRect);

}

int main(int argc, char** argv)
{
    s_device = std::make_unique<bench::BenchDevice>("chat_screen_bench", bench::BenchDevice::Store::Empty);
    reg_write_dword(u"HKEY_CURRENT_USER\\Software\\Korvane", u"Log", 0);
    std::string error;
    {
        std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open_device(error);
        if (!admin || !admin->add_store(u"SMS", error))
            fail("no store: " + error);
    }
    // A first run makes the program's own folders; the messages go there, as
    // after months of use; a second run rebuilds the chat and writes the cache.
    {
        ChatModel first;
    }
    fill_store();
    {
        ChatModel rebuilt;
    }
    install_skin();
    auto times = bench::run_all(argc, argv);
    bench::figure("chat.open_2000_messages / ensure_loaded of the rows shown",
        bench::ratio(times, "BM_OpenChat", "BM_LoadShownRows"), "x", 3);
    // Ours: the open reads and builds only what it shows.
    bench::figure("chat.open_2000_messages / open of 20 messages",
        bench::ratio(times, "BM_OpenChat", "BM_OpenSmallChat"), "x", 1.5);
    bench::figure("chat.first_frame_drawing / ensure_loaded of the rows shown",
        bench::ratio(times, "BM_PaintOpenedChat", "BM_LoadShownRows"), "x");
    bench::figure("chat.keystroke_to_next_frame / fill_rect of the screen",
        bench::ratio(times, "BM_Keystroke", "BM_FillRect"), "x", 10);
    // The screens go before the window layer's kit and the device.
    s_screen.reset();
    host::install_kit(nullptr);
    host::use_virtual_clock(false);
    s_device.reset();
    return 0;
}
