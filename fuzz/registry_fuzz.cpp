// registry.reg is text that people edit: any bytes must parse without a
// crash, and what the parser made of them must survive a write and a read.
#include "host/registry_file.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

using host::RegistryDocument;

namespace {

void check(bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf(stderr, "registry round trip broken: %s\n", what);
    std::abort();
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    RegistryDocument first = RegistryDocument::parse(text);
    std::string written = first.format();
    RegistryDocument second = RegistryDocument::parse(written);
    check(second.format() == written, "writing what was read again changes the file");
    check(second.problems().size() <= first.problems().size(), "writing made new problems");

    // Every value the first read found is there after the write, unchanged.
    for (const RegistryDocument::Key& key : first.keys()) {
        if (key.verbatim_header)
            continue;
        for (const RegistryDocument::Item& item : key.items) {
            if (item.verbatim)
                continue;
            const host::RegValue* value = second.find_value(key.root, key.subkey, item.name);
            check(value && *value == item.value, "a value was lost or changed");
        }
    }
    return 0;
}
