#pragma once
#include "skin/form.h"

class ProgressBar;
class Properties;

// The screen shown while the program starts, from a skin of its own: its
// progress bar follows the start-up work.
class FormSplash final : public Form {
public:
    // Rebuilds the screen from the skin's node FormSplash and answers its
    // bar `progress`. A skin without either is refused (NodeNotFoundInSkin,
    // NodeNotFound), since the start cannot be shown without them.
    ProgressBar& bind(Properties& skin);

    // Null until bound.
    ProgressBar* progress() const { return m_progress; }

private:
    ProgressBar* m_progress = nullptr; // belongs to the element tree
};
