#pragma once
// Two archived measurements of a site side by side: per transponder, channel or band the values
// of both, their differences and what changed state, worst first.
#include <optional>
#include <string>
#include <vector>

#include "archive/measurement_archive.h"

namespace archive {

// Bits of CompareRow::changes.
enum StateChange : unsigned {
    kLostLock = 1u << 0,
    kPassToFail = 1u << 1,
    kDisappeared = 1u << 2,
    kAppeared = 1u << 3,
    kRegainedLock = 1u << 4,
    kFailToPass = 1u << 5,
};

struct CompareRow {
    std::string key;
    std::optional<Measurement> a, b;  // the older and the newer; one is empty when it (dis)appeared
    std::optional<double> dLevel, dCN, dQuality;  // newer minus older
    unsigned changes = 0;
    // The measure beside level and C/N: Eb/No, or MER where a file has no Eb/No.
    std::optional<double> QualityA() const;
    std::optional<double> QualityB() const;
    // "lost lock, pass to fail"; "" without a change.
    std::string StateText() const;
    const Measurement& Any() const { return b ? *b : *a; }
};

struct Comparison {
    Entry a, b;
    std::vector<CompareRow> rows;  // worst first
    int Count(StateChange c) const;
};

// Pairs the rows by their keys. `a` is taken as the older measurement.
Comparison Compare(const Entry& a, const std::vector<Measurement>& ma, const Entry& b,
                   const std::vector<Measurement>& mb);
// The same rows in the order of the newer file (then the vanished ones), as a graph walks them.
std::vector<const CompareRow*> InFileOrder(const Comparison& c);

// Two entries by their IDs (taken in the order they were measured), or the last two of a site
// when `site` is given. False with a message when an entry or a second measurement is missing.
bool LoadComparison(MeasurementArchive& archive, const std::optional<std::string>& site, std::int64_t first,
                    std::int64_t second, Comparison* out, std::string* error);

std::string CompareText(const Comparison& c);
std::string CompareCsv(const Comparison& c);

// "%.1f", or "." without a value; deltas with their sign.
std::string ValueText(const std::optional<double>& v);
std::string DeltaText(const std::optional<double>& v);

}  // namespace archive
