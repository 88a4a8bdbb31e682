/*
 * Reads, writes, builds and draws print formats. A format is a text file of three sections (title
 * items, header fields, table columns), each a line position, a count, and that many TAB-separated
 * lines. ReadFormatText parses it through Reader, and WriteFormatText produces the same layout
 * with CRLF line ends plus column-name lines the reader skips. MakeDefaultFormat builds a format
 * from a table's headers and columns, and DrawPageHeader lays the first two sections onto a canvas
 * in character and line units scaled by PageMetrics, with whole-text tokens filled in from the
 * table.
 */
#include "viewer/shell/print_format.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "platform/app_folders.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "table/file_helpers.h"
#include "table/tbl_file.h"

namespace shell {

namespace {

// Texts from a file or a table are held to kMaxFormatText (63) characters; a longer text loses its
// tail.
std::string Cut(std::string s) {
    if (s.size() > static_cast<size_t>(kMaxFormatText)) s.resize(kMaxFormatText);
    return s;
}

// Reads the file the way the stream functions did: numbers skip blanks and line ends, a missing
// number reads as 0 without consuming anything, and whole lines are split at TABs.
class Reader {
public:
    explicit Reader(std::string_view text) : t_(text) {}

    // Example: on "  -12\tx" the result is -12 and the position stops after the 2. On "abc" or a
    // lone "+" it returns 0, and even the blanks before them stay unread.
    int Int() {
        size_t p = pos_;
        while (p < t_.size() && std::isspace(static_cast<unsigned char>(t_[p]))) ++p;
        size_t start = p;
        if (p < t_.size() && (t_[p] == '-' || t_[p] == '+')) ++p;
        size_t digits = p;
        while (p < t_.size() && std::isdigit(static_cast<unsigned char>(t_[p]))) ++p;
        // Leaving pos_ unchanged is what lets a missing count read as 0 while the next Line()
        // still sees that text.
        if (p == digits) return 0;
        pos_ = p;
        long v = std::strtol(std::string(t_.substr(start, p - start)).c_str(), nullptr, 10);
        // The clamp to ±1,000,000 keeps a long run of digits, which strtol saturates at the long
        // range, within int.
        if (v > 1000000) v = 1000000;
        if (v < -1000000) v = -1000000;
        return static_cast<int>(v);
    }
    void DropLine() { Line(); }
    bool AtEnd() const { return pos_ >= t_.size(); }
    std::string_view Line() {
        size_t end = t_.find('\n', pos_);
        std::string_view line =
            t_.substr(pos_, end == std::string_view::npos ? std::string_view::npos : end - pos_);
        pos_ = end == std::string_view::npos ? t_.size() : end + 1;
        // Lines written with CRLF come back without the CR, so a last field such as a title text
        // holds no stray '\r'.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    }
    // An empty line gives one empty field, and N TABs give N+1 fields, so positions match what
    // WriteFormatText wrote.
    std::vector<std::string> Fields() {
        std::vector<std::string> out;
        std::string_view line = Line();
        size_t start = 0;
        while (true) {
            size_t tab = line.find('\t', start);
            out.emplace_back(
                line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
            if (tab == std::string_view::npos) break;
            start = tab + 1;
        }
        return out;
    }

private:
    std::string_view t_;
    size_t pos_ = 0;
};

// Missing trailing fields read as 0 or "" instead of failing, and atoi reads a non-number as 0.
int FieldInt(const std::vector<std::string>& f, size_t i) {
    return i < f.size() ? std::atoi(f[i].c_str()) : 0;
}
std::string FieldText(const std::vector<std::string>& f, size_t i) {
    return i < f.size() ? Cut(f[i]) : std::string();
}

}  // namespace

ViewFonts MakeViewFonts() {
    ViewFonts f;
    f[0] = platform::Font{"Arial", 100, platform::kFontNormal, 0};
    f[1] = platform::Font{"Arial", 120, platform::kFontNormal, 0};
    f[2] = platform::Font{"Arial", 160, platform::kFontNormal, 0};
    f[3] = platform::Font{"Arial", 100, platform::kFontBold, 0};
    return f;
}

bool AlignOfJustify(int justify, platform::HAlign* out) {
    switch (justify) {
        case kJustifyLeft: *out = platform::HAlign::Left; return true;
        case kJustifyCentre: *out = platform::HAlign::Center; return true;
        case kJustifyRight: *out = platform::HAlign::Right; return true;
        default: return false;
    }
}

int PrintFormat::ReadFormat(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return -1;
    std::ostringstream ss;
    ss << in.rdbuf();
    return ReadFormatText(ss.str());
}

// Int passes over line ends, and DropLine then discards the rest of the count's line. The field
// and column sections drop one more line, their column names, which the title section does not
// have. A short or damaged text never fails: counts it lacks read as 0 and loops stop at the end,
// so the result is always 0.
int PrintFormat::ReadFormatText(const std::string& text) {
    Reader r(text);
    width = r.Int();
    int n = r.Int();
    r.DropLine();
    titleCount = 0;
    for (int i = 0; i < n && !r.AtEnd(); ++i) {
        auto f = r.Fields();
        // Lines beyond the array's capacity are still consumed, so the next section's numbers are
        // read from the right place.
        if (titleCount >= kMaxTitleItems) continue;
        titles[titleCount++] =
            TitleItem{FieldInt(f, 0), FieldInt(f, 1), FieldInt(f, 2), FieldInt(f, 3), FieldText(f, 4)};
    }
    ruleLine = r.Int();
    n = r.Int();
    r.DropLine();
    r.DropLine();
    fieldCount = 0;
    for (int i = 0; i < n && !r.AtEnd(); ++i) {
        auto f = r.Fields();
        if (fieldCount >= kMaxHeaderFields) continue;
        fields[fieldCount++] = HeaderField{FieldInt(f, 0), FieldInt(f, 1), FieldText(f, 2), FieldText(f, 3)};
    }
    tableLine = r.Int();
    n = r.Int();
    r.DropLine();
    r.DropLine();
    columnCount = 0;
    for (int i = 0; i < n && !r.AtEnd(); ++i) {
        auto f = r.Fields();
        if (columnCount >= kMaxFormatColumns) continue;
        columns[columnCount++] = FormatColumn{FieldInt(f, 0),  FieldText(f, 1), FieldText(f, 2),
                                              FieldText(f, 3), FieldInt(f, 4),  FieldInt(f, 5)};
    }
    return 0;
}

std::string PrintFormat::WriteFormatText() const {
    std::ostringstream o;
    const char* nl = "\r\n";
    o << width << nl << titleCount << nl;
    for (int i = 0; i < titleCount; ++i) {
        const TitleItem& t = titles[i];
        o << t.x << '\t' << t.y << '\t' << t.font << '\t' << t.justify << '\t' << t.text << nl;
    }
    // The column-name lines exist only for the reader to drop; they are never read back.
    o << ruleLine << nl << fieldCount << nl << "X\tY\tField\tLabel" << nl;
    for (int i = 0; i < fieldCount; ++i) {
        const HeaderField& f = fields[i];
        o << f.x << '\t' << f.y << '\t' << f.field << '\t' << f.label << nl;
    }
    o << tableLine << nl << columnCount << nl << "X\tLabel1\tLabel2\tField\tJustify\tWidth" << nl;
    for (int i = 0; i < columnCount; ++i) {
        const FormatColumn& c = columns[i];
        o << c.advance << '\t' << c.label1 << '\t' << c.label2 << '\t' << c.field << '\t' << c.justify << '\t'
          << c.width << nl;
    }
    return o.str();
}

int PrintFormat::WriteFormat(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return -1;
    out << WriteFormatText();
    // The stream is checked after writing, so a failed write gives -1 as well as a failed open.
    return out ? 0 : -1;
}

void PrintFormat::MakeDefaultFormat(const table::TblFile& t, const std::string& folder) {
    *this = PrintFormat();
    titles[0] = TitleItem{kCentreX, 1, 2, kJustifyCentre, "$FILESHORT$"};
    titles[1] = TitleItem{kCentreX, 3, 1, kJustifyCentre, "$FILEDATE$"};
    titleCount = 2;
    ruleLine = 5;
    for (int i = 0; i < t.HeaderCount() && fieldCount < kMaxHeaderFields; ++i) {
        std::string name = t.HeaderName(i);
        fields[fieldCount] = HeaderField{kCentreX, 5 + i, name, Cut(name + " : ")};
        ++fieldCount;
    }
    tableLine = t.HeaderCount() + 6;
    int sum = 0;
    for (int c = 0; c < t.ColumnCount() && columnCount < kMaxFormatColumns; ++c) {
        std::string name = t.ColumnName(c);
        // Example: a column 6 wide named "Frequency" gets w 9, advance 11 and width 10. The page
        // width is the sum of the advances plus 2.
        int w = std::max(t.ColumnWidth(c), static_cast<int>(name.size()));
        columns[columnCount++] = FormatColumn{w + 2, "", name, name, kJustifyRight, w + 1};
        sum += w + 2;
    }
    width = sum + 2;
    WriteFormat(platform::JoinPath(folder, "Temporary.fmt"));
}

std::string PrintFormat::FindFormatName(const platform::Profile& settings, const std::string& extension) {
    if (extension.empty()) return {};
    // A file without an extension looks nothing up.
    return settings.GetString("Formats", extension, "");
}

std::string PrintFormat::ExpandToken(const std::string& text, const table::TblFile& t) {
    table::PathParts parts = table::SplitPath(t.Path());
    // Tokens match only as the whole text, so "Date: $FILEDATE$" is printed as written.
    if (text == "$FILESHORT$") return parts.name + parts.extension;
    if (text == "$FILENAME$") return parts.name;
    if (text == "$FILEDATE$") {
        // When both Date and Time headers exist, each is cut to 16 characters and joined by a
        // space. Otherwise the file's own date is used.
        if (t.FindHeader("Date") >= 0 && t.FindHeader("Time") >= 0)
            return table::LocaleDate(t.HeaderText("Date").substr(0, 16)) + " " +
                   t.HeaderText("Time").substr(0, 16);
        return table::LocaleDate(t.FileDate());
    }
    return text;
}

void PrintFormat::DrawPageHeader(platform::Canvas& dc, const PageMetrics& m, const ViewFonts& fonts,
                                 const table::TblFile& t) const {
    platform::HAlign align = platform::HAlign::Center;
    dc.SetTextAlign(align, platform::VAlign::Top);
    dc.Line(m.left, 0, m.right, 0);
    for (int i = 0; i < titleCount; ++i) {
        const TitleItem& item = titles[i];
        // kCentreX puts the item at the page centre. Any other x counts characters and y counts
        // lines, so x 10 at charWidth 8 is 80 units.
        int x = item.x == kCentreX ? m.centre : item.x * m.charWidth;
        // An out-of-range font index keeps the previous item's font. An unknown justify code keeps
        // the previous item's alignment, which is centred for the first item.
        if (item.font >= 0 && item.font < static_cast<int>(fonts.size())) dc.SetFont(fonts[item.font]);
        if (AlignOfJustify(item.justify, &align)) dc.SetTextAlign(align, platform::VAlign::Top);
        dc.TextOut(x, item.y * m.lineHeight, ExpandToken(item.text, t));
    }
    // The rule goes half a line above ruleLine: ruleLine 5 at lineHeight 20 gives y 90.
    int ruleY = ruleLine * m.lineHeight - m.lineHeight / 2;
    dc.Line(m.left, ruleY, m.right, ruleY);
    // Header fields always use font 0, whatever font the last title item set.
    dc.SetFont(fonts[0]);
    for (int i = 0; i < fieldCount; ++i) {
        const HeaderField& f = fields[i];
        int x = f.x == kCentreX ? m.centre : f.x * m.charWidth;
        std::string value = t.HeaderText(f.field);
        // The field name matches "DATE" in any case, and only that field's value is shown as a
        // local date.
        if (platform::ToUpper(f.field) == "DATE") value = table::LocaleDate(value);
        // The label is right-aligned ending at x and the value left-aligned starting there, so
        // both meet at one point whatever their lengths.
        dc.SetTextAlign(platform::HAlign::Right, platform::VAlign::Top);
        dc.TextOut(x, f.y * m.lineHeight, f.label);
        dc.SetTextAlign(platform::HAlign::Left, platform::VAlign::Top);
        dc.TextOut(x, f.y * m.lineHeight, value);
    }
}

}  // namespace shell
