#pragma once
// The simulated meter's answers: one command payload in, one answer out (ACK, NAK or a frame
// payload). No I/O and no timing here; InstrumentSim puts it on a line.
#include <string>
#include <vector>

#include "meter_files.h"
#include "sim_wire.h"

namespace sim {

struct MeterIdentity {
    Model model = Model::Vm9;
    std::string version = "1.23";
    std::string serial = "1234567";
    std::string module = "MAIN";  // four characters in the identity
    int option = 0;
    std::string hardware = "1.00";
    int extra = 0;
    std::string moduleAnswerName = "  Sat Main";  // the 'x' answer's ten characters
    // When set, the identity's model field reads this text (padded to ten characters) instead of
    // the model's own: a meter the host does not know.
    std::string modelText;
};

struct MeterReply {
    enum Kind { Ack, Nak, Frame, None } kind = None;
    std::string payload;  // for Frame
};

class Meter {
public:
    Meter(MeterIdentity id, std::string folder) : id_(std::move(id)), files_(std::move(folder)) {}

    MeterReply Handle(const std::string& payload);

    // The identity answer as the model lays it out.
    std::string IdentityPayload() const;
    const MeterIdentity& Id() const { return id_; }
    int Mode() const { return mode_; }
    // The module name the identity reports ("MAIN", "BOOT"), set by the flash side's switches.
    void SetModuleText(const std::string& text) { id_.module = text; }
    void SetModelText(const std::string& text) { id_.modelText = text; }
    MeterFiles& Files() { return files_; }
    // A create for a name the drive already holds is answered with status 15 ("exists") instead
    // of starting the file afresh.
    void SetRefuseExisting(bool on) { refuseExisting_ = on; }

private:
    MeterReply HandleDirectory(const std::string& p);
    MeterReply HandleCreate(const std::string& p);
    static MeterReply Ack() { return {MeterReply::Ack, {}}; }
    static MeterReply Nak() { return {MeterReply::Nak, {}}; }
    static MeterReply Frame(std::string p) { return {MeterReply::Frame, std::move(p)}; }

    MeterIdentity id_;
    MeterFiles files_;
    int mode_ = 0;
    char drive_ = 0;  // the drive of the last listing
    bool fileOpen_ = false;
    std::vector<std::string> records_;
    std::size_t nextRecord_ = 0;
    std::string writePath_;
    bool refuseExisting_ = false;
};

}  // namespace sim
