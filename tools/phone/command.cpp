/*
 * Keeps the tool's lists of commands, init steps and hooks. Constructing an entry puts a pointer
 * to it at its sorted place in the matching list, and the accessors hand that list out for
 * reading. Since no copies are made and nothing is ever removed, an entry must live as long as its
 * list is used, as a static object does.
 */
#include "command.h"

#include <algorithm>
#include <cstdio>

namespace phone {

namespace {

// Function-local lists: the registrations are static objects in other files,
// constructed before main in no particular order.
std::vector<const PhoneCommand*>& command_list()
{
    static std::vector<const PhoneCommand*> s_commands;
    return s_commands;
}

std::vector<const InitStep*>& step_list()
{
    static std::vector<const InitStep*> s_steps;
    return s_steps;
}

std::vector<const BeforeCommandHook*>& before_list()
{
    static std::vector<const BeforeCommandHook*> s_hooks;
    return s_hooks;
}

std::vector<const AfterCommandHook*>& after_list()
{
    static std::vector<const AfterCommandHook*> s_hooks;
    return s_hooks;
}

// Keeps `list` in order of `order`, then name: the result does not depend on
// the link order of the files.
template<typename Entry> void insert_ordered(std::vector<const Entry*>& list, const Entry* entry)
{
    // Names are compared as string_view because comparing two char pointers would order them by
    // address. With "b" at 10 and "a" at 90 in the list, a new "a" at 10 goes first. Entries equal
    // in both order and name keep the order they were registered in.
    auto at = std::upper_bound(list.begin(), list.end(), entry, [](const Entry* a, const Entry* b) {
        return a->order != b->order ? a->order < b->order : std::string_view(a->name) < b->name;
    });
    list.insert(at, entry);
}

}

PhoneCommand::PhoneCommand(const char* name, const char* summary, CommandRun run, bool needs_device)
    : name(name)
    , summary(summary)
    , run(run)
    , needs_device(needs_device)
{
    // The members are already set when the constructor's body runs, which the search needs because
    // it reads this->name.
    auto& list = command_list();
    auto at = std::lower_bound(list.begin(), list.end(), this,
        [](const PhoneCommand* a, const PhoneCommand* b) { return std::string_view(a->name) < b->name; });
    list.insert(at, this);
}

const std::vector<const PhoneCommand*>& commands()
{
    return command_list();
}

InitStep::InitStep(const char* name, int order, InitRun run)
    : name(name)
    , order(order)
    , run(run)
{
    insert_ordered(step_list(), this);
}

const std::vector<const InitStep*>& init_steps()
{
    return step_list();
}

BeforeCommandHook::BeforeCommandHook(const char* name, int order, CommandHookRun run)
    : name(name)
    , order(order)
    , run(run)
{
    insert_ordered(before_list(), this);
}

const std::vector<const BeforeCommandHook*>& before_command_hooks()
{
    return before_list();
}

AfterCommandHook::AfterCommandHook(const char* name, int order, CommandHookRun run)
    : name(name)
    , order(order)
    , run(run)
{
    insert_ordered(after_list(), this);
}

const std::vector<const AfterCommandHook*>& after_command_hooks()
{
    return after_list();
}

int usage_error(const std::string& message)
{
    std::fprintf(stderr, "phone: %s\n", message.c_str());
    // Returned so that a caller can report the error and leave with `return usage_error(...)`.
    return 2;
}

}
