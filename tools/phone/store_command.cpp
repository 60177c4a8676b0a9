// phone store: the message stores with their folder trees and counts.
#include "command.h"
#include "host/store_admin.h"
#include "host/text.h"
#include "options.h"
#include "store_listing.h"

#include <cstdio>

namespace phone {

namespace {

const char* const s_help = "usage: phone store [--json]\n\n"
                           "Prints every message store of the device with its folders, each with the\n"
                           "number of messages it holds and how many of them are unread.\n";

// Prints the folders in the order of the listing and shows the tree by indentation alone, so the
// output reads as a tree only if each parent comes before its children.
void print_text(const std::vector<host::StoreListing>& stores)
{
    for (const host::StoreListing& store : stores) {
        std::printf("%s\n", one_line(store.display_name).c_str());
        for (const host::FolderListing& folder : store.folders) {
            // Depth 0 is the top of the tree, which the store's own line already stands for. Its
            // children, at depth 1, are indented by two spaces and theirs by four.
            if (folder.depth == 0)
                continue;
            std::string indent(size_t(folder.depth) * 2, ' ');
            std::printf("%s%s  %u", indent.c_str(), one_line(folder.name).c_str(), folder.count);
            if (folder.unread > 0)
                std::printf(" (%u unread)", folder.unread);
            std::printf("\n");
        }
    }
}

// Prints the same folders as print_text, but gives each its path and depth, so a reader need not
// work the tree out from the order.
void print_json(const std::vector<host::StoreListing>& stores)
{
    std::printf("[");
    for (size_t i = 0; i < stores.size(); ++i) {
        const host::StoreListing& store = stores[i];
        std::printf("%s\n  {\"name\": %s, \"entry_id\": \"%s\", \"folders\": [", i ? "," : "",
            json_string(store.display_name).c_str(), hex_bytes(store.entry_id).c_str());
        // The loop skips folders, so a flag and not the position tells whether a comma is due;
        // going by the position would put one before the first folder printed.
        bool first = true;
        for (const host::FolderListing& folder : store.folders) {
            if (folder.depth == 0)
                continue;
            std::printf("%s\n    {\"path\": %s, \"name\": %s, \"depth\": %d, \"count\": %u, \"unread\": %u}",
                first ? "" : ",", json_string(folder.path).c_str(), json_string(folder.name).c_str(), folder.depth,
                folder.count, folder.unread);
            first = false;
        }
        // A store with nothing below its top folder closes as `[]` on the same line. The outer
        // array does likewise when there are no stores.
        std::printf("%s]}", first ? "" : "\n  ");
    }
    std::printf("%s]\n", stores.empty() ? "" : "\n");
}

int run_store(const std::vector<std::string>& args)
{
    ParsedOptions options;
    if (std::optional<int> status = parse_command(args, { { "json", false } }, s_help, options))
        return *status;
    // The command has no actions, so even one plain word is too many.
    if (!options.words.empty())
        return usage_error("store takes no arguments besides --json: " + options.words.front());
    std::string error;
    std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open_device(error);
    if (!admin) {
        std::fprintf(stderr, "phone: %s\n", error.c_str());
        return 1;
    }
    // Everything is gathered before the first line is printed, and both forms are made from this
    // one listing.
    std::vector<host::StoreListing> stores = admin->stores();
    if (options.has("json"))
        print_json(stores);
    else
        print_text(stores);
    return 0;
}

PhoneCommand s_store { "store", "show the message stores and their folders", &run_store };

}

}
