#pragma once
// The suite's version, one for every program, as the build sets it.

namespace platform {

// "1.0.0": the version the build was made from.
const char* SuiteVersion();
// Prints "PROGRAM VERSION" and a newline on stdout: the answer to --version.
void PrintVersion(const char* program);

}  // namespace platform
