#pragma once
#include "widgets/text_edit.h"

#include <string>
#include <vector>

// Notes the text of a field after every change.
class EditChanges : public EditListener {
public:
    void on_text_changed(TextEdit& edit) override { texts.push_back(edit.text()); }
    std::vector<std::u16string> texts;
};
