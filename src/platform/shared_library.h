#pragma once
// Libraries of the package's dependencies that only some runs need (USB listing, downloads),
// loaded when first needed instead of at start-up. Opened by their soname, never by a name from
// outside, and never unloaded.

namespace platform {

// The library, or null, with a trace line naming it and the reason, when it cannot be loaded.
void* OpenLibrary(const char* soname);

// The function `name` of `lib`, or null, with a trace line naming it, when the library lacks it.
void* LibraryFunction(void* lib, const char* name);

// Sets the function pointer `f` to the function `name` of `lib`; false when the library lacks it.
template <typename F>
bool LoadFunction(void* lib, F& f, const char* name) {
    f = reinterpret_cast<F>(LibraryFunction(lib, name));
    return f != nullptr;
}

}  // namespace platform
