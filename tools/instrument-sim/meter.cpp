#include "meter.h"

#include <cctype>
#include <cstdio>

namespace sim {

namespace {
std::string Fit(std::string s, std::size_t n, bool rightAlign) {
    if (s.size() > n) s.resize(n);
    if (s.size() < n)
        s = rightAlign ? std::string(n - s.size(), ' ') + s : s + std::string(n - s.size(), ' ');
    return s;
}

int HexValue(const std::string& s, std::size_t at, int width, bool* ok) {
    int v = 0;
    for (int i = 0; i < width; ++i) {
        if (at + i >= s.size() || !std::isxdigit(static_cast<unsigned char>(s[at + i]))) {
            *ok = false;
            return 0;
        }
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[at + i])));
        v = v * 16 + (c <= '9' ? c - '0' : c - 'A' + 10);
    }
    return v;
}

// "L:NAME" names a drive; a bare name uses the drive of the last listing.
void SplitDrive(const std::string& name, char current, char* drive, std::string* bare) {
    if (name.size() > 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0]))) {
        *drive = name[0];
        *bare = name.substr(2);
    } else {
        *drive = current;
        *bare = name;
    }
}
}  // namespace

std::string Meter::IdentityPayload() const {
    // The model field is nine characters, ten for the Vireomatic; the host compares ten
    // characters, so for the other models the tenth is the first of the version field.
    std::string word = id_.modelText.empty() ? IdentityField(id_.model) : Fit(id_.modelText, 10, false);
    std::string p = "X";
    if (id_.model == Model::Vireomatic) {
        p += word + Fit(id_.version, 5, true);
    } else {
        p += word.substr(0, 9) + word[9] + Fit(id_.version, 4, true);
    }
    p += Fit(id_.serial, 7, false) + Fit(id_.module, 4, false);
    char opt[8];
    std::snprintf(opt, sizeof opt, "%02X", id_.option & 0xFF);
    p += opt;
    char extra[8];
    std::snprintf(extra, sizeof extra, "%02X", id_.extra & 0xFF);
    if (id_.model == Model::Vireomatic) {
        // The extra byte's digits follow at offset 33, where the hardware field's last
        // character sits in this layout.
        std::string hw =
            id_.hardware.empty() ? id_.hardware : id_.hardware.substr(0, id_.hardware.size() - 1);
        p += Fit(hw, 4, true) + extra;
    } else {
        p += Fit(id_.hardware, 5, true) + extra;
    }
    return p;
}

MeterReply Meter::HandleDirectory(const std::string& p) {
    // "N" / "NL": count; "Nhh": entry without letter; "NLhh" / "NLhhhh": entry of drive L.
    char drive = 0;
    int index = -1;
    bool ok = true;
    switch (p.size()) {
        case 1: break;
        case 2: drive = p[1]; break;
        case 3: index = HexValue(p, 1, 2, &ok); break;
        case 4:
            drive = p[1];
            index = HexValue(p, 2, 2, &ok);
            break;
        case 6:
            drive = p[1];
            index = HexValue(p, 2, 4, &ok);
            break;
        default: return Nak();
    }
    if (!ok || (drive && !std::isalpha(static_cast<unsigned char>(drive)))) return Nak();
    drive_ = files_.Resolve(drive);
    auto list = files_.List(drive_);
    char buf[600];
    if (index < 0) {
        std::snprintf(buf, sizeof buf, "N%04X", static_cast<unsigned>(list.size()));
        return Frame(buf);
    }
    if (static_cast<std::size_t>(index) >= list.size()) return Nak();
    const StoredFile& f = list[static_cast<std::size_t>(index)];
    std::snprintf(buf, sizeof buf, "N%04X%02X%02XT%02X%02X%02X", f.year, f.month, f.day, f.hour, f.minute,
                  f.second);
    return Frame(std::string(buf) + f.name.substr(0, 64));
}

MeterReply Meter::HandleCreate(const std::string& p) {
    bool ok = true;
    int year = HexValue(p, 1, 4, &ok), month = HexValue(p, 5, 2, &ok), day = HexValue(p, 7, 2, &ok);
    int hour = HexValue(p, 9, 2, &ok), minute = HexValue(p, 11, 2, &ok), second = HexValue(p, 13, 2, &ok);
    HexValue(p, 15, 2, &ok);  // record size: the meter stores records as they come
    if (!ok || p.size() <= 17) return Frame("U01");
    char drive = 0;
    std::string bare;
    SplitDrive(p.substr(17), drive_, &drive, &bare);
    StoredFile existing;
    if (refuseExisting_ && files_.Find(drive, bare, &existing)) return Frame("U0F");
    std::string path;
    if (!files_.Create(drive, bare, year, month, day, hour, minute, second, &path)) return Frame("U02");
    writePath_ = path;
    return Frame("U00");
}

MeterReply Meter::Handle(const std::string& p) {
    if (p.empty()) return Nak();
    switch (p[0]) {
        case 'X':
            if (p.size() != 1) return Nak();
            return Frame(IdentityPayload());
        case 'x': {
            if (p.size() != 1) return Nak();
            char buf[16];
            std::snprintf(buf, sizeof buf, "x%02X%02X", 1, 5);
            return Frame(std::string(buf) + Fit(id_.moduleAnswerName, 10, false));
        }
        case 'S':
            if (p == "S0" || p == "S1") {
                mode_ = p[1] - '0';
                return Ack();
            }
            return Nak();
        case 'E':
            if (p.size() != 2) return Nak();
            if (p[1] >= '0' && p[1] <= '9') {
                // Areas are erased only in the mode that the erase sequence switches to.
                if (mode_ != 1) return Nak();
                files_.Erase(0);
                return Ack();
            }
            if (!std::isalpha(static_cast<unsigned char>(p[1]))) return Nak();
            {
                auto drives = files_.Drives();
                char d = static_cast<char>(std::toupper(static_cast<unsigned char>(p[1])));
                bool known = false;
                for (char x : drives) known = known || x == d;
                files_.Erase(known ? d : 0);
            }
            return Ack();
        case 'N': return HandleDirectory(p);
        case 'O': {
            if (p.size() == 1) {
                fileOpen_ = false;
                records_.clear();
                writePath_.clear();
                return Ack();
            }
            char drive = 0;
            std::string bare;
            SplitDrive(p.substr(1), drive_, &drive, &bare);
            StoredFile f;
            // Only a name the drive lists can be opened, so odd names stored on the meter are served
            // as they are (the host has to cope with them).
            if (!files_.Find(drive, bare, &f) || !files_.Records(f, &records_)) return Nak();
            fileOpen_ = true;
            nextRecord_ = 0;
            return Ack();
        }
        case 'P':
            if (p.size() != 1 || !fileOpen_) return Nak();
            if (nextRecord_ >= records_.size()) return Frame("P");
            return Frame("P" + records_[nextRecord_++]);
        case 'U': return HandleCreate(p);
        case 'W':
            if (writePath_.empty()) return Frame("W01");
            {
                // Typed-table records arrive as hexadecimal text; a text file's lines arrive as they
                // are and are kept as bytes, so that reading the file back gives the same lines.
                std::string rec = p.substr(1);
                bool hex = !rec.empty() && rec.size() % 2 == 0 &&
                           rec.find_first_not_of("0123456789ABCDEF") == std::string::npos;
                if (!hex) {
                    static const char* d = "0123456789ABCDEF";
                    std::string h;
                    for (unsigned char ch : rec) {
                        h.push_back(d[ch >> 4]);
                        h.push_back(d[ch & 15]);
                    }
                    rec = h;
                }
                return Frame(files_.Append(writePath_, rec) ? "W00" : "W03");
            }
        case '.':
        case 'Z': return Ack();
        default: return Nak();
    }
}

}  // namespace sim
