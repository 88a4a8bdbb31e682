// The updater's flash commands on a scripted link: what goes on the line for each command and
// what each reply or link outcome gives the dialog.
#include "updater/flash/flash_client.h"

#include <gtest/gtest.h>

#include "link/link_channel.h"
#include "platform/std_event_loop.h"
#include "test_util.h"
#include "unit/link/fake_port.h"

using namespace flash;
using linktest::Bytes;

namespace {

// The channel and the client both get these values; the keep-alive test checks they are back in
// force after its temporary timeout.
constexpr int kNormalTimeout = 2500;
constexpr int kNormalRetries = 2;

// The fake port's log records every frame written. The channel posts kChannelMessage to the loop
// target, whose handler passes wParam to client->Parse and stores the outcome. Outcomes only
// appear after loop.ProcessPending has run.
class FlashClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        log = std::make_shared<linktest::PortLog>();
        target = loop.AddTarget([this](const platform::LoopMessage& m) {
            if (m.id == comm::kChannelMessage) results.push_back(client->Parse(static_cast<int>(m.wParam)));
        });
        channel =
            std::make_unique<comm::LinkChannel>(loop, comm::LinkFlavor::Updater, linktest::FakeFactory(log));
        channel->Create(target, comm::kChannelMessage, comm::kPortMessage, 1, 115200, kNormalTimeout,
                        kNormalRetries);
        // The client writes link failures to this file; a later test shows a new client empties
        // it.
        client =
            std::make_unique<FlashClient>(*channel, kNormalTimeout, kNormalRetries, dir.File("vamDebug.txt"));
    }
    void TearDown() override { loop.RemoveTarget(target); }

    // The payload of the last frame written (STX, payload, ETX, sum).
    std::string LastPayload() const {
        // The marker strings give a readable failure instead of indexing into an empty or
        // too-short frame.
        if (log->writes.empty()) return "<nothing>";
        const std::string& f = log->writes.back();
        // Dropping one leading byte and two trailing ones removes STX, ETX and the checksum byte.
        return f.size() >= 3 ? f.substr(1, f.size() - 3) : "<short>";
    }
    std::vector<std::string> Payloads() const {
        std::vector<std::string> out;
        for (const auto& f : log->writes)
            if (f.size() >= 3) out.push_back(f.substr(1, f.size() - 3));
        return out;
    }
    // The meter's side: the frame is written, then these bytes come back.
    void Answer(const std::string& bytes) {
        // WriteDone comes first so the channel treats the frame as sent before any reply bytes
        // arrive. DataAvailable is then raised until the fake port's pending bytes are all
        // consumed, and ProcessPending delivers the posted outcome.
        channel->OnPortEvent(comm::WriteDone);
        log->pending += bytes;
        do channel->OnPortEvent(comm::DataAvailable);
        while (!log->pending.empty());
        loop.ProcessPending();
    }
    void Ack() { Answer(Bytes({comm::ACK})); }
    void Reply(const std::string& payload) { Answer(comm::BuildFrame(payload)); }
    // No WriteDone is raised here; tests that need the write finished raise it before calling
    // this.
    void TimeOut() {
        channel->OnPortEvent(comm::Timeout);
        loop.ProcessPending();
    }
    // Returns −100 when nothing was posted. Clearing the list means the next call sees only newer
    // outcomes; earlier ones, such as an erase's FlashWait, are discarded.
    int Result() {
        if (results.empty()) return -100;
        const int r = results.back();
        results.clear();
        return r;
    }

    testutil::TempDir dir;
    platform::StdEventLoop loop{platform::StdEventLoop::Clock::Manual};
    platform::TargetId target = platform::kNoTarget;
    std::shared_ptr<linktest::PortLog> log;
    std::unique_ptr<comm::LinkChannel> channel;
    std::unique_ptr<FlashClient> client;
    std::vector<int> results;
};

// The arguments come in the order family, kind, first, limit, mode, while the SectorSpec aggregate
// takes family, mode, kind, first, limit; the braces reorder them.
SectorSpec Spec(int family, int kind, int first = 0, int limit = 40, int mode = 0) {
    return SectorSpec{family, mode, kind, first, limit};
}

// Each byte becomes two upper-case hex digits after "G", so 32 bytes give a 65-character reply
// payload.
std::string Hex32(const std::vector<uint8_t>& b) {
    std::string s = "G";
    char t[3];
    for (uint8_t v : b) {
        std::snprintf(t, sizeof t, "%02X", v);
        s += t;
    }
    return s;
}

// A 32-byte header reply in the long layout with the mark in bytes 30 and 31.
std::string LongHeader(const std::string& name, uint8_t major, uint8_t minor, uint16_t mark) {
    // Bytes not set below stay 0xFF. The mark goes in low byte first, so 0x0621 puts 0x21 in byte
    // 30 and 0x06 in byte 31.
    std::vector<uint8_t> h(32, 0xFF);
    std::copy(name.begin(), name.end(), h.begin());
    h[16] = major;
    h[17] = minor;
    h[24] = 0x00;
    h[25] = 0x00;
    h[30] = static_cast<uint8_t>(mark);
    h[31] = static_cast<uint8_t>(mark >> 8);
    return Hex32(h);
}

}  // namespace

TEST_F(FlashClientTest, ControlBytesAndZeroAreEscapedInRecords) {
    client->SetSpec(Spec(5, 15));
    const std::vector<uint8_t> zeros(16, 0x00);
    // Family 5's address part is "F" plus the eight hex digits of the sector's start plus the
    // offset: sector 2 starts at 0x60020000, and adding 0x0100 gives 60020100.
    ASSERT_EQ(client->ProgramRecord(2, 0x0100, zeros.data(), 16), kSent);
    std::string expect = "F60020100";
    // Each escaped byte goes out as 0x01 followed by the byte plus 0x80. Sixteen zeros therefore
    // take 32 bytes after the nine address characters.
    for (int i = 0; i < 16; ++i) expect += Bytes({0x01, 0x80});
    EXPECT_EQ(LastPayload(), expect);
    EXPECT_EQ(LastPayload().size(), 9u + 32u);

    const std::vector<uint8_t> mixed{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x15, 0x16, 0x80, 0xFF, 0x7F};
    ASSERT_EQ(client->ProgramRecord(0, 0, mixed.data(), static_cast<int>(mixed.size())), kSent);
    // Only 0x00–0x03, 0x06 and 0x15 are escaped here. 0x04, 0x05, 0x16, 0x80, 0xFF and 0x7F pass
    // as they are.
    EXPECT_EQ(LastPayload(), "F60000000" + Bytes({0x01, 0x80, 0x01, 0x81, 0x01, 0x82, 0x01, 0x83, 0x04, 0x05,
                                                  0x01, 0x86, 0x01, 0x95, 0x16, 0x80, 0xFF, 0x7F}));
    // The whole frame: STX, payload, ETX and the sum of the payload.
    client->SetSpec(Spec(0, 1));
    const uint8_t one = 0x41;
    ASSERT_EQ(client->ProgramRecord(3, 0x1234, &one, 1), kSent);
    // Family 0 uses one hex digit for the sector and four for the offset. The checksum is the low
    // byte of the sum of the payload bytes alone, with STX and ETX left out.
    EXPECT_EQ(log->writes.back(), Bytes({0x02, 'F', '3', '1', '2', '3', '4', 'A', 0x03,
                                         ('F' + '3' + '1' + '2' + '3' + '4' + 'A') & 0xFF}));
    Ack();
    EXPECT_EQ(Result(), FlashRecordAck);
    // Three records were sent but only one was acknowledged, so the counter counts commands sent,
    // not acknowledgements.
    EXPECT_EQ(client->RecordCommands(), 3u);
}

// In families 1, 4 and 5 the address is the sector start plus the offset: for family 1 kind 3,
// sector 4 starts at 0x80010000, and adding 0x20 gives 80010020. Family 2 ignores the sector, so
// 99 has no effect. Families 3 and 6 are refused. The data byte 0x5A appears as "Z".
TEST_F(FlashClientTest, RecordAddressPartFollowsTheFamily) {
    const uint8_t b = 0x5A;
    struct Case {
        SectorSpec spec;
        int sector;
        uint32_t offset;
        std::string payload;  // "" = nothing sent
    } cases[] = {
        {Spec(0, 0), 0xA, 0x1FF0, "FA1FF0Z"},
        {Spec(1, 2), 8, 0x0010, "F00008010Z"},
        {Spec(1, 3), 4, 0x0020, "F80010020Z"},
        {Spec(1, 4), 34, 0x0000, "F801FC000Z"},
        {Spec(4, 14), 1, 0x0004, "F00021004Z"},
        {Spec(5, 16), 0x12, 0xFFFF, "F6012FFFFZ"},
        {Spec(2, 7), 99, 0x00001A40, "F00001A40Z"},  // family 2: the address as it stands
        {Spec(3, 2), 0, 0, ""},
        {Spec(6, 17), 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        log->writes.clear();
        client->SetSpec(c.spec);
        const int rc = client->ProgramRecord(c.sector, c.offset, &b, 1);
        if (c.payload.empty()) {
            EXPECT_EQ(rc, kNotSent);
            EXPECT_TRUE(log->writes.empty());
        } else {
            EXPECT_EQ(rc, kSent);
            EXPECT_EQ(LastPayload(), c.payload);
        }
    }
}

TEST_F(FlashClientTest, RecordsThatDoNotFitOneFrameAreNotSent) {
    client->SetSpec(Spec(1, 2));
    // 9 address characters + 500 data bytes = 509, the most a frame carries.
    std::vector<uint8_t> data(500, 0x55);
    EXPECT_EQ(client->ProgramRecord(0, 0, data.data(), 500), kSent);
    EXPECT_EQ(LastPayload().size(), 509u);
    log->writes.clear();
    data.push_back(0x55);
    // A 501st byte makes 510 characters, one past the limit, so the record is refused before
    // anything is written.
    EXPECT_EQ(client->ProgramRecord(0, 0, data.data(), 501), kNotSent);
    // 256 bytes of which 245 need escaping: 9 + 11 + 490 = 510.
    std::vector<uint8_t> escaped(256, 0x03);
    // 0x03 needs escaping and 0x44 does not, which is why 11 plain bytes leave 245 escaped ones.
    std::fill(escaped.begin(), escaped.begin() + 11, 0x44);
    EXPECT_EQ(client->ProgramRecord(0, 0, escaped.data(), 256), kNotSent);
    escaped[11] = 0x44;  // one escape fewer: 509
    EXPECT_EQ(client->ProgramRecord(0, 0, escaped.data(), 256), kSent);
    EXPECT_EQ(LastPayload().size(), 509u);
    // Neither refused call wrote a frame, so the log holds only the 509-character one.
    EXPECT_EQ(log->writes.size(), 1u);
}

TEST_F(FlashClientTest, Family0EraseStepsThroughItsSectors) {
    // The spec's first sector is 2 and its limit 10. The client itself sends each next sector's
    // command when an ACK arrives, posting FlashWait until the last sector's ACK gives
    // FlashEraseDone.
    EXPECT_EQ(client->EraseFlash(Spec(0, 1, 2, 10), 2, 3), kSent);
    EXPECT_EQ(LastPayload(), "E2");
    Ack();
    EXPECT_EQ(Result(), FlashWait);
    EXPECT_EQ(LastPayload(), "E3");
    Ack();
    EXPECT_EQ(Result(), FlashWait);
    EXPECT_EQ(LastPayload(), "E4");
    Ack();
    EXPECT_EQ(Result(), FlashEraseDone);
    EXPECT_EQ(Payloads(), (std::vector<std::string>{"E2", "E3", "E4"}));
    // Above the kind's last sector nothing is sent.
    log->writes.clear();
    EXPECT_EQ(client->EraseFlash(Spec(0, 1, 0, 10), 11, 1), kSectorOutOfRange);
    EXPECT_TRUE(log->writes.empty());
}

// Families 1, 4 and 5 erase with one command: "E" plus the start of the first sector and the start
// of the last. For family 1 kind 3, sectors 4 to 6 start at 0x80010000 and 0x80030000. Family 2
// sends one command per sector, sectors 0x200 apart. Families 3 and 6, family 1 kind 5 and family
// 2 kind 9 send nothing.
TEST_F(FlashClientTest, EraseFormatsByFamilyAndKind) {
    struct Case {
        SectorSpec spec;
        int first, count;
        std::vector<std::string> payloads;  // one per ACK; empty = nothing sent
    } cases[] = {
        {Spec(1, 3), 4, 3, {"E8001000080030000"}},  // the start of the last sector, not its end
        {Spec(1, 2), 0, 29, {"E000000000007E000"}},
        {Spec(1, 4), 30, 5, {"E801E0000801FC000"}},
        {Spec(4, 13), 2, 2, {"E0000200000003000"}},
        {Spec(5, 15), 1, 4, {"E6001000060040000"}},
        {Spec(2, 7), 13, 3, {"E00001A0000001A01", "E00001C0000001C01", "E00001E0000001E01"}},
        {Spec(1, 7), 13, 2, {"E0000000000000001"}},  // no layout for kind 7 in family 1: start 0
        {Spec(3, 2), 0, 1, {}},
        {Spec(1, 5), 0, 1, {}},
        {Spec(2, 9), 0, 1, {}},
        {Spec(6, 17), 0, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spec.family << "/" << c.spec.memKind);
        log->writes.clear();
        const int rc = client->EraseFlash(c.spec, c.first, c.count);
        if (c.payloads.empty()) {
            EXPECT_EQ(rc, kNotSent);
            EXPECT_TRUE(log->writes.empty());
            continue;
        }
        ASSERT_EQ(rc, kSent);
        for (size_t i = 0; i < c.payloads.size(); ++i) {
            Ack();
            // A one-command erase finishes on its only ACK; a stepped erase posts FlashWait for
            // every ACK but the last.
            EXPECT_EQ(Result(), i + 1 < c.payloads.size() ? FlashWait : FlashEraseDone);
        }
        EXPECT_EQ(Payloads(), c.payloads);
    }
}

// In family 1 the read address is 32 bytes below the end of sector first + length − 1, followed by
// "20". For kind 2 from sector 0 with length 8, sector 7 ends at 0x8000, giving 00007FE0. Families
// 3 and 6 are refused.
TEST_F(FlashClientTest, HeaderReadAddressesByFamily) {
    struct Case {
        SectorSpec spec;
        int length;
        std::string payload;  // "" = nothing sent
    } cases[] = {
        {Spec(0, 1, 3), 2, "G3FFE020"},
        {Spec(0, 0, 2), 1, "GA1FE020"},  // boot kind: the sector + 8
        {Spec(1, 2, 0), 8, "G00007FE020"},
        {Spec(1, 2, 22), 7, "G0007EFE020"},  // last sector: the end of the table
        {Spec(1, 3, 4), 3, "G8003FFE020"},
        {Spec(1, 5, 0), 1, "G0000AFE020"},
        {Spec(2, 7, 13), 3, "G00001FA020"},
        {Spec(4, 14, 1), 1, "G00021FE020"},
        {Spec(5, 16, 0), 2, "G6001FFE020"},
        {Spec(3, 2, 0), 1, ""},
        {Spec(6, 17, 0), 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        log->writes.clear();
        const int rc = client->ReadHeader(c.spec, c.length);
        if (c.payload.empty()) {
            EXPECT_EQ(rc, kNotSent);
            EXPECT_TRUE(log->writes.empty());
        } else {
            EXPECT_EQ(rc, kSent);
            EXPECT_EQ(LastPayload(), c.payload);
        }
    }
}

TEST_F(FlashClientTest, HeaderMarkRedirectReadsTheNextSectorSilently) {
    // The request covers sectors 4 to 6, so the address is 32 bytes below 0x80040000. The reply
    // marked 0xBE16 posts only FlashWait and triggers a second read at once.
    ASSERT_EQ(client->ReadHeader(Spec(1, 3, 4, 28), 3), kSent);
    EXPECT_EQ(LastPayload(), "G8003FFE020");
    Reply(LongHeader("Main", 2, 5, 0xBE16));
    EXPECT_EQ(Result(), FlashWait);
    EXPECT_EQ(LastPayload(), "G8002FFE020");  // sector 5 with a length of 1
    Reply(LongHeader("Main", 2, 5, 0x0621));
    // Only the second header's content is reported. Its version is a space, the major number, a
    // dot and the minor number in two digits.
    EXPECT_EQ(Result(), FlashVersion);
    EXPECT_EQ(client->InstalledName(), "Main");
    EXPECT_EQ(client->InstalledVersion(), " 2.05");
    EXPECT_EQ(client->HeaderMark(), 0x0621);
    // No sector left for the redirect: the header counts as missing.
    ASSERT_EQ(client->ReadHeader(Spec(1, 3, 28, 28), 1), kSent);
    Reply(LongHeader("Main", 2, 5, 0xBE16));
    EXPECT_EQ(Result(), FlashVersion);
    EXPECT_EQ(client->InstalledName(), "");
    EXPECT_EQ(client->InstalledVersion(), "?");
}

// A long-layout header gives the name and " major.minor". A mark of 0xFF21 is reported as 0x0621
// in family 4, but in family 1 it makes the header count as missing, name "" and version "?", with
// the mark kept. The short layout gives its name and version text as stored, with the mark read
// low byte first from bytes 24–25, here 0x0621, in families 0 and 1 alike.
TEST_F(FlashClientTest, HeaderMarksAndLayouts) {
    std::vector<uint8_t> shortLayout(32, 0xFF);
    const std::string name = "Bootloader", version = "V3.10";
    std::copy(name.begin(), name.end(), shortLayout.begin());
    shortLayout[10] = 0;
    std::copy(version.begin(), version.end(), shortLayout.begin() + 16);
    shortLayout[21] = 0;
    shortLayout[24] = 0x21;
    shortLayout[25] = 0x06;
    std::vector<uint8_t> oldMark(32, 0xFF);
    oldMark[0] = 'A';
    oldMark[16] = 150;  // above 99: shown as 0
    oldMark[17] = 7;
    oldMark[20] = 0x19;
    oldMark[21] = 0x60;
    // Bytes 30–31 are zero, yet this header is still accepted and reported with mark 0x0621.
    oldMark[30] = 0;
    oldMark[31] = 0;
    struct Case {
        SectorSpec spec;
        std::string reply;
        std::string name, version;
        uint16_t mark;
    } cases[] = {
        {Spec(1, 2, 8), LongHeader("Application", 1, 5, 0x0621), "Application", " 1.05", 0x0621},
        {Spec(1, 2, 8), LongHeader("Srec", 12, 34, 0x2106), "Srec", " 12.34", 0x2106},
        {Spec(1, 2, 8), LongHeader("Dead", 0, 1, 0xDEAD), "Dead", " 0.01", 0xDEAD},
        {Spec(1, 2, 8), LongHeader("Fead", 0, 1, 0xFFAD), "Fead", " 0.01", 0xFFAD},
        {Spec(4, 13, 8), LongHeader("Fam4", 3, 0, 0xFF21), "Fam4", " 3.00", 0x0621},
        {Spec(1, 2, 8), LongHeader("Fam1", 3, 0, 0xFF21), "", "?", 0xFF21},
        {Spec(1, 2, 8), Hex32(oldMark), "A", " 0.07", 0x0621},
        {Spec(1, 2, 8), Hex32(shortLayout), "Bootloader", "V3.10", 0x0621},
        {Spec(0, 1, 1), Hex32(shortLayout), "Bootloader", "V3.10", 0x0621},
        {Spec(1, 2, 8), LongHeader("Blank", 1, 0, 0xFFFF), "", "?", 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(client->ReadHeader(c.spec, 1), kSent);
        Reply(c.reply);
        EXPECT_EQ(Result(), FlashVersion);
        EXPECT_EQ(client->InstalledName(), c.name);
        EXPECT_EQ(client->InstalledVersion(), c.version);
        EXPECT_EQ(client->HeaderMark(), c.mark);
    }
}

TEST_F(FlashClientTest, BlankHeaderAtSectorZeroTakesTheIdentityVersion) {
    ASSERT_EQ(client->RequestIdentity(), kSent);
    // The identity's version is needed later, when a blank header at sector 0 borrows it.
    Reply("XVM-9      2.31K123456MAIN00 1.01");
    ASSERT_EQ(Result(), FlashIdentity);
    ASSERT_EQ(client->ReadHeader(Spec(1, 2, 0), 8), kSent);
    Reply(LongHeader("", 0, 0, 0xFFFF));
    EXPECT_EQ(Result(), FlashVersion);
    // At sector 0 a blank header takes the first six characters of the identity's version. At
    // sector 8, in the previous test, it gives "?".
    EXPECT_EQ(client->InstalledVersion(), client->Identity().version.substr(0, 6));
    EXPECT_EQ(client->InstalledName(), "");
    // A header reply nobody asked for.
    ASSERT_EQ(client->KeepAlive(), kSent);
    Ack();
    // This only discards the keep-alive outcome, so that the next result comes from the identity
    // request.
    Result();
    ASSERT_EQ(client->RequestIdentity(), kSent);
    Reply(LongHeader("X", 1, 0, 0x0621));
    // A "G" reply to an identity request is reported as unasked rather than parsed as a header.
    EXPECT_EQ(Result(), FlashHeaderUnasked);
}

// The four letters after the serial number set the mode: MAIN is 0, BOOT is 1 and TEST is 2. A
// hardware field of "0.00", or no field at all, reads as 1.0. These rows pair each reply with its
// module mask.
TEST_F(FlashClientTest, IdentityGivesModeHardwareVersionAndModuleMask) {
    struct Case {
        std::string reply;
        int mode;
        float hardware;
        uint16_t mask;
    } cases[] = {
        {"XVM-9      2.31K123456MAIN00 1.01", 0, 1.01f, 1},
        {"XVM-9      2.31K123456BOOT00V1.02", 1, 1.02f, 2},
        {"XVM-9      2.31K123456TEST00 2.03", 2, 2.03f, 3},
        {"XVM-9      2.31K123456MAIN00 0.00", 0, 1.0f, 0},
        {"XVM-9      2.31K123456MAIN", 0, 1.0f, 0},  // 26 characters: hardware "1.0"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        ASSERT_EQ(client->RequestIdentity(), kSent);
        EXPECT_EQ(LastPayload(), "X");
        Reply(c.reply);
        EXPECT_EQ(Result(), FlashIdentity);
        EXPECT_EQ(client->InstrumentMode(), c.mode);
        EXPECT_FLOAT_EQ(client->HardwareVersion(), c.hardware);
        EXPECT_EQ(client->ModuleMask(), c.mask);
    }
    // The model is the nine characters after the leading X; the serial is K123456, taken from
    // where it sits in the reply.
    EXPECT_EQ(client->Identity().model, "VM-9     ");
    EXPECT_EQ(client->Identity().serial, "K123456");
    ASSERT_EQ(client->RequestIdentity(), kSent);
    Reply("XVM-9      2.31K123456MAI");  // 25 characters
    // Twenty-five characters end inside the mode letters and are rejected, while 26 are accepted.
    EXPECT_EQ(Result(), FlashUnexpected);
}

// Module 0 uses a bare "x". Modules 2 and 5 use "X" with the number and "Y" with the number minus
// 4. A reply echoes the request, then gives major and minor as two hex bytes each, so "020A" reads
// "2.10". The name is cut to ten characters.
TEST_F(FlashClientTest, ModuleVersionRepliesInBothForms) {
    struct Case {
        int module;
        std::string request, reply;
        std::string name, version;
    } cases[] = {
        {0, "x", "x0105WiFi Radio", "WiFi Radio", "1.05"},
        {2, "xX02", "xX020105WiFi Radio", "WiFi Radio", "1.05"},
        {5, "xY01", "xY01020AEthernet-Module", "Ethernet-M", "2.10"},
        {4, "xY00", "x", "", "N/A"},  // only acknowledged below
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request);
        ASSERT_EQ(client->ReadModuleVersion(c.module), kSent);
        EXPECT_EQ(LastPayload(), c.request);
        // Sending the request already resets the installed version to "N/A", so a bare ACK leaves
        // it that way.
        EXPECT_EQ(client->InstalledVersion(), "N/A");
        if (c.reply == "x") {
            Ack();
            EXPECT_EQ(Result(), FlashModuleAcked);
        } else {
            Reply(c.reply);
            EXPECT_EQ(Result(), FlashVersion);
            EXPECT_EQ(client->InstalledName(), c.name);
        }
        EXPECT_EQ(client->InstalledVersion(), c.version);
    }
}

// The keep-alive runs with a 5000 ms timeout and one retry. Any answer, even a NAK after its one
// resend, counts as answered; two timeouts count as lost. In all three cases the normal timeout
// and retries are restored, and EndProgramming's write then uses the normal timeout again.
TEST_F(FlashClientTest, KeepAliveRunsOnItsOwnTimeoutAndRestoresTheNormalOne) {
    enum Outcome { Acked, Naked, Silent };
    for (Outcome o : {Acked, Naked, Silent}) {
        SCOPED_TRACE(o);
        ASSERT_EQ(client->KeepAlive(), kSent);
        EXPECT_EQ(LastPayload(), ".");
        EXPECT_EQ(log->lastTimeoutMs, 5000);
        EXPECT_EQ(channel->Retries(), 1);
        const size_t before = log->writes.size();
        if (o == Acked) {
            Ack();
            EXPECT_EQ(Result(), FlashKeepAliveAnswered);
        } else if (o == Naked) {
            Answer(Bytes({comm::NAK}));  // sent once more (1 retry)
            Answer(Bytes({comm::NAK}));
            EXPECT_EQ(Result(), FlashKeepAliveAnswered);
        } else {
            channel->OnPortEvent(comm::WriteDone);
            TimeOut();  // sent once more (1 retry)
            channel->OnPortEvent(comm::WriteDone);
            TimeOut();
            EXPECT_EQ(Result(), FlashKeepAliveLost);
        }
        EXPECT_EQ(log->writes.size(), before + (o == Acked ? 0 : 1));
        EXPECT_EQ(channel->TimeoutMs(), kNormalTimeout);
        EXPECT_EQ(channel->Retries(), kNormalRetries);
        ASSERT_EQ(client->EndProgramming(), kSent);
        EXPECT_EQ(log->lastTimeoutMs, kNormalTimeout);
        Ack();
        EXPECT_EQ(Result(), FlashEndAck);
    }
    // Neither the refused nor the lost keep-alive is a link failure worth logging.
    EXPECT_EQ(testutil::ReadFile(dir.File("vamDebug.txt")), "");
}

TEST_F(FlashClientTest, LinkFailuresAreLoggedAndReported) {
    ASSERT_EQ(client->SwitchMode(1), kSent);
    // The first send plus kNormalRetries resends, each refused, make three NAKs before FlashNak.
    for (int i = 0; i <= kNormalRetries; ++i) Answer(Bytes({comm::NAK}));
    EXPECT_EQ(Result(), FlashNak);
    ASSERT_EQ(client->EndProgramming(), kSent);
    for (int i = 0; i <= kNormalRetries; ++i) {
        channel->OnPortEvent(comm::WriteDone);
        TimeOut();
    }
    EXPECT_EQ(Result(), FlashNoReply);
    ASSERT_EQ(client->RequestIdentity(), kSent);
    std::string bad = comm::BuildFrame("XVM-9      2.31K123456MAIN00 1.01");
    // Raising the checksum byte by one makes the frame fail its sum check while its payload stays
    // the same.
    bad.back() = static_cast<char>(bad.back() + 1);
    Answer(bad);
    // The corrupted frame arrives once for the first send and once for each retry before
    // FlashDeviceError.
    for (int i = 0; i < kNormalRetries; ++i) Answer(bad.substr(0));
    EXPECT_EQ(Result(), FlashDeviceError);
    // Each failure kind writes one line: NAK for refusals, T/O for timeouts, SUM for a checksum
    // mismatch.
    EXPECT_EQ(testutil::ReadFile(dir.File("vamDebug.txt")), "NAK\nT/O\nSUM\n");
    // A new client starts a new log.
    client =
        std::make_unique<FlashClient>(*channel, kNormalTimeout, kNormalRetries, dir.File("vamDebug.txt"));
    EXPECT_EQ(testutil::ReadFile(dir.File("vamDebug.txt")), "");
}

// FinishModule and StartModuleUpdate add a two-digit module number, except that FinishModule(0)
// sends a bare "h". CreateFile sends the year as four hex digits (2024 is 07E8). The other date
// and time fields follow in the order given, two hex digits each (13 is 0D), then the last
// argument, then the file name.
TEST_F(FlashClientTest, ModeSwitchResetAndSimpleCommands) {
    struct Case {
        std::function<int(FlashClient&)> send;
        std::string payload;
        int ackResult;
    } cases[] = {
        {[](FlashClient& c) { return c.SwitchMode(0); }, "S0", FlashModeAck},
        {[](FlashClient& c) { return c.SwitchMode(1); }, "S1", FlashModeAck},
        {[](FlashClient& c) { return c.EndProgramming(); }, "F", FlashEndAck},
        {[](FlashClient& c) { return c.Reset(1); }, "Z", FlashResetAck},
        {[](FlashClient& c) { return c.FinishModule(0); }, "h", FlashModuleFinished},
        {[](FlashClient& c) { return c.FinishModule(3); }, "h03", FlashModuleFinished},
        {[](FlashClient& c) { return c.EraseImageStore(); }, "EI", FlashImageStoreErased},
        {[](FlashClient& c) { return c.CloseFile(); }, "O", FlashFileClosed},
        {[](FlashClient& c) { return c.StartModuleUpdate(3); }, "S03", FlashModuleStarted},
        {[](FlashClient& c) { return c.CreateFile("I:WiFiMainV120.BIN", "03/07/2024", "13:05:09", 1); },
         "U07E803070D050901I:WiFiMainV120.BIN", FlashFileCreated},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        ASSERT_EQ(c.send(*client), kSent);
        EXPECT_EQ(LastPayload(), c.payload);
        Ack();
        EXPECT_EQ(Result(), c.ackResult);
    }
    EXPECT_EQ(client->InstrumentMode(), 1);  // Reset's value afterwards
    log->writes.clear();
    // Mode 2 is refused without writing anything, and the mode set by Reset stays.
    EXPECT_EQ(client->SwitchMode(2), kNotSent);
    EXPECT_TRUE(log->writes.empty());
    EXPECT_EQ(client->InstrumentMode(), 1);
}

TEST_F(FlashClientTest, ModuleRecordsAreS1RecordsAndEraseWaitsLonger) {
    const std::vector<uint8_t> data{0x12, 0x34};
    ASSERT_EQ(client->ProgramModuleRecord(0, 0x0100, 2, data.data()), kSent);
    // The record is "S1", a byte count of 5 (two address bytes, two data bytes, one checksum),
    // then the address and data. The checksum is the complement of the low byte of 0x05 + 0x01 +
    // 0x00 + 0x12 + 0x34 = 0x4C, which is B3.
    EXPECT_EQ(LastPayload(), "fxS10501001234B3");
    ASSERT_EQ(client->ProgramModuleRecord(2, 0x0100, 2, data.data()), kSent);
    EXPECT_EQ(LastPayload(), "fX02S10501001234B3");
    Ack();
    EXPECT_EQ(Result(), FlashRecordAck);
    // At most 32 bytes: 4 + 10 + 64 characters.
    const std::vector<uint8_t> big(40, 0xFF);
    ASSERT_EQ(client->ProgramModuleRecord(1, 0xFFE0, 40, big.data()), kSent);
    // Forty bytes are cut to 32, so the count is 0x23. The sum 0x23 + 0xFF + 0xE0 + 32·0xFF =
    // 0x21E2 has low byte 0xE2, and its complement is 1D.
    EXPECT_EQ(LastPayload(), "fX01S123FFE0" + std::string(64, 'F') + "1D");

    ASSERT_EQ(client->EraseModule(0, 0x0100, 0x1FFF), kSent);
    // The module erase sends the start and end addresses as eight hex digits each, and its write
    // runs with five times the normal timeout.
    EXPECT_EQ(LastPayload(), "ex0000010000001FFF");
    EXPECT_EQ(log->lastTimeoutMs, 5 * kNormalTimeout);
    ASSERT_EQ(client->EraseModule(3, 0x8000, 0xFFFF), kSent);
    EXPECT_EQ(LastPayload(), "eX03000080000000FFFF");
    Ack();
    EXPECT_EQ(Result(), FlashEraseDone);
}

TEST_F(FlashClientTest, FileAndStatusReplies) {
    const std::vector<uint8_t> chunk{'A', 'B', 0x02, 0x15, 0xFF};
    ASSERT_EQ(client->WriteChunk(chunk.data(), 5), kSent);
    // Chunks go out raw: 0x02, 0x15 and 0xFF pass unescaped, unlike in flash records.
    EXPECT_EQ(LastPayload(), "WAB" + Bytes({0x02, 0x15, 0xFF}));
    Reply("W00");
    EXPECT_EQ(Result(), FlashChunkWritten);
    ASSERT_EQ(client->WriteChunk(chunk.data(), 5), kSent);
    // For "W" and "U" replies, "00" means success and any other code means a device error.
    Reply("W03");
    EXPECT_EQ(Result(), FlashDeviceError);
    ASSERT_EQ(client->CreateFile("I:A.BIN", "01/01/2024", "00:00:00", 1), kSent);
    Reply("U00");
    EXPECT_EQ(Result(), FlashFileCreated);
    ASSERT_EQ(client->CreateFile("I:A.BIN", "01/01/2024", "00:00:00", 1), kSent);
    Reply("U01");
    EXPECT_EQ(Result(), FlashDeviceError);
    ASSERT_EQ(client->StartModuleUpdate(3), kSent);
    // The two hex digits after "s" give the code 0x32, the next two the progress 0x42, and the
    // rest is the status text.
    Reply("s3242Writing flash");
    EXPECT_EQ(Result(), FlashModuleStatus);
    EXPECT_EQ(client->Status().code, 0x32);
    EXPECT_EQ(client->Status().progress, 0x42);
    EXPECT_EQ(client->Status().text, "Writing flash");
    ASSERT_EQ(client->StartModuleUpdate(3), kSent);
    Reply("Q");
    EXPECT_EQ(Result(), FlashUnexpected);

    // Neither a zero nor an ETX byte can travel in a chunk: refused, nothing sent.
    log->writes.clear();
    const std::vector<uint8_t> zero{'A', 0x00, 'B'}, etx{'A', 0x03, 'B'};
    EXPECT_EQ(client->WriteChunk(zero.data(), 3), kNotSent);
    EXPECT_EQ(client->WriteChunk(etx.data(), 3), kNotSent);
    std::vector<uint8_t> tooLong(kMaxChunk + 1, 'A');
    EXPECT_EQ(client->WriteChunk(tooLong.data(), kMaxChunk + 1), kNotSent);
    EXPECT_TRUE(log->writes.empty());
    // Exactly kMaxChunk bytes are accepted, so the limit is inclusive.
    EXPECT_EQ(client->WriteChunk(tooLong.data(), kMaxChunk), kSent);
}

TEST(FindUnsendableByte, OffsetOfTheFirstZeroOrEtx) {
    testutil::TempDir dir;
    std::string big(70000, 'A');
    // The zeros sit past 64 KiB, so the scan must carry its offset across more than one block;
    // only the first, 65536 + 10 = 65546, is reported.
    big[65536 + 10] = '\0';
    big[65536 + 20] = '\0';
    std::string etx(70000, 'C');
    etx[0] = '\x03';
    testutil::WriteFile(dir.File("z.bin"), big);
    testutil::WriteFile(dir.File("etx.bin"), etx);
    testutil::WriteFile(dir.File("ok.bin"), std::string(69999, '\x02') + "\xFF");
    std::string error;
    EXPECT_EQ(FindUnsendableByte(dir.File("z.bin"), &error), 65546);
    EXPECT_EQ(FindUnsendableByte(dir.File("etx.bin"), &error), 0);
    // Bytes 0x02 and 0xFF are sendable in chunks, so no offset is found.
    EXPECT_EQ(FindUnsendableByte(dir.File("ok.bin"), &error), -1);
    EXPECT_EQ(error, "");
    // A missing file also returns −1, so only the error text tells it apart from a file with
    // nothing unsendable.
    EXPECT_EQ(FindUnsendableByte(dir.File("none.bin"), &error), -1);
    EXPECT_EQ(error.rfind(dir.File("none.bin") + ": cannot open", 0), 0u) << error;
}

// SectorStart at index TableSectorCount gives the end of the table, for example (1,4,35) is
// 0x80200000. Beyond that index, below zero, or for a family and kind with no table, it gives 0.
// Family 1 kind 2 steps by 0x1000 up to sector 8, then by 0x8000, then by 0x1000 again from sector
// 22.
TEST(FlashGeometry, TablesAtTheirEdges) {
    struct Case {
        int family, kind, sector;
        uint32_t start;
    } starts[] = {
        {0, 0, 0, 0x0},         {0, 0, 7, 0x70000},     {0, 0, 8, 0x0},
        {0, 1, 15, 0xE000},     {1, 2, 0, 0x0},         {1, 2, 7, 0x7000},
        {1, 2, 8, 0x8000},      {1, 2, 21, 0x70000},    {1, 2, 22, 0x78000},
        {1, 2, 28, 0x7E000},    {1, 2, 29, 0x7F000},    {1, 2, 30, 0},
        {1, 2, -1, 0},          {1, 3, 0, 0x80000000},  {1, 3, 1, 0x80004000},
        {1, 3, 2, 0x80006000},  {1, 3, 3, 0x80008000},  {1, 3, 4, 0x80010000},
        {1, 3, 28, 0x80190000}, {1, 3, 29, 0x801A0000}, {1, 3, 30, 0},
        {1, 4, 0, 0x80000000},  {1, 4, 30, 0x801E0000}, {1, 4, 31, 0x801F0000},
        {1, 4, 32, 0x801F8000}, {1, 4, 33, 0x801FA000}, {1, 4, 34, 0x801FC000},
        {1, 4, 35, 0x80200000}, {1, 4, 36, 0},          {1, 5, 0, 0xB000},
        {1, 5, 9, 0xB000},      {1, 6, 3, 0x3000},      {1, 10, 1, 0x1000},
        {1, 7, 1, 0},           {1, 11, 1, 0},          {2, 7, 0, 0x1960},
        {2, 7, 12, 0x1960},     {2, 7, 13, 0x1A00},     {2, 7, 127, 0xFE00},
        {4, 13, 0, 0x0},        {4, 13, 5, 0x5000},     {4, 14, 0, 0x20000},
        {4, 14, 1, 0x21000},    {5, 15, 0, 0x60000000}, {5, 16, 0xFFF, 0x6FFF0000},
        {3, 2, 1, 0},           {6, 17, 1, 0},          {0, 2, 1, 0},
    };
    for (const auto& c : starts) {
        SCOPED_TRACE(testing::Message() << c.family << "/" << c.kind << " sector " << c.sector);
        EXPECT_EQ(SectorStart(c.family, c.kind, c.sector), c.start);
    }
    struct SectorCase {
        int family, kind;
        uint32_t address;
        int sector;
    } sectors[] = {
        {0, 0, 0x1FFF, 0},      {0, 0, 0x2000, 1},     {0, 1, 0xFFFF, 0},      {0, 1, 0x10000, 1},
        {1, 2, 0x0, 0},         {1, 2, 0x7FFF, 7},     {1, 2, 0x8000, 8},      {1, 2, 0x77FFF, 21},
        {1, 2, 0x7E000, 28},    {1, 2, 0x7EFFF, 28},   {1, 2, 0x7F000, 0},     {1, 3, 0x7FFFFFFF, 0},
        {1, 3, 0x80000000, 0},  {1, 3, 0x80003FFF, 0}, {1, 3, 0x80004000, 1},  {1, 3, 0x80030000, 6},
        {1, 3, 0x8019FFFF, 28}, {1, 3, 0x801A0000, 0}, {1, 4, 0x801FBFFF, 33}, {1, 4, 0x801FC000, 34},
        {1, 4, 0x801FFFFF, 34}, {1, 4, 0x80200000, 0}, {1, 5, 0xB123, 0},      {2, 7, 0x1A00, 13},
        {4, 13, 0x5FFF, 5},     {4, 14, 0x21000, 1},   {4, 14, 0x22000, 0},    {5, 15, 0x6012FFFF, 0x12},
        {3, 2, 0x1000, 0},
    };
    for (const auto& c : sectors) {
        SCOPED_TRACE(testing::Message() << c.family << "/" << c.kind << " address " << std::hex << c.address);
        // SectorOf gives 0 both for the first sector and for addresses outside the table, such as
        // 0x7F000 in family 1 kind 2.
        EXPECT_EQ(SectorOf(c.family, c.kind, c.address), c.sector);
    }
    EXPECT_EQ(TableSectorCount(1, 2), 29);
    EXPECT_EQ(TableSectorCount(1, 3), 29);
    EXPECT_EQ(TableSectorCount(1, 4), 35);
    // The header lies 32 bytes below sector 34's end, 0x80200000. Family 0 and family 3 give 0.
    EXPECT_EQ(HeaderAddress(1, 4, 34), 0x801FFFE0u);
    EXPECT_EQ(HeaderAddress(0, 1, 3), 0u);
    EXPECT_EQ(HeaderAddress(3, 2, 3), 0u);
    const int modules[] = {-1, -1, -1, -1, -1, 0, 0, -1, 1, 2, 3, 4, 5, -1, -1, -1, -1, -1};
    // Kinds 5 and 6 map to module 0, and kinds 8 to 12 map to modules 1 to 5; all other kinds give
    // −1.
    for (int kind = 0; kind <= 17; ++kind) EXPECT_EQ(ModuleOfKind(kind), modules[kind]) << kind;
}
