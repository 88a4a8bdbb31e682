#pragma once
// Where an upload puts what it decodes: the satellite measurement document, seen through the few
// operations the record conversion needs. Keeping the conversion behind this seam lets it be
// tested against a plain recorder and keeps the document's own header out of the state machine.
#include <cstdint>
#include <span>
#include <string>

namespace table {
class TblFile;
}

namespace satellite {

constexpr int kTransponderValues = 25;

class UploadSink {
public:
    virtual ~UploadSink() = default;

    virtual int StorageClass() const = 0;
    // The ".SPC" fall-back: the file is an older record stream after all; from now on pairs,
    // columns and rows go to a text table.
    virtual void UseTextTable() = 0;
    // The typed table of a class 2 document, nullptr otherwise.
    virtual table::TblFile* Table() = 0;

    virtual void AddInfoPair(const std::string& name, const std::string& value) = 0;
    virtual void AddTransponder(const std::string& name, const double (&values)[kTransponderValues]) = 0;
    virtual int TransponderCount() const = 0;
    virtual double TransponderValue(int transponder, int index) const = 0;
    virtual void AddTableColumn(const std::string& name, int type, int length, int places) = 0;
    virtual void AddTableRow(std::span<const std::uint8_t> bytes) = 0;
    // Rows of the table, or transponders.
    virtual int RecordCount() const = 0;
    // Sorts the transponders, computes the summary and writes the file; false when it cannot be
    // written.
    virtual bool Save(const std::string& path) = 0;
};

}  // namespace satellite
