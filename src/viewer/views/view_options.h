#pragma once
// Parsing the display choices that the command line passes to the graph views by name.
#include <string>

namespace views {

// "dBm", "dBmV", "dBuV" (any case) -> 0, 1, 2; -1 otherwise.
int ParseUnitsName(const std::string& text);
// "on" / "off" (any case); false when neither.
bool ParseOnOff(const std::string& text, bool* on);
// "LOW:HIGH" with two numbers, LOW below HIGH; false otherwise.
bool ParseLevelRange(const std::string& text, float* low, float* high);

}  // namespace views
