#pragma once
#include "host/scenario.h"

class ScreenStack;

// Answers a scenario's element actions and checks from the forms stack: a
// path of ids from the top form down, with [N] for a list's row N while that
// row is on screen. Rows are laid out in their own coordinates, so the probe
// carries each row's place on the screen down the path.
class ScreenProbeOfStack final : public host::ScreenProbe {
public:
    explicit ScreenProbeOfStack(const ScreenStack& stack);

    std::u16string top_form() const override;
    bool probe(std::u16string_view path, host::ProbedElement& element, std::string& error) const override;

private:
    const ScreenStack& m_stack;
};
