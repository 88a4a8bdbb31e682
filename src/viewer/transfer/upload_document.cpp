/*
 * Adapts a satellite::CSatData document to the UploadSink interface, so that upload code can fill
 * it with info pairs, transponders or table columns and rows and then save it. MakeUploadDocument
 * is the only way this file hands out such a document.
 */
#include "table/tbl_file.h"
#include "viewer/satellite/sat_data.h"
#include "viewer/transfer/file_kind.h"
#include "viewer/transfer/upload_target.h"

namespace transfer {
namespace {

class SatUploadDocument : public satellite::UploadSink {
public:
    SatUploadDocument(int model, int kind) {
        doc_.SetModel(model);
        doc_.SetKind(kind);
        // The storage class is forced to the one KindClass gives for `kind`, whatever SetModel and
        // SetKind left behind.
        if (doc_.StorageClass() != KindClass(kind)) doc_.SetStorageClass(KindClass(kind));
    }
    int StorageClass() const override { return doc_.StorageClass(); }
    void UseTextTable() override { doc_.SetStorageClass(kClassTextTable); }
    // A table exists only in the typed-table class. After UseTextTable, this returns null.
    table::TblFile* Table() override {
        return doc_.StorageClass() == kClassTypedTable ? doc_.Table() : nullptr;
    }
    void AddInfoPair(const std::string& name, const std::string& value) override {
        doc_.AddInfoPair(name, value);
    }
    void AddTransponder(const std::string& name,
                        const double (&values)[satellite::kTransponderValues]) override {
        doc_.AddTransponder(name, values);
    }
    int TransponderCount() const override { return doc_.TransponderCount(); }
    double TransponderValue(int t, int index) const override { return doc_.ValueAt(t, index); }
    void AddTableColumn(const std::string& name, int type, int length, int places) override {
        doc_.AddTableColumn(name, type, length, places);
    }
    void AddTableRow(std::span<const std::uint8_t> bytes) override {
        doc_.AddTableRow(bytes.data(), bytes.size());
    }
    int RecordCount() const override { return doc_.RecordCount(); }
    // The transponders are sorted, grouped and summarised in this order before writing, so the
    // saved file reflects everything added so far.
    bool Save(const std::string& path) override {
        doc_.SortTransponders();
        doc_.BuildGroups();
        doc_.ComputeSummary(0);
        return doc_.Save(path);
    }

private:
    satellite::CSatData doc_;
};

}  // namespace

std::unique_ptr<satellite::UploadSink> MakeUploadDocument(int model, int kind) {
    return std::make_unique<SatUploadDocument>(model, kind);
}

}  // namespace transfer
