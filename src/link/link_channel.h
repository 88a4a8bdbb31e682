#pragma once
// The framed link: one command frame at a time (STX, payload, ETX, 8-bit sum of the payload),
// answered by ACK, NAK or a frame; retries, check-sums and time-outs. Driven on the owner's loop
// thread by the port message; reports a ChannelCode in wParam of the channel message.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "link/comm_port.h"
#include "platform/event_loop.h"

namespace comm {

constexpr std::uint8_t STX = 0x02;
constexpr std::uint8_t ETX = 0x03;
constexpr std::uint8_t ACK = 0x06;
constexpr std::uint8_t NAK = 0x15;
constexpr int kMaxSendPayload = 509;
constexpr int kMaxQuietRestarts = 8;
constexpr int kMaxReceivePayload = 511;
constexpr int kFrameBufferSize = 512;

enum ChannelCode { FrameReceived = 0, Acknowledged = 1, NakLimit = 2, NoReply = 3, ChecksumLimit = 4 };

// What answers a command (Send's `answer`): anything (the updater's commands), a lone ACK, or a
// frame whose payload begins with the given character.
constexpr char kAnyAnswer = 0;
constexpr char kAckAnswer = static_cast<char>(ACK);

// Quieting (viewer only): after a time-out the next command waits until the line has been quiet
// for two time-outs, so that a late answer to the earlier command is not taken for its own.
enum ChannelState {
    Idle = 0,
    Sending = 1,
    AwaitingReply = 2,
    ReceivingFrame = 3,
    AwaitingChecksum = 4,
    Quieting = 5
};

enum class ChannelInput { WriteDone, Stx, Etx, Ack, Nak, Other, Timeout };

// The viewer and the updater differ in one cell of the state machine, in Send (the updater stops
// the running time-out first) and in the size of the port's receive ring.
enum class LinkFlavor { Viewer, Updater };

// Builds the frame for a payload (cut to 509 bytes): STX, payload, ETX, sum.
std::string BuildFrame(const std::string& payload);
std::uint8_t PayloadSum(const std::uint8_t* bytes, std::size_t n);
ChannelInput ClassifyByte(std::uint8_t b);

// Opens the port for a channel; the default makes a CommPort. Tests hand in fakes.
using PortFactory =
    std::function<std::unique_ptr<LinkPort>(platform::EventLoop& loop, platform::TargetId owner,
                                            unsigned portMessage, int portNumber, std::uint32_t baud)>;
PortFactory CommPortFactory(PortOptions options);

class LinkChannel {
public:
    LinkChannel(platform::EventLoop& loop, LinkFlavor flavor, PortFactory factory);
    ~LinkChannel();
    LinkChannel(const LinkChannel&) = delete;
    LinkChannel& operator=(const LinkChannel&) = delete;

    // Stores the owner and messages and opens the port (through Reopen). The channel itself
    // registers no target: the owner forwards its port message to OnPortEvent.
    void Create(platform::TargetId owner, unsigned channelMessage, unsigned portMessage, int portNumber,
                std::uint32_t baud, int timeoutMs, int retries);
    void Reopen(int portNumber, std::uint32_t baud, int timeoutMs, int retries);
    bool HasFailed() const;

    // Sends one command frame; returns the frame length (payload + 3), 0 when there is no port.
    // `repeatable` false marks a command the meter carries out on receipt (the next record, a
    // written record): a time-out or a NAK then reports NoReply or NakLimit at once instead of
    // sending it again, since the answer rather than the command may be what was lost, and a NAK
    // byte may be noise in front of an answer still coming. The owner decides how to go on.
    // `answer` (kAnyAnswer, kAckAnswer or a frame's first character) names what answers this
    // command: anything else that arrives (a stray ACK, a late answer to an earlier command) is
    // dropped while the command's time-out keeps running.
    int Send(const char* payload, int length, bool repeatable = true, char answer = kAnyAnswer);
    int Send(const std::string& payload, bool repeatable = true, char answer = kAnyAnswer) {
        return Send(payload.data(), static_cast<int>(payload.size()), repeatable, answer);
    }
    // The owner found the frame just reported unusable although its sum was right (a record cut
    // short or too long for what it carries): it is refused like a frame with a wrong sum (NAK,
    // the meter sends it again), and counts against the same retries.
    void RejectFrame();
    // The current command went out more than once (after a NAK or a time-out), so the meter may
    // have carried it out more than once.
    bool Repeated() const { return frameWrites_ > 1; }

    // The owner's handler of the port message calls this with wParam.
    void OnPortEvent(int linkEvent);
    // Copies the received payload (up to `maximum` characters, stopping at its NUL), NUL-terminates
    // when room allows, and returns the number of payload bytes received.
    int GetResponse(char* dest, int maximum) const;
    std::string Response() const;
    void Destroy();

    // Updater only.
    void SetTimeoutAndRetries(int timeoutMs, int retries);
    void ChangeBaud(std::uint32_t baud);
    void ExtendTimeout(int factor);

    // One input of the state machine (also the seam the table tests drive).
    void Feed(ChannelInput input, std::uint8_t byte = 0);

    ChannelState State() const { return state_; }
    unsigned RetryCount() const { return retryCount_; }
    int PortNumber() const { return port_; }
    std::uint32_t Baud() const { return baud_; }
    int TimeoutMs() const { return timeoutMs_; }
    int Retries() const { return retries_; }
    LinkFlavor Flavor() const { return flavor_; }
    LinkPort* Port() const { return port_ptr_.get(); }
    // The last frame handed to the port.
    std::string TransmitFrame() const;

private:
    void EmptyBuffer();
    void StoreByte(std::uint8_t b);
    void Resend(ChannelCode code);
    void Verify(std::uint8_t sum);
    void Report(ChannelCode code);
    void StartTimer();
    void StartQuietTimer();
    void StopTimer();
    void WriteFrame();
    // A command that is not sent again ends here with `code`.
    void GiveUp(ChannelCode code);

    platform::EventLoop& loop_;
    LinkFlavor flavor_;
    PortFactory factory_;
    platform::TargetId owner_ = platform::kNoTarget;
    unsigned channelMessage_ = kChannelMessage;
    unsigned portMessage_ = kPortMessage;
    int timeoutMs_ = 4000;
    int retries_ = 3;
    unsigned retryCount_ = 0;
    std::uint32_t baud_ = 9600;
    int port_ = 1;
    bool openFailed_ = true;
    bool created_ = false;
    ChannelState state_ = Idle;
    // Set after the host answered a bad check-sum with NAK, until the repeated frame starts:
    // a time-out in Idle then reports NoReply instead of going unnoticed.
    bool awaitingRepeat_ = false;
    bool repeatable_ = true;
    // A command ended without its answer (a time-out, or a NAK to a command that is not sent
    // again): that answer may still be on its way, so the next command waits for a quiet line
    // and nothing is received in Idle meanwhile.
    bool answerMayFollow_ = false;
    char answer_ = kAnyAnswer;
    int frameWrites_ = 0;
    int quietRestarts_ = 0;
    std::unique_ptr<LinkPort> port_ptr_;
    std::uint8_t tx_[kFrameBufferSize] = {};
    int txLen_ = 0;
    std::uint8_t rx_[kFrameBufferSize] = {};
    int rxCount_ = 0;
};

}  // namespace comm
