/*
 * Pairs the readings of two archived entries by key, works out the differences and state changes
 * of each row, and sorts the rows worst first. LoadComparison picks the two entries by site or by
 * ids and calls Compare. CompareText and CompareCsv turn the result into column text and CSV, and
 * InFileOrder gives the graphs an order by orbit and frequency. ValueText and DeltaText format the
 * numbers for the view and both outputs alike.
 */
#include "archive/comparison.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "platform/cli.h"

namespace archive {
namespace {

std::optional<double> Diff(const std::optional<double>& older, const std::optional<double>& newer) {
    // Empty when either side lacks the value, so the row shows '.' there.
    if (!older || !newer) return std::nullopt;
    // Rounded to the tenth the meter measures in, so that -42.1 and -47.3 differ by -5.2 exactly
    // and not by a binary neighbour of it.
    return std::round((*newer - *older) * 10) / 10;
}

std::optional<double> Quality(const Measurement& m) {
    // Eb/No when the reading has it, otherwise MER, which may be empty too.
    return m.ebno ? m.ebno : m.mer;
}

// Lower is worse; rows of one rank are ordered by their largest drop.
int Rank(unsigned changes) {
    if (changes & kLostLock) return 0;
    if (changes & kPassToFail) return 1;
    if (changes & kDisappeared) return 2;
    // Improvements rank after unchanged and appeared rows, so the order runs lost lock, pass to
    // fail, disappeared, unchanged, appeared, improved; a row with both a worse and a better
    // change ranks by the worse one.
    if (changes & (kRegainedLock | kFailToPass)) return 5;
    if (changes & kAppeared) return 4;
    return 3;
}

// The most negative of the three differences, or 0 when none fell: -5.2 in level and +1.0 in C/N
// give -5.2, which sorts ahead of a -0.3 of the same rank.
double WorstDelta(const CompareRow& r) {
    double worst = 0;
    for (const auto& d : {r.dLevel, r.dCN, r.dQuality})
        if (d) worst = std::min(worst, *d);
    return worst;
}

std::string Field(const std::string& s) {
    // CSV quoting: a field holding a comma, a quote or a newline is wrapped in quotes with its own
    // quotes doubled, so a"b becomes "a""b".
    if (s.find_first_of(",\"\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

std::string LockText(const std::optional<Measurement>& m) {
    // '.' when the side is missing or its lock state is unknown.
    if (!m || !m->lock) return ".";
    return *m->lock ? "LOCK" : "Unlock";
}

std::string PassText(const std::optional<Measurement>& m) {
    if (!m || !m->pass) return ".";
    return *m->pass ? "pass" : "fail";
}

// Texts from files and meters reach a terminal: no escape sequence or TAB of theirs passes.
std::string Safe(const std::string& s) {
    return platform::TerminalSafe(s);
}

// Id, time, kind, meter and path, separated by tabs; the meter and the path pass through Safe, and
// an empty meter reads '-'.
std::string Describe(const Entry& e) {
    std::string meter = e.model;
    if (!e.serial.empty()) meter += (meter.empty() ? "" : " ") + e.serial;
    if (meter.empty()) meter = "-";
    return std::to_string(e.id) + "\t" + e.measured + "\t" + e.kind + "\t" + Safe(meter) + "\t" +
           Safe(e.path);
}

}  // namespace

std::optional<double> CompareRow::QualityA() const {
    return a ? Quality(*a) : std::nullopt;
}

std::optional<double> CompareRow::QualityB() const {
    return b ? Quality(*b) : std::nullopt;
}

std::string CompareRow::StateText() const {
    static const std::pair<unsigned, const char*> kNames[] = {
        {kLostLock, "lost lock"}, {kPassToFail, "pass to fail"},    {kDisappeared, "disappeared"},
        {kAppeared, "appeared"},  {kRegainedLock, "regained lock"}, {kFailToPass, "fail to pass"},
    };
    std::string out;
    // Names in a fixed order, joined with commas; the result is empty when no flag is set.
    for (const auto& [bit, name] : kNames)
        if (changes & bit) out += (out.empty() ? "" : ", ") + std::string(name);
    return out;
}

int Comparison::Count(StateChange c) const {
    return static_cast<int>(
        std::count_if(rows.begin(), rows.end(), [c](const CompareRow& r) { return (r.changes & c) != 0; }));
}

Comparison Compare(const Entry& ea, const std::vector<Measurement>& ma, const Entry& eb,
                   const std::vector<Measurement>& mb) {
    // Rows follow the older file's order, and keys found only in the newer file are appended after
    // them; at maps each key to its row index.
    Comparison c{ea, eb, {}};
    std::map<std::string, size_t> at;
    for (const Measurement& m : ma) {
        if (at.count(m.key)) continue;  // a repeated key keeps its first reading
        at[m.key] = c.rows.size();
        CompareRow r;
        r.key = m.key;
        r.a = m;
        c.rows.push_back(std::move(r));
    }
    std::map<std::string, bool> seenB;
    for (const Measurement& m : mb) {
        // Only the first reading of a key repeated in the newer file counts, as in the older one.
        if (seenB[m.key]) continue;
        seenB[m.key] = true;
        auto it = at.find(m.key);
        if (it == at.end()) {
            CompareRow r;
            r.key = m.key;
            r.b = m;
            c.rows.push_back(std::move(r));
        } else {
            c.rows[it->second].b = m;
        }
    }
    // A row present on one side only gets just Disappeared or Appeared, with no differences.
    for (CompareRow& r : c.rows) {
        if (!r.b) {
            r.changes |= kDisappeared;
            continue;
        }
        if (!r.a) {
            r.changes |= kAppeared;
            continue;
        }
        r.dLevel = Diff(r.a->level, r.b->level);
        r.dCN = Diff(r.a->cn, r.b->cn);
        r.dQuality = Diff(r.QualityA(), r.QualityB());
        // Lock and pass changes need the state known on both sides; when either side is unknown,
        // no flag is set.
        if (r.a->lock && r.b->lock) {
            if (*r.a->lock && !*r.b->lock) r.changes |= kLostLock;
            if (!*r.a->lock && *r.b->lock) r.changes |= kRegainedLock;
        }
        if (r.a->pass && r.b->pass) {
            if (*r.a->pass && !*r.b->pass) r.changes |= kPassToFail;
            if (!*r.a->pass && *r.b->pass) r.changes |= kFailToPass;
        }
    }
    // The stable sort keeps file order among rows of equal rank and equal worst drop.
    std::stable_sort(c.rows.begin(), c.rows.end(), [](const CompareRow& x, const CompareRow& y) {
        int rx = Rank(x.changes), ry = Rank(y.changes);
        if (rx != ry) return rx < ry;
        return WorstDelta(x) < WorstDelta(y);
    });
    return c;
}

std::vector<const CompareRow*> InFileOrder(const Comparison& c) {
    // By orbit and frequency, as the reports list them; the vanished ones last.
    std::vector<const CompareRow*> withB, onlyA;
    // Rows with a newer reading include the appeared ones; only the rows that vanished go to the
    // end.
    for (const CompareRow& r : c.rows) (r.b ? withB : onlyA).push_back(&r);
    auto order = [](const CompareRow* x, const CompareRow* y) {
        const Measurement& mx = x->Any();
        const Measurement& my = y->Any();
        // A missing orbit or frequency sorts as 0.
        if (mx.orbit.value_or(0) != my.orbit.value_or(0)) return mx.orbit.value_or(0) < my.orbit.value_or(0);
        return mx.freq.value_or(0) < my.freq.value_or(0);
    };
    std::stable_sort(withB.begin(), withB.end(), order);
    std::stable_sort(onlyA.begin(), onlyA.end(), order);
    withB.insert(withB.end(), onlyA.begin(), onlyA.end());
    return withB;
}

bool LoadComparison(MeasurementArchive& archive, const std::optional<std::string>& site, std::int64_t first,
                    std::int64_t second, Comparison* out, std::string* error) {
    std::optional<Entry> a, b;
    if (site) {
        std::vector<Entry> two = archive.LastTwo(*site);
        if (two.size() < 2) {
            *error = "the site \"" + *site + "\" has " + (two.empty() ? "no" : "only one") +
                     " measurement with values in the archive";
            return false;
        }
        // The first of the two becomes the older side and the second the newer.
        a = two[0];
        b = two[1];
    } else {
        a = archive.Get(first);
        b = archive.Get(second);
        // Both ids must exist; the error names the first one missing.
        for (auto [e, id] : {std::pair{&a, first}, std::pair{&b, second}})
            if (!*e) {
                *error = "the archive has no entry " + std::to_string(id);
                return false;
            }
        // Files without measured values (a spectrum, a log) would compare as "no changes".
        for (const auto* e : {&a, &b})
            if ((*e)->rows == 0) {
                *error = "entry " + std::to_string((*e)->id) + " (" + (*e)->kind +
                         ") holds no measured values to compare";
                return false;
            }
        // Given by id, the two may come in either order; they are swapped so that a is the earlier
        // by measured time, and by id when the times are equal.
        if (std::pair(b->measured, b->id) < std::pair(a->measured, a->id)) std::swap(a, b);
    }
    *out = Compare(*a, archive.Measurements(a->id), *b, archive.Measurements(b->id));
    return true;
}

std::string ValueText(const std::optional<double>& v) {
    // One decimal, or '.' when empty: -42.13 prints -42.1.
    if (!v) return ".";
    char b[32];
    std::snprintf(b, sizeof b, "%.1f", *v);
    return b;
}

std::string DeltaText(const std::optional<double>& v) {
    if (!v) return ".";
    char b[32];
    // Always with a sign, as in +1.0 and -5.2; a zero, negative zero included, prints +0.0.
    std::snprintf(b, sizeof b, "%+.1f", *v == 0 ? 0.0 : *v);
    return b;
}

std::string CompareText(const Comparison& c) {
    std::string out;
    out += "Older:\t" + Describe(c.a) + "\n";
    out += "Newer:\t" + Describe(c.b) + "\n";
    out += "Site:\t" + (c.b.site.empty() ? std::string("-") : Safe(c.b.site)) + "\n";
    // The 512 characters hold the counts line and each table row; snprintf cuts anything longer.
    char line[512];
    std::snprintf(line, sizeof line,
                  "Changes:\tlost lock %d, pass to fail %d, disappeared %d, appeared %d, regained lock %d, "
                  "fail to pass %d\n\n",
                  c.Count(kLostLock), c.Count(kPassToFail), c.Count(kDisappeared), c.Count(kAppeared),
                  c.Count(kRegainedLock), c.Count(kFailToPass));
    out += line;
    std::snprintf(line, sizeof line, "%6s %-10s %9s %4s %7s %7s %6s %6s %6s %6s %6s %6s %6s %-6s %-6s %s\n",
                  "Orbit", "Tran", "Freq", "Pol", "Level", "Level", "Diff", "C/N", "C/N", "Diff", "Eb/No",
                  "Eb/No", "Diff", "Lock", "Lock", "Change");
    out += line;
    for (const CompareRow& r : c.rows) {
        const Measurement& m = r.Any();
        std::string orbit = m.orbit ? ValueText(m.orbit) : ".";
        char freq[32] = ".";
        // Frequency with three decimals, or '.' when missing.
        if (m.freq) std::snprintf(freq, sizeof freq, "%.3f", *m.freq);
        std::snprintf(
            line, sizeof line, "%6s %-10s %9s %4s %7s %7s %6s %6s %6s %6s %6s %6s %6s %-6s %-6s %s\n",
            orbit.c_str(), Safe(m.tran).c_str(), freq, m.polar.empty() ? "." : Safe(m.polar).c_str(),
            ValueText(r.a ? r.a->level : std::nullopt).c_str(),
            ValueText(r.b ? r.b->level : std::nullopt).c_str(), DeltaText(r.dLevel).c_str(),
            ValueText(r.a ? r.a->cn : std::nullopt).c_str(), ValueText(r.b ? r.b->cn : std::nullopt).c_str(),
            DeltaText(r.dCN).c_str(), ValueText(r.QualityA()).c_str(), ValueText(r.QualityB()).c_str(),
            DeltaText(r.dQuality).c_str(), LockText(r.a).c_str(), LockText(r.b).c_str(),
            r.StateText().c_str());
        // Trailing blanks of an empty change column would only confuse a diff.
        std::string l = line;
        while (l.size() > 1 && l[l.size() - 2] == ' ') l.erase(l.size() - 2, 1);
        out += l;
    }
    return out;
}

std::string CompareCsv(const Comparison& c) {
    std::string out =
        "orbit,transponder,frequency,polarisation,level_older,level_newer,level_diff,cn_older,cn_newer,cn_"
        "diff,"
        "ebno_older,ebno_newer,ebno_diff,lock_older,lock_newer,pass_older,pass_newer,change\n";
    // In CSV a missing value is an empty field, not the '.' of the text output.
    auto v = [](const std::optional<double>& x) { return x ? ValueText(x) : std::string(); };
    auto d = [](const std::optional<double>& x) { return x ? DeltaText(x) : std::string(); };
    for (const CompareRow& r : c.rows) {
        const Measurement& m = r.Any();
        char freq[32] = "";
        if (m.freq) std::snprintf(freq, sizeof freq, "%.3f", *m.freq);
        std::string lockA = LockText(r.a), lockB = LockText(r.b), passA = PassText(r.a),
                    passB = PassText(r.b);
        // The lock and pass placeholders are cleared the same way.
        for (std::string* s : {&lockA, &lockB, &passA, &passB})
            if (*s == ".") s->clear();
        // The transponder, polarisation and change texts pass through Field.
        out += v(m.orbit) + "," + Field(m.tran) + "," + freq + "," + Field(m.polar) + "," +
               v(r.a ? r.a->level : std::nullopt) + "," + v(r.b ? r.b->level : std::nullopt) + "," +
               d(r.dLevel) + "," + v(r.a ? r.a->cn : std::nullopt) + "," + v(r.b ? r.b->cn : std::nullopt) +
               "," + d(r.dCN) + "," + v(r.QualityA()) + "," + v(r.QualityB()) + "," + d(r.dQuality) + "," +
               lockA + "," + lockB + "," + passA + "," + passB + "," + Field(r.StateText()) + "\n";
    }
    return out;
}

}  // namespace archive
