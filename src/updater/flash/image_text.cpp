/*
 * Splits input into trimmed lines for the record readers and builds their refusal texts. A
 * LineReader either walks text held in memory or pulls a file through a 64 KiB buffer, where Fill
 * slides the unfinished line to the front before each read and Next finds the line end, counts the
 * line and trims it. A failure, once set, ends every later Next.
 */
#include "updater/flash/image_text.h"

#include <cerrno>
#include <cstring>

namespace flash {

namespace {

constexpr size_t kBlock = 64 * 1024;

bool IsLeadingBlank(char c) {
    return c == ' ' || c == '\t';
}

// A DOS editor or transfer program ends a text file with Ctrl-Z (0x1A); makers' files still carry it.
bool IsTrailingBlank(char c) {
    return c == '\r' || c == ' ' || c == '\t' || c == '\x1A';
}

}  // namespace

LineReader::LineReader(std::string_view text) : text_(text), eof_(true) {}

LineReader::LineReader(std::FILE* file) : file_(file), buf_(kBlock) {}

bool LineReader::Fill() {
    // Keep the unfinished line at the front and read behind it.
    if (begin_ > 0) {
        std::memmove(buf_.data(), buf_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    size_t got = std::fread(buf_.data() + end_, 1, buf_.size() - end_, file_);
    end_ += got;
    // fread returns 0 both at end of file and on a read error; only ferror tells them apart, and
    // either way no further read is tried.
    if (got == 0) {
        if (std::ferror(file_)) failure_ = std::string("read error: ") + std::strerror(errno);
        eof_ = true;
        return false;
    }
    return true;
}

bool LineReader::Next(std::string_view& line) {
    if (!failure_.empty()) return false;
    std::string_view raw;
    if (file_ == nullptr) {
        if (text_.empty()) return false;
        size_t nl = text_.find('\n');
        raw = text_.substr(0, nl);
        text_ = nl == std::string_view::npos ? std::string_view() : text_.substr(nl + 1);
    } else {
        // Counts the bytes already searched for a line end, so after each Fill memchr looks only
        // at the new bytes.
        size_t scanned = 0;
        for (;;) {
            const char* start = buf_.data() + begin_;
            const void* nl = std::memchr(start + scanned, '\n', end_ - begin_ - scanned);
            if (nl != nullptr) {
                size_t len = static_cast<const char*>(nl) - start;
                raw = std::string_view(start, len);
                begin_ += len + 1;
                break;
            }
            scanned = end_ - begin_;
            // Past kMaxLine + 1 bytes without a line end the line can never pass, so it is refused
            // before more is read; the count goes up first so the refusal names this line.
            if (scanned > kMaxLine + 1) {
                ++lineNo_;
                failure_ = "line too long";
                return false;
            }
            if (eof_ || !Fill()) {
                if (!failure_.empty()) return false;
                if (end_ == begin_) return false;
                raw = std::string_view(buf_.data() + begin_, end_ - begin_);
                begin_ = end_;
                break;
            }
        }
    }
    ++lineNo_;
    // One byte past kMaxLine is allowed for a '\r' before trimming: a 1025-byte line ending in
    // '\r' trims to 1024 and passes the check below.
    if (raw.size() > kMaxLine + 1) {
        failure_ = "line too long";
        return false;
    }
    while (!raw.empty() && IsTrailingBlank(raw.back())) raw.remove_suffix(1);
    while (!raw.empty() && IsLeadingBlank(raw.front())) raw.remove_prefix(1);
    if (raw.size() > kMaxLine) {
        failure_ = "line too long";
        return false;
    }
    line = raw;
    return true;
}

FilePtr OpenForReading(const std::string& path, std::string& error) {
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f) error = std::string("cannot open: ") + std::strerror(errno);
    return f;
}

std::string RefusalText(const std::string& file, size_t line, const std::string& why) {
    return file + (line ? ": line " + std::to_string(line) : std::string()) + ": " + why;
}

}  // namespace flash
