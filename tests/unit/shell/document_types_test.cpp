/*
 * Checks the registry of document types: its fixed order and unique numbers, the newline-joined
 * type string, matching a file name to a type by extension, the open-dialog filter list, which
 * types offer a properties command, and the message given when a type's view is not in the build.
 */
#include "viewer/shell/document_types.h"

#include <gtest/gtest.h>

#include <set>

#include "viewer/shell/doc_view.h"

namespace {

using shell::DocTypes;
using shell::FindDocType;

TEST(DocumentTypes, TableInRegistrationOrder) {
    const auto& t = DocTypes();
    ASSERT_EQ(t.size(), 27u);
    std::set<int> numbers;
    for (const auto& d : t) numbers.insert(d.number);
    EXPECT_EQ(numbers.size(), 27u);
    EXPECT_EQ(t[0].number, 159);
    EXPECT_STREQ(t[4].extension, ".spc");
    EXPECT_EQ(t[20].number, 167);
    EXPECT_STREQ(t[26].extension, ".slf");
    // The string starts with a newline, so its first field is empty, and the rest are joined by
    // newlines.
    EXPECT_EQ(
        shell::DocTypeString(t[20]),
        "\nLumatrace\nLumatrace\nMonitor data files(*.csv)\n.csv\nLumatrace.Document\nLumatrace Document");
}

TEST(DocumentTypes, FileNamesFindTheirType) {
    struct Case {
        const char* name;
        int number;
    };
    const Case cases[] = {
        {"x.LMP", 143},  // extension compared without regard to case
        {"x.lmp", 143},
        {"x.dat", 159},  // nothing matches: the first type
        {"noextension", 159},
        {"scan.slmp", 160},
        {"scan.slm", 159},    // ".slm*" is a filter only, never a
                              // match
        {"a/b.c/plan", 159},  // a dot in a folder is no extension
        {"/data/MON.CSV", 167},
        {"x.ccsf", 147},
        {"x.json", 165},
        {"x.spc.txt", 159},
    };
    // FindDocType returns an index into DocTypes, index 0 when no extension matches; only a dot
    // after the last slash counts, and only the last one, so "x.spc.txt" is a .txt file.
    for (const Case& c : cases) EXPECT_EQ(DocTypes()[FindDocType(c.name)].number, c.number) << c.name;
}

TEST(DocumentTypes, OpenDialogListsEveryTypeThenAllFiles) {
    auto f = shell::OpenDialogFilters();
    // The list has one filter per type in table order, then the catch-all: 27 + 1.
    ASSERT_EQ(f.size(), 28u);
    EXPECT_EQ(f[3], "Limit scans, all(*.slm*)");
    EXPECT_EQ(f.back(), "All Files (*)");
}

TEST(DocumentTypes, PropertiesOnlyWhereTheMenuHasThem) {
    std::set<int> report, graph;
    for (const auto& d : DocTypes()) {
        if (d.propertiesCommand == 32774) report.insert(d.number);
        if (d.propertiesCommand == 32776) graph.insert(d.number);
        // A properties command is only allowed on a type with its own menu.
        if (d.propertiesCommand) {
            EXPECT_TRUE(d.ownMenu) << d.number;
        }
    }
    EXPECT_EQ(report, (std::set<int>{140, 159, 165}));
    EXPECT_EQ(graph, (std::set<int>{145, 147, 153, 160, 161}));
}

}  // namespace

namespace {

// A file whose view is not built in is refused in users' words, never with a class name.
TEST(DocumentTypes, AViewMissingFromTheBuildIsNamedInUsersWords) {
    // The check applies only when the view is missing from the build.
    if (shell::FindViewFactory(shell::ViewKind::BrenmoorView)) GTEST_SKIP() << "the report view is built in";
    shell::OpenedDocument opened = shell::CreateEmptyDocument(0, shell::ViewContext{});
    EXPECT_EQ(opened.document, nullptr);
    EXPECT_EQ(
        opened.error,
        "Files of the type \"Satellite PoP scans(*.spop)\" cannot be shown yet: this build has no satellite "
        "report view.");
}

}  // namespace
