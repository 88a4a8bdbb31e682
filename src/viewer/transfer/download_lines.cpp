#include "viewer/transfer/download_lines.h"

namespace transfer {

DownloadLines SplitDownloadLines(std::string_view content, bool textMode) {
    DownloadLines out;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        end = end == std::string_view::npos ? content.size() : end + 1;
        std::string line(content.substr(pos, end - pos));
        pos = end;
        if (textMode && line.size() >= 2 && line[line.size() - 1] == '\n' && line[line.size() - 2] == '\r')
            line.erase(line.size() - 2, 1);
        const int number = static_cast<int>(out.lines.size()) + 1;
        // A zero byte ends the command's text; ETX ends its frame.
        if (line.find('\0') != std::string::npos)
            out.problem = DownloadLines::ZeroByte;
        else if (line.find('\x03') != std::string::npos)
            out.problem = DownloadLines::FrameEnd;
        else if (static_cast<int>(line.size()) > kMaxDownloadLine)
            out.problem = DownloadLines::TooLong;
        if (out.problem != DownloadLines::None) {
            out.badLine = number;
            out.lines.clear();
            return out;
        }
        out.lines.push_back(std::move(line));
    }
    return out;
}

std::string DownloadLinesMessage(const DownloadLines& lines, const std::string& name) {
    const std::string where = "Line " + std::to_string(lines.badLine) + " of " + name;
    switch (lines.problem) {
        case DownloadLines::ZeroByte:
            return where +
                   " holds a zero byte, which cannot be sent to the instrument. The file is not sent.";
        case DownloadLines::FrameEnd:
            return where +
                   " holds the byte 03 (end of frame), which cannot be sent to the instrument. The file is "
                   "not "
                   "sent.";
        case DownloadLines::TooLong:
            return where + " is longer than " + std::to_string(kMaxDownloadLine) +
                   " characters, which cannot be sent to the instrument. The file is not sent.";
        case DownloadLines::None: break;
    }
    return "";
}

}  // namespace transfer
