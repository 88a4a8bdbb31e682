#pragma once
// What the transfer asks of the program around it: the dialog, or the command line.
#include <functional>
#include <string>

namespace transfer {

enum class OverwriteChoice { Ok, Cancel, OverwriteAll };

// The meter of the connection an upload came over: its model word, serial number and firmware.
struct MeterIdentity {
    std::string model, serial, version;
};

struct TransferHooks {
    std::function<void(unsigned changed)> changed;
    // The overwrite question for a file name; without a hook the prompter asks with OK/Cancel.
    std::function<OverwriteChoice(const std::string& name)> askOverwrite;
    // Opens a file in the viewer; false when it could not be opened.
    std::function<bool(const std::string& path)> openInViewer;
    // A file of an upload has been saved / an existing file was kept.
    std::function<void(const std::string& path)> saved;
    std::function<void(const std::string& path)> kept;
    // After `saved`: the same file with the identity of the meter it came from (the archive).
    std::function<void(const std::string& path, const MeterIdentity& meter)> landed;
    // USB bridge detection; without it the system's bus is asked.
    std::function<bool()> detectUsb;
    // "Communication"/"Port" is written after each identity (the command line turns it off
    // so that a --port given once does not become the user's setting).
    bool writePortSetting = true;
};

}  // namespace transfer
