// The 10-gigabit board model's other generations: their mount tables and
// register tables, their parts, and the side effects of their
// registers (one switch per direction).
#include "tengig_generations.h"

#include <algorithm>
#include <mutex>
#include <utility>

#include "tengig_board.h"
#include "tengig_devices.h"
#include "tengig_variants.h"

namespace sim {

namespace {

using G = TengigGeneration;

struct DeviceRow {
    uint16_t device_id;
    G generation;
};
// Second-generation ids have no row, since TengigGenerationOfDevice falls back to that generation.
// TengigDevices is built from these rows and so does not list them either. The search stops at the
// first match, so an id belongs here once.
constexpr DeviceRow kDevices[] = {
    {0x10B6, G::First},           {0x10C6, G::First},           {0x10C7, G::First},
    {0x10C8, G::First},           {0x10DB, G::First},           {0x10DD, G::First},
    {0x10E1, G::First},           {0x10EC, G::First},           {0x10F1, G::First},
    {0x10F4, G::First},           {0x1508, G::First},           {0x150B, G::First},
    {0x1512, G::Third},           {0x1528, G::Third},           {0x155C, G::Third},
    {0x1560, G::Third},           {0xF0C2, G::Third},           {0x1562, G::Fourth},
    {0x1563, G::Fourth},          {0x15D1, G::Fourth},          {0xF0C6, G::Fourth},
    {0x15A7, G::EmbeddedX},       {0x15AA, G::EmbeddedX},       {0x15AB, G::EmbeddedX},
    {0x15AC, G::EmbeddedX},       {0x15AD, G::EmbeddedX},       {0x15AE, G::EmbeddedX},
    {0xF0C7, G::EmbeddedX},       {0x1306, G::EmbeddedA},       {0x1307, G::EmbeddedA},
    {0x15C2, G::EmbeddedA},       {0x15C3, G::EmbeddedA},       {0x15C4, G::EmbeddedA},
    {0x15C6, G::EmbeddedA},       {0x15C7, G::EmbeddedA},       {0x15C8, G::EmbeddedA},
    {0x15CA, G::EmbeddedA},       {0x15CC, G::EmbeddedA},       {0x15CE, G::EmbeddedA},
    {0x15E4, G::EmbeddedA},       {0x15E5, G::EmbeddedA},       {0xF0C9, G::EmbeddedA},
    {0x10ED, G::VirtualFunction}, {0x152E, G::VirtualFunction}, {0x1515, G::VirtualFunction},
    {0x1530, G::VirtualFunction}, {0x1564, G::VirtualFunction}, {0x1565, G::VirtualFunction},
    {0x15A8, G::VirtualFunction}, {0x15A9, G::VirtualFunction}, {0x15B4, G::VirtualFunction},
    {0x15C5, G::VirtualFunction},
};

// ---- registers -----------------------------------------------------------------------------

constexpr uint32_t kFdirCtrl = 0x0EE00;
// Setting this bit in a write starts a commit of the shadow RAM to flash, see lines_written.
constexpr uint32_t kEecFlashUpdate = 0x00800000;
// Tells which flash bank is valid: set for bank 1, clear for bank 0.
constexpr uint32_t kEecSector1Valid = 0x02000000;
// Clear while a commit is running.
constexpr uint32_t kEecFlashDone = 0x04000000;
constexpr uint32_t kRegsmp = 0x80000000;
constexpr uint32_t kFirmwareSyncBits = 0x000061F0; // bits 4-8, 13-14
constexpr uint32_t kDebugProbe = 0x05010;
constexpr uint32_t kSidebandCtl = 0x11144;
constexpr uint32_t kNwMngIfSel = 0x11178;
constexpr uint32_t kFuses = 0x11158;
constexpr uint32_t kI2cCtl4 = 0x15F5C;
constexpr uint32_t kHlreg0 = 0x04240;
constexpr uint32_t kVfLinks = 0x00010;
constexpr uint32_t kVfBuffer = 0x00200;
constexpr uint32_t kAnalogWindowFirst = 0x04800;
constexpr uint32_t kFlashRegister4 = 0x11048;
constexpr uint32_t kFirmwareRestarts = 0x15F40;
// The two unit fuse registers, which the first generation has at other offsets than the rest.
constexpr uint32_t kFusesFirst[2] = {0x16004, 0x16008};
constexpr uint32_t kFusesLater[2] = {0x1603C, 0x16040};

// I2C register of the fourth generation: the *_OE bits release a line when
// set; bit-banging needs BB_EN.
constexpr uint32_t kI4ClkIn = 0x4000, kI4ClkOut = 0x200, kI4DataIn = 0x1000, kI4DataOut = 0x400;
constexpr uint32_t kI4DataOe = 0x800, kI4BbEn = 0x100, kI4ClkOe = 0x2000;

// clang-format off
constexpr RegisterSpec kFirstRows[] = {
    {"GCR",                 0x110B0,         Access::ReadWrite,       0x00240240},
    {"PCIE_CTRL",           0x11000,         Access::ReadWrite},
    // LED control: the bits the first generation does not implement read 0.
    {"LEDCTL.unimplemented", TengigBoard::kLedCtl, Access::ReadOnly,  0,     ~0xCFCFCFEFu},
};
// The board's rows over its blocks' registers, by offset from the register
// the mount table places (the NVM control block's line register, the
// semaphore block's SW_FW_SYNC, FWSM).
constexpr RegisterSpec kLinesRows[] = {
    {"EEC.FLASH_WRITE",     0,               Access::ReadWrite,       0,     TengigBoard::kEecFlashWrite},
};
constexpr RegisterSpec kFirmwareStatusRows[] = {
    {"FWSM",                0,               Access::ReadWrite},
};
// Offsets are relative to the NVM line register. The sector bit's reset value is not fixed here
// because it depends on the valid bank; TengigResetGeneration adds it.
constexpr RegisterSpec kShadowRamLinesRows[] = {
    {"EEC.FLUP",            0,               Access::SelfClearing,    0,     kEecFlashUpdate},
    {"EEC.SEC1VAL.FLUDONE", 0,               Access::ReadOnly,        kEecFlashDone, kEecSector1Valid | kEecFlashDone, true},
};
constexpr RegisterSpec kShadowRamSyncRows[] = {
    // The register semaphore: a read that finds it clear takes it.
    {"SW_FW_SYNC.REGSMP",   0,               Access::ReadWrite,       0,     kRegsmp,              true},
    // What firmware and hardware hold; software does not write them.
    {"SW_FW_SYNC.FW",       0,               Access::ReadOnly,        0,     kFirmwareSyncBits},
};
constexpr RegisterSpec kShadowRamRows[] = {
    // No flash window on these boards.
    {"FLASH",               TengigBoard::kFlashRegister, Access::ReadOnly},
    {"FLASH4",              kFlashRegister4, Access::ReadOnly},        // from the configuration
};
// I2CCTL resets to 0x2E00: both OE bits are set, which releases the lines, and both outputs are
// high, so the bus starts out idle.
constexpr RegisterSpec kFourthRows[] = {
    {"NW_MNG_IF_SEL",       kNwMngIfSel,     Access::ReadOnly},        // from the configuration
    {"FUSES0",              kFuses,          Access::ReadOnly},        // from the configuration
    {"I2CCTL",              kI2cCtl4,        Access::ReadWrite,       kI4ClkOe | kI4DataOe | kI4DataOut | kI4ClkOut},
    {"I2CCTL.IN",           kI2cCtl4,        Access::ReadOnly,        0,     kI4ClkIn | kI4DataIn, true},
    {"HLREG0",              kHlreg0,         Access::ReadWrite,       0x00010000},
};
constexpr RegisterSpec kVfRows[] = {
    {"VFLINKS",             kVfLinks,        Access::ReadOnly},        // from the configuration
};
// clang-format on

// The mount tables. Every generation has the second generation's blocks
// but the flow director (the first generation and a VF lack it), each the
// data path's blocks at 0 (the queues, the MAC counters, the interrupt
// causes, the VF side); the first
// keeps the analog core at its analog window; the third adds its probe
// register, the fourth generations the I2C register 0x15F5C, the sideband
// pair and the firmware's restart counter (the first embedded variant's
// firmware started once as the board came out of reset, so it counts from
// 1); the second embedded variant puts the NVM lines, the semaphores, FWSM
// and FLA in 0x15Fxx; a VF adds its mailbox. The memories' parameters: the
// receive line's dwords (4 on the first generation), the second
// generation's doubled transmit line address, the first generation's
// descriptor-cache requests.
using B = TengigBlock;
// Short names for the offsets repeated in the tables below.
constexpr uint32_t kEec = TengigBoard::kEec, kEerd = TengigBoard::kEerd, kEewr = TengigBoard::kEewr;
constexpr uint32_t kSwsm = TengigBoard::kSwsm, kSwFwSync = TengigBoard::kSwFwSync;
// Besides serving the second generation this table is the reference for TengigPlace, which looks
// offsets up here. Parameters mean different things by block: register offsets, added to the base,
// for the NVM control and semaphore blocks, but sizes and switches for the memories.
constexpr TengigMount kSecondMounts[] = {
    {B::Control, 0},
    {B::MdioCommand, TengigBoard::kMsca},
    {B::NvmControl, 0, {kEec, kEerd, kEewr}},
    {B::Semaphores, 0, {kSwsm, kSwFwSync}},
    {B::FirmwareStatus, TengigBoard::kFwsm},
    {B::FlashAccess, TengigBoard::kFla},
    {B::HostInterface, TengigBoard::kFlexMng},
    {B::SystemTime, 0},
    {B::I2cLines, 0},
    {B::AnalogCore, TengigBoard::kCoreCtl},
    {B::Pins, TengigBoard::kEsdp},
    {B::Memories, 0, {8, 1, 0}},
    {B::Ipsec, TengigBoard::kIpsTxIdx},
    {B::Link, TengigBoard::kAutoc},
    {B::VfResetEvents, 0},
    {B::FlowDirector, kFdirCtrl},
    {B::DataPath, 0},
    {B::Statistics, 0},
    {B::Interrupts, 0},
    {B::Vfs, 0},
};
// Differs from the second generation in the place of the analog core, the memories' parameters and
// the absent flow director.
constexpr TengigMount kFirstMounts[] = {
    {B::Control, 0},
    {B::MdioCommand, TengigBoard::kMsca},
    {B::NvmControl, 0, {kEec, kEerd, kEewr}},
    {B::Semaphores, 0, {kSwsm, kSwFwSync}},
    {B::FirmwareStatus, TengigBoard::kFwsm},
    {B::FlashAccess, TengigBoard::kFla},
    {B::HostInterface, TengigBoard::kFlexMng},
    {B::SystemTime, 0},
    {B::I2cLines, 0},
    {B::AnalogCore, kAnalogWindowFirst},
    {B::Pins, TengigBoard::kEsdp},
    {B::Memories, 0, {4, 0, 1}},
    {B::Ipsec, TengigBoard::kIpsTxIdx},
    {B::Link, TengigBoard::kAutoc},
    {B::VfResetEvents, 0},
    {B::DataPath, 0},
    {B::Statistics, 0},
    {B::Interrupts, 0},
    {B::Vfs, 0},
};
// The second generation's blocks with the probe register added and the transmit line address no
// longer doubled.
constexpr TengigMount kThirdMounts[] = {
    {B::Control, 0},
    {B::MdioCommand, TengigBoard::kMsca},
    {B::NvmControl, 0, {kEec, kEerd, kEewr}},
    {B::Semaphores, 0, {kSwsm, kSwFwSync}},
    {B::FirmwareStatus, TengigBoard::kFwsm},
    {B::FlashAccess, TengigBoard::kFla},
    {B::HostInterface, TengigBoard::kFlexMng},
    {B::SystemTime, 0},
    {B::I2cLines, 0},
    {B::AnalogCore, TengigBoard::kCoreCtl},
    {B::Pins, TengigBoard::kEsdp},
    {B::Memories, 0, {8, 0, 0}},
    {B::Ipsec, TengigBoard::kIpsTxIdx},
    {B::Link, TengigBoard::kAutoc},
    {B::VfResetEvents, 0},
    {B::FlowDirector, kFdirCtrl},
    {B::DebugProbe, kDebugProbe},
    {B::DataPath, 0},
    {B::Statistics, 0},
    {B::Interrupts, 0},
    {B::Vfs, 0},
};
// The I2C block at 0x15F5C is mounted next to the older one and does not replace it.
constexpr TengigMount kFourthMounts[] = {
    {B::Control, 0},
    {B::MdioCommand, TengigBoard::kMsca},
    {B::NvmControl, 0, {kEec, kEerd, kEewr}},
    {B::Semaphores, 0, {kSwsm, kSwFwSync}},
    {B::FirmwareStatus, TengigBoard::kFwsm},
    {B::FlashAccess, TengigBoard::kFla},
    {B::HostInterface, TengigBoard::kFlexMng},
    {B::SystemTime, 0},
    {B::I2cLines, 0},
    {B::FourthI2cLines, 0},
    {B::AnalogCore, TengigBoard::kCoreCtl},
    {B::Pins, TengigBoard::kEsdp},
    {B::Memories, 0, {8, 0, 0}},
    {B::Ipsec, TengigBoard::kIpsTxIdx},
    {B::Link, TengigBoard::kAutoc},
    {B::VfResetEvents, 0},
    {B::FlowDirector, kFdirCtrl},
    {B::Sideband, kSidebandCtl},
    {B::FirmwareRestarts, kFirmwareRestarts, {0}},
    {B::DataPath, 0},
    {B::Statistics, 0},
    {B::Interrupts, 0},
    {B::Vfs, 0},
};
// Differs from the fourth generation's table only in the restart counter's parameter: with no
// restart counted by the firmware, the register reads 1 here and 0 there.
constexpr TengigMount kEmbeddedXMounts[] = {
    {B::Control, 0},
    {B::MdioCommand, TengigBoard::kMsca},
    {B::NvmControl, 0, {kEec, kEerd, kEewr}},
    {B::Semaphores, 0, {kSwsm, kSwFwSync}},
    {B::FirmwareStatus, TengigBoard::kFwsm},
    {B::FlashAccess, TengigBoard::kFla},
    {B::HostInterface, TengigBoard::kFlexMng},
    {B::SystemTime, 0},
    {B::I2cLines, 0},
    {B::FourthI2cLines, 0},
    {B::AnalogCore, TengigBoard::kCoreCtl},
    {B::Pins, TengigBoard::kEsdp},
    {B::Memories, 0, {8, 0, 0}},
    {B::Ipsec, TengigBoard::kIpsTxIdx},
    {B::Link, TengigBoard::kAutoc},
    {B::VfResetEvents, 0},
    {B::FlowDirector, kFdirCtrl},
    {B::Sideband, kSidebandCtl},
    {B::FirmwareRestarts, kFirmwareRestarts, {1}},
    {B::DataPath, 0},
    {B::Statistics, 0},
    {B::Interrupts, 0},
    {B::Vfs, 0},
};
// Five registers move here: the NVM line register, both semaphore registers, FWSM and FLA. EERD
// and EEWR keep their usual places, so the NVM block's parameters are changed one by one and not
// through its base.
constexpr TengigMount kEmbeddedAMounts[] = {
    {B::Control, 0},
    {B::MdioCommand, TengigBoard::kMsca},
    {B::NvmControl, 0, {0x15FF8, kEerd, kEewr}},
    {B::Semaphores, 0, {0x15F70, 0x15F78}},
    {B::FirmwareStatus, 0x15F74},
    {B::FlashAccess, 0x15F68},
    {B::HostInterface, TengigBoard::kFlexMng},
    {B::SystemTime, 0},
    {B::I2cLines, 0},
    {B::FourthI2cLines, 0},
    {B::AnalogCore, TengigBoard::kCoreCtl},
    {B::Pins, TengigBoard::kEsdp},
    {B::Memories, 0, {8, 0, 0}},
    {B::Ipsec, TengigBoard::kIpsTxIdx},
    {B::Link, TengigBoard::kAutoc},
    {B::VfResetEvents, 0},
    {B::FlowDirector, kFdirCtrl},
    {B::Sideband, kSidebandCtl},
    {B::FirmwareRestarts, kFirmwareRestarts, {0}},
    {B::DataPath, 0},
    {B::Statistics, 0},
    {B::Interrupts, 0},
    {B::Vfs, 0},
};
// The mailbox block starts at 0x200, which puts its mailbox register at 0x200 + 0xFC = 0x2FC. The
// physical function's blocks stay mounted.
constexpr TengigMount kVfMounts[] = {
    {B::Control, 0},
    {B::MdioCommand, TengigBoard::kMsca},
    {B::NvmControl, 0, {kEec, kEerd, kEewr}},
    {B::Semaphores, 0, {kSwsm, kSwFwSync}},
    {B::FirmwareStatus, TengigBoard::kFwsm},
    {B::FlashAccess, TengigBoard::kFla},
    {B::HostInterface, TengigBoard::kFlexMng},
    {B::SystemTime, 0},
    {B::I2cLines, 0},
    {B::AnalogCore, TengigBoard::kCoreCtl},
    {B::Pins, TengigBoard::kEsdp},
    {B::Memories, 0, {8, 0, 0}},
    {B::Ipsec, TengigBoard::kIpsTxIdx},
    {B::Link, TengigBoard::kAutoc},
    {B::VfResetEvents, 0},
    {B::VfMailbox, kVfBuffer},
    {B::DataPath, 0},
    {B::Statistics, 0},
    {B::Interrupts, 0},
    {B::Vfs, 0},
};

// Where a generation's mount table puts one register of a block.
uint32_t placed(G generation, B block, unsigned index) {
    // The block must be mounted in this generation, since the result is used without a null check.
    // The three blocks asked for below are in every mount table. Example: index 1 of the
    // semaphores on the second embedded variant gives 0 + 0x15F78.
    const TengigMount* mount = TengigMountOf(generation, block);
    return mount->base + mount->parameters[index];
}

std::vector<RegisterSpec> build_table(G generation) {
    // The board's common rows come first and the generation's own are appended.
    std::vector<RegisterSpec> rows(std::begin(TengigBoard::kRegisterTable), std::end(TengigBoard::kRegisterTable));
    auto add = [&rows](std::span<const RegisterSpec> more) { rows.insert(rows.end(), more.begin(), more.end()); };
    // Rows over a block's register, at the place the mount table gives it.
    auto add_at = [&rows](std::span<const RegisterSpec> more, uint32_t offset) {
        // Each row is copied, because the shared tables are constant and serve several generations
        // at different offsets.
        for (RegisterSpec row : more) {
            row.offset += offset;
            rows.push_back(row);
        }
    };
    // Index 0 is the block's line register, and index 1 of the semaphores is SW_FW_SYNC. Taking
    // both from the mount table makes the rows follow the registers to 0x15FF8 and 0x15F78 on the
    // second embedded variant.
    const uint32_t lines = placed(generation, B::NvmControl, 0);
    const uint32_t sync = placed(generation, B::Semaphores, 1);
    add_at(kLinesRows, lines);
    add_at(kFirmwareStatusRows, placed(generation, B::FirmwareStatus, 0));
    switch (generation) {
    case G::First:
        add(kFirstRows);
        break;
    case G::Third:
        add_at(kShadowRamLinesRows, lines);
        add_at(kShadowRamSyncRows, sync);
        add(kShadowRamRows);
        break;
    // The fourth generations have the third's shadow RAM rows and their own on top.
    case G::Fourth:
    case G::EmbeddedX:
    case G::EmbeddedA:
        add_at(kShadowRamLinesRows, lines);
        add_at(kShadowRamSyncRows, sync);
        add(kShadowRamRows);
        add(kFourthRows);
        break;
    case G::VirtualFunction:
        add(kVfRows);
        break;
    // The second generation needs no rows beyond the common ones.
    default:
        break;
    }
    return rows;
}

} // namespace

// The register's offset is given to the block itself, so the mount tables place this block at 0.
std::unique_ptr<I2cLinesBlock> TengigFourthI2cLines(I2cBus& bus) {
    return std::make_unique<I2cLinesBlock>(
        kI2cCtl4,
        I2cLinesBlock::Bits{.clock = {.out = kI4ClkOut, .in = kI4ClkIn, .release = kI4ClkOe},
                            .data = {.out = kI4DataOut, .in = kI4DataIn, .release = kI4DataOe},
                            .bit_bang = kI4BbEn},
        bus);
}

TengigGeneration TengigGenerationOfDevice(uint16_t device_id) {
    for (const DeviceRow& row : kDevices)
        if (row.device_id == device_id)
            return row.generation;
    // An unknown id also ends here and is treated as second generation.
    return G::Second;
}

const char* TengigGenerationName(TengigGeneration generation) {
    switch (generation) {
    case G::First:
        return "first generation";
    case G::Second:
        return "second generation";
    case G::Third:
        return "third generation";
    case G::Fourth:
        return "fourth generation";
    case G::EmbeddedX:
        return "fourth generation, first embedded variant";
    case G::EmbeddedA:
        return "fourth generation, second embedded variant";
    case G::VirtualFunction:
        return "virtual function";
    // Reached by a value that names none of the seven generations above.
    default:
        return "by device id";
    }
}

std::span<const RegisterSpec> TengigRegisterTable(TengigGeneration generation) {
    static std::mutex lock;
    // Tables are built on first use and kept for the life of the program. Map nodes do not move
    // when another generation is inserted, and a finished table is not changed, so spans handed
    // out earlier stay valid.
    static std::map<G, std::vector<RegisterSpec>> tables;
    // Covers both the search and the insertion, so two threads asking for the same generation
    // cannot build it twice. Callers read the returned span without the lock.
    const std::lock_guard<std::mutex> guard(lock);
    auto found = tables.find(generation);
    if (found == tables.end())
        found = tables.emplace(generation, build_table(generation)).first;
    return found->second;
}

std::span<const TengigMount> TengigMountTable(TengigGeneration generation) {
    switch (generation) {
    case G::First:
        return kFirstMounts;
    case G::Third:
        return kThirdMounts;
    case G::Fourth:
        return kFourthMounts;
    case G::EmbeddedX:
        return kEmbeddedXMounts;
    case G::EmbeddedA:
        return kEmbeddedAMounts;
    case G::VirtualFunction:
        return kVfMounts;
    // Any value without a table of its own gets the second generation's mounts.
    default:
        return kSecondMounts;
    }
}

// Returns null if the generation lacks the block. The pointer leads into a constant table and
// stays valid; no table mounts a block twice, so the first match is the only one.
const TengigMount* TengigMountOf(TengigGeneration generation, TengigBlock block) {
    for (const TengigMount& mount : TengigMountTable(generation))
        if (mount.block == block)
            return &mount;
    return nullptr;
}

// A register of the second generation's mount table found by its place
// there, and put where this generation's table puts the same register.
uint32_t TengigPlace(TengigGeneration generation, uint32_t offset) {
    for (const TengigMount& mount : kSecondMounts) {
        const TengigMount* here = TengigMountOf(generation, mount.block);
        // A block this generation lacks cannot move anything. The flow director's offset on the
        // first generation, for instance, comes back unchanged.
        if (here == nullptr)
            continue;
        // Example: the usual FWSM offset becomes 0x15F74 on the second embedded variant. Only the
        // exact base is translated, not offsets further inside the block.
        if (mount.base == offset && here->base != offset)
            return here->base;
        // The blocks whose parameters are where their registers sit.
        if (mount.block != B::NvmControl && mount.block != B::Semaphores)
            continue;
        // A zero parameter is an empty slot and must not match offset 0. Example: the usual
        // SW_FW_SYNC offset gives 0 + 0x15F78 on the second embedded variant.
        for (size_t i = 0; i < mount.parameters.size(); ++i)
            if (mount.parameters[i] != 0 && mount.parameters[i] == offset)
                return here->base + here->parameters[i];
    }
    // Registers that stay where they are, or that the table does not know, keep their offset.
    return offset;
}

// ---- the board's generation side --------------------------------------------------------------

void TengigResetGeneration(ModelRegisterFile& regs, TengigGeneration generation, const TengigVariantConfig& v,
                           uint32_t eec, TengigGenerationState& state) {
    // The status register takes its reset value from the variant, at the place where this
    // generation mounts it.
    regs.set_reset_value(TengigMountOf(generation, TengigBlock::FirmwareStatus)->base, v.fwsm);
    if (TengigHasShadowRam(generation)) {
        // The bits are added to the reset value the register already has, so those set by other
        // rows survive. lines_view works out both bits again from the current state.
        const uint32_t lines = regs.reset_value(eec);
        regs.set_reset_value(eec, lines | kEecFlashDone | (state.flash->bank1_valid ? kEecSector1Valid : 0));
    }
    if (TengigFourthGeneration(generation)) {
        regs.set_reset_value(kNwMngIfSel, v.nw_mng_if_sel);
        regs.set_reset_value(kFuses, v.fuses);
        regs.set_reset_value(kFlashRegister4, v.flash_register4);
    }
    // Must match the generation, or the fuse values would land at offsets where this board does
    // not have them.
    const uint32_t* fuses = generation == G::First ? kFusesFirst : kFusesLater;
    regs.set_reset_value(fuses[0], v.unit_fuses[0]);
    regs.set_reset_value(fuses[1], v.unit_fuses[1]);
    // The variant's bits are ORed in, so calling this again with the same variant changes nothing.
    regs.set_reset_value(TengigBoard::kStatus, regs.reset_value(TengigBoard::kStatus) | v.status_bits);
    if (generation == G::VirtualFunction)
        regs.set_reset_value(kVfLinks, v.vf_links);
    // A reset drops a commit in progress and the module read of the NL PHY, and starts the count
    // of semaphore grants again. The flash contents and the choice of valid bank are left alone,
    // as they must survive a reset.
    state.commit_running = false;
    state.commit_reads = 0;
    state.fw_grants = 0;
    state.nl_busy = false;
}

namespace {

// A clause-45 PHY answering `id` in registers 2 and 3 of its PMA device.
std::shared_ptr<MdioPhy> clause45_phy(uint32_t id, std::map<uint32_t, uint16_t> registers) {
    // The id is split over two 16-bit registers: 0x01540220 puts 0x0154 in register 2 and 0x0220
    // in register 3. Entries the caller passed for these two are overwritten.
    registers[1u << 16 | 2] = static_cast<uint16_t>(id >> 16);
    registers[1u << 16 | 3] = static_cast<uint16_t>(id);
    return MdioPhy::clause45(std::move(registers));
}

// Builds the same key as clause45_phy, device number above a 16-bit register: (7, 0xC800) is
// 0x7C800.
constexpr uint32_t mmd(uint32_t device, uint32_t reg) { return device << 16 | reg; }

// The first-generation boards that get the NL PHY and a module behind it.
bool first_fiber(uint16_t device) {
    switch (device) {
    case 0x10C6:
    case 0x10C7:
    case 0x10DB:
    case 0x10E1:
    case 0x10F1:
    case 0x10F4:
        return true;
    default:
        return false;
    }
}

} // namespace

// Fits the parts outside the controller, chosen by generation and then by device id. The EEPROM
// must exist already, because the flash banks are sized from it.
void TengigBoard::install_generation_parts() {
    TengigGenerationState& g = gen_;
    const uint16_t device = config_.device_id;
    // Bits 3-7 hold the address: 0x28 gives 5. Only the embedded variants use it; the other PHYs
    // here sit at address 0.
    const unsigned phy_address = (config_.variant.nw_mng_if_sel >> 3) & 0x1F;
    // Two banks, each as large as the NVM, filled with the value of erased flash. A flash that
    // already has words is kept.
    if (TengigHasShadowRam(generation_) && g.flash->words.empty())
        g.flash->words.assign(2 * eeprom_->words().size(), 0xFFFF);
    // The bypass boards' microcontroller on the pin register.
    if (device == 0x155C || device == 0x155D) {
        g.bypass = std::make_shared<BypassController>();
        // The wiring goes by generation, not by device id. On the third generation the data line
        // from the microcontroller is bit 0x2, also the arbiter's grant; read_pins applies the
        // microcontroller last, so its level is the one seen.
        g.bypass_pins = generation_ == G::Third ? TengigBypassPins{0x4, 0x1, 0x2} : TengigBypassPins{0x80, 0x1, 0x40};
    }

    switch (generation_) {
    case G::First:
        // This generation has its MSI-X capability at 0x60.
        config_space_.bytes()[0x34] = 0x60;
        // 0x11 is the PCI capability id of MSI-X and the next byte links to the capability at
        // 0xA0, so the list runs from 0x60 to 0xA0. The message control word follows at 0x62.
        config_space_.bytes()[0x60] = 0x11;
        config_space_.bytes()[0x61] = 0xA0;
        config_space_.set_word(0x62, config_.msix_control);
        for (uint32_t i = 0x70; i < 0x74; ++i)
            config_space_.bytes()[i] = 0;
        if (first_fiber(device)) {
            // The NL outside PHY, its link up, and the module it reads.
            auto nl = clause45_phy(0x03429050, {{mmd(1, 0xC79F), 0x0001}, {mmd(1, 0xC00C), 0x0000}});
            // A write to 0xC30A is a command to read one byte of the module; 0xC30C then gives its
            // status and 0xC30B the data. The callbacks hold a pointer to the board, so the PHY
            // must not be used after the board is gone.
            nl->on_write_mmd([this](uint32_t dev, uint32_t reg, uint16_t value) {
                if (dev != 1 || reg != 0xC30A)
                    return;
                // The high byte is the bus address with its lowest bit, the direction bit,
                // removed, and the low byte is the offset: 0xA110 reads offset 0x10 of the device
                // at 0xA0.
                const uint8_t address = static_cast<uint8_t>((value >> 8) & 0xFE);
                const uint8_t offset = static_cast<uint8_t>(value);
                // The lookup is made per command, so a module added or removed later is noticed by
                // the next one.
                I2cDevice* module = i2c_.device(address);
                gen_.nl_busy = true;
                gen_.nl_polls = 0;
                // Status and data are settled now and only hidden while busy. 0x1 means that a
                // device answered, 0x2 that none has this address.
                gen_.nl_status = module != nullptr ? 0x1 : 0x2;
                gen_.nl_data = module != nullptr ? module->regs[offset] : 0;
                ++counters_.generations.nl_module_reads;
            });
            nl->on_read_mmd([this](uint32_t dev, uint32_t reg, uint16_t value) -> uint16_t {
                if (dev != 1)
                    return value;
                if (reg == 0xC30C) {
                    const uint64_t polls = faults_.generations.nl_module_polls;
                    // Reading the status is what moves the command on: with a limit of 3, two
                    // reads give 0x3 and the third gives the result. Limits of 0 and 1 both finish
                    // on the first read.
                    if (gen_.nl_busy && polls != kTengigForever && ++gen_.nl_polls >= polls)
                        gen_.nl_busy = false;
                    return gen_.nl_busy ? 0x3 : gen_.nl_status;
                }
                // The byte is returned in the high half: 0x5A reads as 0x5A00.
                if (reg == 0xC30B)
                    return static_cast<uint16_t>(gen_.nl_data << 8);
                return value;
            });
            mdio_.attach(0, nl);
            i2c_.add_device(0xA0, TengigModuleEeprom(TengigModule::Sr));
        }
        break;
    // Both generations share one PHY description. The last three values carry 110, 120 and 50 in
    // their high bytes (0x6E, 0x78, 0x32).
    case G::Third:
    case G::Fourth:
        // The integrated copper PHY: 10GBASE-T and 1000BASE-T, its sensor
        // thresholds and temperature in the high bytes.
        mdio_.attach(0, clause45_phy(0x01540220, {{mmd(1, 0x4), 0x0011},
                                                  {mmd(1, 0xB), 0x0024},
                                                  {mmd(30, 0xC421), 0x6E00},
                                                  {mmd(30, 0xC423), 0x7800},
                                                  {mmd(30, 0xC820), 0x3200}}));
        break;
    case G::EmbeddedX:
    case G::EmbeddedA:
        // The embedded variants differ by what is wired outside the controller, so the device id
        // decides.
        switch (device) {
        case 0x15AD:
        case 0x15AE:
        case 0x15C8: {
            // The outside copper PHY: link up at 10 Gb/s, alarms cleared by
            // reading, the link latched low.
            auto phy = clause45_phy(
                0x01540240,
                {{mmd(1, 0x4), 0x0011}, {mmd(1, 0xB), 0x0024}, {mmd(7, 0x1), 0x0004}, {mmd(7, 0xC800), 0x0007}});
            // Pairs of device and register. Reading one of these clears it, so a driver that needs
            // the value twice has to keep it.
            constexpr std::pair<uint32_t, uint32_t> kAlarms[] = {
                {30, 0xFC00}, {30, 0xFC01}, {30, 0xCC00}, {7, 0xFC00}, {7, 0xCC01}};
            for (const auto& [dev, reg] : kAlarms)
                phy->clear_on_read_mmd(dev, reg);
            // Bit 2 of the status register is the link: once it has dropped, the next read reports
            // it down even if the link is back.
            phy->latch_low_mmd(7, 0x1, 0x0004);
            mdio_.attach(phy_address, phy);
            break;
        }
        case 0x15E4:
        case 0x15E5:
            // Not a clause-45 PHY: its registers are paged through register 22.
            mdio_.attach(phy_address, std::make_shared<MdioPhy>(0x01410DD0, MdioPhy::Paging::Register22));
            break;
        case 0x15AC:
            // The retimer comes first because the expander is built with a pointer to it. Both are
            // then put on the bus as devices of their own, next to the module.
            g.retimer = std::make_shared<I2cRetimer>(0xBE);
            g.expander = std::make_shared<I2cPortExpander>(0xE0, g.retimer);
            i2c_.add_device(g.retimer);
            i2c_.add_device(g.expander);
            i2c_.add_device(0xA0, TengigModuleEeprom(TengigModule::Sr));
            break;
        case 0x15C4:
            i2c_.add_device(0xA0, TengigModuleEeprom(TengigModule::Sr));
            break;
        // The other embedded devices get no outside part.
        default:
            break;
        }
        break;
    default:
        break;
    }
}

// With a chip fitted its bytes are the real contents and the words are a copy, which has to be
// refreshed before it is read.
void TengigFlashBanks::take_from_chip() {
    if (chip == nullptr)
        return;
    const std::vector<uint8_t>& bytes = chip->bytes();
    // The lower byte comes first: 0x34, 0x12 gives 0x1234. The loop ends with the shorter side, so
    // words beyond the end of a small chip keep their values.
    for (size_t i = 0; i < words.size() && 2 * i + 1 < bytes.size(); ++i)
        words[i] = static_cast<uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
}

// The reverse of take_from_chip. It sets the bytes directly, without erase or program steps, so
// the chip's faults do not apply here as they do in commit.
void TengigFlashBanks::put_into_chip() const {
    if (chip == nullptr)
        return;
    std::vector<uint8_t>& bytes = chip->bytes();
    for (size_t i = 0; i < words.size() && 2 * i + 1 < bytes.size(); ++i) {
        bytes[2 * i] = static_cast<uint8_t>(words[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(words[i] >> 8);
    }
}

std::vector<uint16_t> TengigShadowRam::flash_bank(unsigned bank) const {
    // Something else may have written to the chip since the last copy.
    state_.flash->take_from_chip();
    const size_t words = state_.flash->words.size() / 2;
    // Banks are 0 and 1; any other number, or a flash without words, gives an empty result.
    if (bank > 1 || words == 0)
        return {};
    // With 8 words in all, bank 0 is words 0 to 3 and bank 1 is words 4 to 7.
    return {state_.flash->words.begin() + static_cast<std::ptrdiff_t>(bank * words),
            state_.flash->words.begin() + static_cast<std::ptrdiff_t>((bank + 1) * words)};
}

void TengigBoard::load_nvm(const std::vector<uint16_t>& image) {
    std::vector<uint16_t>& words = eeprom_->words();
    std::fill(words.begin(), words.end(), 0xFFFF);
    // A longer image is cut to the NVM's size, and a shorter one leaves the rest at 0xFFFF from
    // the fill above.
    std::copy_n(image.begin(), std::min(image.size(), words.size()), words.begin());
    // The flash must follow, or the next power cycle would bring the old contents back.
    shadow_ram_.load();
}

void TengigShadowRam::load() {
    if (!TengigHasShadowRam(generation_))
        return;
    const std::vector<uint16_t>& words = nvm_.words();
    // Both banks are erased first, so no older image remains in the one that is not valid. The
    // flash must hold twice the NVM's words, as install_generation_parts sets it up.
    std::fill(state_.flash->words.begin(), state_.flash->words.end(), 0xFFFF);
    std::copy(words.begin(), words.end(),
              state_.flash->words.begin() + static_cast<std::ptrdiff_t>(valid_bank() * words.size()));
    state_.flash->put_into_chip();
}

void TengigShadowRam::power_cycle() {
    // The reset comes before the reload. It ends a running commit but does not change which bank
    // is valid, so the copy below still finds the right one.
    reset_board_();
    if (!TengigHasShadowRam(generation_))
        return;
    std::vector<uint16_t>& words = nvm_.words();
    state_.flash->take_from_chip();
    // The shadow RAM is loaded again from the valid bank, so changes that were never committed are
    // lost here.
    const auto bank = state_.flash->words.begin() + static_cast<std::ptrdiff_t>(valid_bank() * words.size());
    std::copy(bank, bank + static_cast<std::ptrdiff_t>(words.size()), words.begin());
}

// With a whole flash chip the commit is the chip's own erase of the other
// bank and its programs there, so that the chip's faults apply to it as to
// any other write; a chip that stays busy does not carry a step out and
// the commit is not done. The controller takes the bank for the valid one
// once every step was carried out, whatever the chip kept of it.
bool TengigShadowRam::commit() {
    const std::vector<uint16_t>& words = nvm_.words();
    // The commit goes to the bank not in use, so the valid one stays whole if a step fails.
    const unsigned other = valid_bank() == 0 ? 1u : 0u;
    TengigFlashBanks& banks = *state_.flash;
    if (banks.chip != nullptr) {
        SpiFlash& chip = *banks.chip;
        const auto bank_bytes = static_cast<uint32_t>(2 * words.size());
        // With 0x800 words a bank takes 0x1000 bytes, so bank 1 starts at byte 0x1000.
        const uint32_t first = other * bank_bytes;
        // A failure leaves the valid bank and the counter unchanged. A later try starts again from
        // the erase.
        if (!chip.erase_range(first, bank_bytes))
            return false;
        for (size_t w = 0; w < words.size(); ++w) {
            const auto at = static_cast<uint32_t>(first + 2 * w);
            // Low byte first, the order take_from_chip expects. A refused low byte ends the commit
            // before the high byte is tried.
            if (!chip.program_byte(at, static_cast<uint8_t>(words[w])) ||
                !chip.program_byte(at + 1, static_cast<uint8_t>(words[w] >> 8)))
                return false;
        }
        // The words are read back and not copied from the NVM, so they show what the chip really
        // kept.
        banks.take_from_chip();
    } else {
        std::copy(words.begin(), words.end(), banks.words.begin() + static_cast<std::ptrdiff_t>(other * words.size()));
    }
    // The switch of banks comes last: until here a reload would still use the old image. The
    // counter covers completed commits only.
    banks.bank1_valid = other == 1;
    ++counters_.flash_commits;
    return true;
}

// ---- side effects: reads -----------------------------------------------------------------------

uint32_t TengigShadowRam::lines_view(uint32_t value) {
    if (!TengigHasShadowRam(generation_))
        return value;
    TengigGenerationState& g = state_;
    // Reads of the line register drive the commit, so it has to be advanced before the bits are
    // worked out. With a limit of 2 the first read shows the done bit clear, and the second
    // commits and shows it set.
    if (g.commit_running) {
        const uint64_t polls = faults_.commit_polls;
        // A commit the chip does not carry out (it stays busy) is tried
        // again on the next read.
        if (polls != kTengigForever && ++g.commit_reads >= polls && commit())
            g.commit_running = false;
    }
    // Neither bit is taken from the stored value; both follow the current state, so the read that
    // completes a commit also shows the new valid bank.
    value &= ~(kEecFlashDone | kEecSector1Valid);
    if (!g.commit_running)
        value |= kEecFlashDone;
    if (g.flash->bank1_valid)
        value |= kEecSector1Valid;
    return value;
}

uint32_t TengigShadowRam::sync_view(uint32_t value) {
    if (!TengigHasShadowRam(generation_))
        return value;
    const TengigGenerationFaults& f = faults_;
    // The semaphore looks taken on every read and is never granted.
    if (f.regsmp_stuck)
        return value | kRegsmp;
    // The reader who finds the bit clear has taken the semaphore: it is stored as set but returned
    // clear, so the next read finds it taken until software writes it back to 0.
    if ((value & kRegsmp) == 0) {
        regs_.set(sync_, value | kRegsmp);
        ++counters_.regsmp_grants;
        ++state_.fw_grants;
        return value;
    }
    // Grants are counted since the last reset. With a hold of 1, reads made under the first grant
    // show the firmware's bits, and those after the second grant do not. The read that takes the
    // semaphore returns above and does not add them.
    if (f.fw_hold_grants == kTengigForever || state_.fw_grants <= f.fw_hold_grants)
        value |= f.fw_hold_bits;
    return value;
}

// ---- side effects: writes -----------------------------------------------------------------------

void TengigShadowRam::lines_written(uint32_t value) {
    // Other writes of the register do not touch a running commit.
    if (!TengigHasShadowRam(generation_) || (value & kEecFlashUpdate) == 0)
        return;
    state_.commit_running = true;
    // A second request while a commit is running starts the count of reads again.
    state_.commit_reads = 0;
    // A limit of 0 commits within the write. If the chip refuses, the commit stays running and
    // lines_view tries it again on the next read.
    if (faults_.commit_polls == 0 && commit())
        state_.commit_running = false;
}

std::span<const TengigDeviceGeneration> TengigDevices() {
    // Built once, on the first call, and initialised safely even if several threads arrive
    // together. The vector is never changed afterwards, so the returned span stays valid.
    static const std::vector<TengigDeviceGeneration> rows = [] {
        std::vector<TengigDeviceGeneration> out;
        for (const DeviceRow& row : kDevices)
            out.push_back({row.device_id, row.generation});
        return out;
    }();
    return rows;
}

} // namespace sim
