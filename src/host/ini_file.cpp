/*
 * Splits a text into lines and collects the key and value of each, stopping at the first bad line.
 * Entries keep the order of the text, and those read before an error stay in the list.
 */
#include "host/ini_file.h"

#include "host/text.h"

#include <unordered_set>

namespace host {

namespace {

// One or more ASCII letters, digits, `_`, `-` or `.`; blanks inside a key are refused.
bool valid_key(std::string_view key)
{
    if (key.empty())
        return false;
    for (char c : key) {
        bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
            || c == '.';
        if (!word)
            return false;
    }
    return true;
}

}

bool parse_ini(std::string_view text, std::vector<IniEntry>& entries, std::string& error)
{
    entries.clear();
    // The views point into the caller's text, which stays in place while `text` only moves along
    // it.
    std::unordered_set<std::string_view> seen;
    int number = 0;
    while (!text.empty()) {
        // Blank and comment lines count too, so the number matches an editor's.
        ++number;
        size_t end = text.find('\n');
        std::string_view line = trim_blanks(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line[0] == '#' || line[0] == ';')
            continue;
        // Only the first sign splits: "a=b=c" gives the value "b=c", and "a=" an empty one.
        size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            error = "line " + std::to_string(number) + ": not a key = value line: " + std::string(line);
            return false;
        }
        std::string_view key = trim_blanks(line.substr(0, equals));
        if (!valid_key(key)) {
            error = "line " + std::to_string(number) + ": bad key: " + std::string(line);
            return false;
        }
        // A set, not a search of the entries: a file of many keys costs
        // time in proportion to its size.
        if (!seen.emplace(key).second) {
            error = "line " + std::to_string(number) + ": " + std::string(key) + " is given twice";
            return false;
        }
        entries.push_back({ std::string(key), std::string(trim_blanks(line.substr(equals + 1))), number });
    }
    return true;
}

}
