#pragma once
#include "screens/dialog_form.h"

// The link screen: Brisbel, the contact manager, is not installed; two
// buttons lead to its installation and to a page about it. Both are
// required. The chat screen owns it and hears its buttons.
class FormLink final : public DialogForm {
public:
    FormLink(Properties& properties, ButtonListener* listener);

    Button& install_button() const { return *m_install; }
    Button& about_button() const { return *m_about; }

    // Fills in the explanation and the two captions from the language and
    // shows the screen over the present one.
    void show();

    void reload_skin(Properties& properties) override;

private:
    void bind_links();

    Button* m_install = nullptr; // children belong to the element tree
    Button* m_about = nullptr;
};
