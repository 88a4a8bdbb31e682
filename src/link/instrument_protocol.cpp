/*
 * Builds the request payloads of the meter's text protocol and decodes the answers that come back
 * through the link channel. Every request goes through SendPayload, which records in pending_ the
 * answer code it expects. Parse later turns a channel status into a response code, using pending_
 * to name an acknowledgement. For a received frame it calls ParsePayload, which dispatches on the
 * first character and stores the decoded fields in members. Malformed record and status frames are
 * rejected on the channel and reported as awaiting a repeat.
 */
#include "link/instrument_protocol.h"

#include <algorithm>
#include <cstdio>

#include "link/link_channel.h"

namespace comm {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Up to `width` hexadecimal digits from `offset`, stopping at the first other character, as a
// "%nX" scan reads them; 0 when none is there.
int Hex(const std::string& s, std::size_t offset, int width) {
    int v = 0;
    for (int i = 0; i < width && offset + i < s.size(); ++i) {
        // Hex("P1Az", 1, 3) reads "1A", stops at 'z' and gives 26.
        int d = HexDigit(s[offset + i]);
        if (d < 0) break;
        v = v * 16 + d;
    }
    return v;
}

// An offset at or past the end gives an empty string, so callers can ask for fields of any short
// payload.
std::string Sub(const std::string& s, std::size_t offset, std::size_t n) {
    if (offset >= s.size()) return {};
    return s.substr(offset, n);
}

// Numbers separated by `sep`, each of at most widths[k] digits, as "%02d/%02d/%04d" reads them;
// the fields that cannot be read keep their values.
void ReadDecimals(const std::string& text, char sep, int* out, const int* widths, int count) {
    // "3/7/2024" fills 3, 7 and 2024. "12/xx/2020" sets only the first field and stops, leaving
    // the others as they were. "123/4/2020" with width 2 reads 12, then stops because '3' is not
    // the separator.
    std::size_t pos = 0;
    for (int k = 0; k < count; ++k) {
        if (k > 0) {
            if (pos >= text.size() || text[pos] != sep) return;
            ++pos;
        }
        while (pos < text.size() && text[pos] == ' ') ++pos;
        bool neg = false;
        if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) neg = text[pos++] == '-';
        std::size_t start = pos;
        int v = 0;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' &&
               pos - start < std::size_t(widths[k]))
            v = v * 10 + (text[pos++] - '0');
        // A field with no digit ends the scan without touching out[k].
        if (pos == start) return;
        out[k] = neg ? -v : v;
    }
}

// Output longer than the 599 characters the buffer holds is cut there, since snprintf reports the
// full length but writes only what fits.
std::string Format(const char* fmt, auto... args) {
    char buf[600];
    int n = std::snprintf(buf, sizeof buf, fmt, args...);
    if (n < 0) return {};
    return std::string(buf, static_cast<std::size_t>(std::min<int>(n, sizeof buf - 1)));
}

}  // namespace

// pending_ is set before sending, even when the send fails, so a later Parse names the answer this
// request expected. Returns -1 when there is no channel or Send returns 0, and 0 otherwise.
int InstrumentProtocol::SendPayload(const std::string& payload, int pendingCode, char answer,
                                    bool repeatable) {
    pending_ = pendingCode;
    if (!channel_ || channel_->Send(payload, repeatable, answer) == 0) return -1;
    return 0;
}

void InstrumentProtocol::RejectFrame() {
    if (channel_) channel_->RejectFrame();
}

int InstrumentProtocol::RequestIdentity() {
    return SendPayload("X", RespIdentity, 'X');
}
int InstrumentProtocol::RequestModule() {
    return SendPayload("x", RespModule, 'x');
}

// mode_ is stored even when rejected. A mode other than 0 or 1 sends nothing but still leaves
// RespModeAck pending.
int InstrumentProtocol::SetMode(int mode) {
    mode_ = mode;
    if (mode != 0 && mode != 1) {
        pending_ = RespModeAck;
        return -1;
    }
    return SendPayload(mode == 0 ? "S0" : "S1", RespModeAck, kAckAnswer);
}

int InstrumentProtocol::EraseArea(int area) {
    int digit = -1;
    // Mode 0 allows areas 8 to 11 and mode 1 allows areas 12 to 19, each sent as one hex digit
    // counted from the first area: area 14 in mode 1 becomes "E2". Any other area returns 2
    // without sending.
    if (mode_ == 0 && area >= 8 && area <= 11) digit = area - 8;
    if (mode_ == 1 && area >= 12 && area <= 19) digit = area - 12;
    if (digit < 0) return 2;
    return SendPayload(Format("E%1X", digit), RespEraseAreaAck, kAckAnswer);
}

int InstrumentProtocol::EraseDrive(const std::string& letterText) {
    std::string p = "E";
    // Only the first character of the text is sent; empty text sends a bare "E".
    if (!letterText.empty()) p.push_back(letterText[0]);
    return SendPayload(p, RespEraseAck, kAckAnswer);
}

std::string InstrumentProtocol::FileCountPayload(char driveLetter) const {
    // Without a drive letter, or when the identity is Vireomatic, the request carries no letter.
    if (driveLetter == 0 || identity_.model == Vireomatic) return "N";
    return std::string("N") + driveLetter;
}

std::string InstrumentProtocol::FileEntryPayload(char driveLetter, int index) const {
    if (index < 0) index = 0;
    // The letterless form is held to two hex digits, so index 0x1A5 formats as "N1A5" and is cut
    // to "N1A". Negative indexes are sent as 0.
    if (driveLetter == 0 || identity_.model == Vireomatic) return Format("N%02X", index).substr(0, 3);
    // With a letter, indexes below 256 take two digits and larger ones take four, masked to 16
    // bits: drive 'C' with index 300 gives "NC012C".
    return index < 256 ? Format("N%c%02X", driveLetter, index)
                       : Format("N%c%04X", driveLetter, index & 0xFFFF);
}

int InstrumentProtocol::RequestFileCount(char driveLetter) {
    return SendPayload(FileCountPayload(driveLetter), RespFileCount, 'N');
}

int InstrumentProtocol::RequestFileEntry(char driveLetter, int index) {
    return SendPayload(FileEntryPayload(driveLetter, index), RespFileEntry, 'N');
}

int InstrumentProtocol::OpenFile(const std::string& name) {
    return SendPayload("O" + name, RespOpenAck, kAckAnswer);
}
int InstrumentProtocol::CloseFile() {
    return SendPayload("O", RespCloseAck, kAckAnswer);
}
// The meter moves to its next record and stores a written one on receipt: neither may be repeated.
int InstrumentProtocol::ReadRecord() {
    return SendPayload("P", RespRecord, 'P', false);
}

std::string InstrumentProtocol::CreateFilePayload(const std::string& name, const std::string& dateText,
                                                  const std::string& timeText, int recordSize) {
    // Fields the text does not supply default to 1/1/2000 at 00:00:00. The date is read month
    // first.
    int d[3] = {1, 1, 2000};
    int t[3] = {0, 0, 0};
    static const int kDateWidths[] = {2, 2, 4};
    static const int kTimeWidths[] = {2, 2, 2};
    ReadDecimals(dateText, '/', d, kDateWidths, 3);
    ReadDecimals(timeText, ':', t, kTimeWidths, 3);
    // Out-of-range values are clamped, not rejected. "03/15/2024", "13:05:09" and record size 64
    // give "U07E8030F0D050940" followed by the name.
    int month = std::clamp(d[0], 1, 12), day = std::clamp(d[1], 1, 31), year = std::clamp(d[2], 2000, 3000);
    int hour = std::clamp(t[0], 0, 23), minute = std::clamp(t[1], 0, 59), second = std::clamp(t[2], 0, 59);
    return Format("U%04X%02X%02X%02X%02X%02X%02X", year, month, day, hour, minute, second,
                  recordSize & 0xFF) +
           name;
}

int InstrumentProtocol::CreateFile(const std::string& name, const std::string& dateText,
                                   const std::string& timeText, int recordSize) {
    return SendPayload(CreateFilePayload(name, dateText, timeText, recordSize), RespCreateStatus, 'U');
}

int InstrumentProtocol::WriteRecord(const std::string& recordText) {
    return SendPayload("W" + recordText, RespWriteStatus, 'W', false);
}

int InstrumentProtocol::Parse(int channelCode) {
    switch (channelCode) {
        case Acknowledged:
            // An acknowledgement with nothing pending is answered by asking for the identity.
            // Otherwise it stands for the answer the last request expected.
            if (pending_ == 0) {
                RequestIdentity();
                return RespUnsolicitedAck;
            }
            return pending_;
        case NakLimit: return RespNakLimit;
        case NoReply: return RespNoReply;
        case ChecksumLimit:
        // Channel code 5 gets the same answer as ChecksumLimit.
        case 5: return RespChecksumLimit;
        case FrameReceived: break;
        default: return RespUnexpected;
    }
    if (!channel_) return RespUnexpected;
    // The buffer has room for a terminator after the largest payload, and it is written before the
    // text is read as a C string.
    char buf[kMaxReceivePayload + 1];
    channel_->GetResponse(buf, kMaxReceivePayload);
    buf[kMaxReceivePayload] = 0;
    int code = ParsePayload(buf);
    // A status answer is whole only as exactly three characters whose last two are hex digits,
    // such as "U00". lastFrame_ was set by ParsePayload just above.
    const bool statusWhole =
        lastFrame_.size() == 3 && HexDigit(lastFrame_[1]) >= 0 && HexDigit(lastFrame_[2]) >= 0;
    // A damaged record or status frame is rejected on the channel and the caller gets
    // RespAwaitingRepeat, although its fields were already decoded into the members.
    if ((code == RespRecord && !recordWhole_) ||
        ((code == RespCreateStatus || code == RespWriteStatus) && !statusWhole)) {
        channel_->RejectFrame();
        return RespAwaitingRepeat;
    }
    return code;
}

int InstrumentProtocol::ParseIdentity(const std::string& p) {
    // An answer shorter than 26 characters leaves the previous identity unchanged.
    if (p.size() < 26) return RespUnexpected;
    Identity id;
    id.model = ModelFromIdentityWord(Sub(p, 1, 10));
    // For most models the name takes characters 1 to 9, the version 10 to 14, the serial 15 to 21,
    // the module 22 to 25, the option 26 and 27, and the hardware version 28 to 32. A Vireomatic
    // answer shifts all of these by one.
    const std::size_t k = id.model == Vireomatic ? 11 : 10;
    id.modelName = Sub(p, 1, k - 1);
    id.version = Sub(p, k, 5);
    id.serialNumber = Sub(p, k + 5, 7);
    auto ff = id.serialNumber.find('\xFF');
    if (ff != std::string::npos) id.serialNumber.resize(ff);
    id.moduleName = Sub(p, k + 12, 4);
    // Option and hardware version are read only when the answer reaches past k + 17, and shorter
    // answers get option 0 and hardware version "1.0". An option of 0xFF also becomes 0, and
    // leading blanks are stripped from the hardware version.
    if (p.size() > k + 17) {
        id.option = Hex(p, k + 16, 2);
        if (id.option == 0xFF) id.option = 0;
        std::string hw = Sub(p, k + 18, 5);
        std::size_t b = hw.find_first_not_of(' ');
        id.hardwareVersion = b == std::string::npos ? std::string() : hw.substr(b);
    } else {
        id.option = 0;
        id.hardwareVersion = "1.0";
    }
    // extra sits at characters 33 and 34 whatever k is.
    id.extra = p.size() > 34 ? Hex(p, 33, 2) : 0;
    identity_ = id;
    return RespIdentity;
}

int InstrumentProtocol::ParsePayload(const std::string& payload) {
    // The payload is cut at kMaxReceivePayload and at its first NUL. The result is kept in
    // lastFrame_ before decoding, so Parse can check the shape of a status frame.
    std::string p = payload.substr(0, std::min<std::size_t>(payload.size(), kMaxReceivePayload));
    auto nul = p.find('\0');
    if (nul != std::string::npos) p.resize(nul);
    lastFrame_ = p;
    if (p.empty()) return RespUnexpected;
    switch (p[0]) {
        case 'X': return ParseIdentity(p);
        case 'x':
            module_.first = Hex(p, 1, 2);
            module_.second = Hex(p, 3, 2);
            module_.name = Sub(p, 5, 10);
            return RespModule;
        case 'N':
            // An 'N' answer is read according to what was asked: a count when RespFileCount is
            // pending, and a directory entry otherwise. Counts longer than two digits take four:
            // "N1F" gives 31 and "N0120" gives 288.
            if (pending_ == RespFileCount) {
                fileCount_ = p.size() > 3 ? Hex(p, 1, 4) : Hex(p, 1, 2);
                return RespFileCount;
            } else {
                FileEntry e;
                e.year = Hex(p, 1, 4);
                e.month = Hex(p, 5, 2);
                e.day = Hex(p, 7, 2);
                // The year is in characters 1 to 4, the month in 5 and 6, and the day in 7 and 8.
                // A 'T' at 9 adds hour, minute and second in 10 to 15 and moves the name from 10
                // to 16. 0xFF bytes are removed from the name, which holds at most kMaxEntryName
                // characters.
                std::size_t nameAt = 10;
                if (p.size() > 9 && p[9] == 'T') {
                    e.hour = Hex(p, 10, 2);
                    e.minute = Hex(p, 12, 2);
                    e.second = Hex(p, 14, 2);
                    nameAt = 16;
                }
                std::string name = Sub(p, nameAt, kMaxEntryName);
                name.erase(std::remove(name.begin(), name.end(), '\xFF'), name.end());
                e.name = name;
                entry_ = e;
                // The entry answer returns whatever code was pending, not a fixed one.
                return pending_;
            }
        case 'P': {
            // A bare "P" marks the end of the file and resets the record state.
            if (p.size() == 1) {
                recordLength_ = 0;
                recordHexChars_ = 0;
                recordWhole_ = true;
                return RespEndOfFile;
            }
            // A record is whole when it is an even number of hex digits: "P0A1B" gives bytes 0x0A
            // and 0x1B and is whole, while "P0A1" decodes one byte and is not. At most
            // kMaxRecordBytes bytes are stored.
            recordHexChars_ = static_cast<int>(p.size()) - 1;
            recordWhole_ = recordHexChars_ % 2 == 0 &&
                           std::all_of(p.begin() + 1, p.end(), [](char c) { return HexDigit(c) >= 0; });
            int n = std::min(recordHexChars_ / 2, kMaxRecordBytes);
            for (int i = 0; i < n; ++i) record_[i] = static_cast<std::uint8_t>(Hex(p, 1 + 2 * i, 2));
            recordLength_ = n;
            return RespRecord;
        }
        case 'U': status_ = Hex(p, 1, 2); return RespCreateStatus;
        case 'W': status_ = Hex(p, 1, 2); return RespWriteStatus;
        case 'G': return RespG;
        case 'H': return RespH;
        case 'D': return RespD;
        case 'I': return RespI;
        case 'L': return p.size() < 3 ? RespLShort : RespL;
        // A 'T' answer stands for whatever was pending.
        case 'T': return pending_;
        default: return RespUnexpected;
    }
}

}  // namespace comm
