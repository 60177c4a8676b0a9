/*
 * Builds the start-up screen and hands out its progress bar; a failed load leaves the bar null.
 */
#include "screens/form_splash.h"

#include "screens/screen_node.h"
#include "widgets/progress_bar.h"

ProgressBar& FormSplash::bind(Properties& skin)
{
    m_progress = nullptr;
    load_screen_node(*this, skin, u"FormSplash");
    m_progress = &require<ProgressBar>(u"progress");
    return *m_progress;
}
