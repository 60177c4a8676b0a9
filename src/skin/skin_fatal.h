#pragma once
#include "core/log.h"
#include "skin/skin_errors.h"

#include <string_view>

// Runs `body` and answers what it answers. A skin exception escaping it (a
// screen needs a node, an element or a type the skin or the program does
// not have) cannot be recovered from: the program ends through the fatal
// report, whose log line names the exception and what was missing, e.g.
// "Gluck: NodeNotFound: FormChat/btnSend @ WinMain".
template<typename Body> decltype(auto) run_ending_on_skin_errors(std::u16string_view where, Body&& body)
{
    try {
        return body();
    } catch (const NodeNotFoundInSkin& error) {
        report_fatal(where, error.text());
    } catch (const NodeNotFound& error) {
        report_fatal(where, error.text());
    } catch (const NodeNotRegistered& error) {
        report_fatal(where, error.text());
    } catch (const NodeAlreadyRegistered& error) {
        report_fatal(where, error.text());
    }
}
