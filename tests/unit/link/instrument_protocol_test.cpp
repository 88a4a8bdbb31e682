/*
 * Checks InstrumentProtocol's command payloads and answer parsing through a LinkChannel whose
 * ports come from the fake factory, so every sent frame lands in the PortLog. Sending a command
 * returns 0 and sets Pending to the kind of answer awaited. ParsePayload takes a payload and
 * returns a code chosen by its first letter and the pending kind. Parse takes a channel code and,
 * for FrameReceived, reads the frame the channel received. The event loop's clock is manual, so no
 * time-out fires by itself. The last test covers the tables that map identity and data-file words
 * to models.
 */
#include "link/instrument_protocol.h"

#include <gtest/gtest.h>

#include "fake_port.h"
#include "link/link_channel.h"
#include "platform/std_event_loop.h"

using namespace comm;

namespace {

class ProtocolTest : public ::testing::Test {
protected:
    ProtocolTest() {
        target = loop.AddTarget([](const platform::LoopMessage&) {});
        channel.Create(target, kChannelMessage, kPortMessage, 1, 9600, 4000, 3);
    }
    // The payload of the last frame written.
    std::string Sent() const {
        // Each written frame has one byte before the payload and two after it, and these are
        // stripped here.
        const std::string& f = log->writes.back();
        return f.substr(1, f.size() - 3);
    }
    platform::StdEventLoop loop{platform::StdEventLoop::Clock::Manual};
    platform::TargetId target;
    std::shared_ptr<linktest::PortLog> log = std::make_shared<linktest::PortLog>();
    LinkChannel channel{loop, LinkFlavor::Viewer, linktest::FakeFactory(log)};
    InstrumentProtocol proto{&channel};
};

TEST_F(ProtocolTest, CommandPayloads) {
    // Each case holds a command, the payload expected in its frame and the Pending kind it leaves.
    // The cases run in order on one protocol, so each SetMode decides how the next EraseArea
    // numbers its area.
    struct {
        std::function<int()> send;
        std::string payload;
        int pending;
    } cases[] = {
        {[&] { return proto.RequestIdentity(); }, "X", 1},
        {[&] { return proto.RequestModule(); }, "x", 2},
        {[&] { return proto.SetMode(1); }, "S1", 3},
        {[&] { return proto.EraseArea(17); }, "E5", 6},
        {[&] { return proto.SetMode(0); }, "S0", 3},
        {[&] { return proto.EraseArea(11); }, "E3", 6},
        {[&] { return proto.EraseDrive("Flash"); }, "EF", 7},
        {[&] { return proto.RequestFileCount('A'); }, "NA", 18},
        {[&] { return proto.RequestFileCount(0); }, "N", 18},
        {[&] { return proto.RequestFileEntry('A', 300); }, "NA012C", 19},
        {[&] { return proto.RequestFileEntry('A', 5); }, "NA05", 19},
        {[&] { return proto.RequestFileEntry(0, 5); }, "N05", 19},
        {[&] { return proto.OpenFile("B:SCAN1.SPC"); }, "OB:SCAN1.SPC", 20},
        {[&] { return proto.CloseFile(); }, "O", 21},
        {[&] { return proto.ReadRecord(); }, "P", 22},
        {[&] { return proto.WriteRecord("0A0B"); }, "W0A0B", 54},
    };
    // Traced: in mode 1, area 17 is sent as digit 17 - 12 = 5, and in mode 0, area 11 is sent as
    // 11 - 8 = 3. Entry 300 goes out as the four hex digits 012C and entry 5 as two digits. A
    // drive letter of 0 is left out.
    for (auto& c : cases) {
        EXPECT_EQ(c.send(), 0) << c.payload;
        EXPECT_EQ(Sent(), c.payload);
        EXPECT_EQ(proto.Pending(), c.pending) << c.payload;
    }
}

TEST_F(ProtocolTest, EraseAreaOutOfRangeSendsNothing) {
    // Refused areas return 2 and write nothing. SetMode(7) returns -1 and also sends nothing.
    proto.SetMode(0);
    std::size_t n = log->writes.size();
    EXPECT_EQ(proto.EraseArea(12), 2);
    proto.SetMode(1);
    n = log->writes.size();
    EXPECT_EQ(proto.EraseArea(11), 2);
    EXPECT_EQ(proto.EraseArea(20), 2);
    EXPECT_EQ(log->writes.size(), n);
    // A mode other than 0 or 1 sends nothing but is remembered.
    EXPECT_EQ(proto.SetMode(7), -1);
    EXPECT_EQ(proto.ModeArgument(), 7);
    EXPECT_EQ(log->writes.size(), n);
}

// Both ends of each mode's area range and one step outside: mode 0 erases areas 8 to 11 as digits
// 0 to 3, mode 1 areas 12 to 19 as digits 0 to 7.
TEST_F(ProtocolTest, EraseAreaRangesPerMode) {
    const struct {
        int mode;
        int area;
        const char* payload;  // nullptr: refused, nothing sent
    } cases[] = {
        {0, 7, nullptr},  {0, 8, "E0"},     {0, 9, "E1"},    {0, 11, "E3"},    {0, 12, nullptr},
        {1, 11, nullptr}, {1, 12, "E0"},    {1, 13, "E1"},   {1, 18, "E6"},    {1, 19, "E7"},
        {1, 20, nullptr}, {0, 19, nullptr}, {1, 8, nullptr}, {0, -1, nullptr}, {1, 0, nullptr},
    };
    for (const auto& c : cases) {
        // The mode is set again for every case, so the table order does not matter. Accepted areas
        // return 0 and leave Pending at 6.
        proto.SetMode(c.mode);
        const std::size_t before = log->writes.size();
        const int rc = proto.EraseArea(c.area);
        const std::string what = "mode " + std::to_string(c.mode) + " area " + std::to_string(c.area);
        if (c.payload) {
            EXPECT_EQ(rc, 0) << what;
            ASSERT_EQ(log->writes.size(), before + 1) << what;
            EXPECT_EQ(Sent(), c.payload) << what;
            EXPECT_EQ(proto.Pending(), 6) << what;
        } else {
            EXPECT_EQ(rc, 2) << what;
            EXPECT_EQ(log->writes.size(), before) << what;
        }
    }
}

TEST_F(ProtocolTest, VireomaticDirectoryCommandsHaveNoLetter) {
    // For the Vireomatic the drive letter is dropped from both directory payloads.
    proto.SetModel(Vireomatic);
    EXPECT_EQ(proto.FileCountPayload('A'), "N");
    EXPECT_EQ(proto.FileEntryPayload('A', 5), "N05");
    EXPECT_EQ(proto.FileEntryPayload('A', 300), "N12");  // the meter takes two digits only
}

TEST(CreateFile, ArgumentsAreClamped) {
    // Traced: 2023 is 07E7, month 01, day 15 is 0F, 15:20 is 0F14, second 61 clamps to 59 (3B) and
    // 32 is 20, followed by the name. The second call clamps month to 12, day to 31 and hour to
    // 23, and 250 is FA. The third lowers 3500 to 3000 (0BB8), raises month and day 00 to 01, and
    // raises negative times to 00.
    EXPECT_EQ(InstrumentProtocol::CreateFilePayload("A.TBL", "01/15/2023", "15:20:61", 32),
              "U07E7010F0F143B20A.TBL");
    EXPECT_EQ(InstrumentProtocol::CreateFilePayload("A", "13/32/1999", "25:00:00", 250),
              "U07D00C1F170000FAA");
    EXPECT_EQ(InstrumentProtocol::CreateFilePayload("A", "00/00/3500", "-1:-5:00", 0),
              "U0BB80101000000"
              "00A");
}

// One dispatch case: the Pending kind set first, the payload parsed and the code expected.
struct ParseCase {
    const char* name;
    int pending;
    std::string payload;
    int expect;
};

class ParseTest : public ProtocolTest, public ::testing::WithParamInterface<ParseCase> {};

TEST_P(ParseTest, Dispatch) {
    const auto& c = GetParam();
    proto.SetPending(c.pending);
    EXPECT_EQ(proto.ParsePayload(c.payload), c.expect);
}

// The first letter picks the kind of answer. A 15-character identity answer, an unknown letter and
// an empty payload all give 51. A bare P gives 23 instead of 22, and "L0" gives 47 where "L00"
// gives 46.
INSTANTIATE_TEST_SUITE_P(Kinds, ParseTest,
                         ::testing::Values(ParseCase{"short_identity", 1, "XVM-9      1.23", 51},
                                           ParseCase{"module", 2, "x0105  Air Main", 2},
                                           ParseCase{"count", 18, "N0003", 18},
                                           ParseCase{"entry", 19, "N07E7010F-NAME.SPC", 19},
                                           ParseCase{"record", 22, "P0A0B", 22},
                                           ParseCase{"eof", 22, "P", 23}, ParseCase{"create", 53, "U00", 53},
                                           ParseCase{"write", 54, "W01", 54}, ParseCase{"G", 1, "G", 4},
                                           ParseCase{"H", 1, "H", 12}, ParseCase{"D", 1, "D", 14},
                                           ParseCase{"I", 1, "I", 16}, ParseCase{"L", 1, "L00", 46},
                                           ParseCase{"Lshort", 1, "L0", 47}, ParseCase{"T", 21, "T", 21},
                                           ParseCase{"unknown", 1, "Q", 51}, ParseCase{"empty", 1, "", 51}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtocolTest, IdentityLayouts) {
    // 26 characters: option 0 and hardware "1.0".
    ASSERT_EQ(proto.ParsePayload("XVM-9      1.2ABC1234MAIN"), 51);  // 25 characters
    ASSERT_EQ(proto.ParsePayload("XVM-9      1.23ABC1234MAIN"), 1);
    EXPECT_EQ(proto.Model(), Vm9);
    // After the X the fields are cut at fixed widths: 9 characters of model, 5 of version, 7 of
    // serial number and 4 of module name.
    EXPECT_EQ(proto.Id().modelName, "VM-9     ");
    EXPECT_EQ(proto.Id().version, " 1.23");
    EXPECT_EQ(proto.Id().serialNumber, "ABC1234");
    EXPECT_EQ(proto.Id().moduleName, "MAIN");
    EXPECT_EQ(proto.Id().option, 0);
    // Without the option and hardware fields, the option reads 0 and the hardware version reads
    // "1.0".
    EXPECT_EQ(proto.Id().hardwareVersion, "1.0");

    // Full answer: option FF reads 0, hardware blanks stripped, extra byte at 33.
    ASSERT_EQ(proto.ParsePayload("XLNM-4QB   2.0112\xFF"
                                 "4567BOOTFF 3.107F"),
              1);
    EXPECT_EQ(proto.Model(), Lnm4qb);
    // The serial number ends at the 0xFF byte, giving "12". Option FF reads as 0, " 3.10" loses
    // its blank, and the two hex digits 7F after it become `extra`.
    EXPECT_EQ(proto.Id().serialNumber, "12");
    EXPECT_EQ(proto.Id().moduleName, "BOOT");
    EXPECT_EQ(proto.Id().option, 0);
    EXPECT_EQ(proto.Id().hardwareVersion, "3.10");
    EXPECT_EQ(proto.Id().extra, 0x7F);

    // The Vireomatic's model field is one character longer.
    ASSERT_EQ(proto.ParsePayload("XVireomatic 1.23SER0001MAIN05 2.0"), 1);
    EXPECT_EQ(proto.Model(), Vireomatic);
    EXPECT_EQ(proto.Id().modelName, "Vireomatic");
    EXPECT_EQ(proto.Id().version, " 1.23");
    EXPECT_EQ(proto.Id().serialNumber, "SER0001");
    EXPECT_EQ(proto.Id().option, 5);
    EXPECT_EQ(proto.Id().hardwareVersion, "2.0");

    // Unknown words and the Tamsel word.
    ASSERT_EQ(proto.ParsePayload("XKestrelS2 1.23ABC1234MAIN"), 1);
    EXPECT_EQ(proto.Model(), UnknownModel);
    ASSERT_EQ(proto.ParsePayload("XTamsel     1.23ABC1234MAIN"), 1);
    EXPECT_EQ(proto.Model(), Vm9);
    EXPECT_EQ(proto.Id().modelName, "Tamsel   ");
}

TEST_F(ProtocolTest, FileCountAndEntries) {
    proto.SetPending(18);
    // The count is hex: the two digits 12 give 0x12, and the four digits 01F4 give 500.
    proto.ParsePayload("N12");
    EXPECT_EQ(proto.FileCount(), 0x12);
    proto.ParsePayload("N01F4");
    EXPECT_EQ(proto.FileCount(), 500);

    proto.SetPending(19);
    // After the letter come year 07E7 (2023), month 01 and day 0F (15), then T with the time
    // 0E1E00 (14:30:00), then the name.
    proto.ParsePayload("N07E7010FT0E1E00NAME.SPC");
    const FileEntry& e = proto.Entry();
    EXPECT_EQ(e.year, 2023);
    EXPECT_EQ(e.month, 1);
    EXPECT_EQ(e.day, 15);
    EXPECT_EQ(e.hour, 14);
    EXPECT_EQ(e.minute, 30);
    EXPECT_EQ(e.second, 0);
    EXPECT_EQ(e.name, "NAME.SPC");
    // A '-' in place of the T part gives hour 0, with the name right after it.
    proto.ParsePayload("N07E7010F-NAME.SPC");
    EXPECT_EQ(proto.Entry().hour, 0);
    EXPECT_EQ(proto.Entry().name, "NAME.SPC");
    proto.ParsePayload(
        "N07E7010FT000000A\xFF"
        "B" +
        std::string(80, 'C'));
    // 64 characters are taken, then the 0xFF is removed.
    EXPECT_EQ(proto.Entry().name, "AB" + std::string(61, 'C'));
}

TEST_F(ProtocolTest, Records) {
    // The hex after P is read two characters to a byte, lower case included, so 00FF7e is three
    // bytes. 510 characters make 255 bytes.
    EXPECT_EQ(proto.ParsePayload("P00FF7e"), 22);
    EXPECT_EQ(proto.RecordLength(), 3);
    EXPECT_EQ(proto.RecordHexChars(), 6);
    EXPECT_EQ(proto.Record()[1], 0xFF);
    EXPECT_EQ(proto.Record()[2], 0x7E);
    EXPECT_EQ(proto.ParsePayload("P" + std::string(510, 'A')), 22);
    EXPECT_EQ(proto.RecordLength(), 255);
    // "U05" is a create status: code 53 and Status 5.
    EXPECT_EQ(proto.ParsePayload("U05"), 53);
    EXPECT_EQ(proto.Status(), 5);
}

// Answers whose sum is right but whose text cannot be what they claim are asked for again (the
// host's NAK); a whole one of the same kind is taken.
TEST_F(ProtocolTest, RecordAndStatusAnswersOfTheWrongLengthAreAskedForAgain) {
    struct {
        std::function<int()> send;
        std::string answer;
        int code;
    } cases[] = {
        {[&] { return proto.ReadRecord(); }, "P0A0", RespAwaitingRepeat},
        {[&] { return proto.ReadRecord(); }, "P0A0G", RespAwaitingRepeat},
        {[&] { return proto.ReadRecord(); }, "P0A0B", RespRecord},
        {[&] { return proto.ReadRecord(); }, "P", RespEndOfFile},
        {[&] { return proto.WriteRecord("0A"); }, "W0", RespAwaitingRepeat},
        {[&] { return proto.WriteRecord("0A"); }, "W000", RespAwaitingRepeat},
        {[&] { return proto.WriteRecord("0A"); }, "W03", RespWriteStatus},
        {[&] { return proto.CreateFile("A:X", "01/02/2024", "00:00:00", 32); }, "U", RespAwaitingRepeat},
        {[&] { return proto.CreateFile("A:X", "01/02/2024", "00:00:00", 32); }, "U0F", RespCreateStatus},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Each case sends a command and ends its write with WriteDone. It then feeds an STX, the
        // answer, an ETX and a correct sum byte, so the channel takes the frame as received. Only
        // then does Parse judge the answer's text.
        ASSERT_EQ(c.send(), 0);
        channel.Feed(ChannelInput::WriteDone);
        std::size_t writes = log->writes.size();
        channel.Feed(ChannelInput::Stx, STX);
        for (char ch : c.answer) channel.Feed(ChannelInput::Other, static_cast<std::uint8_t>(ch));
        channel.Feed(ChannelInput::Etx, ETX);
        channel.Feed(ChannelInput::Other,
                     PayloadSum(reinterpret_cast<const std::uint8_t*>(c.answer.data()), c.answer.size()));
        EXPECT_EQ(proto.Parse(FrameReceived), c.code);
        // A rejected answer writes one NAK byte and nothing else; an accepted one writes nothing.
        if (c.code == RespAwaitingRepeat) {
            ASSERT_EQ(log->writes.size(), writes + 1);
            EXPECT_EQ(log->writes.back(), std::string(1, static_cast<char>(NAK)));
        } else {
            EXPECT_EQ(log->writes.size(), writes);
        }
    }
}

TEST_F(ProtocolTest, ChannelCodesAndUnsolicitedAck) {
    // Channel codes map to fixed results. Code 5 gives the same result as ChecksumLimit, and 9
    // gives 51, as an unknown answer does.
    EXPECT_EQ(proto.Parse(NakLimit), 49);
    EXPECT_EQ(proto.Parse(NoReply), 50);
    EXPECT_EQ(proto.Parse(ChecksumLimit), 55);
    EXPECT_EQ(proto.Parse(5), 55);
    EXPECT_EQ(proto.Parse(9), 51);
    // An ACK with nothing pending asks for the identity.
    std::size_t n = log->writes.size();
    // With nothing pending, an ACK returns 52 and sends the identity request. With a command
    // pending, it returns that command's kind.
    EXPECT_EQ(proto.Parse(Acknowledged), 52);
    ASSERT_EQ(log->writes.size(), n + 1);
    EXPECT_EQ(Sent(), "X");
    proto.SetPending(20);
    EXPECT_EQ(proto.Parse(Acknowledged), 20);
}

TEST(Models, Words) {
    // Identity words are compared as whole 10-character fields, so "VM-9" padded to nine
    // characters is unknown. Tamsel maps to Vm9.
    EXPECT_EQ(ModelFromIdentityWord("VM-9      "), Vm9);
    EXPECT_EQ(ModelFromIdentityWord("Tamsel    "), Vm9);
    EXPECT_EQ(ModelFromIdentityWord("VM-9     "), UnknownModel);
    EXPECT_EQ(ModelFromIdentityWord("KestrelS2 "), UnknownModel);
    EXPECT_EQ(ModelFromIdentityWord("LN4QB-PT  "), Ln4qbPt);
    // Unknown models write the Vireomatic word to data files, and that word reads back as
    // Vireomatic. A word that is not found leaves the model unchanged.
    EXPECT_STREQ(DataFileWord(UnknownModel), "Vireomatic");
    InstrumentModel m = Vm9;
    EXPECT_TRUE(ModelFromDataFileWord(DataFileWord(UnknownModel), &m));
    EXPECT_EQ(m, Vireomatic);
    EXPECT_FALSE(ModelFromDataFileWord("VM9", &m));
    EXPECT_EQ(m, Vireomatic);
    // ModelFromAnyWord accepts "kestrel s2" in lower case and with a space.
    EXPECT_TRUE(ModelFromAnyWord("kestrel s2", &m));
    EXPECT_EQ(m, KestrelS2);
    // FileSetForModel gives -1 for Vm9, and 3 and 0 for the other two models shown.
    EXPECT_EQ(FileSetForModel(Ln4qbPt), 3);
    EXPECT_EQ(FileSetForModel(Vm9), -1);
    EXPECT_EQ(FileSetForModel(Tsat3260), 0);
}

}  // namespace
