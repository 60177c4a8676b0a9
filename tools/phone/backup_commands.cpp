/*
 * Runs the import and export commands for SMS and contacts. Each command checks its arguments
 * first, then opens what it needs, hands the work to the backup code and turns the result into
 * printed lines and an exit status. Imports read the file as a stream and report problems as they
 * come. Exports go through write_whole_file, which puts the finished file in place. Summaries go
 * to stdout, errors and problems to stderr.
 */
#include "backup_commands.h"

#include "command.h"
#include "host/clock.h"
#include "host/contacts_database.h"
#include "host/store_admin.h"
#include "host/store_bulk.h"
#include "phone/backup/contacts_backup.h"
#include "phone/backup/sms_export.h"
#include "phone/backup/sms_import.h"
#include "progress_bar.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

namespace phone {

namespace {

// A FILETIME counts units of 100 nanoseconds from 1601. Taking this off and dividing by 10000
// gives Unix milliseconds: 116444736000010000 becomes 1.
constexpr int64_t s_filetime_of_1970 = 116444736000000000LL;
constexpr int64_t s_units_per_ms = 10000;

// The one FILE the command takes, or a usage error.
std::optional<int> file_argument(const ParsedOptions& options, const char* command, std::string& file)
{
    if (!options.values.empty())
        return usage_error(std::string(command) + " takes no options");
    // The first word is the subcommand itself, such as "import", so exactly two words means one
    // FILE. `file` is set only when no status is returned.
    if (options.words.size() != 2 || options.words[1].empty())
        return usage_error(std::string(command) + " needs one FILE");
    file = options.words[1];
    return std::nullopt;
}

void print_problem(const std::string& file, const BackupProblem& problem)
{
    std::fprintf(stderr, "phone: %s:%d: %s\n", file.c_str(), problem.line, problem.reason.c_str());
}

bool open_input(const std::string& file, std::ifstream& in)
{
    // A path that does not exist also answers false here, and the open below then reports it.
    std::error_code ignored;
    // Opening a folder for reading can succeed on Linux and fail only at the first read, so it is
    // ruled out before the open.
    if (std::filesystem::is_directory(file, ignored)) {
        std::fprintf(stderr, "phone: %s is a folder, not a file\n", file.c_str());
        return false;
    }
    in.open(file, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "phone: cannot open %s\n", file.c_str());
        return false;
    }
    return true;
}

// Writes `file` through a new file beside it that replaces it only when
// complete: a failed export leaves what was there before.
bool write_whole_file(const std::string& file, const std::function<bool(std::ostream&, std::string&)>& write)
{
    std::filesystem::path target(file);
    std::filesystem::path partial = target;
    // The process id keeps two exports to the same file from sharing a partial file: out.xml is
    // written as out.xml.partial-4120. Staying in the same folder lets the rename work without
    // crossing file systems.
    partial += ".partial-" + std::to_string(::getpid());
    std::string error;
    bool written = false;
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out) {
            std::fprintf(stderr, "phone: cannot write %s\n", partial.string().c_str());
            return false;
        }
        written = write(out, error);
        // Buffered bytes may fail only when they reach the disk, so the flush must come before the
        // stream is tested. When `write` itself failed, its own error is kept.
        out.flush();
        if (written && !out) {
            error = "cannot write " + partial.string() + " (is the disk full?)";
            written = false;
        }
    }
    std::error_code code;
    if (written) {
        // The stream was closed at the end of the block above, so the file is complete before it
        // takes the target's name. The rename replaces an existing target in one step.
        std::filesystem::rename(partial, target, code);
        if (code) {
            error = "cannot put " + file + " in place: " + code.message();
            written = false;
        }
    }
    if (!written) {
        // Runs after a failed write and after a failed rename, so no partial file is meant to stay
        // behind. The outcome in `code` is not looked at; the message printed is the first
        // failure's.
        std::filesystem::remove(partial, code);
        std::fprintf(stderr, "phone: %s\n", error.c_str());
    }
    return written;
}

bool open_sms_store(
    std::unique_ptr<host::StoreAdmin>& admin, std::unique_ptr<host::StoreBulk>& bulk, SmsFolders& folders)
{
    std::string error;
    // Each step runs only if the one before it succeeded, so `error` holds the message of the step
    // that failed.
    admin = host::StoreAdmin::open_device(error);
    if (admin)
        bulk = host::StoreBulk::open_device(error);
    if (!admin || !bulk || !find_sms_folders(*admin, folders, error)) {
        std::fprintf(stderr, "phone: %s\n", error.c_str());
        return false;
    }
    return true;
}

std::unique_ptr<host::ContactsDatabase> open_contacts_database()
{
    std::string error;
    std::unique_ptr<host::ContactsDatabase> contacts = host::ContactsDatabase::open_device(error);
    if (!contacts)
        std::fprintf(stderr, "phone: %s\n", error.c_str());
    return contacts;
}

}

int run_sms_import(const ParsedOptions& options)
{
    std::string file;
    if (std::optional<int> status = file_argument(options, "sms import", file))
        return *status;
    std::ifstream in;
    // The input is opened before the store, so a wrong path ends the command without touching the
    // device.
    if (!open_input(file, in))
        return 1;
    std::unique_ptr<host::StoreAdmin> admin;
    std::unique_ptr<host::StoreBulk> bulk;
    SmsFolders folders;
    if (!open_sms_store(admin, bulk, folders))
        return 1;
    std::error_code ignored;
    // On failure file_size answers uintmax_t(-1) and does not throw. That value is passed to the
    // bar as a total of 0, and the import still runs.
    uint64_t size = std::filesystem::file_size(file, ignored);
    SmsImportResult result;
    {
        // The block ends the bar's life before the summary below is printed.
        ProgressBar bar("importing", size == uintmax_t(-1) ? 0 : size);
        SmsImporter importer(*bulk, folders);
        result = importer.run(
            in, [&](const BackupProblem& problem) { print_problem(file, problem); },
            [&](uint64_t bytes, int sms) { bar.update(bytes, sms); });
    }
    // Printed before the error checks, because an import that stopped partway still has counts to
    // report.
    std::printf(
        "imported %d SMS: %d new, %d already in the store\n", result.read, result.counts.added, result.counts.present);
    if (result.mms > 0)
        std::printf("skipped %d MMS (only SMS are imported)\n", result.mms);
    if (result.skipped > 0)
        std::printf("skipped %d SMS that could not be read (see above)\n", result.skipped);
    // A store error is reported ahead of damage in the file, and either one ends with status 1.
    // Skipped SMS also give 1 at the end, but skipped MMS alone leave the status at 0.
    if (!result.store_error.empty()) {
        std::fprintf(stderr, "phone: %s\n", result.store_error.c_str());
        return 1;
    }
    if (result.damage) {
        print_problem(file, *result.damage);
        if (result.read > 0)
            std::fprintf(stderr, "phone: the %d SMS before that line were imported\n", result.read);
        return 1;
    }
    return result.skipped > 0 ? 1 : 0;
}

int run_sms_export(const ParsedOptions& options)
{
    std::string file;
    if (std::optional<int> status = file_argument(options, "sms export", file))
        return *status;
    std::unique_ptr<host::StoreAdmin> admin;
    std::unique_ptr<host::StoreBulk> bulk;
    SmsFolders folders;
    if (!open_sms_store(admin, bulk, folders))
        return 1;
    int64_t now = (host::utc_filetime_now() - s_filetime_of_1970) / s_units_per_ms;
    SmsExportResult result;
    bool written = write_whole_file(file, [&](std::ostream& out, std::string& error) {
        // The bar is made at the first progress call, since the total is not known before it. It
        // is destroyed when the lambda returns, ahead of the "exported" line.
        std::unique_ptr<ProgressBar> bar;
        bool done = export_sms(*bulk, folders, out, now, result, [&](int64_t count, int64_t total) {
            if (!bar)
                bar = std::make_unique<ProgressBar>("exporting", uint64_t(total));
            bar->update(uint64_t(count), count);
        });
        // Hands the export's message to write_whole_file, which prints it if the export failed.
        error = result.error;
        return done;
    });
    if (!written)
        return 1;
    std::printf("exported %lld SMS to %s\n", (long long)result.written, file.c_str());
    if (result.reports > 0)
        std::printf("left out %lld delivery reports\n", (long long)result.reports);
    return 0;
}

int run_contacts_import(const ParsedOptions& options)
{
    std::string file;
    if (std::optional<int> status = file_argument(options, "contacts import", file))
        return *status;
    std::ifstream in;
    if (!open_input(file, in))
        return 1;
    std::unique_ptr<host::ContactsDatabase> contacts = open_contacts_database();
    if (!contacts)
        return 1;
    ContactsImportResult result
        = import_contacts(*contacts, in, [&](const BackupProblem& problem) { print_problem(file, problem); });
    // The total is the sum of both counts: 3 added and 2 present print as "imported 5 contacts: 3
    // new, 2 already there".
    std::printf("imported %d contacts: %d new, %d already there\n", result.added + result.present, result.added,
        result.present);
    if (result.empty > 0)
        std::printf("skipped %d cards with neither a name nor a number\n", result.empty);
    if (!result.store_error.empty()) {
        std::fprintf(stderr, "phone: %s\n", result.store_error.c_str());
        return 1;
    }
    // One damaged card is enough for status 1, even though the others were filed. Empty cards do
    // not change the status.
    return result.problems > 0 ? 1 : 0;
}

int run_contacts_export(const ParsedOptions& options)
{
    std::string file;
    if (std::optional<int> status = file_argument(options, "contacts export", file))
        return *status;
    std::unique_ptr<host::ContactsDatabase> contacts = open_contacts_database();
    if (!contacts)
        return 1;
    int written = 0;
    bool done = write_whole_file(
        file, [&](std::ostream& out, std::string& error) { return export_contacts(*contacts, out, written, error); });
    if (!done)
        return 1;
    std::printf("exported %d contacts to %s\n", written, file.c_str());
    return 0;
}

}
