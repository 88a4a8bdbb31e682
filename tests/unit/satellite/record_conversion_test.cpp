// The older record streams, record by record, into a sink that writes down every call.
#include "viewer/satellite/record_conversion.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns each sink call into a line of text and stores each transponder's values, so
// TransponderCount, TransponderValue and RecordCount answer from what was added. It uses no table:
// Table gives null, and Save reports failure.
class RecordingSink : public satellite::UploadSink {
public:
    std::vector<std::string> calls;
    std::vector<std::vector<double>> transponders;

    int StorageClass() const override { return 0; }
    void UseTextTable() override { calls.push_back("text table"); }
    table::TblFile* Table() override { return nullptr; }
    void AddInfoPair(const std::string& name, const std::string& value) override {
        calls.push_back("pair " + name + "=" + value);
    }
    void AddTransponder(const std::string& name,
                        const double (&values)[satellite::kTransponderValues]) override {
        std::string line = "transponder " + name;
        char buf[32];
        for (double v : values) {
            // %g prints 11778 rather than 11778.000000, and -45.6 as it is, which keeps the
            // expected lines short.
            std::snprintf(buf, sizeof buf, " %g", v);
            line += buf;
        }
        calls.push_back(line);
        transponders.emplace_back(std::begin(values), std::end(values));
    }
    int TransponderCount() const override { return static_cast<int>(transponders.size()); }
    double TransponderValue(int t, int index) const override { return transponders[t][index]; }
    void AddTableColumn(const std::string& name, int type, int length, int places) override {
        calls.push_back("column " + name + " " + std::to_string(type) + " " + std::to_string(length) + " " +
                        std::to_string(places));
    }
    void AddTableRow(std::span<const std::uint8_t> bytes) override {
        std::string line = "row";
        for (auto b : bytes) line += " " + std::to_string(b);
        calls.push_back(line);
    }
    int RecordCount() const override { return static_cast<int>(transponders.size()); }
    bool Save(const std::string&) override { return false; }
};

// A record of `size` zero bytes with the given fields written little-endian.
struct Field {
    int offset;
    long long value;
    int width;
};
// Each field's low `width` bytes are written from `offset` onward, least significant first. For
// example, -456 in two bytes is 0xFE38, stored as 0x38 then 0xFE. Text is copied without its
// terminator, but the record starts as zeros, so one follows wherever there is room.
Bytes Record(int size, std::initializer_list<Field> fields, std::pair<int, const char*> text = {0, nullptr}) {
    Bytes r(static_cast<std::size_t>(size), 0);
    for (const Field& f : fields)
        for (int i = 0; i < f.width; ++i) r[f.offset + i] = static_cast<std::uint8_t>(f.value >> (8 * i));
    if (text.second)
        for (int i = 0; text.second[i] != 0; ++i)
            r[text.first + i] = static_cast<std::uint8_t>(text.second[i]);
    return r;
}
// The record type goes in byte 0, zeros fill the bytes up to `from`, and the string follows with a
// terminating zero. For example, Text(11, "-305") is 11, 0, '-', '3', '0', '5', 0.
Bytes Text(int type, const char* s, int from = 2) {
    Bytes r(static_cast<std::size_t>(from), 0);
    r[0] = static_cast<std::uint8_t>(type);
    for (int i = 0; s[i] != 0; ++i) r.push_back(static_cast<std::uint8_t>(s[i]));
    r.push_back(0);
    return r;
}

// A long (52-byte) transponder record with a distinct value in every field.
Bytes LongTransponder() {
    // Byte 0 holds 22, and the name TP12H starts at byte 2.
    return Record(
        52, {{0, 22, 1},   {1, 7, 1},         {12, -456, 2},   {14, 123, 2},  {16, -3, 2},    {18, 95, 2},
             {20, 101, 2}, {22, 1, 1},        {23, 2, 1},      {24, 1010, 2}, {28, -1500, 2}, {30, 3, 1},
             {31, 4, 1},   {32, 27500, 2},    {34, 182, 2},    {36, 250, 2},  {38, -30, 2},   {40, 0xFE, 1},
             {42, 65, 2},  {44, 11778000, 4}, {48, 1178000, 4}},
        {2, "TP12H"});
}

// Every value of LongTransponder in the document's order: orbit, transponder number, frequency,
// level, C/N, IRD, Eb/No, Es/No, lock, polarisation, ID, downlink, frequency error, signal type,
// code rate, baud, LNB volts and current, minimum limit, grade, band, manual, column, average
// limit, margin.
const char* const kLongLine =
    "transponder TP12H 101 12 11778 -45.6 12.3 -3 9.5 10.1 1 2 7 1178 -1.5 3 4 27500 18.2 250 -30 -2 0 0 65 "
    "0 0";

// limit and pass are the stream flags expected once all of the case's records have been converted.
struct Case {
    const char* what;
    std::vector<Bytes> records;
    std::vector<std::string> calls;
    bool limit, pass;
};

TEST(RecordConversion, EveryRecordTypeGivesItsCalls) {
    // A level limit gets a point before its last digit ("-305" becomes -30.5, and "5" becomes .5)
    // and sets the limit flag. Text types 5 and 99 produce no call. The long transponder clears
    // the pass flag.
    const std::vector<Case> cases = {
        {"level limit in tenths", {Text(11, "-305")}, {"pair LevelLimit=-30.5"}, true, true},
        {"level limit of one digit", {Text(11, "5")}, {"pair LevelLimit=.5"}, true, true},
        {"text pairs",
         {Text(2, "Ann"), Text(3, "Roof"), Text(4, "n"), Text(6, "S"), Text(7, "L"), Text(8, "F"),
          Text(9, "W"), Text(10, "123"), Text(12, "PASS"), Text(13, "L1"), Text(14, "EU"), Text(15, "DiSEqC"),
          Text(5, "x"), Text(99, "y")},
         {"pair Technician=Ann", "pair Location=Roof", "pair Notes=n", "pair System=S", "pair LNB Model=L",
          "pair FieldGuide=F", "pair Software=W", "pair Serial=123", "pair Result=PASS", "pair Level=L1",
          "pair Region=EU", "pair Switch=DiSEqC"},
         false,
         true},
        {"long transponder", {LongTransponder()}, {kLongLine}, false, false},
        {"short transponder takes its frequencies from bytes 10 and 26",
         {Record(40, {{0, 1, 1}, {10, 11778, 2}, {26, 1178, 2}, {24, -50, 2}}, {2, "B3"})},
         {"transponder B3 -5 3 11778 0 0 0 0 0 0 0 0 1178 0 0 0 0 0 0 0 0 0 0 0 0 0"},
         false,
         true},
        {"satellite pair after a transponder at orbit 1010",
         {LongTransponder(), Text(16, "ASTRA 19.2E"), Text(16, "0123456789012345678901234")},
         {kLongLine, "pair Satellite1=101.0,ASTRA 19.2E", "pair Satellite2=101.0,012345678901234567890"},
         false,
         false},
        {"pending pair name and value",
         {Text(17, "Dish", 1), Text(18, "90cm", 1)},
         {"pair Dish=90cm"},
         false,
         true},
        {"named number",
         {Record(16, {{0, 19, 1}, {12, -70000, 4}}, {2, "Offset"})},
         {"pair Offset=-70000"},
         false,
         true},
        {"column and row",
         {Record(8, {{0, 20, 1}, {1, 2, 1}, {2, 2, 1}, {3, 1, 1}}, {4, "Lvl"}), Bytes{21, 0, 9, 8, 7}},
         {"column Lvl 2 2 1", "row 9 8 7"},
         false,
         true},
        {"header record",
         {Record(8, {{0, 0, 1}, {2, 9, 1}, {4, 2024, 2}, {6, 3, 1}, {7, 15, 1}})},
         {"pair Version=9", "pair Date=03/15/2024", "pair Time=10:20:30", "pair Model=VM9"},
         false,
         true},
        {"empty record", {Bytes{}}, {}, false, true},
    };
    // Each case starts from a new sink and stream. timeText and modelWord are preset because the
    // header record emits them as its Time and Model pairs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSink sink;
        satellite::RecordStream stream;
        stream.timeText = "10:20:30";
        stream.modelWord = "VM9";
        for (const Bytes& r : c.records) satellite::ConvertRecord(r, stream, sink);
        EXPECT_EQ(sink.calls, c.calls);
        EXPECT_EQ(stream.limitFlag, c.limit);
        EXPECT_EQ(stream.passFlag, c.pass);
    }
}

TEST(RecordConversion, HeaderOfVersionAboveEightJudgesEarlierGrades) {
    // Grades between 0.9 and 2.1 pass; version 8 leaves the flag as the transponders set it.
    struct GradeCase {
        int grade, version;
        bool pass;
    } cases[] = {{1, 9, true}, {2, 9, true}, {0, 9, false}, {3, 9, false}, {3, 8, true}};
    for (const GradeCase& g : cases) {
        SCOPED_TRACE(std::to_string(g.grade) + " v" + std::to_string(g.version));
        RecordingSink sink;
        satellite::RecordStream stream;
        // The transponder is converted before the header, so the header has an earlier grade to
        // judge.
        satellite::ConvertRecord(Record(52, {{0, 1, 1}, {40, g.grade, 1}}), stream, sink);
        satellite::ConvertRecord(Record(8, {{0, 0, 1}, {2, g.version, 1}}), stream, sink);
        EXPECT_EQ(stream.passFlag, g.pass);
    }
}

}  // namespace
