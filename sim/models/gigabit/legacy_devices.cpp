/*
 * Turns one row of the device table into a working board model. make_legacy_parts builds the NVM
 * and flash parts and loads their contents, then make_legacy_function puts one register model with
 * its own PHY over them for each function. Both work out their settings through legacy_config, so
 * they need the same row and matching options; otherwise a function could look for an NVM part
 * that was not built. The functions of one board share the parts through shared pointers. NVM
 * contents are handled as 16-bit words and become bytes just when they go into an on-board flash.
 */
#include "legacy_devices.h"

namespace sim {

namespace {

using Nvm = LegacyGigabitBoard::NvmKind;
using Flash = LegacyGigabitBoard::FlashKind;
using B = LegacyGigabitBoard;

// The template image of an on-board NVM flash's first words: the flash
// opcodes (word 0x11 sector erase 0x20, word 0x12 4 KB sectors, word 0x4A
// device erase 0x60) and the device's configuration.
constexpr std::array<uint16_t, 80> kOnBoardTemplate = {
    0x8888, 0x8888, 0x8887, 0x0B30, 0xFFFF, 0x00AB, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x226B, 0x0000, 0x8086, 0x108B,
    0x8086, 0x9D5E, 0x0001, 0x2000, 0x7E14, 0x0000, 0x0000, 0x0008, 0x0000, 0x0700, 0x6CC9, 0x3150, 0x070E, 0x040B,
    0x0984, 0x0000, 0xC100, 0x0706, 0x1000, 0x0000, 0x0F04, 0xFFFF, 0x4D01, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x0100, 0x4000, 0x0001, 0x4007, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0x8000, 0x8000, 0x108D, 0x108F, 0x108E, 0x0000,
    0x0000, 0x0000, 0x00F0, 0x0EC0, 0x6000, 0x0000, 0xE000, 0x0000, 0x0701, 0x000C,
};

// Rounds down: 0x20000 gives 17, 0x30000 also 17, and both 0 and 1 give 0. The value must stay
// below 0x80000000, or the shift count would reach 32.
unsigned log2_of(uint32_t value) {
    unsigned n = 0;
    while ((1u << (n + 1)) <= value)
        ++n;
    return n;
}

// The page parallel parts load with their 0xA0 command; 0: byte programs.
uint32_t parallel_page_size(uint16_t id) {
    // Keyed by manufacturer << 8 | device. The options' default id 0xBFD5 is not listed, so that
    // part programs byte by byte.
    switch (id) {
    case 0x1F35:
    case 0xBF3D:
        return 128;
    case 0x1FBA:
        return 256;
    case 0x1FDC:
        return 64;
    default:
        return 0;
    }
}

// Chosen by module_type, not chip_type. In the table the hallobrin, jostrel, kavenor and lumbrick
// rows come out parallel and dobrane uses the control lines. Types 30 and 31 fall to the default,
// which the on-board NVM relies on because it needs a serial flash.
Flash flash_kind(const LegacyDeviceRow& row) {
    switch (row.module_type) {
    case 3:
    case 6:
    case 8:
        return Flash::Parallel;
    case 7:
        return Flash::SerialOnCtrlLines;
    default:
        return Flash::SerialOnFla;
    }
}

// The family decides how software reaches the PHY's pages. The default serves the hallobrin,
// dobrane and vantrel families. Rows with a phy_id of 0 have no PHY and must not come here.
std::shared_ptr<MdioPhy> make_phy(const LegacyDeviceRow& row) {
    switch (row.family) {
    case LegacyFamily::Fessaly:
    case LegacyFamily::Trelvish:
        return std::make_shared<MdioPhy>(row.phy_id, MdioPhy::Paging::Register31, 16);
    case LegacyFamily::Wolsenn:
        return std::make_shared<MdioPhy>(row.phy_id, MdioPhy::Paging::Register22, 16);
    case LegacyFamily::Wendisar:
        return std::make_shared<MdioPhy>(row.phy_id, MdioPhy::Paging::Register22And29, 0);
    default:
        return std::make_shared<MdioPhy>(row.phy_id, MdioPhy::Paging::Register29Indirect, 0);
    }
}

} // namespace

// clang-format off
const std::array<LegacyDeviceRow, 17> kLegacyDevices = {{
    // device  name          family                    chip module media                        shape                  fn nvm             words bits phy id
    {0x1001, "hallobrin-f",  LegacyFamily::Hallobrin,  2,  3,  LegacyMedia::Fiber,          LegacyPciShape::Pci,   1, Nvm::Microwire,  64,  6, 0},
    {0x1004, "hallobrin",    LegacyFamily::Hallobrin,  2,  3,  LegacyMedia::Copper,         LegacyPciShape::Pci,   1, Nvm::Microwire,  64,  6, 0x01410C50},
    {0x1008, "jostrel",      LegacyFamily::Hallobrin,  3,  6,  LegacyMedia::Copper,         LegacyPciShape::PciX,  1, Nvm::Microwire,  64,  6, 0x01410C30},
    {0x100E, "dobrane",      LegacyFamily::Dobrane,    4,  7,  LegacyMedia::Copper,         LegacyPciShape::Pci,   1, Nvm::Microwire,  256, 8, 0x01410C20},
    {0x1026, "kavenor-3",    LegacyFamily::Dobrane,    6,  8,  LegacyMedia::Copper,         LegacyPciShape::PciX,  1, Nvm::Microwire,  256, 8, 0x01410C20},
    {0x1028, "kavenor-3-s",  LegacyFamily::Dobrane,    6,  8,  LegacyMedia::InternalSerdes, LegacyPciShape::PciX,  1, Nvm::Microwire,  256, 8, 0x01410C20},
    {0x1010, "lumbrick",     LegacyFamily::Dobrane,    7,  8,  LegacyMedia::Copper,         LegacyPciShape::PciX,  2, Nvm::Microwire,  256, 8, 0x01410C20},
    {0x1013, "fessaly",      LegacyFamily::Fessaly,    9,  11, LegacyMedia::Copper,         LegacyPciShape::Pci,   1, Nvm::Microwire,  256, 8, 0x02A80380},
    {0x1076, "fessaly-2",    LegacyFamily::Fessaly,    10, 11, LegacyMedia::Copper,         LegacyPciShape::Pci,   1, Nvm::Spi,        256, 8, 0x02A80380},
    {0x1019, "nobrath",      LegacyFamily::Fessaly,    11, 13, LegacyMedia::Copper,         LegacyPciShape::Pci,   1, Nvm::Spi,        1024, 16, 0x02A80380},
    {0x105E, "trelvish",     LegacyFamily::Trelvish,   13, 20, LegacyMedia::Copper,         LegacyPciShape::Pcie,  2, Nvm::Spi,        1024, 16, 0x02A80380},
    {0x107D, "umbrast",      LegacyFamily::Trelvish,   14, 20, LegacyMedia::Copper,         LegacyPciShape::Pcie,  1, Nvm::Spi,        1024, 16, 0x02A80380},
    {0x108B, "vantrel",      LegacyFamily::Vantrel,    15, 30, LegacyMedia::Copper,         LegacyPciShape::Pcie,  1, Nvm::Spi,        1024, 16, 0x01410CC0},
    {0x10D3, "wolsenn",      LegacyFamily::Wolsenn,    16, 31, LegacyMedia::Copper,         LegacyPciShape::Pcie,  1, Nvm::Spi,        1024, 16, 0x01410CB1},
    {0x150C, "elsmerok",     LegacyFamily::Wolsenn,    17, 31, LegacyMedia::Copper,         LegacyPciShape::Pcie,  1, Nvm::Spi,        1024, 16, 0x01410CD0},
    {0x1096, "wendisar",     LegacyFamily::Wendisar,   18, 40, LegacyMedia::Copper,         LegacyPciShape::Pcie,  2, Nvm::Spi,        1024, 16, 0x01410CA0},
    {0x1098, "wendisar-s",   LegacyFamily::Wendisar,   18, 40, LegacyMedia::InternalSerdes, LegacyPciShape::Pcie,  2, Nvm::Spi,        1024, 16, 0},
}};
// clang-format on

const LegacyDeviceRow* find_legacy_device(uint16_t device_id) {
    // The vantrel part with management firmware answers 0x108C; it is the
    // 0x108B part otherwise.
    if (device_id == kManagedVantrel)
        device_id = 0x108B;
    // The oldest part (0x1000) on the fibre hallobrin board: the same NVM
    // part and media; the registers it moved are plain registers there.
    if (device_id == kGorvinth)
        device_id = 0x1001;
    // The two alias ids were rewritten above, so the row found for 0x108C says 0x108B. A caller
    // that wants the function to show the alias must set it in the options' device_id.
    for (const LegacyDeviceRow& row : kLegacyDevices)
        if (row.device_id == device_id)
            return &row;
    // An unknown id gives null, which the caller has to check before using the row.
    return nullptr;
}

// Builds a chip whose identity answers are all ones, leaving its erase behaviour as the one thing
// that tells it apart.
SpiFlashChip unidentified_flash_chip(uint8_t sector_opcode, uint32_t size) {
    SpiFlashChip chip;
    chip.jedec = false;
    chip.id_90 = chip.id_ab = chip.id_15 = 0xFFFF;
    chip.size = size;
    // The capacity is the size as a power of two: the default 0x80000 bytes give 19.
    chip.capacity = static_cast<uint8_t>(log2_of(size));
    // A block size of 0 marks the erase that takes the whole chip.
    chip.erases = {{sector_opcode, 0x1000}, {0x60, 0}};
    return chip;
}

// The image needs at least 64 words. The sum wraps at 16 bits: if words 0x00-0x3E add up to
// 0x1234, word 0x3F becomes 0xA886.
void fix_legacy_checksum(std::vector<uint16_t>& image) {
    uint16_t sum = 0;
    // Stops short of word 0x3F, so an old checksum does not count and the function can be run
    // again after each change to the image.
    for (size_t i = 0; i < 0x3F; ++i)
        sum = static_cast<uint16_t>(sum + image[i]);
    image[0x3F] = static_cast<uint16_t>(0xBABA - sum);
}

// Lays down the defaults first, then the MAC address, then the configuration words of the row's
// MAC type, and the checksum last. Words that nothing sets stay 0xFFFF, as in an erased part.
std::vector<uint16_t> build_legacy_nvm(const LegacyDeviceRow& row, const std::array<uint8_t, 6>& mac,
                                       bool on_board_flash, uint32_t flash_size) {
    const size_t words = on_board_flash ? B::kFlashNvmWords : row.nvm_words;
    std::vector<uint16_t> image(words, 0xFFFF);
    // Comes before the MAC address, which replaces the template's first three words.
    if (on_board_flash)
        std::copy(kOnBoardTemplate.begin(), kOnBoardTemplate.end(), image.begin());
    // Each word holds two address bytes, the earlier one in the low half: 00 1B 21 40 00 00
    // becomes 0x1B00, 0x4021, 0x0000.
    for (size_t i = 0; i < 3; ++i)
        image[i] = static_cast<uint16_t>(mac[2 * i] | mac[2 * i + 1] << 8);
    // An on-board image skips this block because the template already brings its configuration
    // words.
    if (!on_board_flash) {
        // The configuration words clear: no swapped ports, no manageability.
        std::fill(image.begin() + 0x03, image.begin() + 0x3F, 0x0000);
        image[0x03] = 0x0000;
        image[0x05] = 0x1234;
        image[0x08] = 0x1234;
        image[0x09] = 0x5678;
        image[0x10] = 0x0000;
        // The flash size the NVM configures (0x10000 << n bytes).
        const unsigned flash_field = flash_size >= 0x10000 ? log2_of(flash_size / 0x10000) : 0;
        // The smallest part has 64 words and gives 0; 256 words give 2 and 1024 give 4. Fewer than
        // 64 would wrap below zero.
        const unsigned size_exponent = log2_of(words) - 6; // 2^(n + 6) words
        // The layout of word 0x0F depends on the MAC type. With a 0x20000-byte flash the field is
        // 1, so types below 20 get 0x0200 and types 20 and 40 get 0x0100. Types 30 and 31 hold the
        // NVM size there instead: 1024 words give 0x0400. The two-bit field reaches 0x80000 bytes
        // and wraps beyond that.
        if (row.module_type < 20)
            image[0x0F] = static_cast<uint16_t>((flash_field & 0x3u) << 9);
        else if (row.module_type == 30 || row.module_type == 31)
            image[0x0F] = static_cast<uint16_t>(size_exponent << 8);
        else
            image[0x0F] = static_cast<uint16_t>((flash_field & 0x7u) << 8);
        // The NVM size sits at bit 10, but the SPI fessaly types count from 128 words and the
        // others from 64. A fessaly with 1024 words and 16 address bits gets 0x0E00, one with 256
        // words and 8 bits gets 0x0400. A trelvish with 1024 words gets 0x500F and a wendisar
        // 0x501F. The Microwire fessaly keeps 0.
        if (row.family == LegacyFamily::Fessaly && row.nvm == Nvm::Spi)
            image[0x12] = static_cast<uint16_t>((log2_of(words) - 7) << 10 | (row.address_bits == 16 ? 0x0200 : 0));
        else if (row.family == LegacyFamily::Trelvish)
            image[0x12] = static_cast<uint16_t>(0x4000 | size_exponent << 10 | 0x000F);
        else if (row.family == LegacyFamily::Wendisar)
            image[0x12] = static_cast<uint16_t>(0x4000 | size_exponent << 10 | 0x001F);
        // The signature of a configured NVM: bits 15:14 of word 0x0A read
        // 01 up to MAC type 19; the vantrel and wolsenn types carry 0x7E00
        // in word 0x12; the later types read 01 in bits 15:14 of word 0x12.
        if (row.module_type >= 3 && row.module_type <= 19)
            image[0x0A] = static_cast<uint16_t>((image[0x0A] & 0x3FFF) | 0x4000);
        else if (row.module_type == 30 || row.module_type == 31)
            image[0x12] = static_cast<uint16_t>(image[0x12] | 0x7E00);
        else
            image[0x12] = static_cast<uint16_t>((image[0x12] & 0x3FFF) | 0x4000);
    }
    // Has to be the last step, since the sum covers the address and configuration words written
    // above. The template's words from 0x40 on lie outside it.
    fix_legacy_checksum(image);
    return image;
}

// Depends on nothing but its two arguments, so the parts builder and the function builder reach
// the same answer from the same input. Fields a family does not set keep the defaults of Config.
LegacyGigabitBoard::Config legacy_config(const LegacyDeviceRow& row, const LegacyFunctionOptions& options) {
    LegacyGigabitBoard::Config config;
    config.family = row.family;
    config.lan_id = options.lan_id;
    config.device_id = options.device_id != 0 ? options.device_id : row.device_id;
    config.subsystem_vendor_id = options.subsystem_vendor_id;
    config.subsystem_id = options.subsystem_id;
    config.revision_id = options.revision_id;
    // Families other than vantrel and wolsenn ignore the on-board option and keep the NVM of their
    // row.
    const bool on_board =
        options.on_board_flash && (row.family == LegacyFamily::Vantrel || row.family == LegacyFamily::Wolsenn);
    config.nvm = on_board ? Nvm::OnBoardFlash : row.nvm;
    // An on-board NVM forces a flash even when the options turn flash off, because the NVM words
    // live in it.
    config.flash = options.flash || on_board ? flash_kind(row) : Flash::None;
    // Same scale as the image's size words: 64 words give 0 and 1024 give 4, which at bit 11 of
    // EECD reads 0x2000.
    const unsigned size_field = log2_of(row.nvm_words) - 6;
    uint32_t eecd = B::kEecdPresent;
    switch (row.family) {
    case LegacyFamily::Hallobrin:
        config.grant_required = false;
        config.has_eerd = false;
        break;
    case LegacyFamily::Dobrane:
        // Bit 9: the 256-word Microwire part.
        if (row.nvm_words == 256)
            eecd |= B::kEecdAutoRead;
        config.has_eerd = false;
        break;
    case LegacyFamily::Fessaly:
        // The address-width bit follows address_bits on an SPI part, but the word count on a
        // Microwire part. The 256-word SPI part with 8 address bits therefore leaves it clear,
        // while the 256-word Microwire part sets it.
        if (row.nvm == Nvm::Spi)
            eecd |= B::kEecdSpiFitted | (row.address_bits == 16 ? B::kEecdAddrBits : 0u);
        else if (row.nvm_words == 256)
            eecd |= B::kEecdAddrBits;
        config.has_eerd = false;
        break;
    case LegacyFamily::Trelvish:
        config.size_word_read_only = true;
        eecd |= B::kEecdAutoRead | size_field << 11 | (row.address_bits == 16 ? B::kEecdAddrBits : 0u);
        break;
    case LegacyFamily::Vantrel:
    case LegacyFamily::Wolsenn:
        config.has_eewr = true;
        eecd |= B::kEecdAutoRead;
        // A flash_size of 0x20000 gives a size field of 17 - 7 = 10. The size must be at least
        // 0x80 bytes for the subtraction to hold.
        if (on_board) {
            // The NVM in the flash; the size field gives the flash's size
            // (0x80 << n bytes).
            eecd |= B::kEecdWidth | (log2_of(options.flash_size) - 7) << 11;
            if (!options.shared_protected_flash)
                eecd |= B::kEecdUnprotected;
        } else {
            eecd |= size_field << 11 | (row.address_bits == 16 ? B::kEecdAddrBits : 0u);
        }
        break;
    case LegacyFamily::Wendisar:
        eecd |= B::kEecdAutoRead | size_field << 11 | (row.address_bits == 16 ? B::kEecdAddrBits : 0u);
        break;
    }
    config.eecd = eecd;
    return config;
}

// Builds a single NVM carrier: the serial flash, a Microwire part or an SPI part. The pointers of
// the kinds not built stay null, and make_legacy_function reads its choice from that.
LegacyBoardParts make_legacy_parts(const LegacyDeviceRow& row, const LegacyFunctionOptions& options) {
    LegacyBoardParts parts;
    const LegacyGigabitBoard::Config config = legacy_config(row, options);
    const bool on_board = config.nvm == Nvm::OnBoardFlash;
    // An image given in the options is loaded as it stands, without a new checksum; call
    // fix_legacy_checksum on it first if it has to be valid.
    std::vector<uint16_t> image =
        options.nvm.empty() ? build_legacy_nvm(row, options.mac, on_board, options.flash_size) : options.nvm;
    if (config.flash == Flash::Parallel) {
        ParallelFlashChip chip;
        chip.size = options.flash_size;
        chip.id = options.parallel_flash_id;
        chip.page_size = parallel_page_size(options.parallel_flash_id);
        parts.parallel_flash = std::make_shared<ParallelFlash>(chip);
    } else if (config.flash != Flash::None) {
        // The options' flash_size shapes just the default chip. A chip passed in keeps its own
        // size, so for an on-board NVM the two should agree, because EECD reports flash_size.
        SpiFlashChip chip = options.flash_chip ? *options.flash_chip : winbond_w25x10();
        if (!options.flash_chip) {
            chip.size = options.flash_size;
            chip.capacity = static_cast<uint8_t>(log2_of(options.flash_size));
        }
        parts.serial_flash = std::make_shared<SpiFlash>(chip);
    }
    if (on_board) {
        // The NVM words live in the flash's first bytes.
        image.resize(B::kFlashNvmWords, 0xFFFF);
        // The serial flash exists here, since the on-board families have MAC types 30 and 31.
        // Words are stored low byte first, so 0x1B00 becomes 00 1B and the flash starts with the
        // MAC address in its usual order. A flash smaller than the image takes as many whole words
        // as fit.
        std::vector<uint8_t>& bytes = parts.serial_flash->bytes();
        for (size_t i = 0; i < image.size() && 2 * i + 1 < bytes.size(); ++i) {
            bytes[2 * i] = static_cast<uint8_t>(image[i]);
            bytes[2 * i + 1] = static_cast<uint8_t>(image[i] >> 8);
        }
    } else if (row.nvm == Nvm::Microwire) {
        parts.microwire = std::make_shared<MicrowireEeprom>(row.nvm_words, row.address_bits);
        // A short image is padded with erased words and a long one is cut, so the contents match
        // the part's word count. The SPI branch does the same.
        image.resize(row.nvm_words, 0xFFFF);
        parts.microwire->words() = image;
    } else {
        parts.spi = std::make_shared<SpiEeprom>(row.nvm_words, row.address_bits);
        parts.spi->set_page_size(row.address_bits == 16 ? 32 : 8);
        image.resize(row.nvm_words, 0xFFFF);
        parts.spi->words() = image;
    }
    return parts;
}

// Call once for each function with the same parts, changing lan_id in the options.
std::shared_ptr<LegacyGigabitBoard> make_legacy_function(const LegacyDeviceRow& row, const LegacyBoardParts& parts,
                                                         const LegacyFunctionOptions& options) {
    const LegacyGigabitBoard::Config config = legacy_config(row, options);
    std::shared_ptr<LegacyGigabitBoard> board;
    // Checked first because an on-board NVM leaves both EEPROM pointers null. The flash is then
    // passed twice: here as the NVM and below as the serial flash.
    if (config.nvm == Nvm::OnBoardFlash)
        board = std::make_shared<LegacyGigabitBoard>(config, parts.serial_flash);
    else if (parts.microwire)
        board = std::make_shared<LegacyGigabitBoard>(config, parts.microwire);
    else
        board = std::make_shared<LegacyGigabitBoard>(config, parts.spi);
    if (parts.serial_flash)
        board->attach_serial_flash(parts.serial_flash);
    if (parts.parallel_flash)
        board->attach_parallel_flash(parts.parallel_flash);
    if (row.phy_id != 0) {
        // Register 1's link and autonegotiation-complete bits while the
        // port's wire gives link, whichever bus software reaches it by.
        std::shared_ptr<MdioPhy> phy = make_phy(row);
        // A plain pointer, because the board takes over the PHY that holds this hook; a shared
        // pointer would tie the two in a cycle and keep the board from being freed.
        LegacyGigabitBoard* function = board.get();
        // Adds the link bits without clearing them: 0x7949 reads as 0x796D while the wire has
        // link, and as stored otherwise.
        phy->add_read_hook([function](uint32_t, uint32_t reg, uint16_t value) -> uint16_t {
            constexpr uint16_t kLinkBits = 0x0024;
            return reg == 1 && function->data_path().wire().link() ? static_cast<uint16_t>(value | kLinkBits) : value;
        });
        board->add_phy(1, std::move(phy));
    }
    return board;
}

} // namespace sim
