#pragma once
// Diagnostic trace lines. They go to stderr only when the program's trace variable
// (LUMATRACE_TRACE for the viewer side, OSTRAVANE_TRACE for the updater side) is "1";
// otherwise they cost one flag test.
#include <string>

namespace platform {

// Names the environment variable that switches tracing on; the default is LUMATRACE_TRACE.
void SetTraceVariable(const char* name);
// Forces tracing on or off (tests); overrides the variable.
void SetTraceEnabled(bool on);
bool TraceEnabled();

// printf-style; the format carries its own line end as the trace lines do.
void trace(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Tests may capture trace output instead of stderr; pass nullptr to stop capturing.
void SetTraceSink(std::string* sink);

}  // namespace platform
