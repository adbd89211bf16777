/*
 * Builds flash images for the two chip layouts and wires a simulated board to such a chip. A
 * layout fixes the offsets; from it the shadow RAM words are built first, then the module bytes,
 * and both are laid into an image that starts out erased. The board builder makes the image and
 * the shadow RAM from the same layout and options, so the chip and the board's loaded NVM agree.
 * CRCs and the checksum are computed after the words they cover, so new words must be written
 * before them.
 */
#include "tengig_flash_image.h"

#include <algorithm>

#include "tengig_variants.h"

namespace sim {

namespace {

using G = TengigGeneration;

constexpr uint32_t kSector = 0x1000;
constexpr uint32_t kPhyConfigBytes = 8192;
constexpr uint8_t kPrefixByte = 0x00; // no valid bank marker
// Bits 6-7 of a bank's first byte as 01b, the pattern of a valid bank.
constexpr uint16_t kBankMarker = 0x0040;

bool Fourth(const TengigFlashLayout& layout) { return TengigFourthGeneration(layout.generation); }

// The exponent of a size over 64 KB.
uint32_t SizeExponent(uint32_t bytes) {
    // Rounds up to the next doubling: 0x200000 gives 5, since 0x10000 << 5 equals it. The result
    // stops at 7 (8 MiB) because word 0 of the NVM has three bits for it.
    uint32_t e = 0;
    while ((0x10000u << e) < bytes && e < 7)
        ++e;
    return e;
}

// One byte step of a CRC-8 with polynomial 0x07, high bit first; callers start from 0 and apply no
// final XOR.
uint8_t Crc8(uint8_t crc, uint8_t byte) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
        crc = static_cast<uint8_t>((crc & 0x80) ? (crc << 1) ^ 0x07 : crc << 1);
    return crc;
}

// Feeds each word low byte first, the order in which PutLe lays it into the flash. first_high_zero
// masks the high byte of the first word, where the CRC itself is stored, so the result does not
// depend on what is there.
uint8_t WordsCrc(const std::vector<uint16_t>& image, size_t first, size_t count, bool first_high_zero) {
    uint8_t crc = 0;
    for (size_t i = 0; i < count; ++i) {
        uint16_t word = image[first + i];
        if (i == 0 && first_high_zero)
            word &= 0x00FF;
        crc = Crc8(crc, static_cast<uint8_t>(word));
        crc = Crc8(crc, static_cast<uint8_t>(word >> 8));
    }
    return crc;
}

// A manageability section of the third generation: its first word the
// length (low byte) and the CRC-8 of the section with that word's high byte
// taken as 0 (high byte).
void PendrowSection(std::vector<uint16_t>& image, uint16_t at, uint8_t seed) {
    // The length has to be in place before the CRC is taken, because the CRC covers it.
    image[at] = kPendrowSectionLength;
    for (uint16_t i = 1; i < kPendrowSectionLength; ++i)
        image[at + i] = static_cast<uint16_t>(0x3130 + 0x0202 * i + seed);
    const uint8_t crc = WordsCrc(image, at, kPendrowSectionLength, true);
    image[at] = static_cast<uint16_t>(crc << 8 | kPendrowSectionLength);
}

// A firmware section of the fourth generation: a length word, the words it
// counts (the length word among them) and the CRC-8 of those words in the
// high byte of the word after them. `fill` gives the counted words a pattern.
void RastovelSection(std::vector<uint16_t>& image, uint16_t at, uint16_t length, uint8_t seed, bool fill = true) {
    image[at] = length;
    for (uint16_t i = 1; fill && i < length; ++i)
        image[at + i] = static_cast<uint16_t>(0x5A00 + 0x11 * i + seed);
    // The CRC word lies outside the counted words, so a section takes length + 1 words: length 4
    // at 0x0420 fills 0x0420 to 0x0423 and puts the CRC in 0x0424.
    image[at + length] = static_cast<uint16_t>(WordsCrc(image, at, length, false) << 8);
}

uint8_t PatternByte(uint32_t offset, uint8_t seed) {
    // The sector term keeps neighbouring 4 KB sectors apart: 13 * 0x1000 is 0 modulo 256, so
    // without it each sector would hold the same bytes.
    return static_cast<uint8_t>((offset * 13u + (offset >> 12) * 7u + seed * 29u) & 0xFF);
}

void PutLe(std::vector<uint8_t>& bytes, size_t at, uint32_t value, unsigned count) {
    for (unsigned i = 0; i < count; ++i)
        bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Yields the identifiers that the firmware's module_update switches on; an offset that starts none
// of the three modules gives 0.
uint32_t ModuleIdAt(const TengigFlashLayout& layout, uint32_t offset) {
    if (offset == layout.emp)
        return 1;
    if (offset == layout.phy)
        return 5;
    if (offset == layout.option_rom)
        return 0xFE;
    return 0;
}

} // namespace

TengigFlashLayout PendrowFlashLayout() { return TengigFlashLayout{}; }

TengigFlashLayout RastovelFlashLayout(uint16_t area_units, TengigGeneration generation) {
    TengigFlashLayout layout;
    layout.generation = generation;
    layout.shadow_words = 0x2000;
    layout.area_units = area_units;
    layout.module_size = area_units * kSector;
    layout.option_rom_size = layout.module_size;
    // Two banks of 0x2000 words take 0x4000 bytes each, so the first module can start at 0x8000.
    layout.emp = 0x8000;
    layout.phy = layout.emp + layout.module_size;
    layout.option_rom = layout.phy + layout.module_size;
    layout.free_area = layout.option_rom + layout.module_size;
    const uint32_t end = layout.free_area + layout.module_size;
    // With 4 units the modules start at 0x8000, 0xC000, 0x10000 and 0x14000 and end at 0x18000, so
    // the chip becomes 0x20000 bytes and the window register 1 << 6 | 4 = 0x44.
    layout.chip_size = 0x10000;
    while (layout.chip_size < end)
        layout.chip_size <<= 1;
    layout.window_register = SizeExponent(layout.chip_size) << 6 | 0x4;
    layout.window_base = 0x40000;
    return layout;
}

std::vector<uint16_t> BuildTengigFlashNvm(const TengigFlashLayout& layout, uint16_t device_id,
                                          const TengigFlashImageOptions& options) {
    (void)device_id;
    const size_t words = layout.shadow_words;
    std::vector<uint16_t> image = BuildTengigNvm(layout.generation, words, options.mac);
    const uint32_t e = SizeExponent(layout.chip_size);
    // Clears bits 6-10, then sets the bank marker and the size exponent there; a 2 MiB chip gives
    // 0x0540 in these bits.
    image[0] = static_cast<uint16_t>((image[0] & ~0x07C0u) | kBankMarker | e << 8);

    // The configuration section of pointer word 6: the LAN function select
    // (word 5) clear, the flash-size word (7), the serial-number copy of the
    // address (word 17 on the third generation, word 4 on the fourth).
    const uint16_t config = kTengigFlashConfigSection;
    image[0x06] = config;
    image[config] = 0x0018;
    for (uint16_t i = 1; i <= 36; ++i)
        image[config + i] = 0x0000;
    // For the 2 MiB chip this is 0x2500, the same value as the third generation's window register.
    image[config + 7] = static_cast<uint16_t>(0x2000 | e << 8);
    const uint16_t serial = Fourth(layout) ? config + 4 : config + 17;
    // Address bytes are paired low byte first, so 00 1B becomes 0x1B00.
    for (unsigned i = 0; i < 3; ++i)
        image[serial + i] = static_cast<uint16_t>(options.mac[2 * i] | options.mac[2 * i + 1] << 8);

    if (!Fourth(layout)) {
        image[0x04] = options.empty_pointers ? 0 : TengigModulePointer(layout.phy);
        image[0x05] = options.empty_pointers ? 0 : TengigModulePointer(layout.option_rom);
        image[0x0F] = options.empty_pointers ? 0 : TengigModulePointer(layout.emp);
        // The free area keeps its pointer even when empty_pointers clears the others.
        image[0x3E] = TengigModulePointer(layout.free_area);
        for (uint16_t at : kPendrowSections)
            PendrowSection(image, at, options.seed);
    } else {
        image[0x04] = options.empty_pointers ? 0 : TengigModulePointer(layout.phy);
        image[0x05] = options.empty_pointers ? 0 : TengigModulePointer(layout.option_rom);
        // Word 15 names the section table on this generation, so the management firmware's pointer
        // sits in word 58.
        image[58] = options.empty_pointers ? 0 : TengigModulePointer(layout.emp);
        image[64] = TengigModulePointer(layout.free_area);
        // module_update takes the size of the area to copy from this word, so it must match the
        // layout's module size.
        image[65] = layout.area_units;
        if (options.option_rom_absent)
            image[16] |= 0x0800; // byte 33, bit 3
        // The section table: pointers self-relative to their own word.
        const uint16_t table = kRastovelSectionTable;
        image[0x0F] = table;
        for (uint16_t k = 1; k <= 8; ++k)
            image[table + k] = 0xFFFF;
        // The distance counts from the entry's own word: 0x0420 - 0x0401 = 0x001F.
        image[table + 1] = static_cast<uint16_t>(kRastovelSection1 - (table + 1));
        image[table + 3] = static_cast<uint16_t>(kRastovelSection3 - (table + 3));
        RastovelSection(image, kRastovelSection1, 4, options.seed);
        RastovelSection(image, kRastovelSection3, 6, options.seed);
        // Done after the entries are set, since the CRC covers them; fill is off so that the
        // pattern does not overwrite them. The table takes 16 words and its CRC lands in 0x0410,
        // below the first section.
        RastovelSection(image, table, 16, options.seed, false);
    }
    // Kept last, as a word changed afterwards could leave the checksum stale.
    TengigNvmFixChecksumFor(layout.generation, image, words);
    return image;
}

std::vector<uint8_t> TengigFlashModule(const TengigFlashLayout& layout, uint16_t device_id, uint32_t module_offset,
                                       const TengigFlashImageOptions& options) {
    const bool option_rom = module_offset == layout.option_rom;
    const uint32_t size = option_rom ? layout.option_rom_size : layout.module_size;
    std::vector<uint8_t> bytes(size);
    // The pattern runs on the offset in the chip, not in the module, so modules differ from one
    // another.
    for (uint32_t i = 0; i < size; ++i)
        bytes[i] = PatternByte(module_offset + i, options.seed);
    // A device id other than the running module's makes module_update refuse the image, as it
    // compares the two bytes at +644.
    const uint16_t device = options.device_id != 0 ? options.device_id : device_id;
    if (!Fourth(layout)) {
        if (module_offset == layout.emp) {
            auto word = [&](size_t index, uint16_t value) { PutLe(bytes, 2 * index, value, 2); };
            const uint16_t length = kPendrowFirmwareLength;
            word(0, kPendrowSections[0]);
            word(4, length);
            for (size_t k = 0; k < 4; ++k)
                word(5 + k, kPendrowSections[1 + k]);
            word(10, kPendrowSections[5]);
            // With length 6 these are words 11 to 13. A shorter length would overwrite the section
            // pointer in word 10.
            word(length + 5u, kPendrowFirmwareDate);
            word(length + 6u, kPendrowFirmwareYear);
            word(length + 7u, kPendrowFirmwareRevision);
        }
        return bytes;
    }
    const uint32_t module_id = ModuleIdAt(layout, module_offset);
    // The module must be at least 660 bytes long, or the subtraction wraps. A 0x4000-byte module
    // has its header at 0x3D6C.
    const uint32_t header = module_id == 1 ? 0 : size - kModuleHeaderFromEnd;
    PutLe(bytes, header + kHeaderModuleSize, size, 4);
    PutLe(bytes, header + kHeaderSecurityRevision, static_cast<uint32_t>(options.security_revision), 4);
    PutLe(bytes, header + kHeaderModuleId, module_id, 4);
    // The key block depends on the module only, so that an update image
    // authenticates.
    for (uint32_t i = 0; i < kHeaderKeyBytes; ++i)
        bytes[header + kHeaderKeyBlock + i] = static_cast<uint8_t>(module_id * 31 + i * 7);
    PutLe(bytes, header + kHeaderDeviceId, device, 2);
    if (module_id == 1)
        PutLe(bytes, header + kHeaderVersion, options.firmware_version, 2);
    return bytes;
}

std::vector<uint8_t> BuildTengigFlashImage(const TengigFlashLayout& layout, uint16_t device_id,
                                           const TengigFlashImageOptions& options) {
    std::vector<uint8_t> bytes(layout.chip_size, 0xFF);
    const std::vector<uint16_t> nvm = BuildTengigFlashNvm(layout, device_id, options);
    const size_t bank_bytes = 2 * layout.shadow_words;
    // With bank A erased the NVM goes to bank B, and A keeps 0xFF, whose bits 6-7 read 11b and so
    // do not mark a valid bank.
    const size_t bank = options.bank_a_erased ? bank_bytes : 0;
    for (size_t i = 0; i < nvm.size(); ++i)
        PutLe(bytes, bank + 2 * i, nvm[i], 2);
    for (uint32_t offset : {layout.emp, layout.phy, layout.option_rom}) {
        const std::vector<uint8_t> module = TengigFlashModule(layout, device_id, offset, options);
        std::copy(module.begin(), module.end(), bytes.begin() + offset);
    }
    if (Fourth(layout)) {
        // The free area of an update image carries the PHY configuration
        // block of the embedded variants.
        for (uint32_t i = 0; i < kPhyConfigBytes && layout.free_area + i < bytes.size(); ++i)
            bytes[layout.free_area + i] = PatternByte(i, static_cast<uint8_t>(options.seed + 3)) | 0x01;
        // Only the first byte changes; the rest of the block keeps its pattern.
        if (options.phy_config_erased)
            bytes[layout.free_area] = 0xFF;
    }
    // Inserted last because the layout's offsets count from the start of the unprefixed image.
    if (options.soc_prefix)
        bytes.insert(bytes.begin(), kSector, kPrefixByte);
    return bytes;
}

std::shared_ptr<GigabitFlashWindow> MakeTengigFlashWindow(const std::shared_ptr<TengigBoard>& board,
                                                          std::shared_ptr<SpiFlash> flash,
                                                          const TengigFlashLayout& layout) {
    auto window = std::make_shared<GigabitFlashWindow>(board, std::move(flash), board->at(TengigBoard::kFla));
    window->set_flash_base(layout.window_base);
    TengigBoard* gated = board.get();
    // The gate reads EEC whenever it is called, so a later register change takes effect. It holds
    // a plain pointer, so the board must still exist then.
    window->set_write_gate([gated] { return (gated->registers().get(gated->at(TengigBoard::kEec)) & 0x30) == 0x20; });
    window->set_sector_erase(true);
    return window;
}

TengigFlashBoard MakeTengigFlashBoard(uint16_t device_id, const TengigFlashLayout& layout,
                                      const TengigFlashImageOptions& options,
                                      const std::function<void(TengigBoardConfig&)>& adjust) {
    TengigFlashBoard made;
    made.layout = layout;
    TengigBoardConfig config = TengigConfigFor(device_id);
    config.mac = options.mac;
    config.eeprom_words = layout.shadow_words;
    if (Fourth(layout))
        config.variant.flash_register4 = layout.window_register;
    else
        config.flash_register = layout.window_register;
    config.variant.fwsm |= 0x8000; // firmware valid
    // Runs after the presets, so it can override them, and before the board is built. The image
    // comes from the options, so a MAC changed here does not reach it.
    if (adjust)
        adjust(config);

    SpiFlashChip chip;
    chip.manufacturer = 0xEF;
    chip.memory_type = 0x40;
    // The code is the base-2 logarithm of the size: 2 MiB gives 16 + 5 = 0x15.
    chip.capacity = static_cast<uint8_t>(16 + SizeExponent(layout.chip_size));
    chip.size = layout.chip_size;
    made.flash = std::make_shared<SpiFlash>(chip);
    TengigFlashImageOptions running = options;
    // A prefix would shift the modules away from their pointers and make the image longer than the
    // chip.
    running.soc_prefix = false;
    std::vector<uint8_t> image = BuildTengigFlashImage(layout, device_id, running);
    // The running flash's free area is erased.
    std::fill_n(image.begin() + layout.free_area, layout.module_size, 0xFF);
    made.flash->bytes() = image;

    made.board = std::make_shared<TengigBoard>(config);
    TengigFlashBanks& banks = *made.board->generation_state().flash;
    // The firmware's flash commands and the BAR0 window share this one chip object, so each sees
    // what the other writes.
    banks.chip = made.flash;
    // Must name the bank that BuildTengigFlashImage filled, which the same option chose.
    banks.bank1_valid = options.bank_a_erased;
    made.board->load_nvm(BuildTengigFlashNvm(layout, device_id, options));
    made.board->reset();

    made.window = MakeTengigFlashWindow(made.board, made.flash, layout);
    made.register_bar = 0x80000;
    // Doubles until the window fits: 0x20000 + 0x200000 needs 0x400000, while 0x40000 + 0x20000
    // stays within the initial 0x80000.
    while (made.register_bar < layout.window_base + layout.chip_size)
        made.register_bar <<= 1;
    return made;
}

} // namespace sim
