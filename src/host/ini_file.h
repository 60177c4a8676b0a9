#pragma once
#include <string>
#include <string_view>
#include <vector>

// `key = value` lines of one section, as device.ini holds them. Blank lines
// and lines starting with # or ; are comments; blanks around key and value
// do not count.
namespace host {

struct IniEntry {
    std::string key;
    std::string value;
    int line = 0;
};

// False with "line N: ..." in `error` at the first line that is not
// `key = value` (or repeats a key).
bool parse_ini(std::string_view text, std::vector<IniEntry>& entries, std::string& error);

}
