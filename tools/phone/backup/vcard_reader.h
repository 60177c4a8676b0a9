#pragma once
#include "host/contacts_database.h"
#include "phone/backup/backup_sms.h"

#include <functional>
#include <istream>

// Reads contact cards (.vcf) of versions 2.1, 3.0 and 4.0 line by line:
// folded lines, quoted-printable values with their soft line breaks,
// CHARSET= parameters (2.1), bare types (TEL;CELL), TYPE= lists and quoted
// parameter values (3.0, 4.0), tel: URIs, and item1.TEL groups with their
// X-ABLabel. A damaged card is reported with its line and skipped; the
// cards after it are read.
namespace phone {

class VcardReader {
public:
    // Answers false to stop the reading. `line` is where the card begins.
    using CardSink = std::function<bool(host::Contact&& contact, int line)>;
    using ProblemSink = std::function<void(const BackupProblem& problem)>;

    VcardReader(CardSink on_card, ProblemSink on_problem);

    // False when a sink stopped the reading.
    bool read(std::istream& in);

    int cards() const { return m_cards; } // complete cards handed on
    int problems() const { return m_problems; }
    int empty() const { return m_empty; } // cards with neither a name nor a number, left out

private:
    friend class CardReading;

    void problem(int line, std::string reason);

    CardSink m_on_card;
    ProblemSink m_on_problem;
    int m_cards = 0;
    int m_problems = 0;
    int m_empty = 0;
};

}
