/*
 * Builds the simulated meter's side of the line. Frame wraps a payload as STX, payload, ETX and a
 * one-byte sum from FrameSum. IdentityField gives the model text padded to ten characters.
 * ModelFromWord turns a command-line word into a Model by folding it and matching it against a
 * fixed table.
 */
#include "sim_wire.h"

#include <cctype>

namespace sim {

std::uint8_t FrameSum(std::string_view payload) {
    std::uint8_t sum = 0;
    // Each addition is cut back to eight bits, so the sum wraps: bytes 0xFF and 0x02 give 0x01.
    for (char c : payload) sum = static_cast<std::uint8_t>(sum + static_cast<std::uint8_t>(c));
    return sum;
}

std::string Frame(std::string_view payload) {
    std::string f;
    f.reserve(payload.size() + 3);
    f += static_cast<char>(kStx);
    f += payload;
    f += static_cast<char>(kEtx);
    f += static_cast<char>(FrameSum(payload));
    return f;
}

std::string IdentityField(Model m) {
    switch (m) {
        case Model::Vireomatic: return "Vireomatic";
        case Model::KestrelS2: return "KESTREL S2";
        case Model::Tsat3260: return "Tsat3260  ";
        case Model::Vm9: return "VM-9      ";
        case Model::Lnm4qb: return "LNM-4QB   ";
        case Model::Ln4qbPt: return "LN4QB-PT  ";
    }
    // Reached only for a value outside the listed enumerators, and still ten characters wide.
    return "          ";
}

namespace {
std::string Folded(std::string_view w) {
    std::string out;
    for (char c : w)
        if (c != ' ' && c != '-') out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}
}  // namespace

bool ModelFromWord(std::string_view word, Model* model) {
    struct Row {
        const char* folded;
        Model model;
    };
    static const Row kRows[] = {
        {"vireomatic", Model::Vireomatic},
        {"kestrels2", Model::KestrelS2},
        {"tsat3260", Model::Tsat3260},
        {"vm9", Model::Vm9},
        {"tamsel", Model::Vm9},
        {"lnm4qb", Model::Lnm4qb},
        {"ln4qbpt", Model::Ln4qbPt},
    };
    // Folding drops spaces and hyphens and lowers case, so "VM-9" and "vm 9" both become "vm9".
    // Both "vm9" and "tamsel" give Vm9. On no match *model is left untouched.
    std::string f = Folded(word);
    for (const Row& r : kRows)
        if (f == r.folded) {
            *model = r.model;
            return true;
        }
    return false;
}

}  // namespace sim
