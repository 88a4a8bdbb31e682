/*
 * Keeps the two blocks a report can print above its contents. The company's details live in the
 * "Report" section of the settings. A document's job details live in a text file beside the
 * document, named after it plus ".job", as key=value lines with four known keys. JobFieldsText and
 * ParseJobFields convert between that text and JobFields, and SaveJobFields adds the old file's
 * unknown lines before writing.
 */
#include "viewer/shell/report_header.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/atomic_file.h"
#include "platform/profile.h"

namespace shell {

namespace {

constexpr const char* kSection = "Report";

// The sidecar's keys, in the order of the fields.
constexpr const char* kKeys[] = {"customer", "site", "job", "technician"};

// Index order follows kKeys, and any index past 2 gives the technician.
std::string* FieldOf(JobFields& job, int i) {
    switch (i) {
        case 0: return &job.customer;
        case 1: return &job.siteAddress;
        case 2: return &job.jobNumber;
        default: return &job.technician;
    }
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

int KeyIndex(std::string_view key) {
    for (int i = 0; i < 4; ++i) {
        std::string_view k = kKeys[i];
        if (k.size() != key.size()) continue;
        bool same = true;
        for (size_t c = 0; c < k.size() && same; ++c)
            same = (key[c] | 0x20) == k[c];  // the keys are lower-case letters
        if (same) return i;
    }
    return -1;
}

// One line per value: a line break the user pasted in would start a line of its own in the file.
std::string OneLine(std::string_view v) {
    std::string s(Trim(v));
    for (char& ch : s)
        if (ch == '\n' || ch == '\r') ch = ' ';
    return s;
}

bool ReadWhole(const std::string& path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    text->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// "/data/a.spop.job" gives "/data", a bare name gives ".", and a file at the root gives "/".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".")
           : slash == 0               ? std::string("/")
                                      : path.substr(0, slash);
}

}  // namespace

CompanyHeader CompanyHeader::Load(const platform::Profile& p) {
    CompanyHeader h;
    h.print = p.GetIntInRange(kSection, "PrintCompany", 0, 0, 1) != 0;
    h.name = p.GetString(kSection, "CompanyName", "");
    for (int i = 1; i <= kAddressLines; ++i) {
        std::string line = p.GetString(kSection, "Address" + std::to_string(i), "");
        // Empty address lines are skipped, so a gap in Address1..N closes up, and Save writes the
        // lines back without it.
        if (!line.empty()) h.address.push_back(line);
    }
    h.logo = p.GetString(kSection, "Logo", "");
    return h;
}

bool CompanyHeader::Save(platform::Profile& p) const {
    // All keys go into one Edit, which Apply writes as a whole.
    platform::Profile::Edit e;
    e.Set(kSection, "PrintCompany", print ? "1" : "0");
    e.Set(kSection, "CompanyName", name);
    for (int i = 0; i < kAddressLines; ++i) {
        const std::string key = "Address" + std::to_string(i + 1);
        if (i < static_cast<int>(address.size()))
            e.Set(kSection, key, address[static_cast<size_t>(i)]);
        else
            e.Delete(kSection, key);
    }
    e.Set(kSection, "Logo", logo);
    return p.Apply(e);
}

std::vector<JobLine> JobLines(const JobFields& job) {
    std::vector<JobLine> lines;
    const std::pair<const char*, const std::string*> all[] = {{"Customer", &job.customer},
                                                              {"Site address", &job.siteAddress},
                                                              {"Job number", &job.jobNumber},
                                                              {"Technician", &job.technician}};
    // Empty fields give no line, so a report shows only what was filled in, always in this order.
    for (const auto& [label, value] : all)
        if (!value->empty()) lines.push_back({label, *value});
    return lines;
}

std::string JobSidecarPath(const std::string& documentPath) {
    return documentPath + ".job";
}

std::string JobFieldsText(const JobFields& job) {
    // FieldOf needs a non-const JobFields, hence the copy.
    JobFields copy = job;
    std::string text;
    for (int i = 0; i < 4; ++i) {
        // Example: a customer " North\r\nSide " is written as "customer=North  Side". An empty or
        // all-blank value writes no line.
        const std::string v = OneLine(*FieldOf(copy, i));
        if (!v.empty()) text += std::string(kKeys[i]) + "=" + v + "\n";
    }
    return text;
}

JobFields ParseJobFields(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    JobFields job;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t eq = line.find('=');
        // Lines without '=' and unknown keys are skipped. A value may itself hold '=', and a key
        // given twice keeps its last value.
        if (eq == std::string_view::npos) continue;
        const int i = KeyIndex(Trim(line.substr(0, eq)));
        if (i >= 0) *FieldOf(job, i) = std::string(Trim(line.substr(eq + 1)));
    }
    return job;
}

bool LoadJobFields(const std::string& documentPath, JobFields* job) {
    std::string text;
    // On failure *job is left as it was.
    if (documentPath.empty() || !ReadWhole(JobSidecarPath(documentPath), &text)) return false;
    *job = ParseJobFields(text);
    return true;
}

bool SaveJobFields(const std::string& documentPath, const JobFields& job, std::string* error) {
    if (documentPath.empty()) {
        if (error) *error = "the document has not been saved yet";
        return false;
    }
    const std::string path = JobSidecarPath(documentPath);
    std::string text = JobFieldsText(job);
    std::string old;
    if (ReadWhole(path, &old)) {
        // Lines this program does not understand stay, after the fields.
        std::istringstream in(old);
        std::string line;
        while (std::getline(in, line)) {
            const size_t eq = line.find('=');
            // Old lines for the four known keys are dropped, since the new text holds their
            // current values. A field now empty thus disappears from the file, and old lines
            // without '=' are dropped as well.
            if (eq == std::string::npos || KeyIndex(Trim(std::string_view(line).substr(0, eq))) >= 0)
                continue;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            text += line + "\n";
        }
    }
    if (platform::WriteFileAtomic(path, text)) return true;
    // errno is taken at once, before building the message can change it.
    const int err = errno;
    if (error)
        *error = "the job details cannot be written beside the document in " + FolderOf(path) + ": " +
                 std::strerror(err);
    return false;
}

}  // namespace shell
