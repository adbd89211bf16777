// A register-level model of a gigabit server-family controller function, as
// the chip layer drives it: the NVM control and read registers over an SPI
// (or Microwire) EEPROM, the hardware and software/firmware semaphores, the
// status and firmware-mode registers, PHYs on the MDIC management bus, I2C
// devices behind the I2C command register and the bit-banged I2C lines, a
// host-interface RAM with a firmware stand-in, and faults on demand.
//
// The registers are the table below (generic access rules and reset values,
// see models/parts/register_file.h) and the register file is the board's
// mount table: the shared engines' blocks (MDIO command, NVM control,
// semaphores, host interface, system time, I2C lines) and the board's own
// blocks, whose row hooks are every side effect. Registers no row names
// read back what was written (reset value 0). Functions of one board share
// one EEPROM by sharing the model of the part.
//
// The board's own blocks and parts, each reached by one accessor:
//   - control(): CTRL (resets, the target time's pin), STATUS, the EECD bits
//     a test sets, CTRL_EXT (the NVM reload), receive address 0 from the NVM
//     (gigabit_board.cpp, gigabit_reset_values.cpp);
//   - i2c(): the I2C command register's PHYs and module bytes, and the
//     devices on the bit-banged lines (gigabit_board.cpp);
//   - data_path(): the link PHY, the frame path out and in, the loopbacks,
//     the receive filter with pool classification, the descriptor caches;
//     its queue registers over the ring engine (ring()) and the MAC counters
//     with their map (statistics()) are blocks of its own (gigabit_rings.cpp,
//     gigabit_tso.cpp, gigabit_sctp.cpp);
//   - packet_buffer(): the packet buffer its blocks reach (PBA, line access,
//     the FIFO window; gigabit_packet_buffer.h);
//   - interrupts(): the cause registers and masks, MSI-X delivery
//     (gigabit_interrupts.cpp);
//   - features(): the LED log, the wake-up status, the IPsec receive table,
//     the receive steering and RSS, the circuit-breaker window and filters
//     (gigabit_features.cpp, gigabit_breaker.cpp);
//   - thermal(): the thermal sensor (gigabit_thermal.cpp);
//   - qav(): the Qav transmit scheduler (gigabit_qav.cpp);
//   - sriov(): the physical function's side of its virtual functions
//     (gigabit_sriov.h);
//   - ondie(): the on-die-NVM controller (gigabit_ondie.h);
//   - time(), semaphores(), host_interface(): the shared engines' blocks.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <memory>
#include <vector>

#include "gigabit_packet_buffer.h"
#include "host/sim_physical.h"
#include "models/parts/dma_port.h"
#include "models/parts/mac_counters.h"
#include "models/parts/ring_engine.h"
#include "models/wire/wire.h"
#include "models/parts/gigabit_microwire_eeprom.h"
#include "models/parts/i2c_bus.h"
#include "models/parts/i2c_lines_block.h"
#include "models/parts/host_interface_block.h"
#include "models/parts/mdio_command_block.h"
#include "models/parts/mdio_phy.h"
#include "models/parts/message_interrupts.h"
#include "models/parts/nvm_control_block.h"
#include "models/parts/register_block.h"
#include "models/parts/register_file.h"
#include "models/parts/semaphore_block.h"
#include "models/parts/spi_eeprom.h"
#include "models/parts/system_time_block.h"

namespace sim {

class OnDieNvm;
struct OnDieConfig;
class GigabitSriov;
class PciBus;
class PciFunction;

// What a server-family function is built with: its PCI identity (which the
// placement call, gigabit_machine.h, writes into its configuration space),
// its NVM straps, its data-path generation and sizes.
struct GigabitBoardConfig {
    // ---- the PCI identity -------------------------------------------------------------------
    uint16_t vendor_id = 0x8086;
    uint16_t device_id = 0x1521;
    uint16_t subsystem_vendor_id = 0x8086;
    uint16_t subsystem_id = 0x0001;
    uint8_t revision_id = 1;
    // ---- NVM and firmware -------------------------------------------------------------------
    unsigned lan_id = 0;
    unsigned size_field = 6;    // EECD bits 14:11: 2^(n + 6) words
    bool nvm_present = true;    // EECD bit 8
    bool auto_read_done = true; // EECD bit 9
    bool grant_required = true; // bit-bang lines work only while granted
    uint32_t fwsm = 0;
    uint32_t ctrl_ext = 0;
    // First NVM word of this function's LAN section, whose words 0-2
    // the hardware loads into receive address 0 at reset; negative: no
    // address is loaded.
    int mac_section = -1;
    // EECD bit 19: a flash is fitted.
    bool flash_detected = false;
    // ---- the data path ----------------------------------------------------------------------
    // The generation's data-path differences.
    enum class Generation : uint8_t {
        Pavu,     // the Quarrin board's: the four-port packet buffer, pool bitmaps
        Zelmoran, // pool bitmaps, the three-region buffer sizes
        Yeskarn,  // pool numbers, the paged FIFO window
    };
    Generation generation = Generation::Pavu;
    unsigned queues = 8;
    // Packet buffer settings: PBA's reset value and the buffer's size in
    // KB (PBA's transmit share is the rest); the size registers' reset
    // values; the port enables of register 0x5B30.
    uint32_t pba = 0;
    uint32_t packet_buffer_kb = 64;
    uint32_t rx_packet_buffer_size = 0;
    uint32_t tx_packet_buffer_size = 0;
    uint32_t switch_packet_buffer_size = 0;
    uint32_t port_enables = 0x00011104; // four ports
    // Where a fitted circuit breaker keeps its registers (gigabit_breaker.cpp);
    // Direct also sets capability 0x5B84 bit 3.
    enum class Breaker : uint8_t { None, Direct, Window };
    Breaker breaker = Breaker::None;
    // The Qav transmit scheduler.
    bool qav = false;
    // Chipset functions: queue 0 runs on the unit enables alone.
    bool queue_zero_on_units = false;
    // ---- interrupts (gigabit_interrupts.cpp) ------------------------------------------------
    // How extended causes reach MSI-X vectors: bit i to entry i, by the
    // per-vector bitmaps 0x1600 + 4i, or (ICR causes 20-24) by IVAR.
    enum class InterruptMapping : uint8_t { Direct, Bitmaps, Ivar };
    InterruptMapping interrupt_mapping = InterruptMapping::Direct;
};

// ---- generations ------------------------------------------------------------------------------
// What each data-path generation sets in the blocks it mounts: the system
// time's rate and latch, the FIFO window paged 4 KB at a time, pool numbers
// (not bitmaps) in the receive addresses' pool field, the SCTP receive
// check.
struct GigabitGenerationRow {
    GigabitBoardConfig::Generation generation;
    SystemTimeBlock::Rate time_rate;
    SystemTimeBlock::Latch time_latch;
    bool paged_fifo;
    bool pool_numbers;
    bool sctp_check;
};
// clang-format off
inline constexpr GigabitGenerationRow kGigabitGenerations[] = {
    {GigabitBoardConfig::Generation::Pavu,     SystemTimeBlock::Rate::Nanosecond,      SystemTimeBlock::Latch::LatchRegister,  false, false, true},
    {GigabitBoardConfig::Generation::Zelmoran, SystemTimeBlock::Rate::PeriodIncrement, SystemTimeBlock::Latch::LowLatchesTime, false, false, false},
    {GigabitBoardConfig::Generation::Yeskarn,  SystemTimeBlock::Rate::PeriodIncrement, SystemTimeBlock::Latch::LowLatchesTime, true,  true,  false},
};
// clang-format on
constexpr const GigabitGenerationRow& gigabit_generation(GigabitBoardConfig::Generation generation) {
    for (const GigabitGenerationRow& row : kGigabitGenerations)
        if (row.generation == generation)
            return row;
    return kGigabitGenerations[0];
}

// Per-queue registers: queues 0-3 in the first bank, 4 and up in the second
// (the offsets within a queue's block are GigabitBoard::kBaseLow and on).
constexpr uint32_t gigabit_rx_queue(unsigned q, uint32_t reg) {
    return q < 4 ? 0x2800 + 0x100 * q + reg : 0xC000 + 0x40 * q + reg;
}
constexpr uint32_t gigabit_tx_queue(unsigned q, uint32_t reg) {
    return q < 4 ? 0x3800 + 0x100 * q + reg : 0xE000 + 0x40 * q + reg;
}
// Receive address entries: 0-15 from 0x5400, 16 and up from 0x54E0.
constexpr uint32_t gigabit_receive_address(unsigned entry) {
    return entry < 16 ? 0x5400 + 8 * entry : 0x54E0 + 8 * (entry - 16);
}

// The board's blocks, one accessor each: the record a board derives from
// (`Board` names the board, whose members the blocks are). The board's own
// member functions are its construction, access, reset and parts.
template <class Board> class GigabitBlocks {
  public:
    // The control registers, the I2C lines, the data path, the interrupt
    // causes, the features (LED log, wake-up, IPsec, circuit breaker), the
    // thermal sensor, Qav, the SR-IOV mailboxes, the on-die controller.
    decltype(auto) control() { return (board().control_); }
    decltype(auto) i2c() { return (board().i2c_); }
    decltype(auto) data_path() { return (board().data_path_); }
    decltype(auto) interrupts() { return (board().interrupts_); }
    decltype(auto) features() { return (board().features_); }
    decltype(auto) thermal() { return board().thermal_.sensor(); }
    decltype(auto) qav() { return (board().qav_); }
    decltype(auto) sriov() { return (board().sriov_); }
    decltype(auto) ondie() { return (board().ondie_); }
    // The shared engines: the system time (and its stamps), the semaphores
    // (SWSM, SW_FW_SYNC with the firmware's holds), the host interface (its
    // RAM and the firmware stand-in).
    decltype(auto) time() { return (board().time_); }
    decltype(auto) semaphores() { return (board().semaphores_); }
    decltype(auto) host_interface() { return (board().host_interface_); }

  private:
    Board& board() { return static_cast<Board&>(*this); }
};

class GigabitBoard : public MmioDevice, public GigabitBlocks<GigabitBoard> {
  public:
    // ---- registers ----------------------------------------------------------------------
    static constexpr uint32_t kCtrl = 0x0000;
    static constexpr uint32_t kStatus = 0x0008;
    static constexpr uint32_t kEecd = 0x0010;
    static constexpr uint32_t kEerd = 0x0014;
    static constexpr uint32_t kCtrlExt = 0x0018;
    static constexpr uint32_t kMdic = 0x0020;
    static constexpr uint32_t kIcr = 0x00C0;
    static constexpr uint32_t kMngCfg = 0x1010;
    static constexpr uint32_t kI2cCmd = 0x1028;
    static constexpr uint32_t kI2cParams = 0x102C;
    static constexpr uint32_t kRal0 = 0x5400;
    static constexpr uint32_t kRah0 = 0x5404;
    static constexpr uint32_t kSwsm = 0x5B50;
    static constexpr uint32_t kFwsm = 0x5B54;
    static constexpr uint32_t kSwFwSync = 0x5B5C;
    static constexpr uint32_t kHostRam = 0x8800; // the host-interface block's RAM
    static constexpr uint32_t kHicr = kHostRam + HostInterfaceBlock::kHicr;
    // The data path.
    static constexpr uint32_t kSerdesControl = 0x0024;
    static constexpr uint32_t kRctl = 0x0100;
    static constexpr uint32_t kTctl = 0x0400;
    static constexpr uint32_t kTipg = 0x0410;
    static constexpr uint32_t kPba = 0x1000;
    static constexpr uint32_t kRxPacketBufferSize = 0x2404;
    static constexpr uint32_t kRxCacheBank = 0x25FC;
    static constexpr uint32_t kSwitchPacketBufferSize = 0x3004;
    static constexpr uint32_t kFifoAccess = 0x3100;
    static constexpr uint32_t kFifoData = 0x3110; // four dwords
    static constexpr uint32_t kFifoPage = 0x3400;
    static constexpr uint32_t kTxPacketBufferSize = 0x3404;
    static constexpr uint32_t kTxCacheBank = 0x35FC;
    static constexpr uint32_t kStatistics = 0x4000; // 0x4000-0x413C
    static constexpr uint32_t kRxCsum = 0x5000;
    static constexpr uint32_t kRfctl = 0x5008;
    static constexpr uint32_t kMta = 0x5200;  // 128 dwords
    static constexpr uint32_t kVfta = 0x5600; // 128 dwords
    static constexpr uint32_t kMrqc = 0x5818;
    static constexpr uint32_t kPoolControl = 0x581C;
    static constexpr uint32_t kVmolr = 0x5AD0;
    static constexpr uint32_t kPortEnables = 0x5B30;
    static constexpr uint32_t kRxCacheWindow = 0x6000; // 1024 dwords
    static constexpr uint32_t kTxCacheWindow = 0x7000;
    static constexpr uint32_t kFifoWindow = 0x10000; // to 0x1FFFF
    // Features (gigabit_features.cpp).
    static constexpr uint32_t kLedControl = 0x0E00;
    static constexpr uint32_t kEeeControl = 0x0E30;
    static constexpr uint32_t kWakeUpControl = 0x5808;
    static constexpr uint32_t kWakeUpStatus = 0x5810;
    static constexpr uint32_t kTupleQueue = 0x59E0;     // eight filters
    static constexpr uint32_t kTupleImmediate = 0x5A80; // eight filters
    static constexpr uint32_t kCircuitCommand = 0x5B60; // address 0x5B64, read data 0x5B68, write data 0x5B6C
    static constexpr uint32_t kUnitIdLow = 0x5B7C;
    static constexpr uint32_t kUnitIdHigh = 0x5B80;
    static constexpr uint32_t kRedirectionTable = 0x5C00; // 32 dwords
    static constexpr uint32_t kHashKey = 0x5C80;          // 10 dwords
    static constexpr uint32_t kEtherTypeFilter = 0x5CB0;  // eight filters
    static constexpr uint32_t kThermal = 0x8100;          // to 0x8110
    static constexpr uint32_t kIpsecCommand = 0xB400, kIpsecSalt = 0xB404, kIpsecIndex = 0xB408;
    static constexpr uint32_t kIpsecSpi = 0xB40C, kIpsecKey = 0xB410, kIpsecAddress = 0xB420;
    static constexpr uint32_t kSystemTimeLow = 0xB600, kSystemTimeHigh = 0xB604, kTimeIncrement = 0xB608;
    static constexpr uint32_t kTimeAdjustLow = 0xB60C, kTimeAdjustHigh = 0xB610;
    static constexpr uint32_t kTxStampControl = 0xB614, kTxStampLow = 0xB618, kTxStampHigh = 0xB61C;
    static constexpr uint32_t kRxStampControl = 0xB620, kRxStampLow = 0xB624, kRxStampHigh = 0xB628;
    static constexpr uint32_t kRxSequence = 0xB630, kAuxControl = 0xB640, kTarget0Low = 0xB644;
    static constexpr uint32_t kTarget0High = 0xB648, kTimeLatch = 0xB6F8;
    static constexpr uint32_t kStampValid = 0x1, kStampEnable = 0x10, kIpsecBusy = 0x80000000;
    static constexpr uint32_t kIpsecValid = 0x40000000, kIpsecInUse = 0x0001FF00, kCircuitDone = 0x4;
    static constexpr uint32_t kCtrlSdp0 = 1u << 18;
    static constexpr unsigned kMaxQueues = 16;
    static constexpr unsigned kReceiveAddresses = 24;

    // Per-queue registers: gigabit_rx_queue() and gigabit_tx_queue() above.
    // Offsets within a queue's block.
    static constexpr uint32_t kBaseLow = 0x00, kBaseHigh = 0x04, kLength = 0x08, kSrrctl = 0x0C, kHead = 0x10;
    static constexpr uint32_t kTail = 0x18, kQueueControl = 0x28, kHeadWritebackLow = 0x38;
    static constexpr uint32_t kHeadWritebackHigh = 0x3C;
    // Receive address entries: gigabit_receive_address() above.

    // CTRL
    static constexpr uint32_t kCtrlReset = 0x04000000, kCtrlDeviceReset = 0x20000000;
    // STATUS
    static constexpr uint32_t kStatusFunction = 0x0000000C, kStatusResetDone = 0x00100000;
    // EECD
    static constexpr uint32_t kEecdSk = 0x1, kEecdCs = 0x2, kEecdDi = 0x4, kEecdDo = 0x8, kEecdReq = 0x40;
    static constexpr uint32_t kEecdGnt = 0x80, kEecdPresent = 0x100, kEecdAutoRead = 0x200, kEecdAddrBits = 0x400;
    static constexpr uint32_t kEecdErrors = 0x38000, kEecdErrorClear = 0x40000, kEecdFlashDetected = 0x80000;
    // EERD
    static constexpr uint32_t kEerdStart = 0x1, kEerdDone = 0x2;
    // CTRL_EXT
    static constexpr uint32_t kCtrlExtNvmReload = 0x2000;
    // MDIC (the MDIO command block's)
    static constexpr uint32_t kMdicRead = MdioCommandBlock::kMdicRead, kMdicReady = MdioCommandBlock::kMdicReady;
    static constexpr uint32_t kMdicError = MdioCommandBlock::kMdicError;
    // I2CCMD
    static constexpr uint32_t kI2cCmdRead = 0x08000000, kI2cCmdReady = 0x20000000, kI2cCmdError = 0x80000000;
    // I2C parameters (the bit-banged lines)
    static constexpr uint32_t kI2cClkOut = 0x200, kI2cDataOut = 0x400, kI2cDataOeN = 0x800, kI2cDataIn = 0x1000;
    static constexpr uint32_t kI2cClkOeN = 0x2000, kI2cClkIn = 0x4000;
    // CTRL
    static constexpr uint32_t kCtrlFullDuplex = 0x1, kCtrlSetLinkUp = 0x40, kCtrlSpeed = 0x300;
    static constexpr uint32_t kCtrlForceSpeed = 0x800, kCtrlForceDuplex = 0x1000, kCtrlVlanMode = 0x40000000;
    static constexpr uint32_t kCtrlPhyReset = 0x80000000;
    // STATUS
    static constexpr uint32_t kStatusFullDuplex = 0x1, kStatusLinkUp = 0x2, kStatusSpeed = 0xC0;
    // RCTL
    static constexpr uint32_t kRctlEnable = 0x2, kRctlStoreBad = 0x4, kRctlUnicastPromiscuous = 0x8;
    static constexpr uint32_t kRctlMulticastPromiscuous = 0x10, kRctlLongPackets = 0x20, kRctlLoopback = 0xC0;
    static constexpr uint32_t kRctlMacLoopback = 0x40, kRctlMulticastOffset = 0x3000, kRctlBroadcast = 0x8000;
    static constexpr uint32_t kRctlVlanFilter = 0x40000, kRctlBufferSize = 0x30000, kRctlSizeExtension = 0x2000000;
    static constexpr uint32_t kRctlStripCrc = 0x4000000;
    // TCTL
    static constexpr uint32_t kTctlEnable = 0x2, kTctlPadShort = 0x8;
    // Queue control (TXDCTL, RXDCTL)
    static constexpr uint32_t kQueueEnable = 0x2000000;
    // Packet buffer access
    static constexpr uint32_t kFifoLoad = 0x40000000, kFifoStore = 0x80000000;
    // SWSM
    static constexpr uint32_t kSwsmSmbi = 0x1, kSwsmSwesmbi = 0x2;
    // HICR
    static constexpr uint32_t kHicrEnable = 0x1, kHicrCommand = 0x2, kHicrStatusValid = 0x4;
    // Register tests: the flow-control and VLAN registers a device reset
    // restores, EECD's flash-write-disable bit, the PHY advertisement reset.
    static constexpr uint32_t kFcal = 0x0028, kFcah = 0x002C, kFct = 0x0030, kVet = 0x0038;
    static constexpr uint32_t kEecdFlashWriteDisable = 0x10;
    static constexpr uint16_t kPhyAdvertisementReset = 0x01E1;
    // The on-die-NVM controller's shadow-RAM status (gigabit_shadow_ram.cpp).
    static constexpr uint32_t kShadowControl = 0x12010;

    // clang-format off
    static constexpr RegisterSpec kRegisterTable[] = {
        // name                 offset      access                   reset        bits                  driven
        {"CTRL",                kCtrl,      Access::ReadWrite},
        {"CTRL.RST",            kCtrl,      Access::SelfClearing,    0,           kCtrlReset | kCtrlDeviceReset},
        // Function number, from the configuration; the rest a test sets.
        {"STATUS",              kStatus,    Access::ReadOnly},
        {"STATUS.DEV_RST_SET",  kStatus,    Access::WriteOneToClear, 0,           kStatusResetDone},
        // EECD and EERD are the NVM control block's; presence, auto-read
        // done and size from the configuration; the error bits a test sets;
        // the flash-detected bit likewise.
        {"EECD.ERROR_CLR",      kEecd,      Access::SelfClearing,    0,           kEecdErrorClear},
        {"CTRL_EXT",            kCtrlExt,   Access::ReadWrite},       // reset from the configuration
        {"ICR",                 kIcr,       Access::ClearOnRead},
        {"MNG_CFG",             kMngCfg,    Access::ReadWrite,       0x003C0000},
        {"I2CCMD",              kI2cCmd,    Access::ReadWrite},
        {"I2CCMD.DATA.READY",   kI2cCmd,    Access::ReadWrite,       0,           0xFFFF | kI2cCmdReady | kI2cCmdError, true},
        {"I2CPARAMS",           kI2cParams, Access::ReadWrite},
        {"I2CPARAMS.IN",        kI2cParams, Access::ReadOnly,        0,           kI2cDataIn | kI2cClkIn, true},
        // Receive address 0, loaded from the LAN section at reset.
        {"RAL0",                kRal0,      Access::ReadWrite},
        {"RAH0",                kRah0,      Access::ReadWrite},
        // SWSM and SW_FW_SYNC are the semaphore block's, HICR and its RAM
        // the host-interface block's.
        {"FWSM",                kFwsm,      Access::ReadWrite},       // reset from the configuration
        // ---- the data path -------------------------------------------------------------------
        // Link, speed and duplex follow the forcing bits of CTRL, else the link.
        {"STATUS.LU.SPEED.FD",  kStatus,    Access::ReadOnly,        0,           kStatusFullDuplex | kStatusLinkUp | kStatusSpeed, true},
        {"SCTL",                kSerdesControl, Access::ReadWrite},
        {"RCTL",                kRctl,      Access::ReadWrite},
        {"TCTL",                kTctl,      Access::ReadWrite},
        {"TIPG",                kTipg,      Access::ReadWrite},
        // The receive share in KB; the transmit share is the rest of the buffer.
        {"PBA",                 kPba,       Access::ReadWrite},       // reset from the configuration
        {"PBA.TX",              kPba,       Access::ReadOnly,        0,           0xFFFF0000, true},
        {"RXPBS",               kRxPacketBufferSize, Access::ReadWrite}, // reset from the configuration
        {"TXPBS",               kTxPacketBufferSize, Access::ReadWrite},
        {"SWPBS",               kSwitchPacketBufferSize, Access::ReadWrite},
        {"PBACL",               kFifoAccess, Access::ReadWrite},
        {"PBACL.LOAD.STORE",    kFifoAccess, Access::SelfClearing,   0,           kFifoLoad | kFifoStore},
        {"PBDATA",              kFifoData,  Access::ReadWrite,       0,           0xFFFFFFFF,           false, 4},
        {"FIFO_PAGE",           kFifoPage,  Access::ReadWrite},
        {"RXCACHE_BANK",        kRxCacheBank, Access::ReadWrite},
        {"TXCACHE_BANK",        kTxCacheBank, Access::ReadWrite},
        {"PORT_ENABLES",        kPortEnables, Access::ReadOnly},      // reset from the configuration
        {"RXCSUM",              kRxCsum,    Access::ReadWrite},
        {"RFCTL",               kRfctl,     Access::ReadWrite},
        {"MRQC",                kMrqc,      Access::ReadWrite},
        {"VT_CTL",              kPoolControl, Access::ReadWrite},
        {"VMOLR",               kVmolr,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, kMaxQueues},
        // Queues 0-3, then 4-15.
        {"RDBAL",               0x2800,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 4, 0x100},
        {"RDBAL",               0xC100,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 12, 0x40},
        {"RDBAH",               0x2804,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 4, 0x100},
        {"RDBAH",               0xC104,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 12, 0x40},
        {"RDLEN",               0x2808,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 4, 0x100},
        {"RDLEN",               0xC108,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 12, 0x40},
        {"SRRCTL",              0x280C,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 4, 0x100},
        {"SRRCTL",              0xC10C,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 12, 0x40},
        {"RDH",                 0x2810,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 4, 0x100},
        {"RDH",                 0xC110,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 12, 0x40},
        {"RDT",                 0x2818,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 4, 0x100},
        {"RDT",                 0xC118,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 12, 0x40},
        {"RXDCTL",              0x2828,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 4, 0x100},
        {"RXDCTL",              0xC128,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 12, 0x40},
        {"TDBAL",               0x3800,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 4, 0x100},
        {"TDBAL",               0xE100,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 12, 0x40},
        {"TDBAH",               0x3804,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 4, 0x100},
        {"TDBAH",               0xE104,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 12, 0x40},
        {"TDLEN",               0x3808,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 4, 0x100},
        {"TDLEN",               0xE108,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 12, 0x40},
        {"TDH",                 0x3810,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 4, 0x100},
        {"TDH",                 0xE110,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 12, 0x40},
        {"TDT",                 0x3818,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 4, 0x100},
        {"TDT",                 0xE118,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 12, 0x40},
        {"TXDCTL",              0x3828,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 4, 0x100},
        {"TXDCTL",              0xE128,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 12, 0x40},
        {"TDWBAL",              0x3838,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 4, 0x100},
        {"TDWBAL",              0xE138,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 12, 0x40},
        {"TDWBAH",              0x383C,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 4, 0x100},
        {"TDWBAH",              0xE13C,     Access::ReadWrite,       0,           0xFFFFFFFF,           false, 12, 0x40},
        // Statistics clear when read; the 64-bit octet counters clear when
        // their high half is read.
        {"statistics",          kStatistics, Access::ClearOnRead,    0,           0xFFFFFFFF,           false, 80},
        {"GORCL",               0x4088,     Access::ReadOnly},
        {"GOTCL",               0x4090,     Access::ReadOnly},
        {"TORL",                0x40C0,     Access::ReadOnly},
        {"TOTL",                0x40C8,     Access::ReadOnly},
        {"SCVPC",               0x4228,     Access::ClearOnRead},
        // ---- features ----------------------------------------------------------------------
        {"LEDCTL",              kLedControl, Access::ReadWrite},      // every write logged with its time
        // The LPI and autonegotiation status bits are the board's to set.
        {"EEER",                kEeeControl, Access::ReadWrite},
        {"EEER.STATUS",         kEeeControl, Access::ReadOnly,       0,           0xE0000000},
        {"WUC",                 kWakeUpControl, Access::ReadWrite},
        // The events of received frames the wake-up control asks for.
        {"WUS",                 kWakeUpStatus, Access::WriteOneToClear},
        {"CB_CMD",              kCircuitCommand, Access::ReadWrite},
        {"CB_CMD.DONE",         kCircuitCommand, Access::ReadOnly,   0,           kCircuitDone,         true},
        // The unit identification and the thermal sensors are board settings.
        {"UNIT_ID",             kUnitIdLow, Access::ReadOnly,        0,           0xFFFFFFFF,           false, 2},
        {"THERMAL",             kThermal,   Access::ReadOnly,        0,           0xFFFFFFFF,           false, 5},
        {"IPSRXIDX",            kIpsecIndex, Access::ReadWrite},
        {"IPSRXIDX.BUSY.USED",  kIpsecIndex, Access::ReadOnly,       0,           kIpsecBusy | kIpsecInUse, true},
        {"IPSRXIDX.VALID",      kIpsecIndex, Access::SelfClearing,   0,           kIpsecValid},
        // The system time and the stamps are the system-time block's.
    };
    // clang-format on

    // ---- configuration ----------------------------------------------------------------------
    using Config = GigabitBoardConfig;
    using Breaker = GigabitBoardConfig::Breaker;
    using GenerationRow = GigabitGenerationRow;

    // ---- faults on demand ---------------------------------------------------------------
    // The blocks' faults: MDIC (mdic_never_ready, mdic_error,
    // mdic_wrong_echo), the NVM control (grant_withheld, grant_withheld_at,
    // eerd_never_done), the semaphores (smbi_stuck, swesmbi_blocked), the
    // host interface (firmware_silent) and the system time
    // (stamps_never_latch).
    struct Faults : MdioCommandBlock::Faults,
                    NvmControlBlock::Faults,
                    SemaphoreBlock::Faults,
                    HostInterfaceBlock::Faults,
                    SystemTimeBlock::Faults {
        bool i2ccmd_never_ready = false; // I2CCMD ready bit never sets
        // Features.
        uint64_t ipsec_busy_reads = 0;   // the IPsec table reads busy this many times after a command
        bool ipsec_busy_forever = false; // ... or for ever
        bool circuit_never_done = false; // the circuit-breaker window never finishes
        // Register tests (gigabit_reset_values.cpp): a register that reads a
        // wrong value after a device reset; bits stuck at 1 on the 32-bit
        // reads of one register (read() adds them to what the mount table
        // answers); the link PHY's advertisement register ignoring writes.
        uint32_t wrong_reset_offset = 0xFFFFFFFFu;
        uint32_t wrong_reset_value = 0;
        uint32_t stuck_offset = 0xFFFFFFFFu;
        uint32_t stuck_bits = 0;
        bool phy_advertisement_stuck = false;
        // The data path's faults are the ring engine's (ring().faults()):
        // completions withheld or held, write-back lengths above what was
        // written, no receive descriptors; bus mastering is the PCI command
        // register's; head and tail are forced through registers().on_read.
    };

    // ---- observation -----------------------------------------------------------------------
    // The blocks' counts: mdic_transactions; eerd_reads, spi_selects and
    // unguarded_selects (without the NVM bit of SW_FW_SYNC or the request);
    // semaphore_acquisitions and unguarded_sync_writes (without SWESMBI);
    // firmware_commands; transmit_stamps and receive_stamps.
    struct Counters : MdioCommandBlock::Counters,
                      NvmControlBlock::Counters,
                      SemaphoreBlock::Counters,
                      HostInterfaceBlock::Counters,
                      SystemTimeBlock::Counters {
        // The data path.
        uint64_t frames_sent = 0;     // onto the wire
        uint64_t frames_looped = 0;   // returned by a loopback
        uint64_t frames_received = 0; // taken into a receive queue
        uint64_t frames_filtered = 0; // refused by the receive filter
        uint64_t frames_dropped = 0;  // bad FCS, size, no descriptor, receive off
        uint64_t offload_hooks = 0;   // segmentation, IPsec, MAC security, time stamps: sent as given
        uint64_t mac_resets = 0;
        uint64_t phy_resets = 0; // CTRL.PHY_RST raised
    };

    // ---- what the parts keep and show ---------------------------------------------------------
    // Every write of the LED control register with the virtual time it came at.
    struct LedWrite {
        uint64_t time_ns;
        uint32_t value;
    };
    // An IPsec receive association.
    struct IpsecEntry {
        uint32_t salt = 0;
        uint32_t spi = 0;
        uint32_t key[4] = {};
        uint32_t address[4] = {};
        uint32_t flags = 0; // the index register's bits 4:2
    };
    // The thermal sensor. Off, the thermal registers are plain board
    // settings. On, 0x8100 reads the temperature in sign and magnitude (bit 8
    // the sign): the override's (0x811C bit 31, its low 12 bits two's
    // complement) or the measured one; the thresholds 0x8104-0x810C keep what
    // is written (trip 7:0, hysteresis 23:16, actions 31:24); an alarm rises
    // above its trip and falls below trip - hysteresis, and shows in 0x8110
    // by its actions (bits 24-25 bit 30, bit 28 bit 1, bit 31 bit 0).
    struct ThermalSensor {
        bool on = false;
        int temperature = 45; // measured, in degrees
        int late = 0;         // fault: each alarm changes this many degrees past its point
        bool frozen = false;  // fault: the alarms never change
        bool alarm[3] = {};
    };
    struct QavFaults {
        uint32_t rate_percent = 100; // the scheduler runs at this share of every rate
        bool round_robin = false;    // queues served in turn, not by priority
    };
    struct InterruptFaults {
        bool eiac_ignored = false; // causes stay set after their message
    };
    // The receive descriptor family of a queue.
    enum class RxFormat : uint8_t { Legacy, Extended, Advanced };
    // The loopback the registers and the PHY ask for (none, MAC, PHY, transceiver).
    enum class Loopback : uint8_t { None, Mac, Phy, Transceiver };
    // The firmware stand-in behind the host-interface RAM: runs when software
    // sets the command bit; answers whether the command succeeded
    // (host_interface().set_firmware(board, Firmware(...))).
    using Firmware = std::function<bool(GigabitBoard& board)>;

    // The interrupt cause registers (gigabit_interrupts.cpp): ICR 0x00C0
    // (read clears), ICS 0x00C8, IMS 0x00D0, IMC 0x00D8; EICR 0x1580, EICS
    // 0x1520, EIMS 0x1524, EIMC 0x1528, EIAC 0x152C, GPIE 0x1514, the vector
    // bitmaps 0x1600 + 4i, IVAR 0x00E4 (with CTRL_EXT bit 31), PBACL 0x5B68
    // (the pending vectors while MSI-X is on).
    static constexpr uint32_t kIcs = 0x00C8, kIms = 0x00D0, kImc = 0x00D8, kIvar = 0x00E4;
    static constexpr uint32_t kGpie = 0x1514, kEics = 0x1520, kEims = 0x1524, kEimc = 0x1528, kEiac = 0x152C;
    static constexpr uint32_t kEicr = 0x1580, kVectorBitmap = 0x1600, kPbacl = 0x5B68;

  private:
    // The base of the board's own blocks: rows at offsets from the block's
    // base whose hooks are its member functions, reaching the board's other
    // parts through the board.
    //
    // A hook row at an offset the board's table names takes no bits (the
    // table's rows give the register its rules); a hook row at an offset the
    // table leaves out takes every bit as driven, since what its hook answers
    // is the model's.
    class Block : public RegisterBlock {
      public:
        explicit Block(GigabitBoard& board) : board_(board) {}

      protected:
        // A row that adds a hook to a register the board's table describes.
        static constexpr RegisterSpec hook(const char* name, uint32_t offset, BlockReadHook on_read,
                                           BlockWriteHook on_write, uint32_t count = 1, uint32_t stride = 4) {
            return {.name = name,
                    .offset = offset,
                    .access = Access::ReadWrite,
                    .bits = 0,
                    .count = count,
                    .stride = stride,
                    .on_read = on_read,
                    .on_write = on_write};
        }
        // A row of a register the table leaves out: read-write storage whose
        // reads the hook answers.
        static constexpr RegisterSpec driven(const char* name, uint32_t offset, BlockReadHook on_read,
                                             BlockWriteHook on_write, uint32_t count = 1, uint32_t stride = 4) {
            return {.name = name,
                    .offset = offset,
                    .access = Access::ReadWrite,
                    .driven = true,
                    .count = count,
                    .stride = stride,
                    .on_read = on_read,
                    .on_write = on_write};
        }

        GigabitBoard& board_;
    };

  public:
    // ---- the board's own registers (gigabit_board.cpp, gigabit_reset_values.cpp) -----------------
    // CTRL (the resets, the target time's pin), STATUS (the link bits),
    // CTRL_EXT (the NVM reload); the EECD and STATUS bits a test sets.
    class Control : public Block {
      public:
        using Block::Block;
        std::span<const RegisterSpec> rows() const override;

        // STATUS bits besides the function number.
        void set_status_bits(uint32_t bits);
        uint32_t eecd_errors() const;
        void set_eecd_errors(uint32_t bits);
        void set_flash_detected(bool detected);
        // The NVM request bit held (the NVM control block's).
        bool requested() const;
        // The grant is withheld once the SPI part has committed `n` more
        // writes than it has now (0: never).
        void withhold_grant_after_writes(uint64_t n);

      private:
        friend class GigabitBoard;
        uint32_t read_ctrl(uint32_t offset, uint32_t value);
        void write_ctrl(uint32_t offset, uint32_t before, uint32_t value);
        uint32_t read_status(uint32_t offset, uint32_t value);
        void write_ctrl_ext(uint32_t offset, uint32_t before, uint32_t value);
        // The device reset's register values (gigabit_reset_values.cpp).
        void restore_reset_values();
        // Receive address 0 (low/high, address-valid bit set) from the LAN
        // section's first three NVM words, as the hardware loads it at reset
        // and on an NVM reload.
        void load_receive_address();
        static const RegisterSpec kRows[3];
    };

    // ---- I2C (gigabit_board.cpp) ----------------------------------------------------------------
    // The I2C command register: PHYs (addresses 0-7) and pluggable-module
    // bytes (addresses 0-511) behind it; and the devices on the bit-banged
    // I2C lines (the I2C lines block, mounted with it).
    class I2c : public Block {
      public:
        explicit I2c(GigabitBoard& board) : Block(board) {}
        std::span<const RegisterSpec> rows() const override;

        void add_phy(uint32_t address, std::shared_ptr<MdioPhy> phy) { phys_[address] = std::move(phy); }
        void set_sfp(std::vector<uint8_t> bytes) { sfp_ = std::move(bytes); }
        const std::vector<uint8_t>& sfp() const { return sfp_; }
        // Devices on the bit-banged I2C lines.
        I2cBus& bus() { return bus_; }

      private:
        friend class GigabitBoard;
        void write_command(uint32_t offset, uint32_t before, uint32_t value);
        static const RegisterSpec kRows[1];
        std::map<uint32_t, std::shared_ptr<MdioPhy>> phys_;
        std::vector<uint8_t> sfp_;
        I2cBus bus_;
        // With its output switched off the clock line keeps the level it had;
        // with its output off the data line is released.
        I2cLinesBlock lines_{kI2cParams,
                             {.clock = {.out = kI2cClkOut, .in = kI2cClkIn, .keep = kI2cClkOeN},
                              .data = {.out = kI2cDataOut, .in = kI2cDataIn, .release = kI2cDataOeN}},
                             bus_};
    };

    // ---- the data path (gigabit_rings.cpp) ----------------------------------------------------------
    // Transmit and receive rings run by the shared ring engine over the
    // board's DMA port, the frame path (FCS, padding, VLAN tags, checksums,
    // segmentation), the loopbacks (MAC, transceiver, PHY) and the wire, the
    // receive filter and pool classification; the descriptor caches
    // (gigabit_packet_buffer.h).
    class DataPath {
      public:
        explicit DataPath(GigabitBoard& board);
        DataPath(const DataPath&) = delete;
        DataPath& operator=(const DataPath&) = delete;

        // The PHY whose link follows the wire: register 1 bits 2 (link) and
        // 5 (autonegotiation done) follow the wire, a PHY in loopback
        // (register 0 bit 14) reports link, register 0 bits 15 and 9 clear
        // themselves.
        void add_link_phy(uint32_t address, std::shared_ptr<MdioPhy> phy);
        MdioPhy* link_phy() { return link_phy_.get(); }
        bool link_up() const;
        // The status register as software reads it (link bits included).
        uint32_t status_register() const;
        // The frame path's receive side: a frame (FCS included) arriving
        // from the wire or a loopback.
        void receive_frame(std::span<const uint8_t> frame);
        // A virtual function's frame, out by this function's wire (or loopback).
        void send_from_pool(std::vector<uint8_t> frame);
        // Whether a queue runs (TCTL/RCTL enable, and the queue's own enable).
        bool transmit_enabled(unsigned q) const;
        bool receive_enabled(unsigned q) const;
        // The receive descriptor family of a queue and its buffer size.
        RxFormat rx_format(unsigned q) const;
        uint32_t rx_buffer_size(unsigned q) const;
        Loopback loopback() const;
        GigabitDescriptorCaches& descriptor_caches() { return caches_; }

      private:
        friend class GigabitBoard;
        void build();
        uint32_t status_value(uint32_t stored) const;
        // The receive side, given whether the frame's check sequence is good.
        void receive(std::span<const uint8_t> frame, bool good);
        void missed();
        void mac_reset();
        void phy_reset();
        void transmit_queue(unsigned q);
        void send(TxPacket& packet);
        // A frame of the packet on its way out: padding, FCS, breaker,
        // loopback or wire.
        void emit(std::vector<uint8_t> frame, const TxPacket& packet);
        // TCP segmentation (gigabit_tso.cpp): the segments of a frame at `mss`.
        static std::vector<std::vector<uint8_t>> segment(const std::vector<uint8_t>& frame, uint32_t mss);
        bool accept(std::span<const uint8_t> frame, unsigned& queue, int* entry = nullptr) const;
        // The SCTP receive check (gigabit_sctp.cpp).
        void check_sctp(std::span<const uint8_t> frame, RxCompletion& completion) const;
        // PBA holds the receive share; the transmit share is the rest.
        uint32_t pba_value(uint32_t written) const;

        GigabitBoard& board_;
        std::shared_ptr<MdioPhy> link_phy_;
        std::unique_ptr<DescriptorCodec> codec_;
        std::unique_ptr<RingEngine> rings_;
        MacCounterBlock statistics_;
        GigabitDescriptorCaches caches_;
    };

    // ---- interrupts (gigabit_interrupts.cpp) ---------------------------------------------------
    // The cause registers and their masks over the interrupt parts, and the
    // pending vectors that 0x5B68 reads while MSI-X is on. Delivery as
    // message_interrupts.h says; the MSI-X table goes behind BAR 3.
    class Interrupts : public Block {
      public:
        explicit Interrupts(GigabitBoard& board);
        std::span<const RegisterSpec> rows() const override;

        std::shared_ptr<MsixTable> attach(PciFunction& function, PciBus& bus, unsigned table_entries);
        InterruptCauses& causes() { return causes_; }
        InterruptCauses& extended_causes() { return extended_; }
        MessageInterrupts& messages() { return messages_; }
        InterruptFaults& faults() { return faults_; }

      private:
        friend class GigabitBoard;
        uint32_t read_cause(uint32_t offset, uint32_t value);
        void write_cause(uint32_t offset, uint32_t before, uint32_t value);
        uint32_t read_pending(uint32_t offset, uint32_t value);
        void write_pending(uint32_t offset, uint32_t before, uint32_t value);
        void cause_rise(uint32_t rising);
        void extended_rise(uint32_t rising);
        uint32_t vector_causes(unsigned vector) const;
        static const RegisterSpec kRows[9];
        InterruptCauses causes_;
        InterruptCauses extended_;
        MessageInterrupts messages_;
        InterruptFaults faults_;
    };

    // ---- features (gigabit_features.cpp, gigabit_breaker.cpp) -------------------------------------
    // The features beside the data path: the LED log, the wake-up status of
    // received frames and link changes, the IPsec receive table, the receive
    // steering (EtherType and five-tuple filters, RSS), the time stamps of
    // the frame path, the circuit-breaker window and its filters.
    //
    // The circuit breaker: address filters on the frame path, their
    // registers at 0xA000-0xAF40 (Direct) or behind the circuit-breaker
    // window (Window): control bits 1:0 switch the block on; the two filter
    // banks' action words (0xA800, 0xAC00 + 4k) pick the address by bits
    // 17:16 (2 destination, 1 source) and block (low byte 0x05) or pass
    // (0x01) the address (0xA8C0, 0xACC0) under its prefix length (0xA940,
    // 0xAD40). A blocking destination filter stops a frame before it is
    // sent; with the block on, a received frame reaches the host only
    // through a passing destination filter.
    class Features : public Block {
      public:
        using Block::Block;
        std::span<const RegisterSpec> rows() const override;

        const std::vector<LedWrite>& led_log() const { return led_log_; }
        // The IPsec receive associations stored, in table order.
        const std::vector<IpsecEntry>& ipsec_entries() const { return ipsec_; }
        // The registers behind the circuit-breaker window.
        std::map<uint32_t, uint32_t>& circuit_registers() { return circuit_; }
        // The RSS hash the board computes for a frame (0: not hashed) and its type.
        uint32_t rss_hash(std::span<const uint8_t> frame, uint32_t& type) const;
        bool breaker_blocks_transmit(std::span<const uint8_t> frame);
        bool breaker_passes_receive(std::span<const uint8_t> frame);

      private:
        friend class GigabitBoard;
        void write_led(uint32_t offset, uint32_t before, uint32_t value);
        uint32_t read_wake_up(uint32_t offset, uint32_t value);
        void write_ipsec_command(uint32_t offset, uint32_t before, uint32_t value);
        uint32_t read_ipsec_index(uint32_t offset, uint32_t value);
        void write_ipsec_index(uint32_t offset, uint32_t before, uint32_t value);
        void write_circuit(uint32_t offset, uint32_t before, uint32_t value);
        void note_wake_up(std::span<const uint8_t> frame);
        void steer(std::span<const uint8_t> frame, unsigned& queue, RxCompletion& completion) const;
        void latch_transmit_stamp(const RingDescriptor& first);
        void latch_receive_stamp(std::span<const uint8_t> frame);
        uint32_t breaker_register(unsigned entry, unsigned index) const;
        static const RegisterSpec kRows[5];
        std::vector<LedWrite> led_log_;
        std::vector<IpsecEntry> ipsec_;
        int loaded_ = -1; // the association a table read loaded
        uint64_t busy_reads_ = 0;
        std::map<uint32_t, uint32_t> circuit_;
        bool link_seen_ = false;
    };

    // ---- the thermal sensor (gigabit_thermal.cpp) ----------------------------------------------
    // At 0x8100: the reading, three thresholds, the status and the
    // override; plain board settings while the sensor is off.
    class Thermal : public Block {
      public:
        using Block::Block;
        std::span<const RegisterSpec> rows() const override;
        ThermalSensor& sensor() { return sensor_; }

      private:
        uint32_t read_reading(uint32_t offset, uint32_t value);
        uint32_t read_status(uint32_t offset, uint32_t value);
        void write_setting(uint32_t offset, uint32_t before, uint32_t value);
        // The alarms follow the temperature the alarm logic sees now.
        void update();
        static const RegisterSpec kRows[4];
        ThermalSensor sensor_;
    };

    // ---- the Qav transmit scheduler (gigabit_qav.cpp) -----------------------------------------
    // Mounted with Config::qav. In QAV mode (0x3570 bit 0) transmit queues
    // 0-3 send on the virtual clock instead of at once: one frame at a time
    // on a line of the link's speed, by queue index in strict priority
    // (0x3570 bit 8 clear) or shaped in stream-reservation mode (bit 8 set):
    // an SR queue (0x3004 + 64q bit 31, q = 0, 1) at idle slope (bits 15:0)
    // / 61034 of the line rate. With the fetch or launch timer (bits 5, 9) a
    // frame behind a context descriptor leaves at its launch time (word 1
    // bits 24:0, 32 ns units within the second). Each frame sent counts in
    // 0x10014 + 256q (cleared by writing 0). The system time reads as
    // seconds (0xB604) and nanoseconds (0xB600). The block watches every
    // access, sending what is due before a read and after a write's rules.
    class Qav : public Block {
      public:
        using Block::Block;
        std::span<const RegisterSpec> rows() const override;

        QavFaults& faults() { return faults_; }
        // Frames each queue has sent since the start.
        uint64_t frames(unsigned q) const { return q < 4 ? sent_[q] : 0; }

      private:
        friend class GigabitBoard;
        void mount_in(ModelRegisterFile& file);
        uint32_t read_time(uint32_t offset, uint32_t value);
        void before_read(uint32_t offset);
        void after_write(uint32_t offset, uint32_t before, uint32_t value);
        bool active() const;
        // A new tail for queue q (the tail before it was written).
        void post(unsigned q, uint32_t old_tail);
        void advance();
        static const RegisterSpec kRows[2];
        QavFaults faults_;
        uint64_t next_[4] = {};  // virtual ns the queue's shaper lets its next frame go
        uint64_t line_free_ = 0; // virtual ns the line is free
        uint64_t sent_[4] = {};
        unsigned turn_ = 0;     // the next queue in turn (round robin)
        uint64_t earliest_ = 0; // virtual ns before which nothing can leave (0: look)
        bool running_ = false;  // inside an advance
    };

    // ---- virtual functions (gigabit_sriov.h) -------------------------------------------------
    // The physical function's side of its virtual functions (mounted with
    // the first SR-IOV model attached): the mailbox words and controls, the
    // event registers and the VF configuration window.
    class Sriov : public Block {
      public:
        using Block::Block;
        std::span<const RegisterSpec> rows() const override;

        // The SR-IOV model the function serves (null: none).
        void attach(std::shared_ptr<GigabitSriov> sriov);
        GigabitSriov* model() { return model_.get(); }

      private:
        uint32_t read_pf(uint32_t offset, uint32_t value);
        void write_pf(uint32_t offset, uint32_t before, uint32_t value);
        static const RegisterSpec kRows[5];
        std::shared_ptr<GigabitSriov> model_;
    };

    // ---- the on-die-NVM controller (gigabit_ondie.h) ------------------------------------------
    // Mounted by enable(), a hole in the FIFO window: EECD's flash-update
    // bit, its one-time-programmable records, SRWR, the flash identity, the
    // autoload word, the firmware update, and the shadow-RAM status 0x12010
    // (gigabit_shadow_ram.cpp).
    class OnDie : public Block {
      public:
        using Block::Block;
        std::span<const RegisterSpec> rows() const override;

        // Makes the function an on-die-NVM controller: the NVM words become
        // its shadow RAM, with the controller's NVM, flash and PLL registers.
        void enable(const OnDieConfig& config);
        // The controller (null until enabled).
        OnDieNvm* nvm() { return nvm_.get(); }

      private:
        uint32_t read_controller(uint32_t offset, uint32_t value);
        void write_controller(uint32_t offset, uint32_t before, uint32_t value);
        uint32_t read_shadow_control(uint32_t offset, uint32_t value);
        static const RegisterSpec kRows[10];
        std::shared_ptr<OnDieNvm> nvm_;
    };

    // ---- the board ----------------------------------------------------------------------------
    GigabitBoard(std::shared_ptr<SpiEeprom> eeprom, const Config& config,
                 std::shared_ptr<GigabitPacketBuffer> packet_buffer = nullptr);
    GigabitBoard(std::shared_ptr<MicrowireEeprom> eeprom, const Config& config,
                 std::shared_ptr<GigabitPacketBuffer> packet_buffer = nullptr);
    ~GigabitBoard() override;

    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;

    // Power-on reset: every register to its reset value (the table's, or
    // the configuration's), then receive address 0 loaded from the NVM.
    // Parts keep their contents.
    void reset();

    const Config& config() const { return config_; }
    // The mount table (plain access without behaviour: get() and set()).
    ModelRegisterFile& registers() { return regs_; }
    Faults& faults() { return faults_; }
    const Counters& counters() const { return counters_; }

    // ---- parts --------------------------------------------------------------------------
    SpiEeprom* spi() { return spi_.get(); }
    MicrowireEeprom* microwire() { return microwire_.get(); }
    // The NVM words (shared with every function on the board).
    std::vector<uint16_t>& nvm();
    MdioBus& mdio() { return mdio_; }
    void add_phy(uint32_t address, std::shared_ptr<MdioPhy> phy) { mdio_.attach(address, std::move(phy)); }
    // Bus-master access to host memory (detached until the board is on a
    // machine).
    DmaPort& dma() { return dma_; }
    void attach_dma(DmaPort port) { dma_ = std::move(port); }
    // The virtual clock the system time, the LED log and the Qav scheduler
    // run on (none: time stands still).
    void attach_clock(std::function<uint64_t()> clock) {
        clock_ = std::move(clock);
        time_.attach_clock(clock_);
    }
    WirePort& wire() { return wire_; }
    RingEngine& ring() { return *data_path_.rings_; }
    MacCounters& statistics() { return data_path_.statistics_.counters(); }
    GigabitPacketBuffer& packet_buffer() { return *packet_buffer_; }

    // ---- the board's blocks and parts ---------------------------------------------------------
    // One accessor each: GigabitBlocks, above.

  private:
    friend class GigabitBlocks<GigabitBoard>;
    // The board's blocks no accessor names (gigabit_blocks.h): the queue
    // registers, the MAC counters, the packet buffer and the descriptor
    // caches' window; made and mounted with the board.
    class Queues;
    class PacketBuffer;
    class CacheWindow;
    struct Blocks;

    Config config_;
    ModelRegisterFile regs_{kRegisterTable};
    Faults faults_;
    Counters counters_;

    std::shared_ptr<SpiEeprom> spi_;
    std::shared_ptr<MicrowireEeprom> microwire_;
    MdioBus mdio_;
    MdioCommandBlock mdio_block_{MdioCommandBlock::Interface::Mdic, mdio_, faults_, counters_};
    NvmControlBlock nvm_control_{{.lines = kEecd, .read = kEerd},
                                 {.grant_required = config_.grant_required,
                                  .shows_address_width = true,
                                  .guard_offset = kSwFwSync,
                                  .guard_bits = 0x1},
                                 faults_,
                                 counters_};
    SemaphoreBlock semaphores_{{.swsm = kSwsm, .sync = kSwFwSync}, {}, faults_, counters_};
    HostInterfaceBlock host_interface_{faults_, counters_};
    DmaPort dma_;
    WirePort wire_;
    std::shared_ptr<GigabitPacketBuffer> packet_buffer_;
    std::function<uint64_t()> clock_;
    // The 1-ns generation runs one nanosecond a nanosecond and reads the
    // time the latch register took; the others run the increment every
    // period and latch on the low half's read. Target time 0 toggles the
    // software-definable pin 0.
    SystemTimeBlock time_{{.time = {kSystemTimeLow, kSystemTimeHigh},
                           .increment = kTimeIncrement,
                           .adjust = {kTimeAdjustLow, kTimeAdjustHigh},
                           .latch = kTimeLatch,
                           .tx = {kTxStampControl, kTxStampLow, kTxStampHigh},
                           .rx = {kRxStampControl, kRxStampLow, kRxStampHigh},
                           .rx_sequence = kRxSequence,
                           .aux = kAuxControl,
                           .target = {kTarget0Low, kTarget0High}},
                          {.rate = gigabit_generation(config_.generation).time_rate,
                           .latch = gigabit_generation(config_.generation).time_latch},
                          faults_,
                          counters_};
    Control control_{*this};
    I2c i2c_{*this};
    DataPath data_path_{*this};
    Interrupts interrupts_{*this};
    Features features_{*this};
    Thermal thermal_{*this};
    Qav qav_{*this};
    Sriov sriov_{*this};
    OnDie ondie_{*this};
    std::unique_ptr<Blocks> blocks_;
};

} // namespace sim
