// Damaged copies of one file of each kind, opened as the viewer and `render` open them: a file cut
// short, emptied, renamed to another kind or made of random bytes is refused with a reason that
// names the file; nothing of it is shown, so no value that the file does not hold can appear.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/prompter.h"
#include "test_util.h"
#include "viewer/shell/doc_view.h"
#include "viewer/views/register_views.h"

namespace {

const std::string kData = LUMA_TEST_DATA;

struct Sample {
    const char* source;  // under tests/data
    const char* name;    // opened under this name
    // What opening it cut inside its last line says (after "cannot open PATH: ").
    const char* cutInLastRow;
};

const Sample kSamples[] = {
    {"/views/SPEC1.SPC", "SPEC1.SPC", "the file is cut short: it ends inside row 481 (line 499)"},
    {"/views/SPEC1.CSPC", "SPEC1.CSPC", "the file is cut short: it ends inside row 807 (line 826)"},
    {"/views/DROP1.CBL", "DROP1.CBL", "the file is cut short: it ends inside row 200 (line 234)"},
    {"/views/SCAN1.CCSF", "SCAN1.CCSF", "the file is cut short: it ends inside row 128 (line 143)"},
    {"/views/FAV1.CFAV", "FAV1.CFAV", "the file is cut short: it ends inside row 18 (line 33)"},
    {"/views/QAM256.CCON", "QAM256.CCON", "the file is cut short: it ends inside row 2000 (line 2009)"},
    {"/views/STD.PLN", "STD.PLN", "the file is cut short: it ends inside row 80 (line 95)"},
    {"/transfer/expected/POP1.SPOP", "POP1.SPOP", "the file is cut short: it ends inside row 14 (line 48)"},
    {"/satellite/scan.pop", "SCAN.POP", "the file is cut short: its last line has no line end"},
    {"/satellite/scan.json", "REMOTE.JSON", "the file is cut short: it ends before the scan is closed"},
    {"/satellite/novalue.slmp", "LIM1.SLMP", "the file is cut short: it ends inside row 5 (line 35)"},
    {"/transfer/expected/SCAN3.lmf", "SCAN3.LMF", "the file is cut short: its last line has no line end"},
    {"/shell/MonitorCbl.csv", "MON1.CSV", "the file is cut short: it ends inside row 40 (line 58)"},
    {"/shell/limits.clim", "FCC.CLIM", "the file is cut short: it ends inside row 20 (line 32)"},
    {"/transfer/expected/LOGFILE1.log", "LOGFILE1.LOG",
     "the file is cut short: it ends inside row 25 (line 36)"},
};

class DamagedFiles : public ::testing::Test {
protected:
    void SetUp() override { views::RegisterViewerViews(); }

    // Opens `text` saved as `name`; the error ("" when it opened).
    std::string Open(const std::string& name, const std::string& text, bool* damaged = nullptr) {
        const std::string path = dir_.File(name);
        testutil::WriteFile(path, text);
        shell::OpenedDocument o = shell::CreateDocumentAndView(path, {&prompter_, nullptr, dir_.Path()});
        if (damaged) *damaged = o.damaged;
        if (o.document) {
            EXPECT_TRUE(o.error.empty());
            return "";
        }
        EXPECT_EQ(o.view, nullptr);
        return o.error;
    }
    std::string Path(const std::string& name) { return dir_.File(name); }

    testutil::TempDir dir_;
    platform::ScriptedPrompter prompter_;
};

TEST_F(DamagedFiles, WholeFilesOpen) {
    for (const Sample& s : kSamples)
        EXPECT_EQ(Open(s.name, testutil::ReadFile(kData + s.source)), "") << s.name;
}

// Zero bytes or a Ctrl-Z after the last line end are padding a meter or an old editor leaves.
TEST_F(DamagedFiles, PaddingAfterTheLastLineIsNoDamage) {
    for (const Sample& s : kSamples)
        EXPECT_EQ(Open(s.name, testutil::ReadFile(kData + s.source) + std::string("\0\0\x1a", 3)), "")
            << s.name;
}

TEST_F(DamagedFiles, CutCopiesAreRefusedWithTheFileAndTheReason) {
    for (const Sample& s : kSamples) {
        const std::string whole = testutil::ReadFile(kData + s.source);
        const std::string prefix = "cannot open " + Path(s.name) + ": ";
        bool damaged = false;
        // Inside the last row: the reason says where.
        EXPECT_EQ(Open(s.name, whole.substr(0, whole.size() - 3), &damaged), prefix + s.cutInLastRow)
            << s.name;
        EXPECT_TRUE(damaged) << s.name;
        // Anywhere inside a line: in the headers, the columns, the rows.
        for (size_t at :
             {size_t{3}, whole.size() / 8, whole.size() / 4, whole.size() / 2, whole.size() * 7 / 8}) {
            while (at > 1 && whole[at - 1] == '\n') --at;
            const std::string error = Open(s.name, whole.substr(0, at), &damaged);
            EXPECT_EQ(error.substr(0, prefix.size()), prefix) << s.name << " cut at " << at;
            EXPECT_GT(error.size(), prefix.size()) << s.name << " cut at " << at;
            EXPECT_TRUE(damaged) << s.name << " cut at " << at;
        }
    }
}

// Every writer ends a table's column list with an empty line and the line of column names, rows
// or none: a copy that stops before the names at a line end lost its rows (a satellite scan drew
// an empty report from it). Stopping after the names is a table without rows.
TEST_F(DamagedFiles, CopiesCutAtALineEndBeforeTheColumnNamesAreRefused) {
    for (const Sample& s : kSamples) {
        const std::string whole = testutil::ReadFile(kData + s.source);
        if (whole.rfind("Table\t", 0) != 0) continue;
        const std::string prefix = "cannot open " + Path(s.name) + ": the file is cut short: ";
        const size_t columns = whole.find('\n', whole.find("\nColumn\tType") + 1);  // its line end
        const size_t names = whole.find("\n", whole.find("\n\r\n") + 3) + 1;
        ASSERT_GT(columns, 0u) << s.name;
        ASSERT_GT(names, columns) << s.name;
        for (size_t end = whole.find('\n'); end < names - 1; end = whole.find('\n', end + 1))
            EXPECT_EQ(Open(s.name, whole.substr(0, end + 1)),
                      prefix + (end <= columns ? "it ends before its list of columns"
                                               : "it ends before its line of column names"))
                << s.name << " cut after byte " << end;
    }
    // The sample scans cut after their column names: a scan that found no transponder.
    for (const auto& [source, name] : {std::pair{"/transfer/expected/POP1.SPOP", "EMPTY.SPOP"},
                                       std::pair{"/satellite/novalue.slmp", "EMPTY.SLMP"}}) {
        const std::string whole = testutil::ReadFile(kData + source);
        const size_t names = whole.find("\n", whole.find("\n\r\n") + 3) + 1;
        EXPECT_EQ(Open(name, whole.substr(0, names)), "") << source;
    }
}

TEST_F(DamagedFiles, EmptyFilesAreRefused) {
    for (const Sample& s : kSamples)
        EXPECT_EQ(Open(s.name, ""), "cannot open " + Path(s.name) + ": the file is empty") << s.name;
}

// A file of one kind under the name of another is not drawn as a picture of nothing.
TEST_F(DamagedFiles, FilesOfAnotherKindAreRefused) {
    struct Renamed {
        const char* source;
        const char* name;
        const char* reason;
    };
    const Renamed cases[] = {
        {"/views/QAM256.CCON", "CON.SPC", "it is not a satellite spectrum: it has no column \"LEVEL\""},
        {"/views/QAM256.CCON", "CON.CSPC", "it is not a cable/air spectrum: it has no column \"Level\""},
        {"/views/SPEC1.SPC", "SPC.CBL", "it is not a cable test: it has no column \"BAND1\""},
        {"/views/DROP1.CBL", "CBL.CCSF", "it is not a channel scan: it has no column \"Freq\""},
        {"/views/SPEC1.SPC", "SPC.PLN", "it is not a channel plan: it has no column \"Chan\""},
        {"/views/SPEC1.CSPC", "CSPC.CCON",
         "it is not a constellation: its first two columns are not the whole numbers I and Q"},
        {"/transfer/expected/POP1.SPOP", "SPOP.JSON",
         "it is not a remote limit scan: it does not begin with \"{\""},
        {"/satellite/scan.json", "JSON.SPOP",
         "it is not a table file: its first line begins neither with \"Table\" nor with \"StartFreq\""},
        {"/views/SPEC1.SPC", "SPC.POP",
         "it is not a satellite measurement file: its first line names no format"},
        {"/views/SCAN1.CCSF", "CCSF.SPOP",
         "it is not a satellite measurement table: it has no \"Version\" header"},
    };
    for (const Renamed& r : cases)
        EXPECT_EQ(Open(r.name, testutil::ReadFile(kData + r.source)),
                  "cannot open " + Path(r.name) + ": " + r.reason)
            << r.name;
}

TEST_F(DamagedFiles, RandomBytesAreRefused) {
    std::string bytes = "\x89PNG\r\n\x1a\n";
    for (unsigned v = 1; bytes.size() < 4096; v = v * 1103515245u + 12345u)
        bytes.push_back(static_cast<char>(v >> 16));
    const char* table = "it is not a table file: it holds binary data";
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"R.SPC", table},
        {"R.CBL", table},
        {"R.SPOP", table},
        {"R.CSV", table},
        {"R.JSON", "it is not a remote limit scan: it does not begin with \"{\""},
        {"R.POP", "it is not a satellite measurement file: its first line names no format"},
    };
    for (const auto& [name, reason] : cases)
        EXPECT_EQ(Open(name, bytes), "cannot open " + Path(name) + ": " + reason) << name;
}

TEST_F(DamagedFiles, MissingFilesAndFoldersSayTheSystemReason) {
    bool damaged = true;
    shell::OpenedDocument o =
        shell::CreateDocumentAndView(Path("none.SPC"), {&prompter_, nullptr, dir_.Path()});
    EXPECT_EQ(o.error, "cannot open " + Path("none.SPC") + ": No such file or directory");
    damaged = o.damaged;
    EXPECT_FALSE(damaged);
}

}  // namespace
