// phone contacts add|change|remove|list: the phone's contacts database, as
// its own contacts program would edit it. Every change is journalled, so a
// running program that subscribed hears of it.
#include "backup_commands.h"
#include "command.h"
#include "host/contacts_database.h"
#include "host/text.h"
#include "options.h"
#include "store_listing.h"

#include <charconv>
#include <cstdio>

namespace phone {

namespace {

// Runs the contacts subcommands. run_contacts parses one option set shared by every action, then
// picks the handler by the first word. The handlers defined here first refuse the words and
// options they don't take and only then open the database, so a usage error never gets as far as
// the device. Adding and changing both go through apply_options, which turns the parsed options
// into edits of a contact in memory; the database sees the result in a single add or change call.
// Device and database failures print to stderr and return 1, while misuse returns whatever
// usage_error gives.
const char* const s_help
    = "usage: phone contacts add [--first NAME] [--last NAME] [--other NAME] [--KIND NUMBER ...]\n"
      "       phone contacts change ID [--first NAME] [--last NAME] [--other NAME] [--KIND NUMBER ...]\n"
      "                                [--unset FIELD[,FIELD...]]\n"
      "       phone contacts remove ID\n"
      "       phone contacts list [--json]\n"
      "       phone contacts import FILE.vcf\n"
      "       phone contacts export FILE.vcf\n\n"
      "KIND is a phone of the contact: mobile, business, home (the ones the program\n"
      "reads), business2, home2, car, radio, pager, assistant, business_fax, home_fax,\n"
      "company, sms, other1 ... other6. change sets the fields given and keeps the\n"
      "others; --unset removes names or phones (first, last, other or a KIND). add\n"
      "prints the new contact's id. list prints one contact per line: id, display\n"
      "name, first, last and other name, then the phones as KIND=NUMBER, separated by\n"
      "tabs (a name that is not set prints as -).\n\n"
      "import adds every card of a vCard file (2.1, 3.0 or 4.0): its names, and each\n"
      "number by its kind (cell or mobile to mobile, work to business, home to home,\n"
      "other numbers to other1 ...; a number of no kind to mobile when that is free).\n"
      "A card already there is not added again. Damaged cards are reported with their\n"
      "line and skipped; the exit status is then 1. export writes every contact as a\n"
      "vCard 3.0 card.\n";

// One list serves every action, so parsing accepts, say, --json after add; each handler has to
// refuse the options that make no sense for it. The phone options come from the host's tag table,
// so a new tag there becomes an option here without further edits.
std::vector<OptionSpec> option_specs()
{
    // The option names must outlive the specs: they point into these strings.
    static const std::vector<std::string> s_phone_options = [] {
        // The names are collected in full before any c_str() is taken. Growing the vector moves
        // the strings, and a short string moved that way changes its address, so pointers taken
        // inside this loop could dangle.
        std::vector<std::string> names;
        for (uint32_t tag : host::phone_property_tags())
            names.push_back(host::to_utf8(*host::phone_property_name(tag)));
        return names;
    }();
    std::vector<OptionSpec> specs
        = { { "first", true }, { "last", true }, { "other", true }, { "unset", true }, { "json", false } };
    for (const std::string& name : s_phone_options)
        specs.push_back({ name.c_str(), true });
    return specs;
}

std::unique_ptr<host::ContactsDatabase> open_contacts()
{
    std::string error;
    std::unique_ptr<host::ContactsDatabase> contacts = host::ContactsDatabase::open_device(error);
    if (!contacts)
        std::fprintf(stderr, "phone: %s\n", error.c_str());
    return contacts;
}

// Accepts only a whole decimal number above zero. "12" gives 12; "12x" stops before the end, "-3"
// parses but is not positive, and a number too big for 32 bits reports an error, so all three are
// refused. The id may already be overwritten when the result is false, as with "12x".
bool parse_id(const std::string& text, int32_t& id)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), id);
    return error == std::errc() && end == text.data() + text.size() && id > 0;
}

// Keeps at most one number per kind when the contact had no duplicates: an existing entry is
// replaced in its place, so the order of the phones stays, and a new kind goes to the end.
void set_phone(host::Contact& contact, uint32_t tag, std::u16string text)
{
    for (host::ContactPhone& phone : contact.phones) {
        if (phone.tag == tag) {
            phone.text = std::move(text);
            return;
        }
    }
    contact.phones.push_back({ tag, std::move(text) });
}

// The fields the options give, applied over `contact`.
bool apply_options(const ParsedOptions& options, host::Contact& contact, std::string& error)
{
    // Removals run before the assignments below, so a field named both in --unset and in its own
    // option ends up with the new value. For a phone this also moves it to the end of the list,
    // since the old entry is gone by then.
    if (std::optional<std::string> unset = options.value("unset")) {
        size_t start = 0;
        // Walks the comma-separated fields. For "first,home" the comma is at 5, so the first field
        // is "first" and start becomes 6; no comma follows, so "home" is taken and the loop
        // breaks. The <= lets a trailing comma yield one last empty field, which is looked up like
        // any other.
        while (start <= unset->size()) {
            size_t comma = unset->find(',', start);
            std::string field = unset->substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            if (field == "first") {
                contact.first_name.reset();
            } else if (field == "last") {
                contact.last_name.reset();
            } else if (field == "other") {
                contact.other_name.reset();
            } else if (std::optional<uint32_t> tag = host::phone_property_tag(host::to_utf16(field))) {
                std::erase_if(contact.phones, [&](const host::ContactPhone& phone) { return phone.tag == *tag; });
            } else {
                // Fields before the unknown one have already been cleared in the contact, so a
                // caller must not store it after a false result.
                error = "--unset knows first, last, other and the phone kinds, not '" + field + "'";
                return false;
            }
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    // A name given as empty text is set to an empty string, which is not the same as --unset: that
    // leaves the optional without a value.
    if (std::optional<std::string> first = options.value("first"))
        contact.first_name = host::to_utf16(*first);
    if (std::optional<std::string> last = options.value("last"))
        contact.last_name = host::to_utf16(*last);
    if (std::optional<std::string> other = options.value("other"))
        contact.other_name = host::to_utf16(*other);
    for (uint32_t tag : host::phone_property_tags()) {
        std::string name = host::to_utf8(*host::phone_property_name(tag));
        if (std::optional<std::string> number = options.value(name)) {
            // Whether this fails depends on the options alone, never on what the contact holds.
            // run_change relies on that.
            if (number->empty()) {
                error = "--" + name + " needs a number (use --unset " + name + " to remove it)";
                return false;
            }
            set_phone(contact, tag, host::to_utf16(*number));
        }
    }
    return true;
}

// The dash keeps the column filled, so the phones always start after the fourth tab and a script
// can split the line by position.
std::string optional_line(const std::optional<std::u16string>& text)
{
    return text ? one_line(*text) : std::string("-");
}

// null tells a name that is not set from one set to an empty string, which prints as "".
std::string optional_json(const std::optional<std::u16string>& text)
{
    return text ? json_string(*text) : std::string("null");
}

int run_add(const ParsedOptions& options)
{
    // words[0] is the action itself, so a second word is a stray argument.
    if (options.words.size() > 1)
        return usage_error("contacts add takes only options: " + options.words[1]);
    if (options.has("unset") || options.has("json"))
        return usage_error("contacts add takes the names and phones");
    host::Contact contact;
    std::string error;
    if (!apply_options(options, contact, error))
        return usage_error(error);
    std::unique_ptr<host::ContactsDatabase> contacts = open_contacts();
    if (!contacts)
        return 1;
    int32_t id = contacts->add(contact, error);
    // An id of 0 means the add failed and error says why; valid ids are above zero, as parse_id
    // also demands.
    if (!id) {
        std::fprintf(stderr, "phone: %s\n", error.c_str());
        return 1;
    }
    std::printf("added %d\n", id);
    return 0;
}

int run_change(const ParsedOptions& options)
{
    int32_t id = 0;
    // Exactly two words: the action and the ID. The size is tested first, so words[1] is not read
    // when the ID is left out.
    if (options.words.size() != 2 || !parse_id(options.words[1], id))
        return usage_error("contacts change needs the ID of one contact");
    if (options.has("json"))
        return usage_error("contacts change takes the names, phones and --unset");
    // Bad options are told before the device is looked at.
    host::Contact trial;
    std::string error;
    if (!apply_options(options, trial, error))
        return usage_error(error);
    std::unique_ptr<host::ContactsDatabase> contacts = open_contacts();
    if (!contacts)
        return 1;
    // The stored contact is the base for the edit: the options are laid over it and the whole
    // contact is written back, which is how fields not mentioned keep their values.
    std::optional<host::Contact> contact = contacts->item(id);
    if (!contact) {
        std::fprintf(stderr, "phone: no contact with the id %d (see phone contacts list)\n", id);
        return 1;
    }
    // The result can be ignored because the same options already passed on the trial contact, and
    // the contact's content plays no part in whether they are accepted.
    apply_options(options, *contact, error);
    if (!contacts->change(*contact, error)) {
        std::fprintf(stderr, "phone: %s\n", error.c_str());
        return 1;
    }
    std::printf("changed %d\n", id);
    return 0;
}

int run_remove(const ParsedOptions& options)
{
    int32_t id = 0;
    if (options.words.size() != 2 || !parse_id(options.words[1], id))
        return usage_error("contacts remove needs the ID of one contact");
    if (options.values.size() > 0)
        return usage_error("contacts remove takes no options");
    std::unique_ptr<host::ContactsDatabase> contacts = open_contacts();
    if (!contacts)
        return 1;
    std::string error;
    if (!contacts->remove(id, error)) {
        std::fprintf(stderr, "phone: %s\n", error.c_str());
        return 1;
    }
    std::printf("removed %d\n", id);
    return 0;
}

int run_list(const ParsedOptions& options)
{
    if (options.words.size() > 1)
        return usage_error("contacts list takes no arguments besides --json: " + options.words[1]);
    // Allows one entry when --json is among the options and none otherwise, so --json together
    // with --first is two against one and is refused.
    if (options.values.size() > (options.has("json") ? 1u : 0u))
        return usage_error("contacts list takes only --json");
    std::unique_ptr<host::ContactsDatabase> contacts = open_contacts();
    if (!contacts)
        return 1;
    std::unique_ptr<host::ContactCollection> items = contacts->items();
    if (!items) {
        std::fprintf(stderr, "phone: the contacts cannot be read\n");
        return 1;
    }
    bool json = options.has("json");
    if (json)
        std::printf("[");
    // Positions in the collection count from 1 to count() inclusive, not from 0.
    for (int position = 1; position <= items->count(); ++position) {
        const host::Contact& contact = *items->at(position);
        if (!json) {
            std::string phones;
            // Each phone brings its own leading tab, so a contact without phones ends right after
            // the other name with no trailing tab.
            for (const host::ContactPhone& phone : contact.phones)
                phones += "\t" + host::to_utf8(*host::phone_property_name(phone.tag)) + "=" + one_line(phone.text);
            std::printf("%d\t%s\t%s\t%s\t%s%s\n", contact.oid, one_line(host::display_name(contact)).c_str(),
                optional_line(contact.first_name).c_str(), optional_line(contact.last_name).c_str(),
                optional_line(contact.other_name).c_str(), phones.c_str());
            continue;
        }
        std::string phones;
        for (const host::ContactPhone& phone : contact.phones) {
            // The separator goes in front of every phone but the first, which is recognised by the
            // string still being empty.
            phones += phones.empty() ? "" : ", ";
            phones += json_string(*host::phone_property_name(phone.tag)) + ": " + json_string(phone.text);
        }
        // The comma is printed before each contact after the first and the newline before every
        // one, so no comma is left hanging after the last.
        std::printf("%s\n  {\"id\": %d, \"name\": %s, \"first\": %s, \"last\": %s, \"other\": %s, \"phones\": {%s}}",
            position == 1 ? "" : ",", contact.oid, json_string(host::display_name(contact)).c_str(),
            optional_json(contact.first_name).c_str(), optional_json(contact.last_name).c_str(),
            optional_json(contact.other_name).c_str(), phones.c_str());
    }
    // Closes the array so that an empty list prints as [] on one line, while a filled one has the
    // bracket on its own line.
    if (json)
        std::printf("%s]\n", items->count() == 0 ? "" : "\n");
    return 0;
}

int run_contacts(const std::vector<std::string>& args)
{
    ParsedOptions options;
    // A status here means the command is already finished and its value is the exit code; only
    // without one are the options ready to use.
    if (std::optional<int> status = parse_command(args, option_specs(), s_help, options))
        return *status;
    if (options.words.empty())
        return usage_error("contacts needs add, change, remove, list, import or export (see phone contacts --help)");
    const std::string& action = options.words.front();
    if (action == "add")
        return run_add(options);
    if (action == "change")
        return run_change(options);
    if (action == "remove")
        return run_remove(options);
    if (action == "list")
        return run_list(options);
    if (action == "import")
        return run_contacts_import(options);
    if (action == "export")
        return run_contacts_export(options);
    return usage_error("unknown contacts command " + action + " (add, change, remove, list, import or export)");
}

PhoneCommand s_contacts { "contacts", "add, change, remove, list, import and export contacts", &run_contacts };

}

}
