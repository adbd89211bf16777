/*
 * Turns register writes into byte exchanges with a serial flash part. A control write passes
 * through write_control to run, which takes the header and data from the register space and sends
 * them byte by byte through shift. Chip select stays asserted in selected_ between transfers, so
 * one flash command can span several control writes until one carries the release bit. The
 * constructor sets either flash_ or data_flash_, and target_ reaches that same part. attach must
 * come before any transfer, because run uses space_ without a null check.
 */
#include "switch_flash.h"

namespace sim {

namespace {

// Register numbers count dwords while the space takes byte offsets: 0xC29 becomes 0x30A4.
constexpr uint32_t Offset(uint32_t number) { return number * 4u; }
constexpr uint32_t kDataFlashPages = 8192;

} // namespace

// An unknown name returns false and leaves part unchanged.
bool SwitchFlashPartByName(const std::string& name, SwitchFlashPart& part) {
    for (SwitchFlashPart p : {SwitchFlashPart::Winbond, SwitchFlashPart::Numonyx, SwitchFlashPart::DataFlash,
                              SwitchFlashPart::DataFlash528})
        if (name == SwitchFlashPartName(p)) {
            part = p;
            return true;
        }
    return false;
}

const char* SwitchFlashPartName(SwitchFlashPart part) {
    switch (part) {
    case SwitchFlashPart::Numonyx:
        return "numonyx";
    case SwitchFlashPart::DataFlash:
        return "dataflash";
    case SwitchFlashPart::DataFlash528:
        return "dataflash-528";
    default:
        return "winbond";
    }
}

SpiFlashChip SwitchWinbondChip() {
    SpiFlashChip chip;
    chip.manufacturer = 0xEF;
    chip.memory_type = 0x30;
    chip.capacity = 0x14;
    chip.size = 0x100000;
    chip.status_repeats = true;
    return chip;
}

SpiFlashChip SwitchNumonyxChip() {
    SpiFlashChip chip;
    chip.manufacturer = 0x20;
    chip.memory_type = 0xBA;
    chip.capacity = 0x16;
    chip.size = 0x400000;
    chip.status_repeats = true;
    return chip;
}

SwitchSpiMaster::SwitchSpiMaster(SwitchFlashPart part) : part_(part) {
    if (part == SwitchFlashPart::DataFlash || part == SwitchFlashPart::DataFlash528) {
        data_flash_ = std::make_shared<DataFlash>(0x400000, part == SwitchFlashPart::DataFlash);
        data_flash_->set_paged(kDataFlashPages);
        data_flash_->set_jedec({0x1F, 0x27, 0x01, 0x00});
        target_ = data_flash_;
    } else {
        flash_ =
            std::make_shared<SpiFlash>(part == SwitchFlashPart::Numonyx ? SwitchNumonyxChip() : SwitchWinbondChip());
        // flash_ stays beside its wrapper so that stored bytes, status and faults can be reached
        // without shifting anything.
        target_ = std::make_shared<SpiFlashLines>(flash_);
    }
}

// The hooks capture this, so the master must stay alive at the same address while they can run.
void SwitchSpiMaster::attach(RegisterFile& space) {
    space_ = &space;
    space.on_read(Offset(kControl), [this](uint32_t, uint32_t stored) { return read_control(stored); });
    space.on_write(Offset(kControl),
                   [this](uint32_t, uint32_t value, uint32_t& stored) { write_control(value, stored); });
    space.on_read(Offset(kOwnership), [this](uint32_t, uint32_t stored) { return read_ownership(stored); });
}

std::vector<uint8_t>& SwitchSpiMaster::bytes() { return flash_ != nullptr ? flash_->bytes() : data_flash_->bytes(); }

NvmWriteFaults& SwitchSpiMaster::write_faults() {
    return flash_ != nullptr ? flash_->write_faults() : data_flash_->write_faults();
}

void SwitchSpiMaster::set_busy_forever(bool on) {
    if (flash_ != nullptr)
        flash_->set_busy_forever(on);
    else
        data_flash_->set_busy_forever(on);
}

void SwitchSpiMaster::power_cycle() {
    if (data_flash_ != nullptr)
        data_flash_->power_cycle();
}

bool SwitchSpiMaster::write_enabled() const { return flash_ != nullptr && (flash_->status() & 0x2) != 0; }

// held_forever overrides a stored ownership bit, and before attach the answer is false.
bool SwitchSpiMaster::host_owns() const {
    return space_ != nullptr && (space_->get(Offset(kOwnership)) & 1u) != 0 && !faults_.held_forever &&
           space_->get(Offset(kMaskLow)) == 0xFFFFFFFFu && space_->get(Offset(kMaskHigh)) == 0xFFFFFFFFu;
}

uint32_t SwitchSpiMaster::read_ownership(uint32_t stored) {
    if (faults_.held_forever)
        return stored | 1u;
    // Only the value read is altered: with held_reads at 2 and bit 0 stored clear, reads give 1,
    // 1, then 0.
    if (faults_.held_reads > 0) {
        --faults_.held_reads;
        return stored | 1u;
    }
    return stored;
}

uint32_t SwitchSpiMaster::read_control(uint32_t stored) {
    // Stored 0x400 with chip_bits 0x0C5 reads 0x4C5, or 0x2004C5 while busy.
    uint32_t value = (stored & ~(kChipBits | kBusy)) | (chip_bits & kChipBits);
    if (faults_.busy_stuck || busy_left_ > 0) {
        value |= kBusy;
        if (busy_left_ > 0)
            --busy_left_;
    }
    return value;
}

void SwitchSpiMaster::write_control(uint32_t value, uint32_t& stored) {
    // Stored before the enable check, so even a refused write changes the register.
    stored = value & ~kBusy;
    if ((value & (kShiftHeader | kShiftData | kRelease)) == 0)
        return;
    if ((value & kEnable) == 0) {
        ++refused_;
        return;
    }
    run(value);
    // The transfer has already finished here; busy is just a countdown consumed by control reads.
    busy_left_ = faults_.busy_reads;
}

uint8_t SwitchSpiMaster::shift(uint8_t out, Transfer& transfer) {
    if (!selected_) {
        target_->select();
        selected_ = true;
    }
    transfer.out.push_back(out);
    return target_->exchange(out);
}

void SwitchSpiMaster::run(uint32_t control) {
    Transfer transfer;
    transfer.control = control;
    transfer.header = space_->get(Offset(kHeader));
    // An unguarded transfer is counted but still runs.
    transfer.guarded = host_owns();
    if (!transfer.guarded)
        ++unguarded_;
    if ((control & kShiftHeader) != 0) {
        const uint32_t header = transfer.header;
        // Header 0x12345678 sends 78 for 1, 12 34 for 2, and 12 34 56 78 for 0 or 3.
        switch ((control >> 15) & 3u) {
        case 1:
            shift(static_cast<uint8_t>(header), transfer);
            break;
        case 2:
            shift(static_cast<uint8_t>(header >> 24), transfer);
            shift(static_cast<uint8_t>(header >> 16), transfer);
            break;
        default:
            for (int i = 3; i >= 0; --i)
                shift(static_cast<uint8_t>(header >> (8 * i)), transfer);
            break;
        }
    }
    if ((control & kShiftData) != 0) {
        unsigned count = (control >> 19) & 3u;
        if (count == 0)
            count = (control >> 17) & 3u;
        if (count == 0)
            count = 4;
        const uint32_t out = space_->get(Offset(kDataOut));
        uint32_t in = 0;
        for (unsigned i = 0; i < count; ++i) {
            // With count 2, out 0xABCD sends AB then CD; answers 12 and 34 leave 0x1234 in the
            // data register.
            const uint8_t byte = shift(static_cast<uint8_t>(out >> (8 * (count - 1 - i))), transfer);
            transfer.in.push_back(byte);
            in = in << 8 | byte;
        }
        // Matches only when 0x9F is this transfer's own first byte; transfer.in keeps the part's
        // real answer, and jedec_zero wins if both faults are set.
        if (!transfer.out.empty() && transfer.out.front() == 0x9F && (faults_.jedec_zero || faults_.jedec_ones))
            in = faults_.jedec_zero ? 0u : 0xFFFFFFFFu;
        space_->set(Offset(kDataIn), in);
    }
    // Release comes after both shifts, so their bytes belong to the command being ended.
    if ((control & kRelease) != 0 && selected_) {
        target_->deselect();
        selected_ = false;
    }
    if (record)
        transfers_.push_back(std::move(transfer));
}

} // namespace sim
