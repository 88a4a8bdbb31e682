#pragma once
// What a printed page carries above the view: the company that hands the report to its customer
// (name, address, logo; from the "Report" section of the settings file) and the details of the job
// the document belongs to (customer, site address, job number, technician). The job details are
// kept per document in a small file beside it, "<file name>.job", so the same pages come out the
// next time; the meter's file itself is never changed.
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Profile;
}

namespace shell {

// The company block of the page header.
struct CompanyHeader {
    static constexpr int kAddressLines = 4;

    bool print = false;  // "PrintCompany": whether reports carry the block at all
    std::string name;
    std::vector<std::string> address;  // up to kAddressLines lines, empty ones left out
    std::string logo;                  // a PNG or SVG file; empty for none

    // Reads "Report": "PrintCompany" (0 or 1), "CompanyName", "Address1".."Address4", "Logo".
    static CompanyHeader Load(const platform::Profile& profile);
    // Writes every key in one write; false (errno set) when the settings file cannot be written.
    bool Save(platform::Profile& profile) const;
    // Something to print: switched on and holding a name, an address line or a logo.
    bool Shown() const { return print && (!name.empty() || !address.empty() || !logo.empty()); }
};

// The job a document was measured for, as the user filled it in before printing.
struct JobFields {
    std::string customer, siteAddress, jobNumber, technician;

    bool Empty() const {
        return customer.empty() && siteAddress.empty() && jobNumber.empty() && technician.empty();
    }
    bool operator==(const JobFields&) const = default;
};

// The labels the page header and the dialog show, in the order of the fields.
struct JobLine {
    std::string label, value;
};
// The non-empty fields with their labels ("Customer", "Site address", "Job number", "Technician").
std::vector<JobLine> JobLines(const JobFields& job);

// "<document>.job": beside the document, its whole file name followed by ".job".
std::string JobSidecarPath(const std::string& documentPath);

// The sidecar's text: one "key=value" line per non-empty field ("customer", "site", "job",
// "technician"), UTF-8, LF line ends. Line breaks inside a value become blanks: one value, one line.
std::string JobFieldsText(const JobFields& job);
// Reads such a text leniently: blank lines, lines without "=", unknown keys, a byte-order mark and
// CR line ends are passed over; blanks around keys and values are dropped.
JobFields ParseJobFields(std::string_view text);

// The fields of the document's sidecar. False when there is none or it cannot be read (`job` is
// then left as it was).
bool LoadJobFields(const std::string& documentPath, JobFields* job);
// Writes the sidecar through the durable-write helper. Lines of keys this program does not know
// (written by a later version, or by hand) are kept. False with a reason in users' words when it
// cannot be written ("the folder ... cannot be written: Permission denied").
bool SaveJobFields(const std::string& documentPath, const JobFields& job, std::string* error);

}  // namespace shell
