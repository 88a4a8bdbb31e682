#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/trace.h"

// A library or a function that is not there gives null and a trace line naming it, so a user who
// switches tracing on learns why USB listing or downloads do nothing.
TEST(SharedLibrary, WhatIsMissingIsNamedInTheTrace) {
    std::string trace;
    platform::SetTraceEnabled(true);
    platform::SetTraceSink(&trace);
    EXPECT_EQ(platform::OpenLibrary("libno-such-library.so.7"), nullptr);
    void* libc = platform::OpenLibrary("libc.so.6");
    ASSERT_NE(libc, nullptr);
    size_t (*strlen_)(const char*) = nullptr;
    EXPECT_TRUE(platform::LoadFunction(libc, strlen_, "strlen"));
    EXPECT_EQ(strlen_("four"), 4u);
    void (*missing)() = nullptr;
    EXPECT_FALSE(platform::LoadFunction(libc, missing, "no_such_function_here"));
    EXPECT_EQ(missing, nullptr);
    platform::SetTraceSink(nullptr);
    platform::SetTraceEnabled(false);
    EXPECT_NE(trace.find("libno-such-library.so.7 cannot be loaded: "), std::string::npos) << trace;
    EXPECT_NE(trace.find("no_such_function_here, which this program needs\n"), std::string::npos) << trace;
}
