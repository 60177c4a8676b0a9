/*
 * Draws one line on standard error and redraws it in place with a carriage return, only when the
 * whole percentage changes, so update may be called very often. The destructor ends the line if
 * the owner has not.
 */
#include "progress_bar.h"

#include <cstdio>
#include <unistd.h>

namespace phone {

namespace {

constexpr int s_width = 30;

}

ProgressBar::ProgressBar(std::string what, uint64_t total)
    : m_what(std::move(what))
    , m_total(total)
    , m_shown(::isatty(2) == 1 && total > 0)
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

void ProgressBar::update(uint64_t done, int64_t count)
{
    m_count = count;
    if (!m_shown)
        return;
    int percent = int(done >= m_total ? 100 : done * 100 / m_total);
    if (percent == m_drawn_percent)
        return;
    m_drawn_percent = percent;
    // At 47 percent, 47 * 30 / 100 gives 14 marks; dashes fill the other 16 places.
    std::string bar(size_t(percent * s_width / 100), '#');
    bar.resize(s_width, '-');
    std::fprintf(stderr, "\r%s [%s] %3d%%  %lld SMS", m_what.c_str(), bar.c_str(), percent, (long long)count);
    std::fflush(stderr);
}

void ProgressBar::finish()
{
    if (!m_shown)
        return;
    if (m_drawn_percent >= 0) {
        // Forgets the last percentage, so that update draws once more even if 100% is already
        // shown and the final count appears.
        m_drawn_percent = -1;
        update(m_total, m_count);
        std::fputc('\n', stderr);
    }
    m_shown = false;
}

}
