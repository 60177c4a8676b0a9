// phone sms receive|list: SMS arriving from the network, and the messages of
// the SMS store.
#include "backup_commands.h"
#include "command.h"
#include "host/clock.h"
#include "host/store_admin.h"
#include "host/text.h"
#include "options.h"
#include "store_listing.h"

#include <cstdio>

namespace phone {

namespace {

const char* const s_help = "usage: phone sms receive --from NUMBER [--name NAME] [--time ISO8601] TEXT\n"
                           "       phone sms list [--folder PATH] [--json]\n"
                           "       phone sms import FILE.xml\n"
                           "       phone sms export FILE.xml\n\n"
                           "receive files an incoming SMS unread into the inbox of the SMS store, as the\n"
                           "phone's radio does, and raises the unread SMS count. NAME is the sender name\n"
                           "the store keeps (the number when not given); the time is now unless given, as\n"
                           "2024-03-01T12:30, 2024-03-01T12:30:00Z or 2024-03-01T12:30:00+05:30 (without a\n"
                           "zone it is the device's local time), from 1601 to 9999 both in UTC and in the\n"
                           "device's zone. TEXT may be several words.\n\n"
                           "list prints the messages of one folder (PATH below the top folder, such as\n"
                           "Inbox or Pellora/Incoming) or of every folder, one per line: folder, entry\n"
                           "identifier in hex, flags, kind, time, number, name, text, separated by tabs;\n"
                           "tabs, backslashes and control characters in them are written as \\t, \\\\, \\n,\n"
                           "\\x1b and so on.\n\n"
                           "import files the SMS of an XML backup as phones' backup programs write it\n"
                           "(<smses><sms address=.. date=.. type=.. body=.. read=.. /></smses>) into the\n"
                           "store: received ones into the inbox with their read flag, sent and failed ones\n"
                           "into sent items, drafts into drafts, waiting ones into the outbox (nothing is\n"
                           "sent). MMS are skipped and counted. A message already in the store (same\n"
                           "folder, number, time and text) is not filed again. A damaged file is imported\n"
                           "up to the damage, which is reported with its line; the exit status is then 1.\n\n"
                           "export writes every SMS of the store (the standard folders and the program's\n"
                           "own) in the same form; delivery reports are left out.\n";

// The message class is looked at before the flags, so a report is named as a report even when its
// flags would make it incoming or outgoing. A message without a class counts as an ordinary one.
const char* kind_of(const host::MessageListing& message)
{
    // value_or returns a new string; binding it to a const reference keeps it alive until the
    // function ends.
    const std::u16string& message_class = message.record.message_class.value_or(u"");
    if (message_class == u"REPORT.IPM.SMStext.DR")
        return "delivery-report";
    if (message_class == u"REPORT.IPM.SMStext.NDR")
        return "non-delivery-report";
    return message.record.flags & host::MSGFLAG_FROMME ? "outgoing" : "incoming";
}

// The other end: the sender, or the recipients of a message written here.
void counterpart(const host::MessageListing& message, std::u16string& number, std::u16string& name)
{
    // The flag decides which side is shown. The recipients below are appended, so the caller has
    // to pass both strings empty.
    if (!(message.record.flags & host::MSGFLAG_FROMME)) {
        number = message.record.sender_address.value_or(u"");
        name = message.record.sender_name.value_or(u"");
        return;
    }
    for (const host::RecipientRecord& recipient : message.recipients) {
        // Recipients 100 and 200 become `100, 200`. Numbers and names are joined separately, and
        // one that is missing at the start leaves no separator, so the two lists need not line up;
        // the recipients in the JSON output keep each pair together.
        number += (number.empty() ? u"" : u", ") + recipient.email_address.value_or(u"");
        name += (name.empty() ? u"" : u", ") + recipient.display_name.value_or(u"");
    }
}

// Null means that the reason has already been printed, so callers just return 1.
std::unique_ptr<host::StoreAdmin> open_store()
{
    std::string error;
    std::unique_ptr<host::StoreAdmin> admin = host::StoreAdmin::open_device(error);
    if (!admin)
        std::fprintf(stderr, "phone: %s\n", error.c_str());
    return admin;
}

int run_receive(const ParsedOptions& options)
{
    std::optional<std::string> from = options.value("from");
    if (!from || from->empty())
        return usage_error("sms receive needs --from NUMBER");
    // The first word is `receive` itself, so a message needs at least two.
    if (options.words.size() < 2)
        return usage_error("sms receive needs the TEXT of the message");
    // The default; parse_time replaces it when --time is given.
    int64_t time = host::utc_filetime_now();
    if (std::optional<std::string> given = options.value("time")) {
        if (!parse_time(*given, time))
            return usage_error("--time wants an ISO 8601 time such as 2024-03-01T12:30:00+03:00: " + *given);
        // Separate from the syntax check, because a well-formed time can still fall outside the
        // range the store listing handles, for instance once its zone is taken into account.
        if (!listable_time(time))
            return usage_error("--time must lie " + std::string(listable_range()) + ": " + *given);
    }
    std::string text;
    // Starts at 1 to leave out the word `receive`. The remaining words are joined by single
    // spaces, so an unquoted text loses any wider spacing it had.
    for (size_t i = 1; i < options.words.size(); ++i)
        text += (i > 1 ? " " : "") + options.words[i];

    // Opened only once all the arguments have passed, so a mistake on the command line never
    // touches the store.
    std::unique_ptr<host::StoreAdmin> admin = open_store();
    if (!admin)
        return 1;
    std::optional<int64_t> store = admin->sms_store();
    // Without a store the inbox is empty as well, so the one test below covers both cases.
    std::optional<int64_t> inbox = store ? admin->standard(*store, host::StandardFolder::Inbox) : std::nullopt;
    if (!inbox) {
        std::fprintf(stderr, "phone: the device has no SMS store with an inbox\n");
        return 1;
    }
    host::NewMessage message;
    // Without MSGFLAG_FROMME the message counts as received: kind_of calls it incoming, and
    // counterpart reads the sender fields set below.
    message.record.flags = 0;
    // The whole text of an SMS is kept in the subject, which is also where print_message reads it.
    message.record.subject = host::to_utf16(text);
    message.record.modified = time;
    message.record.sender_address = host::to_utf16(*from);
    // The number stands in only when --name is absent; `--name=` stores an empty name.
    message.record.sender_name = host::to_utf16(options.value("name").value_or(*from));
    message.record.message_class = u"IPM.SMStext";
    std::vector<host::EntryBytes> ids;
    std::string error;
    if (!admin->add_messages(*inbox, { message }, &ids, error)) {
        std::fprintf(stderr, "phone: %s\n", error.c_str());
        return 1;
    }
    // Only one message was added, so the first identifier is the one to show.
    std::printf("received %s\n", hex_bytes(ids.front()).c_str());
    return 0;
}

void print_message(const host::MessageListing& message, bool json, bool first)
{
    std::u16string number;
    std::u16string name;
    counterpart(message, number, name);
    std::u16string text = message.record.subject.value_or(u"");
    // A message without a time keeps an empty column or an empty JSON string, so the number of
    // fields stays the same.
    std::string time = message.record.modified ? format_time(*message.record.modified) : "";
    if (!json) {
        // Tabs separate the fields and a newline ends the message, so every field with free text
        // goes through one_line. The identifier, flags and kind are built from hex digits and
        // fixed words and need no escaping.
        std::printf("%s\t%s\t0x%02x\t%s\t%s\t%s\t%s\t%s\n", one_line(message.folder_path).c_str(),
            hex_bytes(message.entry_id).c_str(), message.record.flags, kind_of(message), time.c_str(),
            one_line(number).c_str(), one_line(name).c_str(), one_line(text).c_str());
        return;
    }
    std::string recipients;
    for (const host::RecipientRecord& recipient : message.recipients) {
        recipients += recipients.empty() ? "" : ", ";
        recipients += "{\"name\": " + json_string(recipient.display_name.value_or(u""))
            + ", \"number\": " + json_string(recipient.email_address.value_or(u"")) + "}";
    }
    // The comma comes before each object except the first, because the caller streams messages and
    // does not know which is the last. The line is left open; run_list writes the final newline
    // and bracket.
    std::printf("%s\n  {\"folder\": %s, \"entry_id\": \"%s\", \"flags\": %u, \"kind\": \"%s\", \"time\": \"%s\", "
                "\"number\": %s, \"name\": %s, \"text\": %s, \"recipients\": [%s]}",
        first ? "" : ",", json_string(message.folder_path).c_str(), hex_bytes(message.entry_id).c_str(),
        message.record.flags, kind_of(message), time.c_str(), json_string(number).c_str(), json_string(name).c_str(),
        json_string(text).c_str(), recipients.c_str());
}

int run_list(const ParsedOptions& options)
{
    // words[0] is `list`, so words[1] is the first argument too many and the one to name.
    if (options.words.size() > 1)
        return usage_error("sms list takes no arguments besides its options: " + options.words[1]);
    std::unique_ptr<host::StoreAdmin> admin = open_store();
    if (!admin)
        return 1;
    std::optional<int64_t> store = admin->sms_store();
    if (!store) {
        std::fprintf(stderr, "phone: the device has no SMS store\n");
        return 1;
    }
    std::vector<int64_t> folders;
    if (std::optional<std::string> path = options.value("folder")) {
        // The path is looked up inside the SMS store only. An unknown one is an error and not an
        // empty list, so a misspelt folder is noticed.
        std::optional<int64_t> folder = admin->find_folder(*store, host::to_utf16(*path));
        if (!folder) {
            std::fprintf(stderr, "phone: no folder %s in the SMS store (see phone store)\n", path->c_str());
            return 1;
        }
        folders.push_back(*folder);
    } else {
        // stores() lists every store of the device; only the folders of the SMS store are
        // gathered, in the order the listing gives them.
        for (const host::StoreListing& listing : admin->stores()) {
            if (listing.row != *store)
                continue;
            for (const host::FolderListing& folder : listing.folders)
                folders.push_back(folder.row);
        }
    }
    bool json = options.has("json");
    // Shared by all the folders, not reset for each, because the messages form one JSON array and
    // the comma must also appear where one folder ends and the next begins.
    bool first = true;
    if (json)
        std::printf("[");
    for (int64_t folder : folders) {
        for (const host::MessageListing& message : admin->messages(folder)) {
            print_message(message, json, first);
            first = false;
        }
    }
    // With no messages this closes the array as `[]`; otherwise the bracket gets a line of its
    // own.
    if (json)
        std::printf("%s]\n", first ? "" : "\n");
    return 0;
}

int run_sms(const std::vector<std::string>& args)
{
    // One table serves all the actions, since the action is known only after parsing. An option of
    // another action therefore parses well and has to be refused by hand in the branches below; a
    // new option needs adding to those tests too.
    static const std::vector<OptionSpec> specs
        = { { "from", true }, { "name", true }, { "time", true }, { "folder", true }, { "json", false } };
    ParsedOptions options;
    if (std::optional<int> status = parse_command(args, specs, s_help, options))
        return *status;
    if (options.words.empty())
        return usage_error("sms needs receive, list, import or export (see phone sms --help)");
    const std::string& action = options.words.front();
    if (action == "receive") {
        if (options.has("folder") || options.has("json"))
            return usage_error("sms receive takes --from, --name and --time");
        return run_receive(options);
    }
    if (action == "list") {
        if (options.has("from") || options.has("name") || options.has("time"))
            return usage_error("sms list takes --folder and --json");
        return run_list(options);
    }
    // Import and export receive the parsed options as they are, with the action still the first
    // word and no option refused here.
    if (action == "import")
        return run_sms_import(options);
    if (action == "export")
        return run_sms_export(options);
    return usage_error("unknown sms command " + action + " (receive, list, import or export)");
}

PhoneCommand s_sms { "sms", "receive, list, import and export SMS", &run_sms };

}

}
