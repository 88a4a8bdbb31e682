#pragma once
// What the S-record and Intel HEX readers have in common: the file name, the refusal state and
// the reading of a file or text line by line. A refused input leaves the image empty, so a caller
// that ignores the error programs nothing rather than part of a file.
#include <cstddef>
#include <string>
#include <string_view>

#include "updater/flash/image_text.h"

namespace flash {

class TextImage {
public:
    virtual ~TextImage() = default;

    // Load a file or text. Returns !Error().
    bool Read(const std::string& path);
    bool ReadText(std::string_view text, const std::string& name);

    bool Error() const { return error_; }
    const std::string& ErrorText() const { return errorText_; }
    const std::string& FileName() const { return fileName_; }

protected:
    TextImage() = default;
    TextImage(const TextImage&) = default;
    TextImage& operator=(const TextImage&) = default;

    // Empties the image (all blank, nothing loaded).
    virtual void Clear() = 0;
    // Reads every line; calls Refuse and returns false at the first bad one.
    virtual bool Load(LineReader& lines) = 0;
    // After the last line: refuses an input that is not a whole image (no data, no end record,
    // a record count that does not match). `lastLine` is the number of the last line read.
    virtual bool Complete(size_t lastLine) = 0;
    // Called before each read starts (the S-record reader traces it).
    virtual void OnReadStart() {}

    // Empties the image and records why, naming the file and the line (0: no line).
    bool Refuse(size_t line, const std::string& why);

private:
    bool Start(const std::string& name);
    bool Finish(LineReader& lines);

    std::string fileName_;
    bool error_ = false;
    std::string errorText_;
};

}  // namespace flash
