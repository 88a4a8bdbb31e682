// File kinds, drive sections, PC navigation, name checks and the connection cycle on a manual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "link/open_link.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/std_event_loop.h"
#include "test_util.h"
#include "viewer/transfer/drive_sections.h"
#include "viewer/transfer/file_kind.h"
#include "viewer/transfer/pc_list.h"
#include "viewer/transfer/safe_name.h"
#include "viewer/transfer/transfer_session.h"

using namespace transfer;

// The numbers are kind indexes as FileKindOf returns them. ".spc" and ".SPC" match one row, while
// ".Spc" falls to the same kind as a name with no extension. "x.spc.txt" still gives the spectrum
// kind, so matching is not by the last extension alone.
TEST(FileKind, FirstMatchingRowWins) {
    struct Case {
        const char* name;
        int kind;
    } cases[] = {{"A.spc", 6},     {"B.SPC", 6},  {"C.Spc", 27}, {"LOGFILE3", 20}, {"readme.txt", 26},
                 {"x.spc.txt", 6}, {"E.slmp", 4}, {"SCAN1", 27}, {"R.JSON", 8},    {"a.ccsn", 15}};
    for (const auto& c : cases) EXPECT_EQ(FileKindOf(c.name), c.kind) << c.name;
    EXPECT_EQ(KindClass(kKindScrp), kClassPlainText);
    EXPECT_EQ(KindClass(kKindJson), kClassRemoteScan);
    EXPECT_EQ(KindClass(kUnknownKind), kClassTransponders);  // older streams come without extension
    // Only kKindPop of the three kinds checked here is a report.
    EXPECT_TRUE(KindReport(kKindPop));
    EXPECT_FALSE(KindReport(7));
    EXPECT_FALSE(KindReport(kUnknownKind));
}

// TypePattern takes the text after "(*" and drops a trailing star, so "(*.slm*)" gives ".slm".
// Without parentheses it gives "". Matches is case-sensitive against the stored forms, and an
// empty pattern matches any name.
TEST(DriveSections, TypePatterns) {
    EXPECT_EQ(TypePattern("Spectrums (*.spc)"), ".spc");
    EXPECT_EQ(TypePattern("Limit scans (*.slm*)"), ".slm");
    EXPECT_EQ(TypePattern("None"), "");
    FileType t = MakeFileType("Spectrums (*.spc)");
    EXPECT_EQ(t.upper, ".SPC");
    EXPECT_TRUE(t.Matches("A.SPC"));
    EXPECT_FALSE(t.Matches("A.Spc"));
    EXPECT_TRUE(MakeFileType("None").Matches("anything"));
}

TEST(DriveSections, ShippedSectionsListEveryKindAndKeepUserKeys) {
    testutil::TempDir dir;
    platform::Profile p(dir.File("Lumatrace.ini"));
    // A section the user wrote first must survive EnsureDriveSections. A drive line of "Z: Mine"
    // gives letter Z, and with no types the drive gets a single "None" type.
    p.WriteInt("CATV", "nDisks", 1);
    p.WriteString("CATV", "Disk0", "Z: Mine");
    ASSERT_TRUE(EnsureDriveSections(p));
    auto catv = LoadDrives(p, 1);
    ASSERT_EQ(catv.size(), 1u);
    EXPECT_EQ(catv[0].letter, 'Z');
    EXPECT_EQ(catv[0].types.size(), 1u);  // no types: "None"
    // Every kind with an extension is offered under some type of some file set.
    bool offered[kFileKindCount] = {};
    for (int set = 0; set < kFileSetCount; ++set) {
        platform::Profile fresh(dir.File("fresh.ini"));
        EnsureDriveSections(fresh);
        for (const auto& d : LoadDrives(fresh, set))
            for (const auto& t : d.types)
                for (int k = 0; k < kFileKindCount; ++k)
                    if (!t.lower.empty() && t.Matches(std::string("X") + KindExtension(k, true)))
                        offered[k] = true;
    }
    for (int k = 0; k < kFileKindCount; ++k) {
        if (k == kKindPop || k == kKindLmp || k == kKindLmf) continue;  // listed without extension
        EXPECT_TRUE(offered[k]) << KindExtension(k);
    }
}

TEST(DriveSections, CountsAboveSixteenAreCut) {
    testutil::TempDir dir;
    platform::Profile p(dir.File("x.ini"));
    // Both counts are cut to 16: 40 drives give 16, and 99 types in the "<set> Disk0" section give
    // 16. Drives with no name line read as "None".
    p.WriteInt("LNM-4QB", "nDisks", 40);
    p.WriteInt("LNM-4QB Disk0", "nTypes", 99);
    auto d = LoadDrives(p, 2);
    EXPECT_EQ(d.size(), 16u);
    EXPECT_EQ(d[0].types.size(), 16u);
    EXPECT_EQ(d[3].name, "None");
}

TEST(PcList, ParentAndNames) {
    // The last component is dropped and the trailing separator kept, with either / or \. A name
    // with no separator comes back unchanged, and "/" is its own parent.
    EXPECT_EQ(ParentFolder("/data/sub/"), "/data/");
    EXPECT_EQ(ParentFolder("/data/"), "/");
    EXPECT_EQ(ParentFolder("data"), "data");
    EXPECT_EQ(ParentFolder("C:\\a\\b\\"), "C:\\a\\");
    testutil::TempDir dir;
    std::filesystem::create_directories(dir.Path() + "sub");
    testutil::WriteFile(dir.File("b.spc"), "x");
    testutil::WriteFile(dir.File("a.cbl"), "x");
    // A meter file may carry any name, also one like an old part file; a temporary file is hidden.
    testutil::WriteFile(dir.File(".luma-part-c.spc"), "x");
    testutil::WriteFile(dir.File(".luma-Ab12Cd.tmp"), "x");
    auto rows = ListPcFolder(dir.Path(), MakeFileType("(*.spc)"));
    // The parent row comes first, then folders, then files. ".luma-part-c.spc" sorts before
    // "b.spc" because '.' precedes 'b'. a.cbl is left out by the spc type, and the .tmp file is
    // left out even under "(*.*)".
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, kParentRow);
    EXPECT_EQ(rows[1].name, "sub");
    EXPECT_TRUE(rows[1].folder);
    EXPECT_EQ(rows[2].name, ".luma-part-c.spc");
    EXPECT_EQ(rows[3].name, "b.spc");
    EXPECT_EQ(rows[3].timeText.size(), 8u);
    std::vector<std::string> all;
    for (const auto& r : ListPcFolder(dir.Path(), MakeFileType("(*.*)"))) all.push_back(r.name);
    EXPECT_EQ(std::count(all.begin(), all.end(), ".luma-Ab12Cd.tmp"), 0) << all.size();
}

TEST(SafeName, RefusesNamesThatLeaveTheFolder) {
    // An empty reason means accepted. Dot-only names, separators of either kind, absolute and
    // drive-prefixed paths, and control characters including DEL are refused. "..x" passes, so
    // only the exact names "." and ".." are refused, not a leading dot.
    for (const char* bad : {"", ".", "..", "../x", "a/b", "..\\x", "/etc/passwd", "C:x", "a\nb", "\x7f"})
        EXPECT_FALSE(RefuseReason(bad).empty()) << bad;
    for (const char* good : {"SCAN1", "x.spc", "..x", "a b.txt"})
        EXPECT_TRUE(RefuseReason(good).empty()) << good;
}

namespace {

// A port that takes every frame and never answers.
class SilentPort : public comm::LinkPort {
public:
    bool HasError() const override { return false; }
    // Write claims every byte but posts nothing, and Read never yields data.
    int Write(const std::uint8_t*, int n) override { return n; }
    int Read(std::uint8_t*, int) override { return 0; }
    void StartTimeout(int) override {}
    void StopTimeout() override {}
    void Close() override {}
};

}  // namespace

// A session on a manual clock whose port never answers.
class SilentMeter : public ::testing::Test {
protected:
    // A port of 0 leaves g.port as LinkGlobals sets it.
    explicit SilentMeter(int port = 0) {
        if (port) g.port = port;
        g.portFactory = [](platform::EventLoop&, platform::TargetId, unsigned, int, std::uint32_t) {
            return std::unique_ptr<comm::LinkPort>(new SilentPort);
        };
        hooks.detectUsb = [] { return false; };
    }
    TransferSession& Session() {
        if (!session)
            session = std::make_unique<TransferSession>(loop, prompter, settings, g, dir.Path(), hooks);
        return *session;
    }

    testutil::TempDir dir;
    platform::StdEventLoop loop{platform::StdEventLoop::Clock::Manual};
    platform::ScriptedPrompter prompter;
    platform::Profile settings{dir.File("Lumatrace.ini")};
    comm::LinkGlobals g;
    TransferHooks hooks;
    std::unique_ptr<TransferSession> session;
};

class SilentMeterOnCom3 : public SilentMeter {
protected:
    SilentMeterOnCom3() : SilentMeter(3) {}
};

// Each 1000 ms step with no identity closes the port, and the next step reopens it. The first
// three failures stay silent. The fourth shows one message and resets FailureCount to 0, so the
// two further steps add no second message.
TEST_F(SilentMeterOnCom3, FourthTimeoutTellsTheUserOnce) {
    TransferSession& s = Session();
    s.Open();
    EXPECT_EQ(s.State(), Connecting);
    EXPECT_EQ(s.Controls().status, "Connecting...");
    EXPECT_EQ(s.Controls().portChoice, "Com 3");
    for (int round = 1; round <= 3; ++round) {
        loop.Advance(1000);  // no identity: the port is closed ...
        EXPECT_EQ(s.State(), PortResting);
        EXPECT_FALSE(g.channel);
        loop.Advance(1000);  // ... and opened again
        EXPECT_EQ(s.State(), Connecting);
        EXPECT_TRUE(prompter.Shown().empty());
    }
    loop.Advance(1000);
    ASSERT_EQ(prompter.Shown().size(), 1u);
    EXPECT_EQ(prompter.Shown()[0].text,
              "Cannot communicate with device.  Check connections or try setting com port to auto.");
    EXPECT_EQ(s.FailureCount(), 0);
    loop.Advance(1000);
    loop.Advance(1000);
    EXPECT_EQ(prompter.Shown().size(), 1u);
}

TEST_F(SilentMeter, UnrecognisedAnswerIsReportedAndStateKept) {
    TransferSession& s = Session();
    s.Open();
    // Dispatched while Connecting, the code is reported as unexpected and shown as "Error.", yet
    // the state is unchanged.
    s.Dispatch(comm::RespNone);  // any unknown code is a link message and leaves the state
    EXPECT_EQ(prompter.Shown().back().text, "Unexpected response from instrument.");
    EXPECT_EQ(s.Controls().status, "Error.");
    EXPECT_EQ(s.State(), Connecting);
}
