// One incoming SMS on a running instance, on a phone of 2,000 and on one of
// 100,000 messages (500 chats each, in the program's own folders, with the
// chat cache): the update that reads it, files it, saves the cache and moves
// it into the own folders. The update must not grow with the store, apart
// from the cache write, which writes every chat by design; so the figures
// are, side by side in one run:
// - the update with its cache write left out, 100,000 / 2,000 messages
//   (bound 3);
// - the cache write alone, 100,000 / 2,000 messages (reported);
// - the whole update, 100,000 / 2,000 messages (reported).
#include "bench_device.h"
#include "bench_phone.h"
#include "bench_support.h"
#include "chats/chat_model.h"
#include "host/device.h"
#include "host/faults.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

namespace {

struct Phone {
    std::unique_ptr<bench::BenchDevice> device;
    bench::Conversations shape;
};

Phone s_small;
Phone s_large;

bool make_phone(Phone& phone, int per_chat)
{
    phone.device = std::make_unique<bench::BenchDevice>("update_bench", bench::BenchDevice::Store::Empty);
    phone.shape = { 500, per_chat, 0 };
    std::string error;
    if (!bench::prepare_store(error)
        || !bench::file_conversations(phone.shape, u"Pellora/Incoming", u"Pellora/Sent", error)) {
        std::fprintf(stderr, "update_bench: %s\n", error.c_str());
        return false;
    }
    // The run that builds the chats and writes the cache.
    ChatModel model;
    return model.chat_count() == phone.shape.chats;
}

void make_current(const Phone& phone)
{
    std::string error;
    if (!host::Device::open(phone.device->root(), error)) {
        std::fprintf(stderr, "update_bench: %s\n", error.c_str());
        std::exit(1);
    }
}

// Until an update files it; false when that takes more than a few.
bool file_one_sms(ChatModel& model, int chat)
{
    std::string error;
    if (!bench::receive_sms(chat, error))
        return false;
    for (int tick = 0; tick < 3; ++tick) {
        if (model.update_chats(true, true, nullptr))
            return true;
    }
    return false;
}

// The cache write is measured on its own; in the update it can be left out
// by making the cache file fail to open, which ends the write at once.
enum class CacheWrite { Kept, LeftOut };

void update_after_one_sms(benchmark::State& state, const Phone& phone, CacheWrite cache)
{
    make_current(phone);
    ChatModel model;
    model.start(nullptr);
    int chat = 0;
    if (!file_one_sms(model, chat++)) {
        state.SkipWithError("no SMS was filed");
        return;
    }
    for (auto _ : state) {
        // The listing kept from the update that filed the last SMS names
        // that one, since moved: the next update only finds this out and
        // opens the store afresh, and the one after files the new SMS. That
        // one is measured.
        state.PauseTiming();
        std::string error;
        bool stale = bench::receive_sms(chat++ % phone.shape.chats, error) && !model.update_chats(true, true, nullptr);
        if (cache == CacheWrite::LeftOut)
            host::inject_fault("file.open");
        state.ResumeTiming();
        bool filed = stale && model.update_chats(true, true, nullptr);
        state.PauseTiming();
        host::clear_faults();
        state.ResumeTiming();
        if (!filed) {
            state.SkipWithError(stale ? "the SMS was not filed" : "the update did not go as it should");
            break;
        }
    }
}

void cache_write(benchmark::State& state, const Phone& phone)
{
    make_current(phone);
    ChatModel model;
    for (auto _ : state)
        model.save_cache();
}

}

int main(int argc, char** argv)
{
    if (!make_phone(s_small, 4) || !make_phone(s_large, 200))
        return 1;
    for (auto [size, phone] : { std::pair { "2000", &s_small }, std::pair { "100000", &s_large } }) {
        benchmark::RegisterBenchmark((std::string("update_") + size).c_str(), [phone](benchmark::State& state) {
            update_after_one_sms(state, *phone, CacheWrite::LeftOut);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("whole_update_") + size).c_str(), [phone](benchmark::State& state) {
            update_after_one_sms(state, *phone, CacheWrite::Kept);
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("cache_write_") + size).c_str(), [phone](benchmark::State& state) {
            cache_write(state, *phone);
        })->Unit(benchmark::kMillisecond);
    }
    auto times = bench::run_all(argc, argv);
    bench::figure("update after one SMS, cache write left out, 100,000 / 2,000 SMS",
        bench::ratio(times, "update_100000", "update_2000"), "x", 3);
    bench::figure(
        "cache write alone, 100,000 / 2,000 SMS", bench::ratio(times, "cache_write_100000", "cache_write_2000"), "x");
    bench::figure("whole update after one SMS, 100,000 / 2,000 SMS",
        bench::ratio(times, "whole_update_100000", "whole_update_2000"), "x");
    s_large.device.reset();
    s_small.device.reset();
    return 0;
}
