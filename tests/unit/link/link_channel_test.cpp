#include "link/link_channel.h"

#include <gtest/gtest.h>

#include "fake_port.h"
#include "platform/std_event_loop.h"

using namespace comm;
using linktest::Bytes;

namespace {

class ChannelTest : public ::testing::Test {
protected:
    void SetUp() override { Make(LinkFlavor::Viewer, 3); }

    void Make(LinkFlavor flavor, int retries) {
        log = std::make_shared<linktest::PortLog>();
        codes.clear();
        if (target) loop.RemoveTarget(target);
        target = loop.AddTarget([this](const platform::LoopMessage& m) {
            if (m.id == kChannelMessage) codes.push_back(static_cast<int>(m.wParam));
        });
        channel = std::make_unique<LinkChannel>(loop, flavor, linktest::FakeFactory(log));
        channel->Create(target, kChannelMessage, kPortMessage, 1, 9600, 4000, retries);
    }

    // Feeds raw bytes the way the port delivers them.
    void Receive(const std::string& bytes) {
        log->pending += bytes;
        // The real port posts DataAvailable again while bytes remain.
        do channel->OnPortEvent(DataAvailable);
        while (!log->pending.empty());
        loop.ProcessPending();
    }
    void Event(int e) {
        channel->OnPortEvent(e);
        loop.ProcessPending();
    }
    // Puts the channel into `s` the way traffic would.
    void Reach(ChannelState s) {
        if (s == Idle) return;
        channel->Send("X");
        if (s == Sending) return;
        Event(WriteDone);
        if (s == AwaitingReply) return;
        Receive(Bytes({STX}));
        if (s == ReceivingFrame) return;
        Receive("A" + Bytes({ETX}));
    }

    platform::StdEventLoop loop{platform::StdEventLoop::Clock::Manual};
    platform::TargetId target = platform::kNoTarget;
    std::shared_ptr<linktest::PortLog> log;
    std::unique_ptr<LinkChannel> channel;
    std::vector<int> codes;
};

TEST(Frame, BytesOnTheLine) {
    EXPECT_EQ(BuildFrame("X"), Bytes({0x02, 0x58, 0x03, 0x58}));
    EXPECT_EQ(BuildFrame("S1"), Bytes({0x02, 0x53, 0x31, 0x03, 0x84}));
    std::string longPayload(600, 'A');
    std::string f = BuildFrame(longPayload);
    EXPECT_EQ(f.size(), 509u + 3);
    EXPECT_EQ(static_cast<std::uint8_t>(f.back()), static_cast<std::uint8_t>((509 * 'A') & 0xFF));
}

TEST_F(ChannelTest, SendCutsPayloadAndArmsTimeout) {
    std::string longPayload(600, 'B');
    EXPECT_EQ(channel->Send(longPayload), 512);
    ASSERT_EQ(log->writes.size(), 1u);
    EXPECT_EQ(log->writes[0].size(), 512u);
    EXPECT_EQ(channel->State(), Sending);
    EXPECT_TRUE(log->timerRunning);
    EXPECT_EQ(log->lastTimeoutMs, 4000);
}

// Every cell of the state machine: the state reached and what is reported or written.
struct Cell {
    ChannelState from;
    ChannelInput input;
    ChannelState to;
    int report;  // channel code posted, -1 none
    int writes;  // frames/bytes written by this input
};

class CellTest : public ChannelTest, public ::testing::WithParamInterface<std::tuple<LinkFlavor, Cell>> {};

TEST_P(CellTest, Transition) {
    auto [flavor, c] = GetParam();
    Make(flavor, 3);
    Reach(c.from);
    ASSERT_EQ(channel->State(), c.from);
    std::size_t before = log->writes.size();
    std::uint8_t byte = 0;
    switch (c.input) {
        case ChannelInput::Stx: byte = STX; break;
        case ChannelInput::Etx: byte = ETX; break;
        case ChannelInput::Ack: byte = ACK; break;
        case ChannelInput::Nak: byte = NAK; break;
        case ChannelInput::Other: byte = 'A'; break;  // 'A' is also the stored payload's sum
        default: break;
    }
    if (c.input == ChannelInput::WriteDone)
        Event(WriteDone);
    else if (c.input == ChannelInput::Timeout)
        Event(Timeout);
    else
        Receive(std::string(1, static_cast<char>(byte)));
    EXPECT_EQ(channel->State(), c.to);
    if (c.report < 0)
        EXPECT_TRUE(codes.empty());
    else
        EXPECT_EQ(codes, std::vector<int>{c.report});
    EXPECT_EQ(log->writes.size() - before, static_cast<std::size_t>(c.writes));
}

using In = ChannelInput;
const Cell kCommonCells[] = {
    {Idle, In::WriteDone, Idle, -1, 0},
    {Idle, In::Stx, ReceivingFrame, -1, 0},
    {Idle, In::Etx, Idle, -1, 0},
    {Idle, In::Ack, Idle, -1, 0},
    {Idle, In::Nak, Idle, -1, 0},
    {Idle, In::Timeout, Idle, -1, 0},
    {Sending, In::WriteDone, AwaitingReply, -1, 0},
    {Sending, In::Stx, Sending, -1, 0},
    {Sending, In::Etx, Sending, -1, 0},
    {Sending, In::Ack, Sending, -1, 0},
    {Sending, In::Nak, Sending, -1, 0},
    {Sending, In::Other, Sending, -1, 0},
    {Sending, In::Timeout, Idle, NoReply, 0},
    {AwaitingReply, In::WriteDone, AwaitingReply, -1, 0},
    {AwaitingReply, In::Stx, ReceivingFrame, -1, 0},
    {AwaitingReply, In::Etx, AwaitingReply, -1, 0},
    {AwaitingReply, In::Ack, Idle, Acknowledged, 0},
    {AwaitingReply, In::Nak, Sending, -1, 1},
    {AwaitingReply, In::Other, AwaitingReply, -1, 0},
    {AwaitingReply, In::Timeout, Sending, -1, 1},
    {ReceivingFrame, In::WriteDone, ReceivingFrame, -1, 0},
    {ReceivingFrame, In::Stx, ReceivingFrame, -1, 0},
    {ReceivingFrame, In::Etx, AwaitingChecksum, -1, 0},
    {ReceivingFrame, In::Ack, ReceivingFrame, -1, 0},
    {ReceivingFrame, In::Nak, ReceivingFrame, -1, 0},
    {ReceivingFrame, In::Other, ReceivingFrame, -1, 0},
    {ReceivingFrame, In::Timeout, Sending, -1, 1},
    {AwaitingChecksum, In::WriteDone, AwaitingChecksum, -1, 0},
    {AwaitingChecksum, In::Other, Idle, FrameReceived, 0},  // 'A' is the sum of "A"
    {AwaitingChecksum, In::Stx, Idle, -1, 1},               // wrong sum: NAK written
    {AwaitingChecksum, In::Etx, Idle, -1, 1},
    {AwaitingChecksum, In::Ack, Idle, -1, 1},
    {AwaitingChecksum, In::Nak, Idle, -1, 1},
    {AwaitingChecksum, In::Timeout, Sending, -1, 1},
};

// Names such as "Viewer_AwaitingReply_Nak", so a failing cell reads in ctest's list.
std::string CellName(const ::testing::TestParamInfo<std::tuple<LinkFlavor, Cell>>& info) {
    static const char* const kStates[] = {"Idle", "Sending", "AwaitingReply", "ReceivingFrame",
                                          "AwaitingChecksum"};
    static const char* const kInputs[] = {"WriteDone", "Stx", "Etx", "Ack", "Nak", "Other", "Timeout"};
    const auto& [flavor, c] = info.param;
    return std::string(flavor == LinkFlavor::Viewer ? "Viewer_" : "Updater_") + kStates[c.from] + "_" +
           kInputs[static_cast<int>(c.input)];
}

INSTANTIATE_TEST_SUITE_P(Both, CellTest,
                         ::testing::Combine(::testing::Values(LinkFlavor::Viewer, LinkFlavor::Updater),
                                            ::testing::ValuesIn(kCommonCells)),
                         CellName);

// The one cell where the updater differs.
TEST_F(ChannelTest, IdleOtherByteDiffersByFlavor) {
    Receive("Z");
    EXPECT_EQ(channel->State(), Idle);
    Make(LinkFlavor::Updater, 3);
    Receive("Z");
    EXPECT_EQ(channel->State(), AwaitingReply);
}

TEST_F(ChannelTest, StoredPayloadIsReadBack) {
    channel->Send("X");
    Event(WriteDone);
    std::string payload = "XVM-9      1.23";
    std::uint8_t sum = PayloadSum(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
    Receive(Bytes({STX}) + payload + Bytes({ETX, sum}));
    EXPECT_EQ(codes, std::vector<int>{FrameReceived});
    EXPECT_EQ(channel->Response(), payload);
    char buf[8];
    EXPECT_EQ(channel->GetResponse(buf, 4), static_cast<int>(payload.size()));
    EXPECT_EQ(std::string(buf, 4), "XVM-");
    EXPECT_FALSE(log->timerRunning);
}

TEST_F(ChannelTest, ControlBytesInsideFrameAreData) {
    // The payload "\x06\x15" sums to 0x1B; a payload summing to 0x02 must still be verified.
    channel->Send("X");
    Event(WriteDone);
    Receive(Bytes({STX, 0x06, 0x15, ETX, 0x1B}));
    EXPECT_EQ(codes, std::vector<int>{FrameReceived});
    EXPECT_EQ(channel->Response(), Bytes({0x06, 0x15}));
    codes.clear();
    channel->Send("X");
    Event(WriteDone);
    Receive(Bytes({STX, 0x01, 0x01, ETX, 0x02}));
    EXPECT_EQ(codes, std::vector<int>{FrameReceived});
}

TEST_F(ChannelTest, OverlongFrameKeeps511AndFailsTheSum) {
    channel->Send("X");
    Event(WriteDone);
    std::string payload(600, 'B');
    std::uint8_t sum = PayloadSum(reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size());
    Receive(Bytes({STX}) + payload + Bytes({ETX, sum}));
    EXPECT_EQ(channel->Response().size(), 511u);
    EXPECT_TRUE(codes.empty());  // 89 dropped 'B's do not sum to 0: NAK instead
    EXPECT_EQ(log->writes.back(), Bytes({NAK}));
}

struct RetryCase {
    int retries;
    std::string reply;  // what the instrument answers every time (empty: silence)
    int expectCode;
};

class RetryTest : public ChannelTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, GivesUpAfterRetries) {
    const RetryCase& c = GetParam();
    Make(LinkFlavor::Viewer, c.retries);
    channel->Send("X");
    int sent = 1;
    for (int guard = 0; guard < 20 && codes.empty(); ++guard) {
        Event(WriteDone);
        if (c.reply.empty())
            Event(Timeout);
        else
            Receive(c.reply);
        sent = static_cast<int>(log->writes.size());
    }
    EXPECT_EQ(codes, std::vector<int>{c.expectCode});
    // The frame (or the host's NAK) goes out once plus once per retry.
    EXPECT_EQ(sent, c.retries + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RetryTest,
    ::testing::Values(RetryCase{3, Bytes({NAK}), NakLimit}, RetryCase{0, Bytes({NAK}), NakLimit},
                      RetryCase{5, Bytes({NAK}), NakLimit}, RetryCase{3, "", NoReply},
                      RetryCase{0, "", NoReply}, RetryCase{3, Bytes({STX, 'A', ETX, 0x00}), ChecksumLimit},
                      RetryCase{1, Bytes({STX, 'A', ETX, 0x00}), ChecksumLimit}),
    [](const ::testing::TestParamInfo<RetryCase>& info) {
        const RetryCase& c = info.param;
        const char* answer = c.reply.empty() ? "Silence" : c.reply.size() == 1 ? "Nak" : "BadSum";
        return std::string(answer) + "_" + std::to_string(c.retries) + "Retries";
    });

TEST_F(ChannelTest, NakThenGoodAnswerRecovers) {
    channel->Send("S1");
    Event(WriteDone);
    Receive(Bytes({NAK}));
    ASSERT_EQ(log->writes.size(), 2u);
    EXPECT_EQ(log->writes[1], log->writes[0]);
    Event(WriteDone);
    Receive(Bytes({ACK}));
    EXPECT_EQ(codes, std::vector<int>{Acknowledged});
}

TEST_F(ChannelTest, BadSumThenRepeatedFrameRecovers) {
    channel->Send("X");
    Event(WriteDone);
    Receive(Bytes({STX, 'A', ETX, 0x00}));
    EXPECT_EQ(log->writes.back(), Bytes({NAK}));
    EXPECT_EQ(channel->State(), Idle);
    Receive(Bytes({STX, 'A', ETX, 'A'}));
    EXPECT_EQ(codes, std::vector<int>{FrameReceived});
}

TEST_F(ChannelTest, NakAnsweredWithSilenceReportsNoReply) {
    channel->Send("X");
    Event(WriteDone);
    Receive(Bytes({STX, 'A', ETX, 0x00}));
    EXPECT_TRUE(log->timerRunning);
    Event(Timeout);
    EXPECT_EQ(codes, std::vector<int>{NoReply});
    // A later stray time-out in Idle stays silent.
    codes.clear();
    Event(Timeout);
    EXPECT_TRUE(codes.empty());
}

// A command the meter carries out on receipt (the next record) is never sent twice: a NAK ends it
// at once, since the NAK may be noise in front of an answer that is still coming. That answer is
// not received while the channel waits for its owner, and the next command waits for a quiet
// line before it goes out.
TEST_F(ChannelTest, NakToACommandThatIsNotRepeatedEndsItAndTheLateAnswerIsDropped) {
    channel->Send(std::string("P"), false, 'P');
    Event(WriteDone);
    Receive(Bytes({NAK}) + Bytes({STX}) + "P0A" + Bytes({ETX, 'P' + '0' + 'A'}));
    EXPECT_EQ(codes, std::vector<int>{NakLimit});
    EXPECT_EQ(log->writes.size(), 1u);
    EXPECT_EQ(channel->State(), Idle);
    codes.clear();
    channel->Send(std::string("O"), true, kAckAnswer);
    EXPECT_EQ(channel->State(), Quieting);
    EXPECT_EQ(log->writes.size(), 1u);
    EXPECT_EQ(log->lastTimeoutMs, 8000);
    Event(Timeout);
    EXPECT_EQ(channel->State(), Sending);
    ASSERT_EQ(log->writes.size(), 2u);
    EXPECT_EQ(log->writes[1], BuildFrame("O"));
}

// What does not answer the command in hand is dropped while its time-out runs on: a stray ACK
// before a record, a late answer of another kind. The command still ends within its time-outs.
TEST_F(ChannelTest, AnswersOfAnotherKindAreDroppedAndTheTimeoutRunsOn) {
    auto frame = [](const std::string& p) {
        return Bytes({STX}) + p +
               Bytes({ETX, PayloadSum(reinterpret_cast<const std::uint8_t*>(p.data()), p.size())});
    };
    channel->Send(std::string("P"), false, 'P');
    Event(WriteDone);
    int stops = log->timeoutsStopped;
    Receive(Bytes({ACK}) + frame("W00"));
    EXPECT_TRUE(codes.empty());
    EXPECT_EQ(channel->State(), AwaitingReply);
    EXPECT_TRUE(log->timerRunning);
    EXPECT_EQ(log->timeoutsStopped, stops);
    Receive(frame("P0102"));
    EXPECT_EQ(codes, std::vector<int>{FrameReceived});
    EXPECT_EQ(channel->Response(), "P0102");

    // A command answered by ACK takes no frame for its answer; only silence follows: NoReply
    // after the retries, as for any command.
    codes.clear();
    channel->Send(std::string("O"), true, kAckAnswer);
    for (int i = 0; i < 4; ++i) {
        Event(WriteDone);
        Receive(frame("P0304"));
        EXPECT_TRUE(codes.empty());
        Event(Timeout);
    }
    EXPECT_EQ(codes, std::vector<int>{NoReply});
}

// The owner refuses a frame whose sum was right but whose content cannot be whole: like a wrong
// sum, the meter is asked for it again, within the same retries.
TEST_F(ChannelTest, RejectedFrameIsAskedForAgainWithinTheRetries) {
    channel->Send(std::string("P"), false, 'P');
    Event(WriteDone);
    const std::string cut = Bytes({STX}) + "P0" + Bytes({ETX, 'P' + '0'});
    for (int i = 0; i < 3; ++i) {
        Receive(cut);
        ASSERT_EQ(codes, std::vector<int>{FrameReceived});
        codes.clear();
        channel->RejectFrame();
        EXPECT_EQ(log->writes.back(), Bytes({NAK}));
        EXPECT_TRUE(log->timerRunning);
    }
    Receive(cut);
    codes.clear();
    channel->RejectFrame();
    loop.ProcessPending();
    EXPECT_EQ(codes, std::vector<int>{ChecksumLimit});
    EXPECT_EQ(log->writes.size(), 4u);  // the command once, three NAKs
}

// The retry counter belongs to one command: NAKs and bad sums spread over many commands, never
// more than the retries on any one, never add up to a failure.
TEST_F(ChannelTest, ScatteredNaksAndBadSumsNeverAddUpToAFailure) {
    const std::string badSum = Bytes({STX, 'N', '0', '1', ETX, 0x00});
    const std::string good = Bytes({STX, 'N', '0', '1', ETX, 'N' + '0' + '1'});
    for (int command = 0; command < 40; ++command) {
        SCOPED_TRACE(command);
        codes.clear();
        channel->Send(std::string("NA"), true, 'N');
        EXPECT_FALSE(channel->Repeated());
        // Three failures of either kind per command: the most that "Retries" = 3 allows.
        for (int k = 0; k < 3; ++k) {
            Event(WriteDone);
            if ((command + k) % 2)
                Receive(Bytes({NAK}));
            else
                Receive(badSum);
        }
        Event(WriteDone);
        Receive(good);
        ASSERT_EQ(codes, std::vector<int>{FrameReceived});
    }
    // And a command that meets a NAK has gone out more than once.
    channel->Send(std::string("S1"), true, kAckAnswer);
    Event(WriteDone);
    Receive(Bytes({NAK}));
    EXPECT_TRUE(channel->Repeated());
}

TEST_F(ChannelTest, PortErrorChangesNothing) {
    channel->Send("X");
    Event(WriteDone);
    Event(Error);
    EXPECT_EQ(channel->State(), AwaitingReply);
    EXPECT_TRUE(codes.empty());
}

TEST_F(ChannelTest, UpdaterOperations) {
    Make(LinkFlavor::Updater, 5);
    channel->Send("X");
    int stopsAfterSend = log->timeoutsStopped;
    EXPECT_GE(stopsAfterSend, 1);  // the updater stops the running time-out before sending
    channel->SetTimeoutAndRetries(5000, 1);
    EXPECT_EQ(channel->TimeoutMs(), 5000);
    EXPECT_EQ(channel->Retries(), 1);
    EXPECT_FALSE(log->timerRunning);
    channel->ExtendTimeout(5);
    EXPECT_EQ(log->lastTimeoutMs, 25000);
    channel->ChangeBaud(115200);
    EXPECT_EQ(log->opens, 2);
    EXPECT_EQ(log->lastBaud, 115200u);
    EXPECT_EQ(channel->Retries(), 1);
}

TEST_F(ChannelTest, FailedOpenIsReported) {
    log->failOpen = true;
    channel->Reopen(2, 9600, 4000, 3);
    EXPECT_TRUE(channel->HasFailed());
    log->failOpen = false;
    channel->Reopen(2, 9600, 4000, 3);
    EXPECT_FALSE(channel->HasFailed());
}

}  // namespace
