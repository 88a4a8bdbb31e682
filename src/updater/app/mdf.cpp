/*
 * Reads a model description table into components, each owning a run of versions in one shared
 * list, and takes the program, picture and message-count values from special rows. Read clears
 * everything first and then walks the rows in order. Adjacent rows with the same COMPONENT form
 * one component. Rows whose HDW exceeds the meter's hardware version are skipped. A row for newer
 * hardware than the previous row drops that component's earlier versions. A bad SECTOR text or an
 * exceeded limit empties the whole description and records a problem text.
 */
#include "updater/app/mdf.h"

#include <cstdlib>

#include "platform/trace.h"
#include "table/txt_table.h"

namespace updater {

namespace {

// Out-of-range indexes get these empty objects, so the accessors can always return a reference.
const MdfComponent kNoComponent{};
const MdfVersion kNoVersion{};

// A column the table lacks has index -1 and reads as empty text.
std::string Cell(const table::TxtTable& t, int row, int column) {
    if (column < 0) return std::string();
    return t.CellText(row, column);
}

// strtol gives 0 for text with no leading digits, and the result is clamped to plus or minus
// 2147483647.
int DecimalValue(const std::string& s) {
    long v = std::strtol(s.c_str(), nullptr, 10);
    if (v > 2147483647L) return 2147483647;
    if (v < -2147483647L) return -2147483647;
    return static_cast<int>(v);
}

}  // namespace

// For example, "3.12" gives 3*100 + 12 = 312 and "7" gives 7; "2.5" and "2.05" both give 205.
int ProgramVersionValue(const std::string& text) {
    const auto dot = text.find('.');
    if (dot == std::string::npos) return DecimalValue(text);
    return DecimalValue(text.substr(0, dot)) * 100 + DecimalValue(text.substr(dot + 1));
}

std::string DescriptionFileName(const std::string& model, float hardwareVersion) {
    // For example, "VM-9" at hardware 5.0 or above reads "VM-9B.txt", while any other model reads
    // "<model>.txt".
    if (model == "VM-9" && hardwareVersion >= 5.0f) return model + "B.txt";
    return model + ".txt";
}

bool IsFollowingKind(int memKind) {
    return memKind == 6 || memKind == 8 || memKind == 9 || memKind == 10;
}

// Accepts only non-empty printable ASCII that holds no "/" or "\" and no "..".
bool IsSafeModelName(const std::string& model) {
    if (model.empty() || model.find("..") != std::string::npos) return false;
    for (char c : model) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F || c == '/' || c == '\\') return false;
    }
    return true;
}

void Mdf::Clear() {
    problem_.clear();
    components_.clear();
    versions_.clear();
    programVersion_ = pictureVersion_ = messageCount_ = 0;
}

void Mdf::SetLength(int component, int length) {
    if (component >= 0 && component < ComponentCount())
        components_[static_cast<std::size_t>(component)].length = length;
}

const MdfComponent& Mdf::Component(int i) const {
    return i >= 0 && i < ComponentCount() ? components_[static_cast<std::size_t>(i)] : kNoComponent;
}

const MdfVersion& Mdf::Version(int i) const {
    return i >= 0 && i < VersionCount() ? versions_[static_cast<std::size_t>(i)] : kNoVersion;
}

const MdfVersion& Mdf::VersionOf(int i, int k) const {
    const MdfComponent& c = Component(i);
    // `k` counts within the component; firstVersion + k is its index in the shared version list.
    if (k < 0 || k >= c.versionCount) return kNoVersion;
    return Version(c.firstVersion + k);
}

int Mdf::Read(const std::string& path, float hardwareVersion, const std::string& shownAs) {
    platform::trace("Mdf Read\n");
    platform::trace("%s\n", path.c_str());
    Clear();
    table::TxtTable t(table::TxtForm::Updater);
    // An unopenable file gives 0 components and no problem text, because Clear() has just emptied
    // it.
    if (t.OpenTable(path) != 0) return 0;

    // A description the rows cannot be built from is refused here, at once: the rows would
    // otherwise ask the meter for sectors that do not exist.
    auto refuse = [&](int row, const std::string& what) {
        // Clearing here means a refused description exposes no partly built components or
        // versions.
        Clear();
        problem_ = "The model description " + (shownAs.empty() ? path : shownAs) +
                   (row >= 0 ? " cannot be used: line " + std::to_string(t.RowLine(row)) + " "
                             : " cannot be used: ") +
                   what;
        platform::trace("%s\n", problem_.c_str());
        return 0;
    };
    if (t.RowCount() == 0) return refuse(-1, "it holds no table of components.");
    int cSector = t.FindColumn("SECTOR");
    // "SEGMENT" is accepted as a second name for the sector column.
    if (cSector < 0) cSector = t.FindColumn("SEGMENT");
    if (cSector < 0) return refuse(-1, "it has no SECTOR column.");
    const int cComponent = t.FindColumn("COMPONENT");
    const int cIdentifier = t.FindColumn("IDENTIFIER");
    const int cVersion = t.FindColumn("VERSION");
    const int cLength = t.FindColumn("LENGTH");
    const int cHdw = t.FindColumn("HDW");

    // The SECTOR texts the rows use (a component's first row, and a row that supersedes it).
    std::string why;
    // Fills `spec` and on failure leaves the reason in `why` for refuse to use.
    auto parse = [&](const std::string& sector, flash::SectorSpec* spec) {
        *spec = flash::ParseSectorSpec(sector);
        if (spec->family == flash::kUnknownFamily) {
            why = "has the SECTOR \"" + sector + "\", which names no kind of memory.";
            return false;
        }
        if (spec->firstSector < 0) {
            why = "has the SECTOR \"" + sector + "\", whose first sector is outside 0.." +
                  std::to_string(spec->sectorLimit) + ".";
            return false;
        }
        return true;
    };

    // Holds the HDW of the last row that added a version; special and skipped rows leave it
    // unchanged.
    float lastHdw = 0.0f;
    for (int r = 0; r < t.RowCount(); ++r) {
        const std::string sector = Cell(t, r, cSector);
        const std::string component = Cell(t, r, cComponent);
        // The PC, BMP and MSG rows only set values from their VERSION cell, and the HDW filter
        // does not apply to them.
        if (sector == "PC") {
            programVersion_ = ProgramVersionValue(Cell(t, r, cVersion));
            continue;
        }
        if (sector == "BMP") {
            pictureVersion_ = DecimalValue(Cell(t, r, cVersion));
            continue;
        }
        if (sector == "MSG") {
            messageCount_ = DecimalValue(Cell(t, r, cVersion));
            continue;
        }
        // Without an HDW column every row reads 0, so no row is skipped and none replaces earlier
        // versions.
        const float hdw = cHdw < 0 ? 0.0f : std::strtof(Cell(t, r, cHdw).c_str(), nullptr);
        if (hdw > hardwareVersion) continue;
        const int length = cLength < 0 ? 0 : DecimalValue(Cell(t, r, cLength));

        // A new component starts whenever the name differs from the last one, so two non-adjacent
        // runs with one name become two components.
        if (components_.empty() || components_.back().name != component) {
            if (ComponentCount() >= kMaxComponents)
                return refuse(r, "starts component " + std::to_string(kMaxComponents + 1) + "; at most " +
                                     std::to_string(kMaxComponents) + " are held.");
            MdfComponent c;
            if (!parse(sector, &c.spec)) return refuse(r, why);
            c.sector = sector;
            c.name = component;
            c.firstVersion = VersionCount();
            c.length = length;
            components_.push_back(std::move(c));
        }
        MdfComponent& c = components_.back();
        // For example, rows with HDW 0, 0, 3 on hardware 4.0: the first two add versions, then 3 >
        // lastHdw 0 drops both and the component takes the third row's sector and length.
        if (hdw > 0.0f && hdw > lastHdw && c.versionCount > 0) {
            // A row for newer hardware replaces every version offered to older hardware; the
            // component's versions are the last ones in the table, so they are simply dropped.
            flash::SectorSpec spec;
            if (!parse(sector, &spec)) return refuse(r, why);
            // The current component is the last one, so its versions are the tail of the list, and
            // cutting at firstVersion removes exactly those.
            versions_.resize(static_cast<std::size_t>(c.firstVersion));
            c.versionCount = 0;
            c.sector = sector;
            c.spec = spec;
            c.length = length;
        }
        if (VersionCount() >= kMaxVersions)
            return refuse(r, "adds version " + std::to_string(kMaxVersions + 1) + "; at most " +
                                 std::to_string(kMaxVersions) + " are held.");
        versions_.push_back(MdfVersion{Cell(t, r, cIdentifier), Cell(t, r, cVersion), length});
        ++c.versionCount;
        lastHdw = hdw;
    }
    // The count of components, which is 0 after a refusal or a failed open.
    return ComponentCount();
}

}  // namespace updater
