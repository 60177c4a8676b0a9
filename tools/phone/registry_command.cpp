// phone registry get|set|delete: the registry of the device, by full key name.
#include "command.h"
#include "host/registry.h"
#include "host/text.h"
#include "options.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace phone {

namespace {

const char* const s_help = "usage: phone registry get KEY VALUE\n"
                           "       phone registry set KEY VALUE dword N | string TEXT\n"
                           "       phone registry delete KEY [VALUE]\n\n"
                           "KEY is a full key name such as HKEY_CURRENT_USER\\Software\\Korvane (HKCU, HKLM,\n"
                           "HKCR and HKU abbreviate the roots); VALUE @ is the key's default value.\n"
                           "get prints `dword N`, `string TEXT` or `hex BYTES`. N is decimal or 0x hex.\n";

// The user's mistakes in registry.reg are reported on every use, with their
// lines, and the command goes on: readers skip those lines.
void report_problems(host::Registry& registry)
{
    for (const std::string& problem : registry.problems())
        std::fprintf(stderr, "phone: %s: %s\n", registry.file().c_str(), problem.c_str());
}

// False when the text does not start with a known root; on success `subkey` holds what follows the
// root.
bool parse_key(const std::string& text, host::RegRoot& root, std::u16string& subkey)
{
    return host::parse_key_name(host::to_utf16(text), root, subkey);
}

// The default value of a key is the one with the empty name. A value literally called @ therefore
// cannot be reached from this command.
std::u16string value_name(const std::string& text)
{
    return text == "@" ? std::u16string() : host::to_utf16(text);
}

// Accepts the text only when all of it is a number that fits 32 bits; `out` is left alone on
// failure.
bool parse_dword(const std::string& text, uint32_t& out)
{
    // strtoull would accept a sign and negate the number in unsigned arithmetic, so a leading sign
    // is turned away first.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return false;
    // strtoull sets errno on overflow but does not clear it on success, so an older error would
    // otherwise look like a failure here.
    errno = 0;
    char* end = nullptr;
    // The base is chosen here and not left to strtoull, which would read a leading zero as octal:
    // `010` is 10 and `0x10` is 16.
    unsigned long long number = std::strtoull(text.c_str(), &end, text.starts_with("0x") ? 16 : 10);
    // `12x` fails because the end pointer stops at the x. 4294967295 is the largest number that
    // passes; 4294967296 parses well but is too large for a dword.
    if (errno != 0 || !end || *end != '\0' || number > 0xFFFFFFFFull)
        return false;
    out = uint32_t(number);
    return true;
}

void print_value(const host::RegValue& value)
{
    switch (value.type) {
    case host::RegType::Dword:
        std::printf("dword %u\n", value.dword);
        return;
    case host::RegType::String:
        std::printf("string %s\n", host::to_utf8(value.text).c_str());
        return;
    // Types without a form of their own are shown as raw bytes: 01 and FF print as `01,ff`.
    // Anything but Binary also gets its type number in hex after the word, so the output does not
    // hide which type it was.
    default: {
        std::string bytes;
        for (uint8_t byte : value.bytes) {
            char item[4];
            std::snprintf(item, sizeof item, "%02x", byte);
            bytes += (bytes.empty() ? "" : ",") + std::string(item);
        }
        if (value.type == host::RegType::Binary)
            std::printf("hex %s\n", bytes.c_str());
        else
            std::printf("hex(%x) %s\n", unsigned(value.type), bytes.c_str());
    }
    }
}

int run_get(host::Registry& registry, const std::vector<std::string>& words)
{
    // The word `get` itself is counted, so KEY and VALUE make three. The same holds for the counts
    // in run_set and run_delete.
    if (words.size() != 3)
        return usage_error("registry get needs KEY VALUE");
    host::RegRoot root;
    std::u16string subkey;
    if (!parse_key(words[1], root, subkey))
        return usage_error("unknown registry root in " + words[1]);
    // A missing value is an ordinary answer with status 1 and a plain message, not a usage error.
    std::optional<host::RegValue> value = registry.query(root, subkey, value_name(words[2]));
    if (!value) {
        std::fprintf(stderr, "phone: no value %s under %s\n", words[2].c_str(), words[1].c_str());
        return 1;
    }
    print_value(*value);
    return 0;
}

// The registry file and the system's reason (a read-only device, a full disk).
int write_failed(const host::Registry& registry)
{
    const std::string& reason = registry.last_error();
    // The text built for an empty reason is a temporary that lives until the call ends, so its
    // c_str() must stay inside this expression.
    std::fprintf(
        stderr, "phone: %s\n", reason.empty() ? ("cannot write " + registry.file().string()).c_str() : reason.c_str());
    return 1;
}

int run_set(host::Registry& registry, const std::vector<std::string>& words)
{
    // TEXT has to arrive as one argument: unquoted words raise the count above five and are
    // refused, not joined as `phone run` does with its words.
    if (words.size() != 5)
        return usage_error("registry set needs KEY VALUE dword N or KEY VALUE string TEXT");
    host::RegRoot root;
    std::u16string subkey;
    if (!parse_key(words[1], root, subkey))
        return usage_error("unknown registry root in " + words[1]);
    host::RegValue value;
    if (words[3] == "dword") {
        uint32_t number = 0;
        if (!parse_dword(words[4], number))
            return usage_error("not a dword (0 to 4294967295): " + words[4]);
        value = host::RegValue::number(number);
    } else if (words[3] == "string") {
        value = host::RegValue::string(host::to_utf16(words[4]));
    } else {
        return usage_error("unknown value type " + words[3] + " (dword or string)");
    }
    // Tested before the registry is touched, so that a bad name is reported as the user's mistake
    // and not as a failed write.
    if (!host::valid_registry_name(subkey) || !host::valid_registry_name(value_name(words[2])))
        return usage_error("a key or value name cannot hold control characters");
    if (!registry.set(root, subkey, value_name(words[2]), value))
        return write_failed(registry);
    return 0;
}

int run_delete(host::Registry& registry, const std::vector<std::string>& words)
{
    if (words.size() != 2 && words.size() != 3)
        return usage_error("registry delete needs KEY [VALUE]");
    host::RegRoot root;
    std::u16string subkey;
    if (!parse_key(words[1], root, subkey))
        return usage_error("unknown registry root in " + words[1]);
    // Without VALUE the whole key goes; with it only that value, where @ means the default one.
    if (words.size() == 2) {
        // A root alone, such as HKCU, parses well and leaves the subkey empty, so it has to be
        // caught here before remove_key sees it.
        if (subkey.empty())
            return usage_error("a root key cannot be deleted");
        if (!registry.remove_key(root, subkey)) {
            // remove_key answers false both when the key is absent and when the change could not
            // be written. last_error tells them apart: a reason means a failed write, an empty
            // text means there was no such key.
            if (!registry.last_error().empty())
                return write_failed(registry);
            std::fprintf(stderr, "phone: no key %s\n", words[1].c_str());
            return 1;
        }
        return 0;
    }
    if (!registry.remove_value(root, subkey, value_name(words[2]))) {
        // The same two meanings of false as for a key above.
        if (!registry.last_error().empty())
            return write_failed(registry);
        std::fprintf(stderr, "phone: no value %s under %s\n", words[2].c_str(), words[1].c_str());
        return 1;
    }
    return 0;
}

int run_registry(const std::vector<std::string>& args)
{
    ParsedOptions options;
    // The empty table means that every `--` option except --help is refused. A text that begins
    // with two dashes needs a bare `--` before it, as in `registry set KEY VALUE string -- --x`.
    if (std::optional<int> status = parse_command(args, {}, s_help, options))
        return *status;
    const std::vector<std::string>& words = options.words;
    if (words.empty())
        return usage_error("registry needs get, set or delete (see phone registry --help)");
    // Reached only after parsing, so help and option errors answer without loading the registry or
    // reporting its problems.
    host::Registry& registry = host::Registry::the();
    report_problems(registry);
    if (words[0] == "get")
        return run_get(registry, words);
    if (words[0] == "set")
        return run_set(registry, words);
    if (words[0] == "delete")
        return run_delete(registry, words);
    return usage_error("unknown registry command " + words[0] + " (get, set or delete)");
}

// Nothing else in this file uses this object: main finds it through commands() and calls
// run_registry by its pointer. Its first text is the word typed on the command line.
PhoneCommand s_registry { "registry", "read and change registry values", &run_registry };

}

}
