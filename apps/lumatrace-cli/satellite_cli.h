#pragma once
// What the viewer's verbs share for text tables and satellite documents.
#include <string>

namespace satellite {
class CSatData;
}

namespace cli {

// True when the file opens and its first line begins neither with "Table" nor with "StartFreq",
// so it is a text table rather than a typed table.
bool IsTextTableFile(const std::string& path);
// Prints a text table like a typed table: pairs, an empty line, column names, rows.
int ShowTextTable(const std::string& program, const std::string& path);

// True for the satellite kinds that are not typed tables on disk: the text export and the remote
// limit scan. (Typed-table kinds convert as typed tables.)
bool IsSatelliteSource(const std::string& path);
// Opens `in` into `doc` as the command line needs it: a file that gives no data (also a remote
// limit scan that yields no rows, which the viewer shows as an empty document) is refused with
// "cannot open FILE: reason". Returns kOk or the verb's exit code, the message already printed.
int OpenSatellite(const std::string& program, const std::string& in, satellite::CSatData& doc);
// Before any output of a remote limit scan: when the scan had more rows than a table holds, says so
// on stderr (nothing is written) and returns kRefused; otherwise kOk.
int RefuseCutScan(const std::string& program, const std::string& in, const satellite::CSatData& doc);
// Opens `in` as a satellite document and saves it in its own class to `out`; a remote limit
// scan becomes a typed table. Returns the verb's exit code.
int ConvertSatellite(const std::string& program, const std::string& in, const std::string& out);

}  // namespace cli
