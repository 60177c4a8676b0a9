// The message store of a new device: store.db with one SMS store and its
// standard folders; with --demo also an e-mail store (listed first, so the
// program has to pass it by) and some 400 SMS in 15 conversations. After
// every command the transport runs, so SMS submitted on the phone move on.
#include "command.h"
#include "host/clock.h"
#include "host/device.h"
#include "host/store_admin.h"
#include "host/store_transport.h"

#include <algorithm>
#include <cstdio>

namespace phone {

namespace {

// File times count units of 100 nanoseconds, so a second is ten million of them.
constexpr int64_t s_units_per_second = 10000000;
constexpr int64_t s_units_per_day = 86400 * s_units_per_second;

// One row of the demo's cast. The two flags choose the text table in pick_text, and the strings
// are literals, so the pointers stay valid for the whole run.
struct Correspondent {
    const char16_t* name;
    const char16_t* number;
    bool cyrillic;
    // At least 1: demo_messages overwrites the last of the drawn times, which must exist.
    int messages;
    // pick_text tests this before cyrillic, and demo_messages then makes no outgoing message for
    // the row.
    bool incoming_only; // a network or service sender
};

// The order of the rows matters. The index sets how many hours ago a conversation ended and which
// ones end unread (0, 2 and 8), the group messages name their two people by index, and the
// delivery report belongs to row 0. The counts add up to 400; group messages and the report pair
// come on top.
const Correspondent s_correspondents[] = {
    { u"Анна Смирнова", u"+79161234567", true, 60, false },
    { u"Dmitry Volkov", u"+79035551234", false, 45, false },
    { u"Мама", u"+79267654321", true, 40, false },
    { u"Sarah Miller", u"+447700900123", false, 35, false },
    { u"Иван Петров", u"89161112233", true, 30, false },
    { u"Office", u"+74951234567", false, 28, false },
    { u"Ольга", u"+79998887766", true, 26, false },
    { u"Tom Becker", u"+4915112345678", false, 24, false },
    { u"MTS", u"MTS", true, 20, true },
    { u"Сергей Кузнецов", u"+79104445566", true, 20, false },
    { u"Lucy", u"+12025550147", false, 18, false },
    { u"Бабушка", u"+78452223344", true, 16, false },
    { u"Max", u"+79215550011", false, 14, false },
    { u"Елена Соколова", u"+79057778899", true, 12, false },
    { u"900", u"900", true, 12, true },
};

// pick_text takes the size of the table from the array, so lines can be added freely, but a new
// length changes the remainders and so reshuffles the texts of the demo.
const char16_t* const s_cyrillic_texts[] = {
    u"Привет! Как дела?",
    u"Я уже еду, буду минут через двадцать.",
    u"Перезвони, когда освободишься.",
    u"Спасибо большое!",
    u"Договорились, до встречи в шесть.",
    u"Купи, пожалуйста, хлеба и молока.",
    u"С днём рождения! Счастья, здоровья и удачи!",
    u"Не могу сейчас говорить, я на совещании.",
    u"Посмотри почту, я отправил документы.",
    u"Хорошо, завтра обсудим.",
    u"Ты где? Мы тебя ждём.",
    u"Всё в порядке, не волнуйся.",
    u"Во сколько завтра встречаемся?",
    u"Отличная новость! Поздравляю!",
    u"Забери детей из школы, я задерживаюсь.",
    u"Скинь адрес, пожалуйста.",
    u"Погода сегодня чудесная, пойдём гулять?",
    u"Позвоню вечером.",
};

const char16_t* const s_latin_texts[] = {
    u"Hi! How are you?",
    u"On my way, see you in twenty minutes.",
    u"Call me when you are free.",
    u"Thanks a lot!",
    u"Deal, see you at six.",
    u"Could you pick up some bread on the way home?",
    u"Happy birthday! All the best!",
    u"Can't talk now, in a meeting.",
    u"Check your mail, I sent the documents.",
    u"OK, let's discuss it tomorrow.",
    u"Where are you? We are waiting.",
    u"All good, don't worry.",
    u"What time do we meet tomorrow?",
    u"Great news, congratulations!",
    u"The train is late again, sorry.",
    u"Send me the address, please.",
    u"Lovely weather today, shall we go for a walk?",
    u"I'll call you tonight.",
};

const char16_t* const s_service_texts[] = {
    u"Баланс: 254,30 р. Подключите автоплатёж и забудьте о пополнении.",
    u"Покупка 1 250 р. Карта *4821. Доступно 18 430 р.",
    u"Ваш код подтверждения: 4471. Никому его не сообщайте.",
    u"Зачисление 15 000 р. Карта *4821.",
    u"Услуга «Интернет 5 ГБ» подключена.",
};

// The same demo on every device: a small linear congruential generator.
class DemoRandom {
public:
    // Advances the state modulo 2^64 and returns its upper 31 bits, because the low bits of such a
    // generator repeat after short periods.
    uint32_t next()
    {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return uint32_t(m_state >> 33);
    }
    // A number from 0 to bound - 1. The bound must be positive, since zero would divide by zero.
    int below(int bound) { return int(next() % uint32_t(bound)); }

private:
    // A fixed seed makes each generator run through the same sequence. The spans that
    // demo_messages draws from do not depend on the clock either, so two runs differ only by a
    // shift in time.
    uint64_t m_state = 0x5EED1234ULL;
};

// The direction travels beside the message because file_demo sorts both kinds together first and
// only then splits them into the two folders.
struct DemoMessage {
    bool incoming;
    host::NewMessage message;
};

host::RecipientRecord recipient(const Correspondent& to)
{
    host::RecipientRecord record;
    record.type = host::MAPI_TO;
    record.display_name = to.name;
    record.email_address = to.number;
    record.address_type = u"SMS";
    return record;
}

// The text of an SMS goes into the subject. The sender stands on the record itself, and no
// recipients are added.
host::NewMessage incoming(const Correspondent& from, std::u16string text, int64_t time, bool read)
{
    host::NewMessage message;
    message.record.flags = read ? host::MSGFLAG_READ : 0;
    message.record.subject = std::move(text);
    message.record.modified = time;
    message.record.sender_name = from.name;
    message.record.sender_address = from.number;
    message.record.message_class = u"IPM.SMStext";
    return message;
}

// The counterpart of incoming: no sender is set, the message counts as read and from the owner,
// and the other side is in the recipients. The pointers are used only during the call.
host::NewMessage outgoing(std::vector<const Correspondent*> to, std::u16string text, int64_t time)
{
    host::NewMessage message;
    message.record.flags = host::MSGFLAG_READ | host::MSGFLAG_FROMME;
    message.record.subject = std::move(text);
    message.record.modified = time;
    message.record.message_class = u"IPM.SMStext";
    message.record.status = 0x40000;
    // Two correspondents give one message with two recipients, not two messages.
    for (const Correspondent* correspondent : to)
        message.recipients.push_back(recipient(*correspondent));
    return message;
}

// Each branch draws exactly one number, so the kind of correspondent does not shift the random
// sequence for later messages.
std::u16string pick_text(DemoRandom& random, const Correspondent& with)
{
    // This test comes first because the service senders are also marked cyrillic and would
    // otherwise chat like friends.
    if (with.incoming_only)
        return s_service_texts[random.below(int(std::size(s_service_texts)))];
    if (with.cyrillic)
        return s_cyrillic_texts[random.below(int(std::size(s_cyrillic_texts)))];
    return s_latin_texts[random.below(int(std::size(s_latin_texts)))];
}

// About five months of conversations ending a little before now; the newest
// message of three conversations is left unread.
std::vector<DemoMessage> demo_messages(int64_t now)
{
    DemoRandom random;
    std::vector<DemoMessage> messages;
    int64_t start = now - 150 * s_units_per_day;
    // All conversations draw from one generator in turn, so a changed message count in one row
    // changes the times and texts of the rows after it.
    for (size_t c = 0; c < std::size(s_correspondents); ++c) {
        const Correspondent& with = s_correspondents[c];
        // The conversations end an hour apart: row 0 one hour ago, row 14 fifteen hours ago. This
        // gives a list sorted by newest message a definite order.
        int64_t last = now - int64_t(c + 1) * 3600 * s_units_per_second;
        std::vector<int64_t> times;
        // The times are whole seconds from the start, all earlier than last. For row 0 the span is
        // 150 * 86400 - 3600 = 12956400 seconds, well within the 31 bits that next returns.
        for (int i = 0; i < with.messages; ++i)
            times.push_back(
                start + int64_t(random.next() % uint32_t((last - start) / s_units_per_second)) * s_units_per_second);
        std::sort(times.begin(), times.end());
        // Every drawn time lies before last, so replacing the greatest one keeps the list sorted.
        times.back() = last;
        for (int i = 0; i < with.messages; ++i) {
            // The closing message is forced to be incoming, because the unread mark chosen below
            // is passed on only for incoming messages. A service sender skips the draw altogether.
            bool in = with.incoming_only || random.below(2) == 0 || i == with.messages - 1;
            bool newest = i == with.messages - 1;
            bool read = !(newest && (c == 0 || c == 2 || c == 8));
            if (in)
                messages.push_back({ true, incoming(with, pick_text(random, with), times[size_t(i)], read) });
            else
                messages.push_back({ false, outgoing({ &with }, pick_text(random, with), times[size_t(i)]) });
        }
    }
    // A few messages to two people at once.
    const std::pair<int, int> groups[] = { { 0, 6 }, { 1, 3 }, { 7, 12 } };
    // The group messages are 20, 29 and 38 days old. The first person's alphabet picks the text,
    // so both members of a pair should share it.
    for (size_t g = 0; g < std::size(groups); ++g) {
        const Correspondent& a = s_correspondents[size_t(groups[g].first)];
        const Correspondent& b = s_correspondents[size_t(groups[g].second)];
        int64_t time = now - int64_t(20 + g * 9) * s_units_per_day;
        messages.push_back({ false,
            outgoing({ &a, &b },
                a.cyrillic ? u"Собираемся в субботу в семь, приходите!" : u"Party on Saturday at seven, come along!",
                time) });
    }
    // The delivery report of the last message to Anna.
    const Correspondent& anna = s_correspondents[0];
    // Two hours ago is before the newest message of row 0, at one hour ago, so that conversation
    // still ends with its unread message.
    int64_t sent = now - 2 * 3600 * s_units_per_second;
    messages.push_back({ false, outgoing({ &anna }, u"Скоро буду!", sent) });
    // The report borrows the shape of an incoming SMS, five seconds after the message it confirms;
    // its message class is then replaced. The number in the text is written out and must match row
    // 0.
    host::NewMessage report = incoming(anna, u"Message to +79161234567 delivered", sent + 5 * s_units_per_second, true);
    report.record.message_class = u"REPORT.IPM.SMStext.DR";
    messages.push_back({ true, std::move(report) });
    return messages;
}

// Generates the demo, orders it by time and files it in two batches, one for each folder. False
// with a reason if a folder is absent or a batch cannot be added.
bool file_demo(host::StoreAdmin& admin, int64_t store, std::string& error)
{
    std::vector<DemoMessage> messages = demo_messages(host::utc_filetime_now());
    // Messages enter their folders in the order they arrived.
    std::stable_sort(messages.begin(), messages.end(), [](const DemoMessage& a, const DemoMessage& b) {
        // The time is dereferenced unchecked, which holds because incoming and outgoing both set
        // it. Equal times keep the order in which they were generated.
        return *a.message.record.modified < *b.message.record.modified;
    });
    std::vector<host::NewMessage> inbox;
    std::vector<host::NewMessage> sent;
    // The messages are moved out, so the combined list must not be read after this loop.
    for (DemoMessage& message : messages)
        (message.incoming ? inbox : sent).push_back(std::move(message.message));
    std::optional<int64_t> inbox_folder = admin.standard(store, host::StandardFolder::Inbox);
    std::optional<int64_t> sent_folder = admin.standard(store, host::StandardFolder::SentItems);
    if (!inbox_folder || !sent_folder) {
        error = "the SMS store has no inbox or sent items";
        return false;
    }
    // If the inbox cannot be filled, the sent items are not attempted.
    return admin.add_messages(*inbox_folder, inbox, nullptr, error)
        && admin.add_messages(*sent_folder, sent, nullptr, error);
}

// Creates the database at the open device's store path, reopens it for administration and adds the
// stores. Each step needs the one before, so the first failure ends it with the reason in error.
bool init_store(bool demo, std::string& error)
{
    host::Device* device = host::Device::current();
    if (!device) {
        error = "no device is open";
        return false;
    }
    if (!host::StoreAdmin::create(device->store_path(), error))
        return false;
    std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open(device->store_path(), error);
    if (!admin)
        return false;
    if (demo && !admin->add_store(u"ActiveSync", error))
        return false;
    // The identifier of the new store; zero means that it could not be added.
    int64_t store = admin->add_store(u"SMS", error);
    if (!store)
        return false;
    return !demo || file_demo(*admin, store, error);
}

// A hook returns nothing, so a failed transport run is reported on stderr and does not reach the
// command's own result.
void run_transport()
{
    std::string error;
    if (!host::run_transport_on_device(error))
        std::fprintf(stderr, "phone: %s\n", error.c_str());
}

InitStep s_store_init { "store", 10, &init_store };
// Order 10 puts the transport before the notification hook at 90, which then sees the counts that
// the transport leaves behind.
AfterCommandHook s_transport { "transport", 10, &run_transport };

}

}
