/*
 * Checks every ticked row of a programming run before anything is erased. For each row the
 * component's image is loaded by its kind (binary, HEX or S-record), its records are walked to
 * confirm that each lands in the component's sectors and fits one command frame, and a line is
 * added to the plan. PlaceRecord maps a record's page and address to a sector and offset, and
 * SplitRecord cuts its bytes into frame-sized pieces; CheckRecords uses both. LoadRow must come
 * before CheckRecords, which relies on the offset, record length and sector count it sets. Staged
 * files are promoted only after every row has passed.
 */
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

// Formats a 32-bit value as eight upper-case hex digits: 0x1A0 gives "0x000001A0", 10 characters
// plus the terminator, well inside the 16-byte buffer.
std::string Hex(std::uint32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08X", v);
    return b;
}

}  // namespace

// Returns false when no sector of the component holds the record. Even then `out->address` is set
// (and `out->sector` for block-placed memory), so the caller can name the spot in its error.
bool PlaceRecord(const flash::SectorSpec& spec, int sectorCount, std::uint32_t addressOffset,
                 bool linkedAtReal, int page, std::uint32_t address, RecordPlace* out) {
    const int f = spec.family, k = spec.memKind;
    const int first = spec.firstSector, last = spec.firstSector + sectorCount - 1;
    // For block-placed memory the address already carries the sector in its bits above 13 (8 KiB
    // sectors), and no page or offset is added. Example: 0x4123 gives sector 2, offset 0x0123.
    if (flash::Traits(f).blockPlacedKind == k) {
        out->sector = static_cast<int>(address >> 13);
        out->offset = address & 0x1FFFu;
        out->address = address;
        return out->sector >= first && out->sector <= last;
    }
    // Pages are 64 KiB apart, and the image's offset is added only when the file is not linked at
    // the component's real addresses. Example: page 1, address 0x2000, offset 0x1000 gives
    // 0x13000.
    const std::uint32_t a =
        static_cast<std::uint32_t>(page) * 0x10000u + address + (linkedAtReal ? 0 : addressOffset);
    out->address = a;
    int sector = flash::SectorOf(f, k, a);
    // The layout's first answer is kept only when it is one of this component's sectors and the
    // address is not below that sector's start.
    if (sector < first || sector > last || a < flash::SectorStart(f, k, sector)) {
        // The layout's lookup names no sector of this component: the one whose span holds the
        // address, if any.
        sector = -1;
        for (int s = first; s <= last && sector < 0; ++s) {
            const std::uint32_t lo = flash::SectorStart(f, k, s), hi = flash::SectorStart(f, k, s + 1);
            if (lo <= a && a < hi) sector = s;
        }
        if (sector < 0) return false;
    }
    out->sector = sector;
    out->offset = a - flash::SectorStart(f, k, sector);
    return true;
}

// Returns the pieces in order as (sector, offset, start in bytes, length). An empty result means
// some part of the record cannot be sent.
std::vector<RecordPiece> SplitRecord(const flash::SectorSpec& spec, int sector, std::uint32_t offset,
                                     const std::uint8_t* bytes, int length) {
    std::vector<RecordPiece> pieces;
    int at = 0;
    do {
        // The longest run from `at` whose command fits one frame.
        int lo = 0, hi = length - at;
        while (lo < hi) {
            const int mid = lo + (hi - lo + 1) / 2;
            if (flash::RecordPayload(spec, sector, offset + static_cast<std::uint32_t>(at), bytes + at, mid)
                    .empty())
                hi = mid - 1;
            else
                lo = mid;
        }
        // Not even one byte fits, so the record cannot be sent at all.
        if (lo == 0 && length > 0) return {};
        // Only a zero-length record gets here. It becomes a single empty piece when an empty
        // payload can be built.
        if (lo == 0 && flash::RecordPayload(spec, sector, offset, bytes, 0).empty()) return {};
        pieces.push_back({sector, offset + static_cast<std::uint32_t>(at), at, lo});
        at += lo;
    } while (at < length);
    return pieces;
}

// Fills `out` for one row; on failure it puts the user's message in `error`. The file name is
// checked as safe before any path is built from it.
bool ProgrammingRun::LoadRow(int row, bool withBoot, Loaded* out, std::string* error) {
    const MdfComponent& comp = Component(row);
    const flash::SectorSpec& spec = comp.spec;
    const RowControls& controls = session_.Controls().rows[static_cast<std::size_t>(row)];
    const std::string mainName =
        ComponentFileName(session_.SelectedOption(row), controls.available, spec, false);
    if (!IsSafeFileName(mainName)) {
        *error = "Error reading file: " + mainName;
        return false;
    }
    const std::string path = LocalPath(mainName);
    const int module = flash::ModuleOfKind(spec.memKind);
    switch (ImageKindFor(spec)) {
        case ImageKind::Bin: {
            // Binary images go only to modules 4 and 5.
            if (module != 4 && module != 5) {
                *error = "Unrecognized product.  Try reconnecting.";
                return false;
            }
            // Opens one binary file into `bin`, refuses it if it holds a byte the transfer cannot
            // carry, and sets its byte count in `total`.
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
                // A result of 0 or more is the offset of the first such byte. A non-empty `why`
                // with no offset also refuses the file.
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
            // With a boot image this is done first, so that a bad boot file stops the row before
            // the main file is read.
            if (withBoot) {
                const std::string bootName =
                    ComponentFileName(session_.SelectedOption(row), controls.available, spec, true);
                if (!IsSafeFileName(bootName)) {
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
            // This offset moves the image's page-0 addresses onto the component's first sector;
            // CheckRecords may later decide not to use it.
            out->offset = AddressOffset(b, out->hex->Page0());
            out->recLen = HexRecordLength(spec.family);
            out->hex->InitDownload(out->recLen);
            out->total = static_cast<long>(out->hex->CountRecords(out->recLen));
            // A component length of 0 or less takes the sector count from the image's own slots.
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
            // The image's last address becomes the last byte of the component's area.
            out->mot->SetAdrLast(end - 1);
            if (flash::Traits(spec.family).reader == flash::ImageReader::SRecord && module < 0)
                out->mot->AddChecksum(static_cast<std::uint16_t>((out->mot->AdrLast() & 0xFE00) | 0x1A0));
            out->offset = 0;
            out->recLen = 16;
            // InitDownload's result is kept as the record count that the progress and plan use.
            out->total = static_cast<long>(out->mot->InitDownload(16));
            out->sectorCount = comp.length;
            return true;
        }
    }
    // This is reached only if the image kind matches none of the cases above.
    return false;
}

// Walks every record the component would send and refuses the image when one cannot be sent or
// would land outside the component's sectors, where it would overwrite another component.
bool ProgrammingRun::CheckRecords(int row, Loaded& img, std::string* error) {
    const MdfComponent& comp = Component(row);
    const flash::SectorSpec& spec = comp.spec;
    const int module = flash::ModuleOfKind(spec.memKind);
    const std::string path = LocalPath(
        ComponentFileName(session_.SelectedOption(row),
                          session_.Controls().rows[static_cast<std::size_t>(row)].available, spec, false));
    auto outside = [&](const std::string& what) {
        *error = "Error reading file: " + path + "\rIt holds data " + what + " outside the flash area of " +
                 comp.name + ".";
        return false;
    };
    // Binary images have no records to walk; they are checked only by LoadRow.
    if (img.bin) return true;
    const flash::FamilyTraits& traits = flash::Traits(spec.family);
    // Sector-addressed components (no module) need a first sector and a way for the family to
    // address records.
    if (module < 0 && (spec.firstSector < 0 || traits.recordAddress == flash::RecordAddress::None)) {
        *error = "Invalid flash section for " + comp.name + ".";
        return false;
    }
    if (img.mot) {
        // For modules the S-record range must be ordered and within 16 bits.
        if (module >= 0 && (img.mot->AdrFirst() > img.mot->AdrLast() || img.mot->AdrLast() > 0xFFFF)) {
            *error = "Error reading file: " + path;
            return false;
        }
        const std::uint32_t lo = flash::SectorStart(spec.family, spec.memKind, spec.firstSector);
        img.mot->InitDownload(16);
        while (auto rec = img.mot->NextRecord()) {
            if (module < 0) {
                // For sector-addressed memory, a record below the first sector's start is refused.
                // Each record is split as if in sector 0 to prove that it fits the frame.
                if (rec->address < lo) return outside("at " + Hex(rec->address));
                if (SplitRecord(spec, 0, rec->address, rec->bytes, rec->length).empty()) {
                    *error = "Error reading file: " + path;
                    return false;
                }
            }
        }
        // The walk consumed the records, so the image is rewound and recounted before sending.
        img.total = static_cast<long>(img.mot->InitDownload(16));
        return true;
    }
    // A file linked at the component's own addresses needs no offset: it is taken as such when
    // every record lies inside the component's area as it stands.
    const std::uint32_t lo = flash::SectorStart(spec.family, spec.memKind, spec.firstSector);
    const std::uint32_t hi =
        flash::SectorStart(spec.family, spec.memKind, spec.firstSector + img.sectorCount);
    img.linkedAtReal = false;
    // The test is made only when an offset would apply and the area is non-empty. Block-placed
    // memory ignores the offset anyway.
    if (img.offset != 0 && hi > lo && traits.blockPlacedKind != spec.memKind) {
        bool inside = true;
        img.hex->InitDownload(img.recLen);
        while (auto rec = img.hex->NextRecord()) {
            // Records on pages above the family's last page are not sent, so they take no part in
            // the test.
            if (traits.lastPage >= 0 && rec->page > traits.lastPage) break;
            const std::uint32_t a = static_cast<std::uint32_t>(rec->page) * 0x10000u + rec->address;
            // The third test catches a record that starts inside the area but runs past its end.
            // It is written as a subtraction so that a + length cannot overflow.
            if (a < lo || a >= hi || rec->length > hi - a) {
                inside = false;
                break;
            }
        }
        // This must be settled before the placement walk below, because PlaceRecord adds the
        // offset according to it.
        img.linkedAtReal = inside;
    }
    img.hex->InitDownload(img.recLen);
    while (auto rec = img.hex->NextRecord()) {
        if (traits.blockPlacedKind != spec.memKind && traits.lastPage >= 0 && rec->page > traits.lastPage)
            break;
        RecordPlace place;
        if (!PlaceRecord(spec, img.sectorCount, img.offset, img.linkedAtReal, rec->page, rec->address,
                         &place))
            return traits.blockPlacedKind == spec.memKind
                       ? outside("in sector " + std::to_string(place.sector))
                       : outside("at " + Hex(place.address));
        if (SplitRecord(spec, place.sector, place.offset, rec->bytes, rec->length).empty()) {
            *error = "Error reading file: " + path;
            return false;
        }
    }
    // This rewinds again, so the send starts at the first record.
    img.hex->InitDownload(img.recLen);
    return true;
}

// Appends one plan entry for a row that has passed its checks. The text is cut to the 160-byte
// buffer by snprintf.
void ProgrammingRun::Describe(int row, const Loaded& img) {
    const MdfComponent& comp = Component(row);
    const flash::SectorSpec& spec = comp.spec;
    PlannedRow p;
    p.row = row;
    p.label = comp.name;
    const RowControls& controls = session_.Controls().rows[static_cast<std::size_t>(row)];
    const std::string main = ComponentFileName(session_.SelectedOption(row), controls.available, spec, false);
    // With a boot image the files are listed in the order they are sent: the boot file first, then
    // the main file.
    p.files = img.bootBin ? ComponentFileName(session_.SelectedOption(row), controls.available, spec, true) +
                                " then " + main
                          : main;
    p.reader = img.hex ? "HEX" : img.mot ? "S-record" : "binary";
    p.mode = spec.mode == 1 ? "boot program" : "main program";
    // The mode note is added only when a meter link exists and its current mode differs from the
    // component's.
    if (session_.Flash() && session_.Flash()->InstrumentMode() != spec.mode) p.mode += " (switch needed)";
    const int module = flash::ModuleOfKind(spec.memKind);
    char buf[160];
    // Module 4 and above are sent through the image store, and the byte count includes any boot
    // image. Lower module numbers are described from the S-record's address range.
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

// Returns true only when every ticked row loaded and passed its checks and this is not a dry run;
// only then may the run go on to erase.
bool ProgrammingRun::CheckAll() {
    images_.clear();
    // Images are indexed by row number, so unticked rows stay empty.
    images_.resize(static_cast<std::size_t>(kRowCount));
    bool bootPending = wifiBootPending_;
    // FirstTicked gives the next ticked row from its argument on; a negative result ends the loop.
    for (int row = FirstTicked(0); row >= 0; row = FirstTicked(row + 1)) {
        Loaded& img = images_[static_cast<std::size_t>(row)];
        const bool binary = ImageKindFor(Component(row).spec) == ImageKind::Bin;
        const bool withBoot = binary && bootPending;
        // A pending boot image goes with the first binary row only. Example: ticked rows 2 (HEX)
        // and 5 (binary) send the boot image with row 5, and any later binary row gets none.
        if (binary) bootPending = false;
        std::string error;
        // The first failing row ends the whole run; the rows after it are not checked.
        if (!LoadRow(row, withBoot, &img, &error) || !CheckRecords(row, img, &error)) {
            Fail(RunOutcome::FileFailed, "Error", error);
            return false;
        }
        Describe(row, img);
    }
    if (staging_) {
        std::string error;
        // Staged files are promoted only after every row has passed, and `staging_` is cleared so
        // this is not repeated.
        if (!PromoteStagedFiles(programFolder_, &error)) {
            Fail(RunOutcome::FileFailed, "Error", error);
            return false;
        }
        staging_ = false;
    }
    // A dry run ends here with the controls back and returns false, so the caller never erases.
    if (dryRun_) {
        session_.ReEnableControls();
        session_.SetStatus(
            "Every component file was read and checked; nothing was written to the instrument.");
        End(RunOutcome::DryRunDone);
        return false;
    }
    return true;
}

}  // namespace updater
