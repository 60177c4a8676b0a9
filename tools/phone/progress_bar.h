#pragma once
#include <cstdint>
#include <string>

// A progress bar on standard error for the long commands (importing and
// exporting backups), drawn only when standard error is a terminal, so
// logs and pipes get none of it:
//
//     importing [##############----------------]  47%  46 912 SMS
namespace phone {

class ProgressBar {
public:
    ProgressBar(std::string what, uint64_t total);
    ~ProgressBar();

    // `done` of the total so far, and the SMS among it.
    void update(uint64_t done, int64_t count);
    // Draws 100% and ends the line (also done by the destructor).
    void finish();

private:
    std::string m_what;
    uint64_t m_total;
    bool m_shown;
    int m_drawn_percent = -1;
    int64_t m_count = 0;
};

}
