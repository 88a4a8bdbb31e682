#include "updater/app/update_run.h"

// The programming run's checks before the first erase: every ticked row's image loaded, its
// records walked against the component's sectors and the frame they travel in, and what would be
// programmed where described. The run's conversation with the meter is in update_run.cpp.
#include <cstdio>
#include <memory>
#include <string>

#include "updater/flash/flash_client.h"

namespace updater {

namespace {

std::string Hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

}  // namespace

bool ProgrammingRun::LoadRow(int row, bool withBoot, Loaded* out, std::string* error) {
    const MdfComponent& comp = Component(row);
    const flash::SectorSpec& spec = comp.spec;
    const RowControls& rc = s_.Controls().rows[static_cast<std::size_t>(row)];
    const std::string mainName = ComponentFileName(s_.SelectedOption(row), rc.available, spec, false);
    if (!IsPlainFileName(mainName)) {
        *error = "Error reading file: " + mainName;
        return false;
    }
    const std::string path = LocalPath(mainName);
    const int module = flash::ModuleOfKind(spec.memKind);
    switch (ImageKindFor(spec)) {
        case ImageKind::Bin: {
            if (module != 4 && module != 5) {
                *error = "Unrecognized product.  Try reconnecting.";
                return false;
            }
            auto open = [&](const std::string& name, std::unique_ptr<flash::BinData>* bin, long* total) {
                const std::string p = LocalPath(name);
                *bin = std::make_unique<flash::BinData>(p);
                if ((*bin)->Error()) {
                    *error = "Error reading file: " + p;
                    return false;
                }
                // The meter's file transfer ends a chunk at a zero byte and a frame at an ETX:
                // such a file would arrive cut short, so it is refused whole.
                std::string why;
                const long bad = flash::FindUnsendableByte(p, &why);
                if (bad >= 0 || !why.empty()) {
                    *error =
                        "Error reading file: " + p +
                        (bad >= 0 ? "\rIt holds a byte the meter's file transfer cannot carry (at offset " +
                                        std::to_string(bad) + ")."
                                  : std::string());
                    return false;
                }
                *total = static_cast<long>((*bin)->Size());
                return true;
            };
            if (withBoot) {
                const std::string bootName =
                    ComponentFileName(s_.SelectedOption(row), rc.available, spec, true);
                if (!IsPlainFileName(bootName)) {
                    *error = "Error reading file: " + bootName;
                    return false;
                }
                if (!open(bootName, &out->bootBin, &out->bootTotal)) return false;
            }
            return open(mainName, &out->bin, &out->total);
        }
        case ImageKind::Hex: {
            out->hex = std::make_unique<flash::HexData>();
            if (!out->hex->Read(path)) {
                *error = "Error reading file: " + path;
                return false;
            }
            out->hex->FixHeader();  // an image without a header block is programmed as it stands
            const std::uint32_t b = flash::SectorStart(spec.family, spec.memKind, spec.firstSector);
            out->offset = AddressOffset(b, out->hex->Page0());
            out->recLen = HexRecordLength(spec.family);
            out->hex->InitDownload(out->recLen);
            out->total = static_cast<long>(out->hex->CountRecords(out->recLen));
            out->sectorCount = comp.length > 0 ? comp.length : out->hex->SlotCount();
            return true;
        }
        case ImageKind::Mot: {
            out->mot = std::make_unique<flash::MotData>();
            if (!out->mot->Read(path)) {
                *error = "Error reading file: " + path;
                return false;
            }
            const std::uint32_t end =
                flash::SectorStart(spec.family, spec.memKind, spec.firstSector + comp.length);
            // The run stops at the end of the component's area: data above it would be left out
            // without a word, and the meter would run a program missing its top.
            if (end > 0 && out->mot->AdrLast() > end - 1) {
                *error = "Error reading file: " + path + "\rIt holds data at " + Hex(out->mot->AdrLast()) +
                         " outside the flash area of " + comp.name + ".";
                return false;
            }
            out->mot->SetAdrLast(end - 1);
            if (spec.family == 2 && module < 0)
                out->mot->AddChecksum(static_cast<std::uint16_t>((out->mot->AdrLast() & 0xFE00) | 0x1A0));
            out->offset = 0;
            out->recLen = 16;
            out->total = static_cast<long>(out->mot->InitDownload(16));
            out->sectorCount = comp.length;
            return true;
        }
    }
    return false;
}

// Walks every record the component would send and refuses the image when one cannot be sent or
// would land outside the component's sectors, where it would overwrite another component.
bool ProgrammingRun::CheckRecords(int row, Loaded& img, std::string* error) {
    const MdfComponent& comp = Component(row);
    const flash::SectorSpec& spec = comp.spec;
    const int module = flash::ModuleOfKind(spec.memKind);
    const std::string path = LocalPath(ComponentFileName(
        s_.SelectedOption(row), s_.Controls().rows[static_cast<std::size_t>(row)].available, spec, false));
    auto outside = [&](const std::string& what) {
        *error = "Error reading file: " + path + "\rIt holds data " + what + " outside the flash area of " +
                 comp.name + ".";
        return false;
    };
    if (img.bin) return true;
    if (module < 0 && (spec.firstSector < 0 || spec.family > 5 || spec.family == 3)) {
        *error = "Invalid flash section for " + comp.name + ".";
        return false;
    }
    if (img.mot) {
        if (module >= 0 && (img.mot->AdrFirst() > img.mot->AdrLast() || img.mot->AdrLast() > 0xFFFF)) {
            *error = "Error reading file: " + path;
            return false;
        }
        const std::uint32_t lo = flash::SectorStart(spec.family, spec.memKind, spec.firstSector);
        img.mot->InitDownload(16);
        while (auto rec = img.mot->NextRecord()) {
            if (module < 0) {
                if (rec->address < lo) return outside("at " + Hex(rec->address));
                if (flash::RecordPayload(spec, 0, rec->address, rec->bytes, rec->length).empty()) {
                    *error = "Error reading file: " + path;
                    return false;
                }
            }
        }
        img.total = static_cast<long>(img.mot->InitDownload(16));
        return true;
    }
    const int first = spec.firstSector, last = spec.firstSector + img.sectorCount - 1;
    img.hex->InitDownload(img.recLen);
    while (auto rec = img.hex->NextRecord()) {
        int sector;
        std::uint32_t offset;
        if (spec.family == 0 && spec.memKind == 0) {
            sector = rec->address >> 13;
            offset = rec->address & 0x1FFF;
        } else if (spec.family == 4 && rec->page > 16) {
            break;
        } else {
            const std::uint32_t a =
                static_cast<std::uint32_t>(rec->page) * 0x10000u + img.offset + rec->address;
            sector = flash::SectorOf(spec.family, spec.memKind, a);
            const std::uint32_t start = flash::SectorStart(spec.family, spec.memKind, sector);
            if (a < start) return outside("at " + Hex(a));
            offset = a - start;
            if (sector < first || sector > last) return outside("at " + Hex(a));
        }
        if (sector < first || sector > last) return outside("in sector " + std::to_string(sector));
        if (flash::RecordPayload(spec, sector, offset, rec->bytes, rec->length).empty()) {
            *error = "Error reading file: " + path;
            return false;
        }
    }
    img.hex->InitDownload(img.recLen);
    return true;
}

void ProgrammingRun::Describe(int row, const Loaded& img) {
    const MdfComponent& comp = Component(row);
    const flash::SectorSpec& spec = comp.spec;
    PlannedRow p;
    p.row = row;
    p.label = comp.name;
    const RowControls& rc = s_.Controls().rows[static_cast<std::size_t>(row)];
    const std::string main = ComponentFileName(s_.SelectedOption(row), rc.available, spec, false);
    p.files = img.bootBin
                  ? ComponentFileName(s_.SelectedOption(row), rc.available, spec, true) + " then " + main
                  : main;
    p.reader = img.hex ? "HEX" : img.mot ? "S-record" : "binary";
    p.mode = spec.mode == 1 ? "boot program" : "main program";
    if (s_.Flash() && s_.Flash()->InstrumentMode() != spec.mode) p.mode += " (switch needed)";
    const int module = flash::ModuleOfKind(spec.memKind);
    char buf[160];
    if (module >= 4) {
        std::snprintf(buf, sizeof buf, "module %d through the image store, %ld bytes", module,
                      img.total + img.bootTotal);
    } else if (module >= 0) {
        std::snprintf(buf, sizeof buf, "module %d, 0x%04X..0x%04X, %ld records", module, img.mot->AdrFirst(),
                      img.mot->AdrLast(), img.total);
    } else {
        const std::uint32_t lo = flash::SectorStart(spec.family, spec.memKind, spec.firstSector);
        std::snprintf(buf, sizeof buf, "sectors %d..%d from %s, %ld records", spec.firstSector,
                      spec.firstSector + img.sectorCount - 1, Hex(lo).c_str(), img.total);
    }
    p.where = buf;
    plan_.push_back(p);
}

bool ProgrammingRun::CheckAll() {
    images_.clear();
    images_.resize(static_cast<std::size_t>(kRowCount));
    bool bootPending = wifiBootPending_;
    for (int row = FirstTicked(0); row >= 0; row = FirstTicked(row + 1)) {
        Loaded& img = images_[static_cast<std::size_t>(row)];
        const bool withBoot = Component(row).spec.family == 3 && bootPending;
        if (Component(row).spec.family == 3) bootPending = false;
        std::string error;
        if (!LoadRow(row, withBoot, &img, &error) || !CheckRecords(row, img, &error)) {
            Fail(RunOutcome::FileFailed, "Error", error);
            return false;
        }
        Describe(row, img);
    }
    if (dryRun_) {
        s_.ReEnableControls();
        s_.SetStatus("Every component file was read and checked; nothing was written to the instrument.");
        End(RunOutcome::DryRunDone);
        return false;
    }
    return true;
}

}  // namespace updater
