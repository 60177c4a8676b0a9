// Brisbel, the contact manager of the emulated phone. Pellora starts it with
// "open:" and a number to show or add that number's contact; this stand-in
// shows what it was asked: one line on standard output, and the same line
// appended to \Temp\Brisbel.txt on the device, so a user (or a test) can see
// that it started and for which number.
#include "host/device.h"
#include "host/files.h"
#include "host/text.h"

#include <cstdio>
#include <string>

namespace {

constexpr std::u16string_view s_journal = u"\\Temp\\Brisbel.txt";
// "Brisbel: open:+79161234567".
std::string describe(const std::string& request)
{
    return request.empty() ? std::string("Brisbel: started") : "Brisbel: " + request;
}

bool append_line(const std::string& line, std::string& error)
{
    host::File file;
    if (!file.open(s_journal, host::FileAccess::Write, host::FileCreation::OpenAlways)) {
        error = "cannot open " + host::to_utf8(s_journal);
        return false;
    }
    std::string text = line + "\n";
    if (!file.seek(0, host::SeekFrom::End) || file.write(text.data(), int64_t(text.size())) != int64_t(text.size())) {
        error = "cannot write " + host::to_utf8(s_journal);
        return false;
    }
    return true;
}

}

int main(int argc, char** argv)
{
    // The phone hands the parameter text over as one argument.
    std::string request = argc > 1 ? argv[1] : "";
    std::string line = describe(request);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);

    std::string error;
    if (!host::Device::open(host::Device::default_dir(), error)) {
        std::fprintf(stderr, "brisbel: %s\n", error.c_str());
        return 1;
    }
    if (!append_line(line, error)) {
        std::fprintf(stderr, "brisbel: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
