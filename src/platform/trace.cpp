/*
 * Decides whether tracing is on from a forced setting or an environment variable, caches the
 * answer, and writes formatted lines to stderr or a test string under one mutex.
 */
#include "platform/trace.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace platform {
namespace {

std::mutex g_mutex;
std::string g_variable = "LUMATRACE_TRACE";
int g_forced = -1;  // -1: follow the variable
// Holds -1 until TraceEnabled computes the answer; both setters reset it so the next check reads
// the setting again.
std::atomic<int> g_cached{-1};
std::string* g_sink = nullptr;

bool FromEnvironment() {
    const char* v = std::getenv(g_variable.c_str());
    // Only the exact value "1" turns tracing on.
    return v && std::strcmp(v, "1") == 0;
}

}  // namespace

void SetTraceVariable(const char* name) {
    std::lock_guard lock(g_mutex);
    g_variable = name;
    g_cached = -1;
}

void SetTraceEnabled(bool on) {
    std::lock_guard lock(g_mutex);
    g_forced = on ? 1 : 0;
    g_cached = -1;
}

bool TraceEnabled() {
    int c = g_cached.load();
    if (c >= 0) return c == 1;
    std::lock_guard lock(g_mutex);
    bool on = g_forced >= 0 ? g_forced == 1 : FromEnvironment();
    g_cached = on ? 1 : 0;
    return on;
}

void SetTraceSink(std::string* sink) {
    std::lock_guard lock(g_mutex);
    g_sink = sink;
}

void trace(const char* fmt, ...) {
    if (!TraceEnabled()) return;
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    // Lines longer than 1023 characters are cut short by vsnprintf.
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    std::lock_guard lock(g_mutex);
    if (g_sink) {
        g_sink->append(buf);
    } else {
        std::fputs(buf, stderr);
    }
}

}  // namespace platform
