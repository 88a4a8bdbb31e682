#pragma once
// The comparison of two archived measurements as a view: drawn on the Canvas like the satellite
// report (its fonts, its 10 to 120 character page, its title rules and its 60-line pages), so the
// viewer shows, prints, previews and copies it, and the command line writes it as a PDF.
//
// Page 1 holds the two files, the count of state changes and a graph of level and C/N per
// transponder (or channel) for both dates; then the table of every row, worst first.
#include <string>
#include <vector>

#include "archive/comparison.h"
#include "viewer/shell/doc_view.h"

namespace archive {

struct ComparePage {
    int firstRow = 0;
    int endRow = 0;  // one past the last row on the page
    bool graphs = false;
    bool operator==(const ComparePage&) const = default;
};

// Body lines of the parts of a page, in lines of the body font.
inline constexpr int kCompareHeaderLines = 7;
inline constexpr int kCompareGraphLines = 13;  // each of the two graphs
inline constexpr int kCompareTableHeadLines = 3;

// How the rows fall onto printed pages: page 1 carries the header and the graphs; every page
// repeats the title and the table's headings. A comparison without rows still prints page 1.
std::vector<ComparePage> PaginateComparison(int rows);

class CompareDocument : public shell::ViewerDocument {
public:
    explicit CompareDocument(Comparison c) : comparison_(std::move(c)) {}
    const Comparison& Data() const { return comparison_; }

    bool OnOpenDocument(const std::string&) override { return false; }
    // Saves the comparison as CSV (the command line's --format csv).
    bool OnSaveDocument(const std::string& path) override;
    bool SaveModified() override { return true; }
    bool IsModified() const override { return false; }
    std::string PathName() const override;
    void SetSaveCommand(std::function<void()>) override {}

private:
    Comparison comparison_;
};

class CompareView : public shell::DocView {
public:
    explicit CompareView(const CompareDocument& doc) : doc_(doc) {}

    platform::Point ScrollSize() const override { return {width_, height_}; }
    int ContentHeight() const override { return height_; }
    void OnDraw(platform::Canvas& dc) override;
    int OnPreparePrinting() override;
    void OnPrint(platform::Canvas& dc, int page, int bottom) override;
    int PrintWidth(platform::Canvas& dc) override;
    int PictureWidth(platform::Canvas& dc) const override;

private:
    void Draw(platform::Canvas& dc, int page);

    const CompareDocument& doc_;
    int width_ = 1000, height_ = 800;
};

// The title of the view's window: "Compare 3 and 7 (Roof, block C)".
std::string CompareTitle(const Comparison& c);

}  // namespace archive
