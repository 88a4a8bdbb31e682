#pragma once
// Print formats: the small text files that lay out what a table view draws (title lines, a block
// of header fields, the table columns), shared by screen and paper.
#include <array>
#include <string>

#include "platform/canvas.h"

namespace platform {
class Profile;
}
namespace table {
class TblFile;
}

namespace shell {

constexpr int kMaxTitleItems = 10;
constexpr int kMaxHeaderFields = 40;
constexpr int kMaxFormatColumns = 30;
constexpr int kMaxFormatText = 63;
// x of a title item or header field that means "the centre of the page".
constexpr int kCentreX = -1;

enum Justify { kJustifyLeft = 0, kJustifyCentre = 1, kJustifyRight = 2 };

struct TitleItem {
    int x = 0, y = 0, font = 0, justify = 0;
    std::string text;
};
struct HeaderField {
    int x = 0, y = 0;
    std::string field, label;
};
struct FormatColumn {
    int advance = 0;
    std::string label1, label2, field;
    int justify = 0;
    int width = 0;
};

// The page geometry of a view on the current device, in logical units: left margin, right edge,
// centre, line height and character width of font 0.
struct PageMetrics {
    int left = 0, right = 0, centre = 0, lineHeight = 0, charWidth = 0;
};

// The four fonts of the table views: "Arial" 10, 12 and 16 points and "Arial bold" 10 points.
using ViewFonts = std::array<platform::Font, 4>;
ViewFonts MakeViewFonts();

class PrintFormat {
public:
    // 0, or -1 when the file cannot be opened (the format stays as it was).
    int ReadFormat(const std::string& path);
    int ReadFormatText(const std::string& text);
    // 0, or -1 when the file cannot be created.
    int WriteFormat(const std::string& path) const;
    std::string WriteFormatText() const;

    // Fills the format from the table and writes it as "Temporary.fmt" into `folder` (which
    // may be empty for the current folder); failing to write it changes nothing on screen.
    void MakeDefaultFormat(const table::TblFile& t, const std::string& folder);

    // The format file named in the settings for files with this extension (dot included, letters
    // as they are); "" when none is named.
    static std::string FindFormatName(const platform::Profile& settings, const std::string& extension);

    // The text of a title item with a whole-text token replaced by what it stands for.
    static std::string ExpandToken(const std::string& text, const table::TblFile& t);

    // Title items, rules and header fields of the page header.
    void DrawPageHeader(platform::Canvas& dc, const PageMetrics& m, const ViewFonts& fonts,
                        const table::TblFile& t) const;

    int width = 0;
    int ruleLine = 0;
    int tableLine = 0;
    int titleCount = 0;
    int fieldCount = 0;
    int columnCount = 0;
    std::array<TitleItem, kMaxTitleItems> titles;
    std::array<HeaderField, kMaxHeaderFields> fields;
    std::array<FormatColumn, kMaxFormatColumns> columns;
};

// Text alignment of a format's justification code; false for a code that leaves it unchanged.
bool AlignOfJustify(int justify, platform::HAlign* out);

}  // namespace shell
