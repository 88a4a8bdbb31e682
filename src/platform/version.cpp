/*
 * Returns the version string the build defines as LUMA_VERSION and prints it after a program name.
 */
#include "platform/version.h"

#include <cstdio>

#ifndef LUMA_VERSION
#error "LUMA_VERSION is set by the build (src/platform/CMakeLists.txt)"
#endif

namespace platform {

const char* SuiteVersion() {
    return LUMA_VERSION;
}

void PrintVersion(const char* program) {
    std::printf("%s %s\n", program, SuiteVersion());
}

}  // namespace platform
