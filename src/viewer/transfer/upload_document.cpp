#include <vector>

#include "table/tbl_file.h"
#include "viewer/transfer/file_kind.h"
#include "viewer/transfer/upload_sink.h"

namespace transfer {
namespace {

// Interim document until the satellite document is available: typed tables only.
class TableOnlyDocument : public UploadSink {
public:
    explicit TableOnlyDocument(int kind) : class_(KindClass(kind)) {
        if (class_ == kClassTypedTable) table_ = std::make_unique<table::TblFile>();
    }
    int StorageClass() const override { return class_; }
    void UseTextTable() override {
        class_ = kClassTextTable;
        table_.reset();
    }
    table::TblFile* Table() override { return table_.get(); }
    void AddInfoPair(const std::string&, const std::string&) override {}
    void AddTransponder(const std::string&, const double (&v)[kTransponderValues]) override { grades_.push_back(v[19]); }
    int TransponderCount() const override { return static_cast<int>(grades_.size()); }
    double TransponderValue(int t, int) const override { return grades_[t]; }
    void AddTableColumn(const std::string&, int, int, int) override {}
    void AddTableRow(std::span<const std::uint8_t>) override {}
    int RecordCount() const override { return table_ ? table_->RowCount() : TransponderCount(); }
    bool Save(const std::string& path) override { return table_ && table_->SaveTable(path) == 0; }

private:
    int class_;
    std::unique_ptr<table::TblFile> table_;
    std::vector<double> grades_;
};

}  // namespace

std::unique_ptr<UploadSink> MakeUploadDocument(int, int kind) { return std::make_unique<TableOnlyDocument>(kind); }

}  // namespace transfer
