#pragma once
#include "skin/form.h"

class Properties;

// An empty screen that rebuilds every screen of a skin one frame after it
// was pushed: on its tick it tells the skin's listeners to rebind and takes
// itself off the forms stack. A menu entry that changes the language pushes
// it, so the screens rebind outside the menu's handler, which is still
// running on rows that the rebind would destroy.
class SkinReloader final : public Form {
public:
    explicit SkinReloader(Properties& skin);

    void tick(double seconds) override;

private:
    Properties& m_skin;
};
