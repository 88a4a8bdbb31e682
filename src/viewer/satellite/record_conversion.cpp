/*
 * Decodes one binary record of the meter's stream into the upload document. Byte 0 picks the
 * record type, and each type adds an info pair, a transponder with its values, a table column or a
 * table row. RecordStream carries what later records need from earlier ones: the last
 * transponder's orbit for satellite-name records, the running satellite count, a key waiting for
 * its value, and the limit and pass flags. Records must therefore be fed in file order.
 */
#include "viewer/satellite/record_conversion.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace satellite {
namespace {

// Little-endian fields of an instrument record; bytes beyond the record read as 0.
struct RecordReader {
    const std::uint8_t* p;
    int n;
    // Every numeric accessor reads through Byte, so an offset past the record's length, or a
    // negative one, yields 0 instead of reading beyond the span.
    unsigned Byte(int i) const { return i >= 0 && i < n ? p[i] : 0u; }
    int S8(int i) const { return static_cast<std::int8_t>(Byte(i)); }
    unsigned U16(int i) const { return Byte(i) | (Byte(i + 1) << 8); }
    // The 16-bit value is reinterpreted as signed, so bytes 0xFF 0xFF give -1 and 0x34 0x12 give
    // 0x1234.
    int S16(int i) const { return static_cast<std::int16_t>(U16(i)); }
    std::uint32_t U32(int i) const {
        return Byte(i) | (Byte(i + 1) << 8) | (Byte(i + 2) << 16) |
               (static_cast<std::uint32_t>(Byte(i + 3)) << 24);
    }
    std::int32_t S32(int i) const { return static_cast<std::int32_t>(U32(i)); }
    // NUL-terminated text from `from`, never past `limit` (exclusive) or the record's end.
    std::string Text(int from, int limit = 1 << 30) const {
        std::string s;
        for (int i = from; i < n && i < limit && p[i] != 0; ++i) s += static_cast<char>(p[i]);
        return s;
    }
};

// The first decimal number in a text (0 when there is none).
double FirstNumber(const std::string& s) {
    // std::atof starts at the first digit, so "Tr 12A" gives 12; a sign before that digit is not
    // part of the number, so "-5" gives 5.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (std::isdigit(static_cast<unsigned char>(s[i]))) return std::atof(s.c_str() + i);
    return 0;
}

}  // namespace

void ConvertRecord(std::span<const std::uint8_t> record, RecordStream& st, UploadSink& doc) {
    const int len = static_cast<int>(record.size());
    RecordReader r{record.data(), len};
    if (len <= 0) return;
    char buf[64];
    switch (r.Byte(0)) {
        case 0: {
            int version = static_cast<int>(r.Byte(2));
            std::snprintf(buf, sizeof buf, "%d", version);
            doc.AddInfoPair("Version", buf);
            // Bytes 6 and 7 are written as two-digit fields and the 16-bit value at offset 4 as a
            // four-digit field, joined by slashes.
            std::snprintf(buf, sizeof buf, "%02u/%02u/%04u", r.Byte(6), r.Byte(7), r.U16(4));
            doc.AddInfoPair("Date", buf);
            // The record has no time of day; the file's own listed time is the closest there is.
            doc.AddInfoPair("Time", st.timeText);
            // The model's data-file word, which the document reads back; the identity's own field
            // ("KESTREL S") matches none of them.
            doc.AddInfoPair("Model", st.modelWord);
            // From version 9 on, the pass flag is recomputed over the transponders added before
            // this record: it stays true only if each one's value 19 lies within 0.9 to 2.1. With
            // no transponders yet, it stays true.
            if (version > 8) {
                st.passFlag = true;
                for (int i = 0; i < doc.TransponderCount(); ++i) {
                    double g = doc.TransponderValue(i, 19);
                    if (g < 0.9 || g > 2.1) st.passFlag = false;
                }
            }
            break;
        }
        case 1:
        case 22: {
            // Records shorter than 52 bytes carry values 2 and 11 as plain 16-bit numbers at
            // offsets 10 and 26. Longer records carry them as 32-bit numbers at 44 and 48, divided
            // by 1000, so 12345678 gives 12345.678.
            const bool isShort = len < 52;
            // Zero-initialised, so values 20, 21 and any slots past 22 that this record does not
            // fill stay 0.
            double v[kTransponderValues] = {};
            std::string name = r.Text(2, 10);
            // The orbit is stored in tenths as a signed 16-bit value, so -975 gives -97.5. It is
            // kept in the stream so that later satellite-name records are tagged with it.
            st.orbit = r.S16(24) / 10.0;
            v[0] = st.orbit;
            v[1] = FirstNumber(name);
            v[2] = isShort ? r.U16(10) : r.U32(44) / 1000.0;
            v[3] = r.S16(12) / 10.0;
            v[4] = r.S16(14) / 10.0;
            v[5] = r.S16(16);
            v[6] = r.S16(18) / 10.0;
            v[7] = r.S16(20) / 10.0;
            v[8] = r.Byte(22);
            v[9] = r.Byte(23);
            v[10] = r.Byte(1);
            v[11] = isShort ? r.U16(26) : r.U32(48) / 1000.0;
            v[12] = r.S16(28) / 1000.0;
            v[13] = r.Byte(30);
            v[14] = r.Byte(31);
            v[15] = r.U16(32);
            v[16] = r.S16(34) / 10.0;
            v[17] = r.S16(36);
            v[18] = r.S16(38);
            v[19] = r.S8(40);
            v[22] = r.S16(42);
            // A negative value 19 clears the pass flag. Only a later header record of version 9 or
            // above sets it again.
            if (v[19] < 0) st.passFlag = false;
            doc.AddTransponder(name, v);
            break;
        }
        case 2: doc.AddInfoPair("Technician", r.Text(2)); break;
        case 3: doc.AddInfoPair("Location", r.Text(2)); break;
        case 4: doc.AddInfoPair("Notes", r.Text(2)); break;
        case 6: doc.AddInfoPair("System", r.Text(2)); break;
        case 7: doc.AddInfoPair("LNB Model", r.Text(2)); break;
        case 8: doc.AddInfoPair("FieldGuide", r.Text(2)); break;
        case 9: doc.AddInfoPair("Software", r.Text(2)); break;
        case 10: doc.AddInfoPair("Serial", r.Text(2)); break;
        case 11: {
            std::string t = r.Text(2);
            // A point is inserted before the last character: "125" becomes "12.5", and a
            // one-character "5" becomes ".5".
            if (!t.empty()) t.insert(t.size() - 1, ".");
            doc.AddInfoPair("LevelLimit", t);
            st.limitFlag = true;
            break;
        }
        case 12: doc.AddInfoPair("Result", r.Text(2)); break;
        case 13: doc.AddInfoPair("Level", r.Text(2)); break;
        case 14: doc.AddInfoPair("Region", r.Text(2)); break;
        case 15: doc.AddInfoPair("Switch", r.Text(2)); break;
        case 16: {
            ++st.satelliteCount;
            std::snprintf(buf, sizeof buf, "Satellite%d", st.satelliteCount);
            char value[96];
            // The value is the orbit of the last transponder record, a comma and a name of up to
            // 21 bytes. Orbit 101.0 with name "Alpha" gives "101.0,Alpha" under "Satellite1",
            // "Satellite2" and so on, which the report reads back from 1 until the first gap.
            std::snprintf(value, sizeof value, "%.1f,%s", st.orbit, r.Text(2, 23).c_str());
            doc.AddInfoPair(buf, value);
            break;
        }
        // Types 17 and 18 form a pair: 17 stores a key from offset 1, and each 18 adds its text
        // under whatever key the last 17 stored.
        case 17: st.pendingPair = r.Text(1); break;
        case 18: doc.AddInfoPair(st.pendingPair, r.Text(1)); break;
        case 19:
            std::snprintf(buf, sizeof buf, "%ld", static_cast<long>(r.S32(12)));
            doc.AddInfoPair(r.Text(2, 12), buf);
            break;
        case 20:
            doc.AddTableColumn(r.Text(4), static_cast<int>(r.Byte(1)), static_cast<int>(r.Byte(2)),
                               static_cast<int>(r.Byte(3)));
            break;
        case 21:
            // A row is the record without its two leading bytes; a record of two bytes or fewer
            // adds no row.
            if (len > 2) doc.AddTableRow(record.subspan(2));
            break;
        default: break;
    }
}

}  // namespace satellite
