/*
 * Runs each read: Start names the file and empties the image, Load takes the lines, and Finish
 * refuses on a reader failure before Complete judges the whole input.
 */
#include "updater/flash/text_image.h"

namespace flash {

bool TextImage::Start(const std::string& name) {
    fileName_ = name;
    OnReadStart();
    Clear();
    error_ = false;
    errorText_.clear();
    return true;
}

bool TextImage::Refuse(size_t line, const std::string& why) {
    Clear();
    error_ = true;
    errorText_ = RefusalText(fileName_, line, why);
    return false;
}

bool TextImage::Finish(LineReader& lines) {
    if (!Load(lines)) return false;
    // Load also stops quietly when Next fails, so a too-long line or read error is refused here.
    if (!lines.Failure().empty()) return Refuse(lines.LineNumber(), lines.Failure());
    return Complete(lines.LineNumber());
}

bool TextImage::Read(const std::string& path) {
    Start(path);
    std::string why;
    FilePtr f = OpenForReading(path, why);
    if (!f) return Refuse(0, why);
    LineReader lines(f.get());
    return Finish(lines);
}

bool TextImage::ReadText(std::string_view text, const std::string& name) {
    Start(name);
    LineReader lines(text);
    return Finish(lines);
}

}  // namespace flash
