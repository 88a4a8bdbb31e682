/*
 * Runs the host side of the framed link: Send builds one command frame in tx_ and writes it,
 * OnPortEvent turns each port event or received byte into a ChannelInput for Feed, and Feed's
 * state machine receives the answer into rx_, checks its sum and then resends, answers with NAK or
 * posts a ChannelCode to the owner through Report. retryCount_ is shared by resends after a NAK or
 * time-out and by NAKs for bad frames, and each Send resets it. Create (or Reopen) must come
 * before Send; until then there is no port and Send returns 0.
 */
#include "link/link_channel.h"

#include <algorithm>
#include <cstring>

namespace comm {

// The sum is taken modulo 256, so 0xFF followed by 0x02 gives 0x01; Send, BuildFrame and Verify
// all use it, so both directions are checked the same way.
std::uint8_t PayloadSum(const std::uint8_t* bytes, std::size_t n) {
    unsigned sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum += bytes[i];
    return static_cast<std::uint8_t>(sum & 0xFF);
}

std::string BuildFrame(const std::string& payload) {
    // Payloads longer than 509 bytes are cut, so the frame never exceeds 512 bytes (509 plus STX,
    // ETX and sum), and the sum covers only the bytes actually framed.
    std::size_t n = std::min<std::size_t>(payload.size(), kMaxSendPayload);
    std::string f;
    f.reserve(n + 3);
    f.push_back(static_cast<char>(STX));
    f.append(payload, 0, n);
    f.push_back(static_cast<char>(ETX));
    f.push_back(static_cast<char>(PayloadSum(reinterpret_cast<const std::uint8_t*>(payload.data()), n)));
    return f;
}

// Only the four control bytes get their own input; inside a frame Feed still stores STX, ACK or
// NAK values as data, and in AwaitingChecksum any byte is taken as the sum.
ChannelInput ClassifyByte(std::uint8_t b) {
    switch (b) {
        case STX: return ChannelInput::Stx;
        case ETX: return ChannelInput::Etx;
        case ACK: return ChannelInput::Ack;
        case NAK: return ChannelInput::Nak;
        default: return ChannelInput::Other;
    }
}

// The options are captured by value, so every port this factory opens gets the same settings. The
// port is returned even when Open failed; Reopen detects that through HasError.
PortFactory CommPortFactory(PortOptions options) {
    return [options](platform::EventLoop& loop, platform::TargetId owner, unsigned portMessage,
                     int portNumber, std::uint32_t baud) -> std::unique_ptr<LinkPort> {
        auto p = std::make_unique<CommPort>();
        p->Open(loop, owner, portMessage, portNumber, baud, options);
        return p;
    };
}

LinkChannel::LinkChannel(platform::EventLoop& loop, LinkFlavor flavor, PortFactory factory)
    : loop_(loop), flavor_(flavor), factory_(std::move(factory)) {
    // Without a factory the port gets the receive ring size that matches the flavor.
    if (!factory_) {
        PortOptions o;
        o.ringSize = flavor == LinkFlavor::Updater ? kUpdaterRingSize : kViewerRingSize;
        factory_ = CommPortFactory(o);
    }
}

LinkChannel::~LinkChannel() {
    Destroy();
}

void LinkChannel::Create(platform::TargetId owner, unsigned channelMessage, unsigned portMessage,
                         int portNumber, std::uint32_t baud, int timeoutMs, int retries) {
    // Until created_ is set here, HasFailed reports failure.
    owner_ = owner;
    channelMessage_ = channelMessage;
    portMessage_ = portMessage;
    created_ = true;
    Reopen(portNumber, baud, timeoutMs, retries);
}

void LinkChannel::Reopen(int portNumber, std::uint32_t baud, int timeoutMs, int retries) {
    port_ = portNumber;
    baud_ = baud;
    timeoutMs_ = timeoutMs;
    retries_ = retries;
    openFailed_ = false;
    // The old port is closed before the factory opens the new one; when called from ChangeBaud
    // both use the same port number.
    if (port_ptr_) {
        port_ptr_->Close();
        port_ptr_.reset();
    }
    // A reopened line starts clean: no late answer is expected, no repeat is awaited and the state
    // machine is back in Idle.
    answerMayFollow_ = false;
    port_ptr_ = factory_(loop_, owner_, portMessage_, portNumber, baud);
    // An open failure is remembered but not reported; the owner learns of it through HasFailed,
    // and a null port makes Send return 0.
    if (!port_ptr_ || port_ptr_->HasError()) openFailed_ = true;
    state_ = Idle;
    awaitingRepeat_ = false;
    EmptyBuffer();
}

bool LinkChannel::HasFailed() const {
    return !created_ || openFailed_;
}

void LinkChannel::StartTimer() {
    if (port_ptr_) port_ptr_->StartTimeout(timeoutMs_);
}

void LinkChannel::StopTimer() {
    if (port_ptr_) port_ptr_->StopTimeout();
}

void LinkChannel::WriteFrame() {
    ++frameWrites_;
    if (port_ptr_) port_ptr_->Write(tx_, txLen_);
}

int LinkChannel::Send(const char* payload, int length, bool repeatable, char answer) {
    if (!port_ptr_) return 0;
    if (length < 0) length = 0;
    if (length > kMaxSendPayload) length = kMaxSendPayload;
    // The updater stops any running time-out before building the frame.
    if (flavor_ == LinkFlavor::Updater) StopTimer();
    tx_[0] = STX;
    std::memcpy(tx_ + 1, payload, static_cast<std::size_t>(length));
    tx_[length + 1] = ETX;
    tx_[length + 2] = PayloadSum(tx_ + 1, static_cast<std::size_t>(length));
    txLen_ = length + 3;
    repeatable_ = repeatable;
    answer_ = answer;
    // Per-command counters start over here: frameWrites_ feeds Repeated, retryCount_ bounds both
    // resends and NAKs of bad frames, and any half-received frame is discarded.
    frameWrites_ = 0;
    awaitingRepeat_ = false;
    EmptyBuffer();
    retryCount_ = 0;
    // Example: with a 4000 ms time-out the frame goes out only after 8000 ms without bytes on the
    // line; the returned length is the same as when it goes out at once.
    if (flavor_ == LinkFlavor::Viewer && answerMayFollow_) {
        // Written once the line has been quiet for a time-out (see Feed, Quieting).
        state_ = Quieting;
        quietRestarts_ = 0;
        StartQuietTimer();
        return txLen_;
    }
    state_ = Sending;
    // The timer starts before the write, so a write that never completes still ends in the Timeout
    // handled in Sending.
    StartTimer();
    WriteFrame();
    return txLen_;
}

void LinkChannel::OnPortEvent(int linkEvent) {
    switch (linkEvent) {
        case WriteDone: Feed(ChannelInput::WriteDone); break;
        case DataAvailable: {
            if (!port_ptr_) break;
            std::uint8_t buf[kReadChunk];
            int n = port_ptr_->Read(buf, kReadChunk);
            // Each byte is fed separately, so one read can finish one frame and start the next.
            for (int i = 0; i < n; ++i) Feed(ClassifyByte(buf[i]), buf[i]);
            break;
        }
        case Timeout: Feed(ChannelInput::Timeout); break;
        default:
            // A port error leaves the state alone: the time-out decides what the owner hears.
            break;
    }
}

void LinkChannel::EmptyBuffer() {
    rxCount_ = 0;
    rx_[0] = 0;
}

void LinkChannel::StoreByte(std::uint8_t b) {
    // At most 511 payload bytes are kept and rx_ stays NUL-terminated in its 512th byte; further
    // bytes are dropped.
    if (rxCount_ < kMaxReceivePayload) {
        rx_[rxCount_++] = b;
        rx_[rxCount_] = 0;
    }
}

void LinkChannel::Report(ChannelCode code) {
    // The ChannelCode travels in wParam with lParam 0; the owner handles it later from its loop,
    // not inside Feed.
    loop_.Post(owner_, channelMessage_, static_cast<std::uintptr_t>(code), 0);
}

// Two time-outs: the meter answers one command at a time, so the answer to a repeated command can
// come a whole late answer after the first one.
void LinkChannel::StartQuietTimer() {
    if (port_ptr_) port_ptr_->StartTimeout(2 * timeoutMs_);
}

// Reached only for commands sent with repeatable false: answerMayFollow_ makes the next viewer
// command wait for a quiet line and makes Idle ignore a frame that starts meanwhile.
void LinkChannel::GiveUp(ChannelCode code) {
    StopTimer();
    state_ = Idle;
    answerMayFollow_ = true;
    Report(code);
}

void LinkChannel::Resend(ChannelCode code) {
    if (!repeatable_) {
        GiveUp(code);
        return;
    }
    StopTimer();
    // Only a time-out marks an answer as possibly still coming; after a NAK the meter has
    // answered.
    if (code == NoReply) answerMayFollow_ = true;
    ++retryCount_;
    // Example with retries 3: the first three failures resend the frame and the fourth reports
    // code; a negative retries count counts as 0, so the first failure reports. On reporting, the
    // timer stays stopped and the state stays as the caller set it.
    if (retryCount_ > static_cast<unsigned>(std::max(retries_, 0))) {
        Report(code);
        return;
    }
    // Emptied so that a partial frame from the failed attempt is not mixed into the next answer.
    EmptyBuffer();
    WriteFrame();
    StartTimer();
}

void LinkChannel::Verify(std::uint8_t sum) {
    if (sum == PayloadSum(rx_, static_cast<std::size_t>(rxCount_))) {
        // kAnyAnswer accepts any frame, kAckAnswer accepts no frame, and any other value needs the
        // payload's first byte to equal it; an empty payload never fits a given character.
        const bool fits =
            answer_ == kAnyAnswer || (answer_ != kAckAnswer && rxCount_ > 0 && rx_[0] == answer_);
        if (!fits) {
            // Not this command's answer (a late one to an earlier command): dropped, and the
            // command's own time-out goes on running.
            state_ = AwaitingReply;
            EmptyBuffer();
            return;
        }
        // The payload stays in rx_ for GetResponse and Response; the caller has already set the
        // state to Idle.
        StopTimer();
        Report(FrameReceived);
        return;
    }
    StopTimer();
    RejectFrame();
}

void LinkChannel::RejectFrame() {
    // Shares retryCount_ with Resend: after two resends with retries 3, only one bad frame is
    // answered with NAK before ChecksumLimit is reported.
    ++retryCount_;
    if (retryCount_ > static_cast<unsigned>(std::max(retries_, 0))) {
        Report(ChecksumLimit);
        return;
    }
    std::uint8_t nak = NAK;
    // Idle with awaitingRepeat_ set lets the repeated frame's STX start a new frame even while
    // answerMayFollow_ is set, and turns a time-out into NoReply.
    state_ = Idle;
    if (port_ptr_) port_ptr_->Write(&nak, 1);
    awaitingRepeat_ = true;
    StartTimer();
}

void LinkChannel::Feed(ChannelInput input, std::uint8_t byte) {
    using In = ChannelInput;
    switch (state_) {
        case Quieting:
            if (input == In::Timeout) {
                // The quiet interval ran out: the frame now goes out as in Send. Bytes seen while
                // quieting are never stored.
                answerMayFollow_ = false;
                state_ = Sending;
                StartTimer();
                WriteFrame();
            } else if (input != In::WriteDone && quietRestarts_ < kMaxQuietRestarts) {
                // Bytes of an earlier answer: dropped, and the quiet interval starts again (a
                // few times only, so that a line full of noise cannot hold the command forever).
                ++quietRestarts_;
                StopTimer();
                // After kMaxQuietRestarts restarts further bytes are ignored and the last quiet
                // timer started decides.
                StartQuietTimer();
            }
            break;
        case Idle:
            if (input == In::Stx && flavor_ == LinkFlavor::Viewer && answerMayFollow_ && !awaitingRepeat_) {
                // Most likely the late answer to the command that just failed: the owner is
                // about to send another command, which must not find it in the buffer.
            } else if (input == In::Stx) {
                state_ = ReceivingFrame;
                // A frame starting in Idle ends the wait for a repeat, so a later time-out is no
                // longer reported.
                awaitingRepeat_ = false;
                EmptyBuffer();
            } else if (input == In::Other && flavor_ == LinkFlavor::Updater) {
                // On the updater a stray byte in Idle moves straight to AwaitingReply, where a
                // following STX, ACK, NAK or Timeout is handled as for a sent command.
                state_ = AwaitingReply;
            } else if (input == In::Timeout && awaitingRepeat_) {
                // The host asked for a repeat after a bad check-sum and nothing came back.
                awaitingRepeat_ = false;
                answerMayFollow_ = true;
                Report(NoReply);
            }
            break;
        case Sending:
            if (input == In::WriteDone) {
                // Bytes arriving before WriteDone are dropped; only after it does the channel take
                // an answer.
                state_ = AwaitingReply;
            } else if (input == In::Timeout) {
                // A time-out while still writing is reported at once, without a resend.
                state_ = Idle;
                Report(NoReply);
            }
            break;
        case AwaitingReply:
            switch (input) {
                case In::Stx:
                    state_ = ReceivingFrame;
                    EmptyBuffer();
                    break;
                case In::Ack:
                    // A lone ACK never answers a command that is answered with a frame.
                    if (answer_ != kAnyAnswer && answer_ != kAckAnswer) break;
                    state_ = Idle;
                    StopTimer();
                    Report(Acknowledged);
                    break;
                case In::Nak:
                    state_ = Sending;
                    Resend(NakLimit);
                    break;
                case In::Timeout:
                    state_ = Sending;
                    Resend(NoReply);
                    break;
                default: break;
            }
            break;
        case ReceivingFrame:
            if (input == In::Etx) {
                state_ = AwaitingChecksum;
            } else if (input == In::Timeout) {
                state_ = Sending;
                Resend(NoReply);
            } else if (input != In::WriteDone) {
                // Every byte between STX and ETX is payload, control values included, so a payload
                // cannot carry an ETX byte.
                StoreByte(byte);
            }
            break;
        case AwaitingChecksum:
            if (input == In::Timeout) {
                state_ = Sending;
                Resend(NoReply);
            } else if (input != In::WriteDone) {
                // Set before Verify, which moves it back to AwaitingReply for a frame that does
                // not fit the command.
                state_ = Idle;
                Verify(byte);
            }
            break;
    }
}

int LinkChannel::GetResponse(char* dest, int maximum) const {
    // With no destination only the count is returned. The copy stops at the payload's first NUL,
    // yet the return is always rxCount_: with maximum 4 and payload "ABCDEF" it writes "ABCD"
    // without a terminator and returns 6.
    if (!dest || maximum <= 0) return rxCount_;
    int i = 0;
    for (; i < maximum && i < rxCount_ && rx_[i] != 0; ++i) dest[i] = static_cast<char>(rx_[i]);
    if (i < maximum) dest[i] = 0;
    return rxCount_;
}

std::string LinkChannel::Response() const {
    // Unlike GetResponse, keeps any NUL bytes inside the payload.
    return std::string(reinterpret_cast<const char*>(rx_), static_cast<std::size_t>(rxCount_));
}

void LinkChannel::Destroy() {
    if (port_ptr_) {
        port_ptr_->StopTimeout();
        port_ptr_->Close();
        port_ptr_.reset();
    }
    // HasFailed stays true until Create is called again.
    created_ = false;
    state_ = Idle;
}

void LinkChannel::SetTimeoutAndRetries(int timeoutMs, int retries) {
    // The timer is stopped, not restarted: the new values apply the next time a timer starts.
    StopTimer();
    timeoutMs_ = timeoutMs;
    retries_ = retries;
}

void LinkChannel::ChangeBaud(std::uint32_t baud) {
    // Reopening resets the state machine, so a command in progress is dropped without a report.
    Reopen(port_, baud, timeoutMs_, retries_);
}

void LinkChannel::ExtendTimeout(int factor) {
    // Starts the port time-out at factor times the normal length, e.g. factor 3 with 4000 ms gives
    // 12000 ms.
    if (port_ptr_) port_ptr_->StartTimeout(factor * timeoutMs_);
}

std::string LinkChannel::TransmitFrame() const {
    // Holds the frame built by the last Send, even while it still waits in Quieting.
    return std::string(reinterpret_cast<const char*>(tx_), static_cast<std::size_t>(txLen_));
}

}  // namespace comm
