#pragma once
// The model description: which program components a meter model has, where each lives and which
// versions of it the update source offers, filtered by the meter's hardware version.
#include <string>
#include <vector>

#include "updater/flash/flash_geometry.h"

namespace updater {

struct MdfVersion {
    std::string identifier;  // the option text
    std::string version;     // e.g. "2.05"
    int length = 0;          // sectors; 0 when the description has no LENGTH column
};

struct MdfComponent {
    std::string sector;  // the SECTOR text as written
    std::string name;
    int versionCount = 0;
    int firstVersion = 0;  // index into Mdf::Versions()
    flash::SectorSpec spec;
    int length = 0;
};

class Mdf {
public:
    // The tables are fixed: a description that needs more is refused whole.
    static constexpr int kMaxComponents = 30;
    static constexpr int kMaxVersions = 30;

    // Reads the description at `path` for a meter of the given hardware version. Returns the
    // component count; 0 when the file is missing, empty or unusable (then every count is 0).
    // A description that names no SECTOR (or SEGMENT) column, uses a SECTOR text of no known
    // kind or a first sector outside its kind, or needs more than the tables hold is refused
    // whole: Problem() then names the file (as `shownAs` when given: the address a download came
    // from) and the line. A file that opens but holds no table at all (a page served in its
    // place) is refused the same way.
    int Read(const std::string& path, float hardwareVersion, const std::string& shownAs = {});
    // Why the last Read refused the description; empty when it was read, missing or empty.
    const std::string& Problem() const { return problem_; }

    int ComponentCount() const { return static_cast<int>(components_.size()); }
    int VersionCount() const { return static_cast<int>(versions_.size()); }
    int ProgramVersion() const { return programVersion_; }  // "PC": major * 100 + minor
    int PictureVersion() const { return pictureVersion_; }  // "BMP"
    int MessageCount() const { return messageCount_; }      // "MSG"
    const std::vector<MdfComponent>& Components() const { return components_; }
    const std::vector<MdfVersion>& Versions() const { return versions_; }
    // Bounded accessors: an index out of range gives an empty entry.
    const MdfComponent& Component(int i) const;
    const MdfVersion& Version(int i) const;
    // Version `k` of component `i` (k counted from the component's first version).
    const MdfVersion& VersionOf(int i, int k) const;

    void Clear();
    // The dialog narrows a component's length to the version it settled on.
    void SetLength(int component, int length);

private:
    std::vector<MdfComponent> components_;
    std::vector<MdfVersion> versions_;
    int programVersion_ = 0;
    int pictureVersion_ = 0;
    int messageCount_ = 0;
    std::string problem_;
};

// "2.41" -> 241, "3" -> 3: the text before the first '.' times 100 plus the text after it.
int ProgramVersionValue(const std::string& text);

// The description's file name for a model: "VM-9" from hardware 5.0 on takes "VM-9B.txt".
std::string DescriptionFileName(const std::string& model, float hardwareVersion);

// Kinds whose option follows the fitted module rather than the user's choice.
bool IsFollowingKind(int memKind);

// True when a model text may become part of a file name and a web address: not empty, no
// "/", "\", "..", control characters, and nothing but printable ASCII.
bool IsSafeModelName(const std::string& model);

}  // namespace updater
