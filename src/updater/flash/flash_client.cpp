/*
 * Builds the text commands of the instrument's flash protocol, sends them through the link channel
 * and turns the channel's answers into FlashResult values. Send records the command in command_,
 * and Parse reads that value to tell what an answer belongs to. Some answers make Parse send the
 * next command itself (the next sector to erase, the next header sector) and return FlashWait, so
 * the caller keeps waiting. EraseFlash and ReadHeader store the sector spec and the counters that
 * Parse and ParseHeader later use. KeepAlive shortens the channel's timeout, and the timeout is
 * restored as soon as the keep-alive ends.
 */
#include "updater/flash/flash_client.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "link/instrument_protocol.h"
#include "link/link_channel.h"
#include "platform/trace.h"

namespace flash {

namespace {

// A keep-alive waits 5 s with one retry, and EndKeepAlive puts the configured timeout back
// afterwards.
constexpr int kKeepAliveTimeoutMs = 5000;
constexpr int kKeepAliveRetries = 1;
constexpr int kModuleEraseFactor = 5;
// The command buffer of a program record; the frame carries at most kMaxSendPayload of it.
constexpr size_t kRecordBuffer = 600;
// Limits on the reply kept in lastReply_ and on each text taken from it.
constexpr size_t kMaxReply = 511;
constexpr size_t kMaxName = 16;
constexpr size_t kMaxVersion = 7;
constexpr size_t kMaxModuleName = 10;
constexpr size_t kMaxModuleVersion = 6;
constexpr size_t kMaxStatusText = 64;

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Output longer than 63 characters is cut to fit the buffer, and a formatting error gives an empty
// string.
std::string Format(const char* format, ...) {
    char buf[64];
    va_list ap;
    va_start(ap, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return std::string(buf, n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// Two hexadecimal digits at `at`; -1 when they are missing or not digits.
int HexByte(const std::string& s, size_t at) {
    // Either case of digit is read, for example "s1A" at 1 gives 26.
    if (at + 2 > s.size()) return -1;
    int v = 0;
    for (size_t i = at; i < at + 2; ++i) {
        const char c = s[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return -1;
        v = v * 16 + d;
    }
    return v;
}

// RecordPayload sends these bytes as 0x01 followed by the byte with its top bit set, so 0x03
// travels as 0x01 0x83.
bool NeedsEscape(std::uint8_t b) {
    return b == 0x00 || b == 0x01 || b == 0x02 || b == 0x03 || b == 0x06 || b == 0x15;
}

// Gives an empty string where substr would throw on a start past the end.
std::string Cut(const std::string& s, size_t at, size_t n) {
    if (at >= s.size()) return {};
    return s.substr(at, n);
}

}  // namespace

// Returns the offset of the first zero or ETX byte, or -1. Error is set only when the file cannot
// be opened or read, so a -1 with no error text means every byte can be sent.
long FindUnsendableByte(const std::string& path, std::string* error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f) {
        if (error) *error = path + ": cannot open: " + std::strerror(errno);
        return -1;
    }
    std::uint8_t buf[64 * 1024];
    long offset = 0;
    // The loop stops at the end of the file or on a read error, and ferror below tells the two
    // apart.
    while (size_t got = std::fread(buf, 1, sizeof buf, f.get())) {
        for (size_t i = 0; i < got; ++i)
            if (buf[i] == 0x00 || buf[i] == comm::ETX) return offset + static_cast<long>(i);
        offset += static_cast<long>(got);
    }
    if (std::ferror(f.get()) && error) *error = path + ": read error";
    return -1;
}

FlashClient::FlashClient(comm::LinkChannel& channel, int timeoutMs, int retries,
                         const std::string& debugLogPath)
    : channel_(&channel), timeoutMs_(timeoutMs), retries_(retries) {
    // The debug log is optional, and Log does nothing without it.
    if (!debugLogPath.empty()) log_.reset(std::fopen(debugLogPath.c_str(), "w"));
}

FlashClient::~FlashClient() = default;

void FlashClient::Log(const char* line) {
    if (!log_) return;
    std::fputs(line, log_.get());
    // Flushing after each line puts it in the file at once.
    std::fflush(log_.get());
}

// Empty or oversized payloads are refused before the channel is touched. command_ is set before
// the send, so even a failed send changes which command Parse thinks is pending.
int FlashClient::Send(const std::string& payload, int command) {
    if (payload.empty() || payload.size() > static_cast<size_t>(comm::kMaxSendPayload)) return kNotSent;
    command_ = command;
    if (channel_->Send(payload) == 0) return kNotSent;
    return kSent;
}

int FlashClient::RequestIdentity() {
    return Send("X", CmdIdentity);
}

int FlashClient::SwitchMode(int mode) {
    if (mode < 0 || mode > 1) return kNotSent;
    // The mode is recorded before the instrument answers.
    instrumentMode_ = mode;
    return Send(mode == 0 ? "S0" : "S1", CmdMode);
}

std::string FlashClient::ProgramRecordPayload(int sector, std::uint32_t offset, const std::uint8_t* bytes,
                                              int length) const {
    return RecordPayload(spec_, sector, offset, bytes, length);
}

std::string RecordPayload(const SectorSpec& spec, int sector, std::uint32_t offset, const std::uint8_t* bytes,
                          int length) {
    // An empty payload is what ProgramRecord reads as "not sent".
    if (length < 0 || (length > 0 && bytes == nullptr)) return {};
    std::string p;
    // The address prefix depends on the family. SectorDigit gives one sector digit and four offset
    // digits, so sector 3 at offset 0x1234 gives "F31234". SectorStartPlus adds the offset to the
    // sector's start address, AsGiven sends the offset itself, and None has no record form.
    switch (Traits(spec.family).recordAddress) {
        case RecordAddress::SectorDigit:
            p = Format("F%1X%04X", static_cast<unsigned>(sector) & 0xF, offset & 0xFFFF);
            break;
        case RecordAddress::SectorStartPlus:
            p = Format("F%08X", SectorStart(spec.family, spec.memKind, sector) + offset);
            break;
        case RecordAddress::AsGiven: p = Format("F%08X", offset); break;
        case RecordAddress::None: return {};
    }
    // The encoded data must fit the command buffer and, as the link cuts longer payloads without
    // a word, the frame as well: a cut record would program part of its bytes.
    const size_t limit = std::min<size_t>(kRecordBuffer, comm::kMaxSendPayload);
    for (int i = 0; i < length; ++i) {
        const std::uint8_t b = bytes[i];
        if (NeedsEscape(b)) {
            p.push_back(0x01);
            p.push_back(static_cast<char>(b | 0x80));
        } else {
            p.push_back(static_cast<char>(b));
        }
        // The size is checked after each byte, so an oversized record yields nothing rather than a
        // partial one.
        if (p.size() > limit) return {};
    }
    return p;
}

int FlashClient::ProgramRecord(int sector, std::uint32_t offset, const std::uint8_t* bytes, int length) {
    const std::string p = ProgramRecordPayload(sector, offset, bytes, length);
    if (p.empty()) return kNotSent;
    // Counts the records handed to Send, including any the channel then fails to send.
    ++recordCommands_;
    return Send(p, CmdProgram);
}

int FlashClient::ProgramModuleRecord(int module, std::uint16_t address, int length,
                                     const std::uint8_t* bytes) {
    if (module < 0 || module > 0xFF || length < 0 || (length > 0 && bytes == nullptr)) return kNotSent;
    // The record carries at most 32 data bytes, and the count byte n+3 covers the two address
    // bytes and the checksum.
    const int n = std::min(length, 32);
    std::string p = module == 0 ? std::string("fx") : Format("fX%02X", module);
    p += Format("S1%02X%04X", n + 3, address);
    unsigned sum = static_cast<unsigned>(n + 3) + (address >> 8) + (address & 0xFF);
    for (int i = 0; i < n; ++i) {
        p += Format("%02X", bytes[i]);
        sum += bytes[i];
    }
    // The checksum is 0xFF minus the low byte of count, address bytes and data. For example,
    // module 0, address 0x0100, bytes 10 20: count 5, sum 0x36, giving "fxS1050100" "1020" "C9".
    p += Format("%02X", 0xFF - (sum & 0xFF));
    platform::trace("S1 %04X %02X\n", address, n);
    return Send(p, CmdProgram);
}

int FlashClient::EndProgramming() {
    return Send("F", CmdEndProgram);
}

int FlashClient::EraseFlash(const SectorSpec& spec, int b, int n) {
    platform::trace("EraseFlash %d %d  Proc=%d Mem=%d \n", b, n, spec.family, spec.memKind);
    // spec_ is stored and sectorsLeft_ cleared before any check, so a refused erase leaves Parse
    // no continuation.
    spec_ = spec;
    sectorsLeft_ = 0;
    if (n < 1) return kNotSent;
    const int f = spec.family, k = spec.memKind;
    switch (EraseFormOf(spec)) {
        case EraseForm::SectorDigits:
            // The spec's own limit is checked first, then the one-digit range that the command can
            // express.
            if (b > spec.sectorLimit) return kSectorOutOfRange;
            if (b < 0 || b > 0xF) return kNotSent;
            // Only the first sector is sent here, and Parse sends each following one as the
            // previous is acknowledged.
            currentSector_ = b;
            sectorsLeft_ = n - 1;
            return Send(Format("E%1X", b), CmdErase);
        case EraseForm::Ranges:
            // A single command names the starts of the first and last sectors, so sectors 2..4
            // erase from SectorStart(2) to SectorStart(4).
            return Send(Format("E%08X%08X", SectorStart(f, k, b), SectorStart(f, k, b + n - 1)), CmdErase);
        case EraseForm::SectorPairs: {
            currentSector_ = b;
            sectorsLeft_ = n - 1;
            const std::uint32_t start = SectorStart(f, k, b);
            return Send(Format("E%08X%08X", start, start + 1), CmdErase);
        }
        default:
            // No erase format for this family and kind: nothing that could be answered is sent.
            return kNotSent;
    }
}

int FlashClient::EraseModule(int module, std::uint32_t first, std::uint32_t last) {
    if (module < 0 || module > 0xFF) return kNotSent;
    // Module 0 uses the short "ex" form, and any other module is named by two hex digits after
    // "eX".
    const std::string p =
        module == 0 ? Format("ex%08X%08X", first, last) : Format("eX%02X%08X%08X", module, first, last);
    const int rc = Send(p, CmdErase);
    // A module erase takes far longer than a command: the first wait is five times the normal one.
    if (rc == kSent) channel_->ExtendTimeout(kModuleEraseFactor);
    return rc;
}

int FlashClient::ReadHeader(const SectorSpec& spec, int length) {
    spec_ = spec;
    // Reading restarts at the component's first sector and clears any earlier "unknown" verdict.
    currentSector_ = spec.firstSector;
    versionUnknown_ = false;
    switch (Traits(spec.family).header) {
        case HeaderRead::AtHeader:
            // AtHeader families need a header address for the component's last sector, and a zero
            // address means there is none.
            if (HeaderAddress(spec.family, spec.memKind, spec.firstSector + length - 1) == 0) return kNotSent;
            [[fallthrough]];
        // headerLength_ is kept so that SendHeaderRead can work out the address again on later
        // reads.
        case HeaderRead::Special: headerLength_ = length; return SendHeaderRead();
        case HeaderRead::None: break;
    }
    return kNotSent;
}

int FlashClient::SendHeaderRead() {
    // Special families read 0x20 bytes inside a sector: at 0xFFE0 for memory kind 1, otherwise at
    // 0x1FE0 after moving currentSector_ on by 8 on each call.
    if (Traits(spec_.family).header == HeaderRead::Special) {
        if (spec_.memKind == 1)
            return Send(Format("G%1X%04X20", currentSector_ & 0xF, 0xFFE0), CmdReadHeader);
        currentSector_ += 8;
        return Send(Format("G%1X%04X20", currentSector_ & 0xF, 0x1FE0), CmdReadHeader);
    }
    const std::uint32_t at =
        HeaderAddress(spec_.family, spec_.memKind, spec_.firstSector + headerLength_ - 1);
    // Other families send an eight-digit address. The trailing 20 asks for the 32 bytes that
    // ParseHeader decodes.
    return Send(Format("G%08X20", at), CmdReadHeader);
}

int FlashClient::ReadModuleVersion(int module) {
    // Modules 0..0x103 are accepted: 0 sends "x", 1..3 send "xX" with the number, and 4 and above
    // send "xY" with the number minus 4, so module 5 sends "xY01".
    if (module < 0 || module > 0xFF + 4) return kNotSent;
    // "N/A" stays when no version frame answers.
    installedVersion_ = "N/A";
    versionUnknown_ = false;
    std::string p;
    if (module == 0)
        p = "x";
    else if (module < 4)
        p = Format("xX%02X", module);
    else
        p = Format("xY%02X", module - 4);
    return Send(p, CmdModuleVersion);
}

int FlashClient::FinishModule(int module) {
    if (module < 0 || module > 0xFF) return kNotSent;
    return Send(module == 0 ? std::string("h") : Format("h%02X", module), CmdFinishModule);
}

int FlashClient::Reset(int modeAfter) {
    // The mode is 0 while the reset is sent and modeAfter afterwards, whether or not the send
    // worked.
    instrumentMode_ = 0;
    const int rc = Send("Z", CmdReset);
    instrumentMode_ = modeAfter;
    return rc;
}

int FlashClient::KeepAlive() {
    channel_->SetTimeoutAndRetries(kKeepAliveTimeoutMs, kKeepAliveRetries);
    const int rc = Send(".", CmdKeepAlive);
    // A keep-alive that was never sent gets no answer, and Parse is where the answer would restore
    // the timeout, so it is restored here.
    if (rc != kSent) EndKeepAlive();
    return rc;
}

void FlashClient::EndKeepAlive() {
    channel_->SetTimeoutAndRetries(timeoutMs_, retries_);
}

int FlashClient::EraseImageStore() {
    return Send("EI", CmdEraseImageStore);
}

int FlashClient::CreateFile(const std::string& name, const std::string& dateText, const std::string& timeText,
                            int flag) {
    return Send(comm::InstrumentProtocol::CreateFilePayload(name, dateText, timeText, flag), CmdCreateFile);
}

int FlashClient::WriteChunk(const std::uint8_t* bytes, int length) {
    // A chunk carries 1..kMaxChunk bytes.
    if (bytes == nullptr || length < 1 || length > kMaxChunk) return kNotSent;
    // A zero byte would end the payload early while the chunk counts as sent, and an ETX would end
    // the frame: neither can travel.
    for (int i = 0; i < length; ++i)
        if (bytes[i] == 0x00 || bytes[i] == comm::ETX) return kNotSent;
    std::string p = "W";
    p.append(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
    return Send(p, CmdWriteChunk);
}

int FlashClient::CloseFile() {
    return Send("O", CmdCloseFile);
}

int FlashClient::StartModuleUpdate(int module) {
    if (module < 0 || module > 0xFF) return kNotSent;
    return Send(Format("S%02X", module), CmdStartModule);
}

FlashResult FlashClient::Parse(int channelCode) {
    const bool keepAlive = command_ == CmdKeepAlive;
    // The short keep-alive timeout is restored before any answer is read, whatever that answer is.
    if (keepAlive) EndKeepAlive();
    switch (channelCode) {
        case comm::Acknowledged:
            if (keepAlive) return FlashKeepAliveAnswered;
            if (command_ == CmdErase && sectorsLeft_ > 0) {
                // Families that do not continue on acknowledgement treat the first sector's
                // acknowledgement as the end of the whole erase.
                if (!Traits(spec_.family).eraseContinuesOnAck) return FlashEraseDone;
                ++currentSector_;
                --sectorsLeft_;
                std::string p;
                // The next sector uses the same form EraseFlash used: a single digit, or start and
                // start+1.
                if (Traits(spec_.family).erase == EraseForm::SectorDigits) {
                    p = Format("E%1X", currentSector_ & 0xF);
                } else {
                    const std::uint32_t start = SectorStart(spec_.family, spec_.memKind, currentSector_);
                    p = Format("E%08X%08X", start, start + 1);
                }
                // A failed follow-up send is reported as a lost answer.
                return Send(p, CmdErase) == kSent ? FlashWait : FlashNoReply;
            }
            if (command_ == CmdErase) return FlashEraseDone;
            if (command_ == CmdModuleVersion) return FlashModuleAcked;
            // For any other acknowledged command, the command's number is itself the result.
            return static_cast<FlashResult>(command_);
        case comm::NakLimit:
            // A NAK to a keep-alive still shows that the instrument is there.
            if (keepAlive) return FlashKeepAliveAnswered;
            Log("NAK\n");
            return FlashNak;
        case comm::NoReply:
            if (keepAlive) return FlashKeepAliveLost;
            Log("T/O\n");
            return FlashNoReply;
        case comm::ChecksumLimit: Log("SUM\n"); return keepAlive ? FlashKeepAliveLost : FlashDeviceError;
        case comm::FrameReceived: {
            lastReply_ = channel_->Response();
            // The reply is cut at its first zero byte and at 511 characters.
            if (const size_t nul = lastReply_.find('\0'); nul != std::string::npos) lastReply_.resize(nul);
            if (lastReply_.size() > kMaxReply) lastReply_.resize(kMaxReply);
            if (keepAlive) return FlashKeepAliveAnswered;
            return ParseFrame();
        }
        default: return FlashUnexpected;
    }
}

void FlashClient::ParseIdentity(const std::string& reply) {
    comm::InstrumentProtocol reader(nullptr);
    reader.ParsePayload(reply);
    const comm::Identity& id = reader.Id();
    identity_.model = id.modelName;
    identity_.version = id.version;
    identity_.serial = id.serialNumber;
    identity_.mode = id.moduleName;
    identity_.hardware = id.hardwareVersion;
    // MAIN gives mode 0, BOOT gives 1 and any other module name gives 2.
    instrumentMode_ = id.moduleName == "MAIN" ? 0 : id.moduleName == "BOOT" ? 1 : 2;
    // "V1.01": the first character is skipped when it is not a digit.
    const char* text = identity_.hardware.c_str();
    if (*text != '\0' && !(*text >= '0' && *text <= '9')) ++text;
    float hw = std::strtof(text, nullptr);
    if (!(hw > 0)) hw = 1.0f;
    hardwareVersion_ = hw;
    // The digits after the point become the module mask. "V1.05" gives 1.05 and a mask of 5, and
    // lround keeps 104.99… from becoming 104. An unreadable or non-positive version counts as 1.0
    // with a mask of 0.
    moduleMask_ = static_cast<std::uint16_t>(std::lround(static_cast<double>(hw) * 100.0) % 100);
}

FlashResult FlashClient::ParseFrame() {
    const std::string& r = lastReply_;
    if (r.empty()) return FlashUnexpected;
    switch (r[0]) {
        case 'X':
            // Identity frames shorter than 26 characters are refused.
            if (r.size() < 26) return FlashUnexpected;
            ParseIdentity(r);
            return FlashIdentity;
        case 'G':
            // A header frame that arrives while no header read is pending is reported apart from
            // other stray frames.
            if (command_ != CmdReadHeader) return FlashHeaderUnasked;
            return ParseHeader();
        case 'x': {
            // A short reply is "x", then major and minor in hex, then the name at 5. A long reply
            // has two more characters after "xX" or "xY" and the name at 8. For example, "x0105…"
            // gives version "1.05".
            const bool longForm = r.size() > 1 && (r[1] == 'X' || r[1] == 'Y');
            const size_t at = longForm ? 4 : 1;
            const int major = HexByte(r, at), minor = HexByte(r, at + 2);
            if (major < 0 || minor < 0) return FlashUnexpected;
            installedVersion_ = Format("%d.%02d", major, minor).substr(0, kMaxModuleVersion);
            installedName_ = Cut(r, longForm ? 8 : 5, kMaxModuleName);
            return FlashVersion;
        }
        case 's': {
            // A status frame holds a code at 1, a progress value at 3 and up to 64 characters of
            // text from 5.
            const int code = HexByte(r, 1), progress = HexByte(r, 3);
            if (code < 0 || progress < 0) return FlashUnexpected;
            status_.code = static_cast<std::uint8_t>(code);
            status_.progress = static_cast<std::uint8_t>(progress);
            status_.text = Cut(r, 5, kMaxStatusText);
            return FlashModuleStatus;
        }
        case 'U':
        case 'W': {
            const int status = HexByte(r, 1);
            // Only status 00 is success. Missing or non-hex digits (-1) also count as a device
            // error.
            if (status != 0) return FlashDeviceError;
            return r[0] == 'U' ? FlashFileCreated : FlashChunkWritten;
        }
        default: return FlashUnexpected;
    }
}

FlashResult FlashClient::ParseHeader() {
    std::uint8_t h[32];
    for (size_t k = 0; k < 32; ++k) {
        // The reply is 'G' followed by 64 hex digits, and any missing or invalid pair refuses the
        // whole header.
        const int b = HexByte(lastReply_, 1 + 2 * k);
        if (b < 0) return FlashUnexpected;
        h[k] = static_cast<std::uint8_t>(b);
    }
    // The little-endian word at bytes 24–25 selects the short layout when it is 0x0621.
    const std::uint16_t w = static_cast<std::uint16_t>(h[24] | h[25] << 8);
    std::uint16_t mark;
    std::string name, version;
    if (Traits(spec_.family).shortHeaderOnly || w == 0x0621) {
        // The short layout: name and version as text.
        for (size_t i = 0; i < 16 && h[i] != 0; ++i) name.push_back(static_cast<char>(h[i]));
        for (size_t i = 16; i < 24 && h[i] != 0; ++i) version.push_back(static_cast<char>(h[i]));
        mark = w;
    } else {
        // The name ends at a zero or an erased byte.
        for (size_t i = 0; i < 16 && h[i] != 0xFF && h[i] != 0; ++i) name.push_back(static_cast<char>(h[i]));
        // In the long layout, version bytes above 99 read as 0, and "% 2d" pads the major number
        // with a space, so 1 and 5 give " 1.05".
        const int major = h[16] > 99 ? 0 : h[16], minor = h[17] > 99 ? 0 : h[17];
        version = Format("% 2d.%02d", major, minor);
        // The long layout keeps its mark little-endian at bytes 30–31. Some families accept 0xFF21
        // for 0x0621, and a zero mark with bytes 0x19 0x60 at 20–21 counts as 0x0621 too.
        mark = static_cast<std::uint16_t>(h[30] | h[31] << 8);
        if (Traits(spec_.family).acceptsMarkFF21 && mark == 0xFF21) mark = 0x0621;
        if (mark == 0 && h[20] == 0x19 && h[21] == 0x60) mark = 0x0621;
    }
    headerMark_ = mark;
    // Mark 0xBE16 points on to the next sector. If that sector is within the limit, its header is
    // read with length 1 and FlashWait keeps the caller waiting.
    if (mark == 0xBE16 && spec_.firstSector + 1 <= spec_.sectorLimit) {
        // The header lives in the next sector; the dialog hears only the final answer.
        ++spec_.firstSector;
        currentSector_ = spec_.firstSector;
        headerLength_ = 1;
        return SendHeaderRead() == kSent ? FlashWait : FlashNoReply;
    }
    // For these marks, name and version come from the header, cut to their limits.
    if (mark == 0x0621 || mark == 0x2106 || mark == 0xDEAD || mark == 0xFFAD) {
        installedName_ = name.substr(0, kMaxName);
        installedVersion_ = version.substr(0, kMaxVersion);
    } else if (mark == 0xBE16) {
        // It points past the component's last sector: nothing there to read.
        installedName_.clear();
        installedVersion_ = "?";
        versionUnknown_ = true;
    } else {
        installedName_.clear();
        // For an unrecognised mark, sector 0 takes up to 6 characters of the identity's version,
        // and any other sector shows "?".
        installedVersion_ = currentSector_ == 0 ? identity_.version.substr(0, 6) : "?";
    }
    return FlashVersion;
}

}  // namespace flash
