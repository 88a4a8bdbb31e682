// What the transfer tells its user, word for word: a scripted meter on a manual clock answers each
// command as a test wants, so that every message of the dialog can be reached.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

#include "link/comm_port.h"
#include "link/open_link.h"
#include "platform/profile.h"
#include "platform/prompter.h"
#include "platform/std_event_loop.h"
#include "test_util.h"
#include "viewer/transfer/drive_sections.h"
#include "viewer/transfer/transfer_session.h"

using namespace transfer;

namespace {

// The meter's side: the payload of each frame the PC sends, and what to answer. An answer is
// the payload of a frame, kAck for a bare acknowledgement, or "" for silence.
using MeterScript = std::function<std::string(const std::string& payload)>;
// kAck is the lone ASCII ACK byte; Write queues it as it is, without STX, ETX or sum, so the
// session receives a bare acknowledgement rather than a framed answer.
const std::string kAck = "\x06";

// Each Write is reported to the owner as WriteDone, and any scripted answer is appended to
// pending_ and announced with DataAvailable. Both go through the event loop, so nothing reaches
// the session until the test runs the loop.
class ScriptedPort : public comm::LinkPort {
public:
    ScriptedPort(platform::EventLoop& loop, platform::TargetId owner, unsigned message, MeterScript script)
        : loop_(loop), owner_(owner), message_(message), script_(std::move(script)) {}
    bool HasError() const override { return false; }
    int Write(const std::uint8_t* bytes, int n) override {
        std::string frame(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(n));
        // WriteDone is posted before the answer's DataAvailable, so the completion of a write is
        // queued ahead of the reply to it.
        loop_.Post(owner_, message_, comm::WriteDone);
        // A bare ACK or NAK of the PC needs no answer; a frame is STX payload ETX sum.
        if (frame.size() < 3 || frame[0] != '\x02') return n;
        // Drops the leading STX and the trailing ETX and sum byte. For example, the 4-byte frame
        // STX 'X' ETX sum gives the payload "X".
        std::string answer = script_(frame.substr(1, frame.size() - 3));
        if (answer.empty()) return n;
        if (answer == kAck) {
            pending_ += answer;
        } else {
            std::uint8_t sum = 0;
            // The sum covers only the payload bytes, modulo 256. For example, "U00" gives 0x55 +
            // 0x30 + 0x30 = 0xB5.
            for (unsigned char c : answer) sum = static_cast<std::uint8_t>(sum + c);
            // This builds the same STX payload ETX sum layout that Write takes apart above.
            pending_ += '\x02' + answer + '\x03' + static_cast<char>(sum);
        }
        loop_.Post(owner_, message_, comm::DataAvailable);
        return n;
    }
    // Hands out queued bytes from the front, at most maximum of them. When bytes remain, another
    // DataAvailable is posted, so a reader with a small buffer keeps reading until pending_ is
    // empty instead of stalling.
    int Read(std::uint8_t* out, int maximum) override {
        int n = 0;
        while (n < maximum && !pending_.empty()) {
            out[n++] = static_cast<std::uint8_t>(pending_.front());
            pending_.erase(0, 1);
        }
        if (!pending_.empty()) loop_.Post(owner_, message_, comm::DataAvailable);
        return n;
    }
    // These do nothing, so this port never raises a timeout of its own.
    void StartTimeout(int) override {}
    void StopTimeout() override {}
    void Close() override {}

private:
    platform::EventLoop& loop_;
    platform::TargetId owner_;
    unsigned message_;
    MeterScript script_;
    // Answer bytes not yet read, in order; several answers may queue up here before a Read.
    std::string pending_;
};

// A VM-9 with drives A (read-only) and B, answering directory, create and write commands from
// the test's fields.
class ScriptedMeter : public ::testing::Test {
protected:
    // Sets a fixed port rather than 0, which makes OpenLink try every port. The factory gives each
    // opened link a new ScriptedPort that routes through Answer, so a test can change identity,
    // files or the statuses before connecting and the meter follows.
    ScriptedMeter() {
        g.port = 1;
        g.portFactory = [this](platform::EventLoop& l, platform::TargetId owner, unsigned message, int,
                               std::uint32_t) {
            return std::unique_ptr<comm::LinkPort>(
                new ScriptedPort(l, owner, message, [this](const std::string& p) { return Answer(p); }));
        };
        // The hooks give fixed answers: no USB meter is found, and every overwrite question is
        // answered Ok.
        hooks.detectUsb = [] { return false; };
        hooks.askOverwrite = [](const std::string&) { return OverwriteChoice::Ok; };
        // Writes the shipped drive sections into the profile before any session reads them.
        // DownloadRefusals depends on this for drive B.
        EnsureDriveSections(settings);
    }
    // Records each payload in sent, then picks the reply by the payload's first character. An
    // empty payload maps to 0 and falls through to silence.
    std::string Answer(const std::string& p) {
        sent.push_back(p);
        switch (p.empty() ? 0 : p[0]) {
            case 'X': return identity;
            case 'x': return "x0000  Main    ";
            case 'N':
                // A payload of at most two characters asks for the count, answered as four hex
                // digits: 500 files give "N01F4". Longer payloads carry a hex index from the third
                // character on, and an index past the list is answered with the name NONE.
                if (p.size() <= 2) return "N" + Hex4(static_cast<int>(files.size()));  // count
                {
                    int index = std::stoi(p.substr(2), nullptr, 16);
                    std::string name = index < static_cast<int>(files.size()) ? files[index] : "NONE";
                    return "N07E8030ET091A35" + name;
                }
            case 'U': return "U" + createStatus;
            case 'W': return "W" + writeStatus;
            case 'O': return kAck;
            // 'O', 'S' and 'E' all get the same bare ACK.
            case 'S':
            case 'E': return kAck;
            default: return "";
        }
    }
    // Zero-padded, upper-case hex: 0 gives "0000" and 499 gives "01F3".
    static std::string Hex4(int v) {
        char b[8];
        std::snprintf(b, sizeof b, "%04X", v);
        return b;
    }
    // The session is built on first use, so a test can set the meter's fields first. After
    // session.reset() the next call builds a fresh one.
    TransferSession& Session() {
        if (!session)
            session = std::make_unique<TransferSession>(loop, prompter, settings, g, dir.Path(), hooks);
        return *session;
    }
    // Runs everything queued (no time passes).
    void Settle() {
        // ProcessPending is called again until a pass handles nothing, because handling one
        // message can post more, such as a port's DataAvailable.
        while (loop.ProcessPending() > 0) {
        }
    }
    // On failure, the assertion prints the last text the prompter received.
    void Connect() {
        Session().Open();
        Settle();
        ASSERT_EQ(Session().State(), Ready) << (prompter.Texts().empty() ? "" : prompter.Texts().back());
    }
    // Lists each shown message as "title: text" in the order shown, so a whole dialog history can
    // be compared with one expected vector.
    std::vector<std::string> Titled() const {
        std::vector<std::string> out;
        for (const auto& m : prompter.Shown()) out.push_back(m.title + ": " + m.text);
        return out;
    }
    // Returns the index of the PC-list row with this name, or -1. It reads session directly, so a
    // session must already exist.
    int Row(const std::string& name) const {
        const auto& pc = session->Controls().pc;
        for (int i = 0; i < static_cast<int>(pc.size()); ++i)
            if (pc[i].name == name) return i;
        return -1;
    }

    // The payload sent back for 'X'. EraseOnAnUnknownModel replaces it with an unknown model name.
    std::string identity = "XVM-9      1.23ABC1234MAIN";
    // The count answer follows this vector's size, and the index answers follow its order.
    std::vector<std::string> files = {"SCAN1.CCSN", "SPEC1.CSPC"};
    // Appended after "U" and "W" respectively. "00" lets the step go through; DownloadRefusals
    // sets the other values.
    std::string createStatus = "00";
    std::string writeStatus = "00";
    std::vector<std::string> sent;

    testutil::TempDir dir;
    // Timers fire only when a test advances the clock, and no ScriptedMeter test does so; no timer
    // can cut into a scripted exchange.
    platform::StdEventLoop loop{platform::StdEventLoop::Clock::Manual};
    platform::ScriptedPrompter prompter;
    platform::Profile settings{dir.File("Lumatrace.ini")};
    comm::LinkGlobals g;
    TransferHooks hooks;
    std::unique_ptr<TransferSession> session;
};

// With nothing selected, each direction shows one note of its own, and the session stays Ready.
TEST_F(ScriptedMeter, NothingSelected) {
    Connect();
    prompter.Clear();
    Session().TransferSelected();
    Session().DownloadSelected();
    EXPECT_EQ(Titled(), (std::vector<std::string>{"Note: Click on one ore more files to transfer.",
                                                  "Note: Click on one or more files to transfer."}));
    EXPECT_EQ(Session().State(), Ready);
}

// Each case sets the drive's file count and reconnects with a fresh session, so the listing is
// read again. Only the empty drive and the 500-file case show a message, and even at 500 the list
// holds every row.
TEST_F(ScriptedMeter, ListingMessages) {
    struct Case {
        const char* name;
        int count;  // files on the drive
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"empty drive", 0, {"Note: No files stored."}},
        {"one file", 1, {}},
        {"499 files", 499, {}},
        {"500 files", 500, {"WARNING: Too many files for allocated storage, some will not be shown."}},
    };
    for (const auto& c : cases) {
        // Every file gets the same name, so only the count varies.
        files.assign(static_cast<std::size_t>(c.count), "F.CCSN");
        session.reset();
        prompter.Clear();
        Connect();
        EXPECT_EQ(Titled(), c.messages) << c.name;
        EXPECT_EQ(Session().Controls().instrument.size(),
                  static_cast<std::size_t>(c.count == 500 ? 500 : c.count))
            << c.name;
    }
}

TEST_F(ScriptedMeter, NoMatchingFiles) {
    files = {"SPEC1.CSPC"};  // names of unknown kinds and without extension would always show
    Connect();
    prompter.Clear();
    // A type other than "all" whose pattern is not the spectrum's.
    const auto& types = Session().Controls().types;
    int other = -1;
    // Index 0 is skipped, and both spellings of spc are excluded, so a spectrum pattern in either
    // case is never picked as the other type.
    for (int t = 1; t < static_cast<int>(types.size()) && other < 0; ++t)
        if (types[t].find("spc") == std::string::npos && types[t].find("SPC") == std::string::npos) other = t;
    ASSERT_GT(other, 0);
    Session().SelectType(other);
    Settle();
    EXPECT_TRUE(Session().Controls().instrument.empty());
    EXPECT_EQ(Titled(), std::vector<std::string>{"Note: No matching files stored."});
}

TEST_F(ScriptedMeter, EraseOnAnUnknownModel) {
    identity = "XNOSUCHMET 1.23ABC1234MAIN";
    Connect();
    prompter.Clear();
    // The queued Ok answers the first prompt, so the erase goes on. The second message is the
    // refusal for a model the session does not know.
    prompter.Push(platform::Answer::Ok);
    Session().EraseAll();
    Settle();
    ASSERT_EQ(Titled().size(), 2u);
    EXPECT_EQ(Titled()[1], "Error: Erase not supported on this product or product has not been identified.");
}

// The meter's answers to creating and writing a file, each with its message.
TEST_F(ScriptedMeter, DownloadRefusals) {
    // Each case reconnects, switches to the second drive and clears the prompter after that
    // listing, so only the download's own messages are compared.
    struct Case {
        const char* name;
        const char* create;
        const char* write;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"accepted", "00", "00", {}},
        {"file exists", "0F", "00", {"Error: File already exists."}},
        {"cannot create", "01", "00", {"Error: Error opening file in target device."}},
        {"cannot create (last status)", "FF", "00", {"Error: Error opening file in target device."}},
        // The create went through, so the meter keeps what was written before the refusal.
        {"write fails",
         "00",
         "01",
         {"Error: Error writing record in target device.",
          "Warning: The instrument now holds a partial file B:NIGHT.SCRP."}},
    };
    // Written into the folder the session lists as the PC side, so it appears as a row there.
    testutil::WriteFile(dir.File("NIGHT.SCRP"), "; night\r\nSCAN 54 860\r\n");
    for (const auto& c : cases) {
        createStatus = c.create;
        writeStatus = c.write;
        session.reset();
        Connect();
        std::string error;
        Session().SelectDrive(1);
        Settle();
        prompter.Clear();
        int row = Row("NIGHT.SCRP");
        ASSERT_GE(row, 0) << c.name;
        Session().SetPcSelected(row, true);
        Session().DownloadSelected();
        Settle();
        EXPECT_EQ(Titled(), c.messages) << c.name;
    }
}

TEST(OpenLinkMessages, NoPortDuringAScan) {
    platform::StdEventLoop loop{platform::StdEventLoop::Clock::Manual};
    platform::ScriptedPrompter prompter;
    comm::LinkGlobals g;
    // The factory returns no port for every attempt. OpenLink gives -1, shows one error, and
    // g.port stays 0, so auto is kept.
    g.port = 0;  // Auto: every port is tried
    int tried = 0;
    g.portFactory = [&](platform::EventLoop&, platform::TargetId, unsigned, int, std::uint32_t) {
        ++tried;
        return std::unique_ptr<comm::LinkPort>();
    };
    // A target with a no-op handler gives OpenLink somewhere to post. It is removed at the end.
    platform::TargetId target = loop.AddTarget([](const platform::LoopMessage&) {});
    EXPECT_EQ(comm::OpenLink(g, loop, target, &prompter), -1);
    EXPECT_EQ(tried, 40);
    ASSERT_EQ(prompter.Shown().size(), 1u);
    EXPECT_EQ(prompter.Shown()[0].title, "Error");
    EXPECT_EQ(
        prompter.Shown()[0].text,
        "No available ports or no connected instruments found.  Check connections or try setting com port to "
        "auto.");
    EXPECT_EQ(g.port, 0);
    loop.RemoveTarget(target);
}

}  // namespace
