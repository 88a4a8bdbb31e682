#pragma once
// The records of a file sent line by line: text files (".HEX" and the plain text kinds) as the
// meter's own text reader takes them, binary images (".BIN") byte for byte. Every line travels as
// the text of one write command, so a line the frame cannot carry refuses the whole file before
// anything is sent, instead of arriving cut or shortened at the meter.
#include <string>
#include <string_view>
#include <vector>

namespace transfer {

// "W" and the line must fit the largest payload the host sends (509 bytes).
constexpr int kMaxDownloadLine = 508;

struct DownloadLines {
    enum Problem { None, ZeroByte, FrameEnd, TooLong };
    std::vector<std::string> lines;  // each with its line break, the last one perhaps without
    Problem problem = None;
    int badLine = 0;  // 1-based line number of the first problem
};

// `textMode`: a CR LF line end becomes LF.
DownloadLines SplitDownloadLines(std::string_view content, bool textMode);

// The message naming the file and the line; "" when there is no problem.
std::string DownloadLinesMessage(const DownloadLines& lines, const std::string& name);

}  // namespace transfer
