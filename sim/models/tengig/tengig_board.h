// A register-level model of a second-generation 10-gigabit controller and
// its board, as the chip layer and the adapter module drive it: the SPI
// EEPROM behind the NVM control register (shared with the EERD/EEWR
// register paths), the software semaphore and software/firmware
// synchronisation, firmware mode, device status and control with
// self-clearing reset bits, MDIO answering "no PHY" unless a PHY is added,
// the module I2C lines with optional devices, link registers, receive
// addresses, the host-interface command channel with a small firmware
// stand-in, the mailbox event registers, PCI configuration space, the data
// path (128 queues each way on the shared ring engine, MAC loopback, the
// wire, receive classification, statistics; tengig_rings.cpp), the
// physical function's side of its virtual functions (their configuration
// window, controls, mailbox pair, counters and a PF-driver stand-in;
// tengig_sriov.cpp) and faults on demand.
//
// The board is a mount table (models/parts/register_file.h): the
// generation's table (tengig_generations.h) puts each block at its base,
// shared engines (MDIO command, NVM control, semaphores, host interface,
// system time, I2C lines) and the family's own (tengig_analog_core.h,
// tengig_control_blocks.h, tengig_memories_block.h, tengig_ipsec_block.h,
// tengig_generation_blocks.h); the table below holds the board's own rows
// and the bits it adds to a block's registers. An access applies the
// generic rules, then the claiming block's hook; the interrupt causes come
// before it and the data path's registers (the queues over the ring
// engine, the statistics, the VF side) after it. Every other register
// reads back what was written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "host/sim_physical.h"
#include "models/parts/dma_port.h"
#include "models/parts/host_interface_block.h"
#include "models/parts/i2c_bus.h"
#include "models/parts/i2c_lines_block.h"
#include "models/parts/message_interrupts.h"
#include "models/parts/mac_counters.h"
#include "models/parts/mdio_command_block.h"
#include "models/parts/mdio_phy.h"
#include "models/parts/nvm_control_block.h"
#include "models/parts/register_file.h"
#include "models/parts/semaphore_block.h"
#include "models/parts/system_time_block.h"
#include "models/parts/ring_engine.h"
#include "models/wire/wire.h"
#include "models/parts/spi_eeprom.h"
#include "tengig_analog_core.h"
#include "tengig_board_diag.h"
#include "tengig_control_blocks.h"
#include "tengig_ipsec_block.h"
#include "tengig_memories_block.h"
#include "tengig_board_dcb.h"
#include "tengig_board_fcoe.h"
#include "models/parts/vf_mailbox.h"
#include "tengig_generations.h"

namespace sim {

class SriovCapability;

struct TengigBoardConfig {
    uint16_t vendor_id = 0x8086;
    uint16_t device_id = 0x10F8;
    uint16_t subsystem_vendor_id = 0x103C;
    uint16_t subsystem_id = 0x18D0;
    uint8_t revision_id = 1;
    uint8_t function = 0; // also STATUS bits 2-3 (LAN id)
    size_t eeprom_words = 16384;
    unsigned eeprom_address_bits = 16;
    unsigned eeprom_size_field = 8; // EEC bits 11-14: words = 1 << (field + 6)
    bool eeprom_present = true;     // EEC bit 8
    size_t eeprom_page_bytes = 32;
    std::array<uint8_t, 6> mac = {0x00, 0x1B, 0x21, 0x5A, 0x10, 0xF8};
    uint32_t autoc = 0xC0008000; // KX4/KX auto-negotiation
    uint32_t links = 0;
    bool host_interface_enabled = true;
    uint16_t msix_control = 0x003F; // 64 vectors
    uint16_t link_status = 0x0081;  // x8, 2.5 GT/s
    // Register 0x110F4: flash presence (bits 0x2700), window size code (bits
    // 8-10) and bit 13. 0: the board has no flash. A board with flash also
    // needs the chip behind FLA (TengigPlacement::flash).
    uint32_t flash_register = 0;
    // The generation the board poses as, and what the other generations
    // carry (tengig_generations.h).
    TengigGeneration generation = TengigGeneration::ByDeviceId;
    TengigVariantConfig variant;
    // The first generation's first silicon revision: every descriptor dword
    // the board reads from or writes to a ring is stored complemented.
    bool complemented_descriptors = false;
};

class TengigBoard : public MmioDevice {
  public:
    // ---- registers ----------------------------------------------------------------------
    static constexpr uint32_t kCtrl = 0x00000;
    static constexpr uint32_t kStatus = 0x00008;
    static constexpr uint32_t kEsdp = 0x00020;
    static constexpr uint32_t kI2cCtl = 0x00028;
    static constexpr uint32_t kLedCtl = 0x00200;
    static constexpr uint32_t kVfreHigh = 0x001C0; // VF reset events 32-63
    static constexpr uint32_t kVfre = 0x00600;     // VF reset events 0-31
    static constexpr uint32_t kVfreClear = 0x00700;
    static constexpr uint32_t kVfreClearHigh = 0x00704;
    static constexpr uint32_t kVficr = 0x00710; // four registers
    static constexpr uint32_t kEicr = 0x00800;
    static constexpr uint32_t kEiac = 0x00810;
    static constexpr uint32_t kEitr = 0x00820;            // 24 vectors; 0x12300 from vector 24 on
    static constexpr uint32_t kEims = 0x00880;            // writing 1s unmasks; reads the mask
    static constexpr uint32_t kEimc = 0x00888;            // writing 1s masks
    static constexpr uint32_t kDescCacheRxGen1 = 0x02F08; // first generation
    static constexpr uint32_t kDescCacheRxDataGen1 = 0x02F10;
    static constexpr uint32_t kDmaMemoryAccess = 0x02F30; // second generation on
    static constexpr uint32_t kDmaMemoryData = 0x02F34;
    static constexpr uint32_t kRxFifoCtl = 0x03600;
    static constexpr uint32_t kRxFifoData = 0x03610; // 8 registers
    static constexpr uint32_t kDescCacheTxGen1 = 0x07F08;
    static constexpr uint32_t kDescCacheTxDataGen1 = 0x07F10;
    static constexpr uint32_t kTxDescCacheData = 0x082B0; // 4 registers, second generation on
    static constexpr uint32_t kTxDescCacheCtl = 0x082CC;
    static constexpr uint32_t kTxFifoCtl = 0x0C600;
    static constexpr uint32_t kTxFifoData = 0x0C610; // 4 registers
    static constexpr uint32_t kMsca = 0x0425C;
    static constexpr uint32_t kMsrwd = 0x04260;
    static constexpr uint32_t kAutoc = 0x042A0;
    static constexpr uint32_t kLinks = 0x042A4;
    static constexpr uint32_t kAutoc2 = 0x042A8;
    static constexpr uint32_t kAnlp1 = 0x042B0;
    static constexpr uint32_t kRal0 = 0x05400;
    static constexpr uint32_t kRah0 = 0x05404;
    // Time sync.
    static constexpr uint32_t kTsyncRxCtl = 0x05188;
    static constexpr uint32_t kRxStmpL = 0x051E8;
    static constexpr uint32_t kRxStmpH = 0x051A4;
    static constexpr uint32_t kRxSatrH = 0x051A8;
    static constexpr uint32_t kTsyncTxCtl = 0x08C00;
    static constexpr uint32_t kTxStmpL = 0x08C04;
    static constexpr uint32_t kTxStmpH = 0x08C08;
    static constexpr uint32_t kSystimL = 0x08C0C;
    static constexpr uint32_t kSystimH = 0x08C10;
    static constexpr uint32_t kTimIncA = 0x08C14;
    static constexpr uint32_t kTimAdjL = 0x08C18;
    static constexpr uint32_t kTimAdjH = 0x08C1C;
    static constexpr uint32_t kTsAuxC = 0x08C20;
    // Receive steering.
    static constexpr uint32_t kEtqf = 0x05128; // 8 Ethertype filters
    static constexpr uint32_t kEtqs = 0x0EC00; // their queue selects
    static constexpr uint32_t kMrqc = 0x05818;
    static constexpr uint32_t kReta = 0x05C00;   // redirection registers 0-31
    static constexpr uint32_t kEreta = 0x0EE00;  // 32-127 (at 0x0EE00 + 4i)
    static constexpr uint32_t kRssKey = 0x05C80; // 10 registers
    // Wake-up.
    static constexpr uint32_t kWufc = 0x05808;
    static constexpr uint32_t kWus = 0x05810;
    // IPsec association tables.
    static constexpr uint32_t kIpsTxIdx = 0x08900;
    static constexpr uint32_t kIpsTxSalt = 0x08904;
    static constexpr uint32_t kIpsTxKey = 0x08908; // 4 registers
    static constexpr uint32_t kIpsRxIdx = 0x08E00;
    static constexpr uint32_t kIpsRxIpAddr = 0x08E04; // 4 registers
    static constexpr uint32_t kIpsRxSpi = 0x08E14;
    static constexpr uint32_t kIpsRxIpIdx = 0x08E18;
    static constexpr uint32_t kIpsRxKey = 0x08E1C; // 4 registers
    static constexpr uint32_t kIpsRxSalt = 0x08E2C;
    static constexpr uint32_t kIpsRxMod = 0x08E30;
    static constexpr uint32_t kEec = 0x10010;
    static constexpr uint32_t kEerd = 0x10014;
    static constexpr uint32_t kEewr = 0x10018;
    static constexpr uint32_t kFla = 0x1001C; // served by the flash window (models/parts/spi_flash_window.h)
    static constexpr uint32_t kFlop = 0x1013C;
    static constexpr uint32_t kSwsm = 0x10140;
    static constexpr uint32_t kFwsm = 0x10148;
    static constexpr uint32_t kSwFwSync = 0x10160;
    static constexpr uint32_t kFlashRegister = 0x110F4;
    static constexpr uint32_t kCoreCtl = 0x14F00;
    static constexpr uint32_t kFlexMng = 0x15800; // the host-interface block's RAM, kHostRamDwords dwords
    static constexpr uint32_t kHostRamDwords = HostInterfaceBlock::kRamDwords;
    static constexpr uint32_t kHicr = kFlexMng + HostInterfaceBlock::kHicr;

    // CTRL
    static constexpr uint32_t kCtrlLinkReset = 0x8, kCtrlDeviceReset = 0x04000000;
    // STATUS
    static constexpr uint32_t kStatusGio = 0x00080000;
    // ESDP: pin 0 asks for the shared module bus, pin 1 grants it
    static constexpr uint32_t kEsdpGrant = 0x2;
    // I2CCTL
    static constexpr uint32_t kI2cClkIn = 0x1, kI2cClkOut = 0x2, kI2cDataIn = 0x4, kI2cDataOut = 0x8;
    // MSCA (the MDIO command block's)
    static constexpr uint32_t kMscaCommand = MdioCommandBlock::kCommandStart;
    // EEC; the flash write-enable field (0x30) is kept as written
    static constexpr uint32_t kEecSk = 0x1, kEecCs = 0x2, kEecDi = 0x4, kEecDo = 0x8, kEecFlashWrite = 0x30;
    static constexpr uint32_t kEecReq = 0x40, kEecGnt = 0x80, kEecPresent = 0x100, kEecAddrSize = 0x400;
    // EERD and EEWR
    static constexpr uint32_t kRwStart = 0x1, kRwDone = 0x2;
    // HICR
    static constexpr uint32_t kHicrEnable = 0x1, kHicrCommand = 0x2, kHicrStatusValid = 0x4;
    // EICR: a link-state change
    static constexpr uint32_t kEicrLinkChange = 0x00100000;
    // LINKS
    static constexpr uint32_t kLinksUp = 0x40000000, kLinksSpeed = 0x30000000;
    // Internal memories: store the data registers into the line, load them
    static constexpr uint32_t kMemoryStore = 0x80000000, kMemoryLoad = 0x40000000;
    static constexpr uint32_t kDescCacheRequestGen1 = 0x00800000, kTxDescCacheReady = 0x80000000;
    // Time-stamp controls: a stamp is latched (valid), stamping enabled
    static constexpr uint32_t kTsyncValid = 0x1, kTsyncEnable = 0x10;
    // IPsec index registers: read and write commands
    static constexpr uint32_t kIpsRead = 0x40000000, kIpsWrite = 0x80000000;

    // clang-format off
    static constexpr RegisterSpec kRegisterTable[] = {
        // name                 offset           access                   reset  bits                        driven
        // CTRL and STATUS are the control block's, AUTOC, LINKS and ANLP1
        // the link block's, the VF reset events theirs
        // (tengig_control_blocks.h); ESDP is the pin block's
        // (tengig_generation_blocks.h).
        {"I2CCTL",              kI2cCtl,         Access::ReadOnly},
        {"I2CCTL.OUT",          kI2cCtl,         Access::ReadWrite,       0xA,   kI2cClkOut | kI2cDataOut},
        {"I2CCTL.IN",           kI2cCtl,         Access::ReadOnly,        0,     kI2cClkIn | kI2cDataIn,     true},
        {"LEDCTL",              kLedCtl,         Access::ReadWrite},
        {"VFICR",               kVficr,          Access::WriteOneToClear, 0,     0xFFFFFFFF,                 false, 4},
        {"EICR",                kEicr,           Access::ClearOnRead},
        {"EIAC",                kEiac,           Access::ReadWrite},
        {"EITR",                kEitr,           Access::ReadWrite,       0,     0xFFFFFFFF,                 false, 24},
        {"EITR_HIGH",           0x12300,         Access::ReadWrite,       0,     0xFFFFFFFF,                 false, 40},
        {"EIMS",                kEims,           Access::ReadWrite},       // a write ORs into the mask
        {"EIMC",                kEimc,           Access::ReadWrite},       // a write clears mask bits
        // The internal memories' registers are the memories block's
        // (tengig_memories_block.h).
        {"RAL0",                kRal0,           Access::ReadWrite},       // the station address, from the configuration
        {"RAH0",                kRah0,           Access::ReadWrite},
        // Statistics counters: a read answers the count and clears it.
        {"CRCERRS",             0x04000,         Access::ClearOnRead},
        {"ILLERRC.ERRBC",       0x04004,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 2},
        {"MSPDC",               0x04010,         Access::ClearOnRead},
        {"MLFC.MRFC",           0x04034,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 2},
        {"RLEC",                0x04040,         Access::ClearOnRead},
        {"PXONTXC",             0x03F00,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 8},
        {"PXOFFTXC",            0x03F20,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 8},
        {"LXONTXC",             0x03F60,         Access::ClearOnRead},
        {"LXOFFTXC",            0x03F68,         Access::ClearOnRead},
        {"MPC",                 0x03FA0,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 8},
        {"RNBC",                0x03FC0,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 8},
        {"PRC64-PRC1522",       0x0405C,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 6},
        {"GPRC-GPTC",           0x04074,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 4},
        {"GORC.GOTC",           0x04088,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 4},
        {"RUC-MNGPDC",          0x040A4,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 6},
        {"TOR",                 0x040C0,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 2},
        {"TPR.TPT",             0x040D0,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 2},
        {"PTC64-BPTC",          0x040D8,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 8},
        {"XEC",                 0x04120,         Access::ClearOnRead},
        {"PXONRXC",             0x04140,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 8},
        {"PXOFFRXC",            0x04160,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 8},
        {"LXONRXC.LXOFFRXC",    0x041A4,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 2},
        {"MNGPTC",              0x0CF90,         Access::ClearOnRead},
        {"QPRC",                0x01030,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 16, 0x40},
        {"QBRC",                0x01034,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 16, 0x40},
        {"QPTC",                0x06030,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 16, 0x40},
        {"QBTC",                0x08700,         Access::ClearOnRead,     0,     0xFFFFFFFF,                 false, 16, 8},
        // Time sync: the system-time block's registers (SYSTIM, TIMINCA,
        // TIMADJ, the stamps and their controls).
        {"TSAUXC",              kTsAuxC,         Access::ReadWrite},
        // Receive steering.
        {"ETQF",                kEtqf,           Access::ReadWrite,       0,     0xFFFFFFFF,                 false, 8},
        {"ETQS",                kEtqs,           Access::ReadWrite,       0,     0xFFFFFFFF,                 false, 8},
        {"MRQC",                kMrqc,           Access::ReadWrite},
        {"RETA",                kReta,           Access::ReadWrite,       0,     0xFFFFFFFF,                 false, 32},
        {"ERETA",               kEreta + 0x80,   Access::ReadWrite,       0,     0xFFFFFFFF,                 false, 96},
        {"RSSRK",               kRssKey,         Access::ReadWrite,       0,     0xFFFFFFFF,                 false, 10},
        {"WUFC",                kWufc,           Access::ReadWrite},
        {"WUS",                 kWus,            Access::WriteOneToClear},
        // IPsec's registers are the IPsec block's (tengig_ipsec_block.h).
        // EEC, EERD and EEWR are the NVM control block's (presence, address
        // width and size from the configuration); SWSM (a read that finds
        // SMBI clear takes it) and SW_FW_SYNC the semaphore block's; HICR
        // and its RAM the host-interface block's.
        // EEC's flash write-enable field and FWSM are rows of the board's
        // own over registers the generation places (tengig_generations.cpp);
        // CORECTL is the analog core's (tengig_analog_core.h).
        {"FLASH",               kFlashRegister,  Access::ReadWrite},       // reset from the configuration
        {"HICR.EN",             kHicr,           Access::ReadOnly,        0,     kHicrEnable},               // from the configuration
    };
    // clang-format on

    // ---- faults on demand ---------------------------------------------------------------
    // The blocks' faults: the MDIO command (mdio_busy, phy_reset_stuck),
    // the NVM control (eerd_never_done, eewr_never_done, spi_busy), the
    // semaphores (smbi_stuck), the host interface (hi_no_status) and the
    // system time (stamps_never_latch).
    struct Faults : MdioCommandBlock::Faults,
                    NvmControlBlock::Faults,
                    SemaphoreBlock::Faults,
                    HostInterfaceBlock::Faults,
                    SystemTimeBlock::Faults,
                    TengigMemoriesBlock::Faults,
                    TengigIpsecBlock::Faults,
                    TengigControlBlock::Faults,
                    TengigLinkBlock::Faults {
        bool grant_never = false;           // EEC grant never follows the request
        bool swesmbi_never = false;         // SWESMBI never latches
        bool hi_never_done = false;         // host-interface command bit stays set
        TengigGenerationFaults generations; // the other generations' parts
        TengigDiagFaults diag;              // what the self-tests find (tengig_board_diag.h)
        TengigQueueFaults queues;           // DCB and pool classification (tengig_board_dcb.h)
        TengigFcoeFaults fcoe;              // FCoE transmit CRC (tengig_board_fcoe.h)
        // The data path (tengig_rings.cpp).
        bool queue_enable_stuck = false;     // a queue's enable bit (25) never reads set
        bool secrx_never_ready = false;      // 0x08D04 bit 0 shows only what was stored
        bool tx_never_completes = false;     // no done report and no head word is written
        bool rx_ring_full = false;           // every frame finds its receive ring full
        uint32_t tx_tail_reads = 0xFFFFFFFF; // what transmit tail registers read (all ones: their value)
        // The memories' (desc_cache_busy_reads, tx_desc_cache_never_ready),
        // IPsec's (ipsec_command_stuck), the control block's (reset_stuck,
        // master_disable_stuck) and the link block's (an_never_starts) are
        // the blocks'.
    };

    // ---- observation -----------------------------------------------------------------------
    // The blocks' counts: mdio_cycles and mdio_unguarded_cycles (neither
    // PHY semaphore bit, 0x2 or 0x4 of SW_FW_SYNC, held); eerd_reads,
    // eewr_writes, and spi_sessions (one chip-select period each) with
    // spi_unguarded_sessions (the NVM bit 0x1 of SW_FW_SYNC and the EEC
    // request not held throughout); transmit_stamps and receive_stamps.
    struct Counters : MdioCommandBlock::Counters,
                      NvmControlBlock::Counters,
                      SemaphoreBlock::Counters,
                      HostInterfaceBlock::Counters,
                      SystemTimeBlock::Counters,
                      TengigAnalogCore::Counters,
                      TengigIpsecBlock::Counters,
                      TengigControlBlock::Counters,
                      TengigLinkBlock::Counters {
        uint64_t host_commands = 0;
        // The control block's: device_resets, link_resets, master_disables
        // (CTRL writes with bit 2); the link block's: link_changes.
        TengigGenerationCounters generations;
        // The analog core's: analog_writes, and analog_unguarded_paged
        // (accesses to the paged analog space, the page select or any
        // register while a page other than 0 is selected, made while the
        // MAC CSR bit 0x8 of SW_FW_SYNC was not held).
        // IPsec's: ipsec_index_errors, table commands naming an entry
        // beyond their table.
        // The data path.
        uint64_t frames_sent = 0;     // onto the wire
        uint64_t frames_looped = 0;   // back into the receive side (MAC, PHY or transceiver loopback)
        uint64_t frames_received = 0; // delivered into a receive ring
        uint64_t frames_dropped = 0;  // receive side off, queue off, too long, no packet buffer, no descriptor
        uint64_t frames_filtered = 0; // refused by the address or VLAN filter
        uint64_t frames_oversize = 0;
        uint64_t frames_no_descriptor = 0;
        // Frames delivered into each receive queue's ring.
        std::array<uint64_t, 128> frames_received_on_queue{};
    };

    // One write to the analog space, with the page it reached.
    using AnalogWrite = TengigAnalogCore::AnalogWrite;
    // One 32-bit register write, while the write log runs.
    struct RegisterWrite {
        uint32_t offset;
        uint32_t value;
        bool operator==(const RegisterWrite&) const = default;
    };
    // What steering decided for a received frame.
    struct Steering {
        uint32_t queue = 0;
        bool ethertype_match = false;
        int ethertype_filter = -1;
        bool hashed = false;
        uint32_t hash = 0;     // advanced write-back dword 1
        uint32_t rss_type = 0; // advanced write-back dword 0 bits 0-3: 1 TCP over IPv4, 2 other IPv4
    };

    using Config = TengigBoardConfig;
    explicit TengigBoard(const TengigBoardConfig& config = {});
    // A function of a board whose functions share one EEPROM (its size and
    // address width are the EEPROM's; the configuration's are not used).
    TengigBoard(const TengigBoardConfig& config, std::shared_ptr<SpiEeprom> eeprom);

    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;

    // Power-on reset: every register to its reset value (the table's, or
    // the configuration's). Parts and the host-interface RAM keep their
    // contents.
    void reset();

    const TengigBoardConfig& config() const { return config_; }
    ModelRegisterFile& registers() { return regs_; }
    const ModelRegisterFile& registers() const { return regs_; }
    // A read with its side effects, and a plain store.
    uint32_t reg(uint32_t offset) { return static_cast<uint32_t>(read(offset, 4)); }
    void set_reg(uint32_t offset, uint32_t value) { regs_.set(offset, value); }

    Faults& faults() { return faults_; }
    const Counters& counters() const { return counters_; }

    // ---- parts --------------------------------------------------------------------------
    SpiEeprom& eeprom() { return *eeprom_; }
    std::vector<uint16_t>& nvm() { return eeprom_->words(); }
    const std::shared_ptr<SpiEeprom>& shared_eeprom() const { return eeprom_; }
    I2cBus& i2c() { return i2c_; }
    MdioBus& mdio() { return mdio_; }
    // Bus-master access to host memory (detached until the board is on a
    // machine).
    DmaPort& dma() { return dma_; }
    void attach_dma(DmaPort port) { dma_ = std::move(port); }

    // ---- PCI configuration space ------------------------------------------------------
    uint16_t config_word(uint32_t byte_offset) const;
    void set_config_word(uint32_t byte_offset, uint16_t value);

    // ---- PHYs on the MDIO bus (clause 45) ------------------------------------------------
    // Registers are keyed by (MMD device << 16) | register; unset ones read 0.
    // The reset bit (15) of a device's control register 0 clears itself.
    void add_phy(unsigned address, std::map<uint32_t, uint16_t> registers = {});
    // A register of the PHY at an address (0xFFFF: nobody there).
    uint16_t phy_register(unsigned address, uint32_t device, uint32_t reg) const;
    // Sets a register, adding a PHY at the address when there is none.
    void set_phy_register(unsigned address, uint32_t device, uint32_t reg, uint16_t value);

    // ---- firmware stand-in for host-interface commands -------------------------------
    // The handler sees the command RAM (448 dwords) and the command length in
    // dwords that software wrote, and leaves its reply in the RAM. The
    // default echoes the command with the status byte (byte 2) set to 1.
    using HostCommandHandler = std::function<void(std::vector<uint32_t>& ram)>;
    void set_host_command_handler(HostCommandHandler handler) { host_handler_ = std::move(handler); }
    const std::vector<uint32_t>& host_ram() const { return host_interface_.ram(); }
    // The command RAM as it was when the last command started.
    const std::vector<uint32_t>& last_host_command() const { return host_interface_.last_command(); }

    // ---- shared module bus arbitration (bits 0/1 of the pin register) ---------
    void set_i2c_arbiter(bool present, bool grants = true) { pins_.set_arbiter(present, grants); }

    // ---- state seen from outside -------------------------------------------------------
    // The software semaphore register without the side effect of a read.
    uint32_t swsm() const { return semaphores_.swsm(); }

    // ---- analog space: 15 pages of 256 registers, register 1 selects the page ------
    // A register of the selected page.
    uint8_t analog_register(uint8_t reg) const { return analog_.reg(reg); }
    uint8_t analog_register(uint32_t page, uint8_t reg) const { return analog_.reg_of(page, reg); }
    void set_analog_register(uint32_t page, uint8_t reg, uint8_t value) { analog_.set_reg(page, reg, value); }
    uint32_t analog_page() const { return analog_.page(); }
    const std::vector<AnalogWrite>& analog_writes() const { return analog_.writes(); }
    void clear_analog_writes() { analog_.clear_writes(); }

    // ---- register write log -------------------------------------------------------------
    void log_writes(bool on) { logging_writes_ = on; }
    const std::vector<RegisterWrite>& write_log() const { return write_log_; }
    void clear_write_log() { write_log_.clear(); }
    // The values written to one register, in order.
    std::vector<uint32_t> writes_to(uint32_t offset) const;

    // ---- link --------------------------------------------------------------------------
    // A partner on the wire: an auto-negotiation restart (AUTOC bit 12)
    // brings LINKS up at the speed code (LINKS bits 28-29: 3 = 10 Gb/s, 2 =
    // 1 Gb/s, 1 = 100 Mb/s). Without one the link goes down at once. Every
    // change of LINKS bit 30 sets EICR bit 20. A port whose wire has link (a
    // loopback plug, a tied peer, a cable to a far end) has a partner too:
    // its link comes up at the restart (or, once one was made, at the first
    // LINKS read that finds the wire with link) at the speed code, and goes
    // down at the first LINKS read that finds the wire without link.
    void set_link_partner(bool present, uint32_t speed_code = 3);
    // A loopback plug in the port: the external-loopback state the PHY
    // reports (device 7 register 0xC810 bits 9-13) needs it.
    void set_loopback_plug(bool fitted) { loopback_plug_ = fitted; }

    // ---- internal memories ----------------------------------------------------------------
    // One dword of the receive (tx false) or transmit FIFO at a byte offset
    // within that side's packet buffer, as the line and data register the
    // access registers decode.
    uint32_t fifo_dword(bool tx, uint32_t byte_offset) const { return memories_.fifo_dword(tx, byte_offset); }
    void set_fifo_dword(bool tx, uint32_t byte_offset, uint32_t value) {
        memories_.set_fifo_dword(tx, byte_offset, value);
    }
    // Receive DMA memories of the second generation on (type 1 is the
    // receive descriptor cache), by memory type and dword index.
    uint32_t dma_memory_dword(uint32_t type, uint32_t index) const { return memories_.dma_memory_dword(type, index); }
    void set_dma_memory_dword(uint32_t type, uint32_t index, uint32_t value) {
        memories_.set_dma_memory_dword(type, index, value);
    }
    // The descriptor caches by dword (receive: the first generation's
    // cache; transmit: every generation's).
    uint32_t descriptor_cache_dword(bool tx, uint32_t index) const {
        return memories_.descriptor_cache_dword(tx, index);
    }
    void set_descriptor_cache_dword(bool tx, uint32_t index, uint32_t value) {
        memories_.set_descriptor_cache_dword(tx, index, value);
    }

    // ---- time sync ------------------------------------------------------------------------
    // The virtual clock the system time runs on (none: the time stands).
    void attach_clock(std::function<uint64_t()> now_ns) {
        clock_ = std::move(now_ns);
        time_.attach_clock(clock_);
    }
    uint64_t system_time() { return time_.system_time(); }
    void set_system_time(uint64_t value) { time_.set_system_time(value); }
    // A frame the receive side takes in: latches its time stamp and PTP
    // sequence id when stamping is on, nothing is latched and its
    // Ethertype matches an enabled filter. TRUE when it latched.
    bool stamp_received_frame(const std::vector<uint8_t>& frame);
    // A transmitted data descriptor asking for a stamp (its bit 19).
    bool stamp_transmitted_frame();

    // ---- IPsec association tables ------------------------------------------------------
    using TxSa = TengigIpsecBlock::TxSa;
    using RxKey = TengigIpsecBlock::RxKey;
    static constexpr uint32_t kTxSaCount = TengigIpsecBlock::kTxSaCount, kRxIpCount = TengigIpsecBlock::kRxIpCount,
                              kRxSpiCount = TengigIpsecBlock::kRxSpiCount;
    TxSa& tx_sa(uint32_t index) { return ipsec_.tx_sa(index); }
    std::array<uint32_t, 4>& rx_ip(uint32_t index) { return ipsec_.rx_ip(index); }
    // SPI (as stored) and IP-address index of an SPI entry.
    std::pair<uint32_t, uint32_t>& rx_spi(uint32_t index) { return ipsec_.rx_spi(index); }
    RxKey& rx_key(uint32_t index) { return ipsec_.rx_key(index); }

    // ---- receive steering -----------------------------------------------------------------
    // The queue a received frame goes to by the Ethertype filters, then by
    // receive-side scaling (IPv4 addresses, and TCP ports, hashed over the
    // key registers), with the hash and its type for the write-back.
    Steering steer(const std::vector<uint8_t>& frame);
    // The IPv4 hash of a frame over the key registers into `result`
    // (hashed stays false for other frames).
    void rss_hash(const std::vector<uint8_t>& frame, Steering& result);
    // The redirection-table byte the hash's low seven bits name.
    uint8_t redirection_entry(uint32_t hash) const;
    // ---- DCB and RSS within pools (tengig_board_dcb.cpp) ------------------------------
    // The queue of a frame of `pool` (0 outside pools) once the traffic
    // class of its VLAN priority is applied, while DCB is on.
    unsigned dcb_queue(const std::vector<uint8_t>& frame, unsigned pool, unsigned queue) const;
    // The queue of a frame of `pool` in the pool-and-RSS modes.
    unsigned pool_rss_queue(const std::vector<uint8_t>& frame, unsigned pool, unsigned per_pool, Steering& steering);

    // ---- other generations (tengig_generations.cpp) ------------------------------------
    TengigGeneration generation() const { return generation_; }
    // Where this generation's mount table puts a register the second
    // generation has at `offset` (most stay put).
    uint32_t at(uint32_t offset) const { return TengigPlace(generation_, offset); }
    TengigGenerationState& generation_state() { return gen_; }
    // Third and fourth generation: the flash banks behind the shadow RAM
    // (nvm()) and the valid one; an image loaded into both; a power cycle
    // that resets the registers and reloads the shadow RAM from the flash,
    // so words never committed are lost.
    const std::vector<uint16_t>& flash() const { return gen_.flash->words; }
    std::vector<uint16_t> flash_bank(unsigned bank) const;
    unsigned valid_bank() const { return gen_.flash->bank1_valid ? 1u : 0u; }
    // Another function of the same board: its flash is this one's.
    void share_flash_with(const TengigBoard& other) { gen_.flash = other.gen_.flash; }
    void load_nvm(const std::vector<uint16_t>& image);
    void power_cycle();
    TengigSideband& sideband() { return gen_.sideband; }
    TengigFirmware& firmware() { return gen_.firmware; }
    I2cRetimer* retimer() { return gen_.retimer.get(); }
    I2cPortExpander* port_expander() { return gen_.expander.get(); }
    const std::vector<TengigVfMessage>& vf_messages() const { return gen_.vf_messages; }

    // ---- data path (tengig_rings.cpp) -------------------------------------------------
    // Queues 0-127 each way on the shared ring engine; the port's wire (a
    // loopback plug, a peer, or held by a test); MAC loopback (0x04240 bit
    // 15) hands what the port sends to its own receive side.
    static constexpr uint32_t kRxCtrl = 0x03000;
    static constexpr uint32_t kRxPbSize = 0x03C00;
    static constexpr uint32_t kHlreg0 = 0x04240;
    static constexpr uint32_t kMaxFrs = 0x04268;
    static constexpr uint32_t kDmaTxCtl = 0x04A80;
    static constexpr uint32_t kFctrl = 0x05080;
    static constexpr uint32_t kVlnCtrl = 0x05088;
    static constexpr uint32_t kMcstCtrl = 0x05090;
    static constexpr uint32_t kMta = 0x05200;
    static constexpr uint32_t kVmdCtlGen1 = 0x0581C;
    static constexpr uint32_t kVfta = 0x0A000;
    static constexpr uint32_t kRarHigh = 0x0A200; // entries 16-127
    static constexpr uint32_t kMpsar = 0x0A600;
    static constexpr uint32_t kSrrctlLow = 0x02100; // queues 0-15
    static constexpr uint32_t kSecRxCtrl = 0x08D00;
    static constexpr uint32_t kSecRxStat = 0x08D04;
    static constexpr unsigned kQueues = 128;
    static uint32_t rx_queue_register(unsigned q, uint32_t reg) {
        return (q < 64 ? 0x01000u : 0x0C000u) + 0x40u * q + reg;
    }
    static uint32_t tx_queue_register(unsigned q, uint32_t reg) { return 0x06000u + 0x40u * q + reg; }
    static uint32_t srrctl(unsigned q) { return q < 16 ? kSrrctlLow + 4u * q : rx_queue_register(q, 0x14); }
    // The register of receive address entry i (its high half at +4).
    static uint32_t receive_address(unsigned i) { return i < 16 ? kRal0 + 8u * i : kRarHigh + 8u * i; }

    // One packet the port sent, with the descriptors that carried it.
    struct TxRecord {
        unsigned queue = 0;
        std::vector<uint8_t> frame; // as it left, without FCS
        std::optional<RingDescriptor> context;
        RingDescriptor first{};
    };
    WirePort& wire() { return wire_; }
    RingEngine& rings() { return *rings_; }
    MacCounters& statistics() { return *statistics_; }
    void log_transmits(bool on) { logging_transmits_ = on; }
    const std::vector<TxRecord>& transmits() const { return tx_log_; }
    void clear_transmits() { tx_log_.clear(); }
    // The receive side's view of a frame with FCS (what the wire delivers).
    void receive_frame(std::span<const uint8_t> frame_with_fcs);
    bool mac_loopback() const { return (regs_.get(kHlreg0) & 0x8000u) != 0; }
    // PHY and transceiver loopback as the module sets them up
    // (tengig_board_loopback.cpp): they loop what the port sends as the
    // MAC loopback does.
    bool phy_loopback() const;
    bool transceiver_loopback() const;
    // Transmit completion after a latency in virtual time: a queue's work
    // (sending, done bits, head, head write-back) waits that long after the
    // tail write or enable that started it (0: at once). Needs the
    // scheduler the machine attaches.
    void set_tx_completion_latency_ns(uint64_t ns) { tx_latency_ns_ = ns; }
    using Scheduler = std::function<void(uint64_t due_ns, std::function<void()> event)>;
    void attach_scheduler(Scheduler scheduler) { scheduler_ = std::move(scheduler); }

    // ---- interrupts (tengig_interrupts.cpp) ---------------------------------------------------
    // EICR 0x800 (read clears), EICS 0x808, EIMS 0x880, EIMC 0x888, EIAC
    // 0x810; GPIE 0x898 and the vector allocation registers 0x900 + 4k are
    // plain storage. A rise of (EICR AND EIMS) goes out as
    // message_interrupts.h says, EICR bit i to MSI-X entry i; PBACL 0x11068
    // reads the pending vectors while MSI-X is on.
    static constexpr uint32_t kEics = 0x00808, kGpie = 0x00898, kPbacl = 0x11068;
    struct InterruptFaults {
        bool eiac_ignored = false; // causes stay set after their message
    };
    // The MSI-X table of `entries` vectors to put behind BAR 4 (none for 0).
    std::shared_ptr<MsixTable> attach_interrupts(PciFunction& function, PciBus& bus, unsigned entries);
    InterruptCauses& causes() { return causes_; }
    MessageInterrupts& messages() { return messages_; }
    InterruptFaults& interrupt_faults() { return interrupt_faults_; }

    // ---- virtual functions (tengig_sriov.cpp) --------------------------------------------
    // The window onto the 256-byte configuration image of each of 64 VFs:
    // 0x11088 selects the VF (bits 16-21) and the dword (bits 2-7), 0x1108C
    // reads or writes it.
    static constexpr uint32_t kVfConfigSelect = 0x11088;
    static constexpr uint32_t kVfConfigData = 0x1108C;
    static constexpr unsigned kVfs = 64;
    uint32_t vf_config_dword(unsigned vf, uint32_t byte_offset) const;
    // Per VF v, while the SR-IOV capability has it enabled (until then
    // these registers are plain storage): its control 0x00300 + 4v (bit 26 resets the VF: its queues
    // 4v to 4v + 3 stop, its mailbox shows the reset done, bit v of 0x00600
    // (0x001C0 for VFs 32-63) is set); the mailbox pair
    // (models/parts/vf_mailbox.h): the VF's control 0x04C00 + 4v (what a
    // VF's 0x002FC reaches; it also shows the PF's lock as bit 3), the PF's
    // 0x04B00 + 4v (it also shows the VF's lock as bit 2), the 16-word
    // message memory 0x13000 + 64v and the causes 0x00710 + 4(v >> 4) (bit
    // v & 15 a request, 16 + (v & 15) an acknowledge; written 1s clear);
    // the VF's free-running counters (a test may preset them): packets and
    // octets received 0x0101C and 0x01020 + 0x40v, multicast received
    // 0x0D01C + 0x40v, packets and octets sent 0x08300 + 4v and 0x08400 +
    // 8v, counted while the VFs are enabled for frames of the VF's queues.
    static constexpr uint32_t kVfControl = 0x00300;
    static constexpr uint32_t kPfMailbox = 0x04B00;
    static constexpr uint32_t kVfMailboxControl = 0x04C00;
    static constexpr uint32_t kVfMessages = 0x13000;
    static constexpr uint32_t kVfPacketsReceived = 0x0101C;
    static constexpr uint32_t kVfOctetsReceived = 0x01020;
    static constexpr uint32_t kVfMulticastReceived = 0x0D01C;
    static constexpr uint32_t kVfPacketsSent = 0x08300;
    static constexpr uint32_t kVfOctetsSent = 0x08400;
    VfMailbox& vf_mailbox() { return vf_mailbox_; }
    // The PF-driver stand-in answers each VF request (on by default; its
    // answers and faults are those of `Faults::generations`): a reset (type
    // 1) with exactly 0x80000001, the address of receive-address entry v +
    // 1 and filter type 0; any other type with type | 0x80000000. With it
    // off a test drives the PF through the library; `on_vf_request` is then
    // told of each request once the VF's write is done.
    void vf_stand_in(bool on) { vf_stand_in_ = on; }
    void on_vf_request(std::function<void(unsigned vf)> notice) { vf_request_notice_ = std::move(notice); }
    // The SR-IOV capability (pci/sriov.h) that puts this function's VFs on
    // the bus, and the number it enabled.
    void attach_sriov(std::shared_ptr<SriovCapability> sriov);
    SriovCapability* sriov() const { return sriov_.get(); }
    unsigned enabled_vfs() const { return enabled_vfs_; }

  private:
    uint32_t read32(uint32_t offset);
    void write32(uint32_t offset, uint32_t value);
    // Interrupts (tengig_interrupts.cpp).
    bool interrupts_read(uint32_t offset, uint32_t& value);
    bool interrupts_write(uint32_t offset, uint32_t value);
    // The shadow-RAM generations' flash commit and register semaphore
    // (tengig_generations.cpp).
    uint32_t read_eec_generation(uint32_t value);
    void write_eec_generation(uint32_t value);
    uint32_t read_sync_generation(uint32_t value);
    void mount_blocks();
    void reset_generation();
    void install_generation_parts();
    bool firmware_command(std::vector<uint32_t>& ram);
    void commit_shadow_ram();
    friend class TengigFirmware;
    uint32_t read_phy_state(uint32_t phy_address);

    TengigBoardConfig config_;
    TengigGeneration generation_ = config_.generation == TengigGeneration::ByDeviceId
                                       ? TengigGenerationOfDevice(config_.device_id)
                                       : config_.generation;
    ModelRegisterFile regs_{TengigRegisterTable(generation_)};
    // Where the generation mounts the blocks whose registers it scatters.
    const TengigMount& nvm_mount_ = *TengigMountOf(generation_, TengigBlock::NvmControl);
    const TengigMount& semaphore_mount_ = *TengigMountOf(generation_, TengigBlock::Semaphores);
    const uint32_t eec_ = nvm_mount_.base + nvm_mount_.parameters[0];
    const uint32_t sw_fw_sync_ = semaphore_mount_.base + semaphore_mount_.parameters[1];
    Faults faults_;
    Counters counters_;

    std::shared_ptr<SpiEeprom> eeprom_;
    I2cBus i2c_;
    // The second generation's lines follow their output bits; the fourth
    // generation's register (tengig_generations.cpp) releases a line whose
    // output enable is set, and both without bit-banging.
    I2cLinesBlock i2c_lines_{
        kI2cCtl, {.clock = {.out = kI2cClkOut, .in = kI2cClkIn}, .data = {.out = kI2cDataOut, .in = kI2cDataIn}}, i2c_};
    std::unique_ptr<I2cLinesBlock> fourth_i2c_lines_;
    MdioBus mdio_;
    MdioCommandBlock mdio_block_{MdioCommandBlock::Interface::CommandPair, mdio_, faults_, counters_};
    NvmControlBlock nvm_control_{
        {.lines = nvm_mount_.parameters[0], .read = nvm_mount_.parameters[1], .write = nvm_mount_.parameters[2]},
        {.guard_offset = sw_fw_sync_, .guard_bits = 0x1},
        faults_,
        counters_};
    SemaphoreBlock semaphores_{{.swsm = semaphore_mount_.parameters[0], .sync = semaphore_mount_.parameters[1]},
                               {.smbi = SemaphoreBlock::Smbi::TakenByRead, .firmware_half = false},
                               faults_,
                               counters_};
    HostInterfaceBlock host_interface_{faults_, counters_};
    // The time advances by the increment every 16 ns from the first look;
    // the fourth generation adjusts through the low register alone.
    SystemTimeBlock time_{
        {.time = {kSystimL, kSystimH},
         .increment = kTimIncA,
         .adjust = {kTimAdjL, kTimAdjH},
         .tx = {kTsyncTxCtl, kTxStmpL, kTxStmpH},
         .rx = {kTsyncRxCtl, kRxStmpL, kRxStmpH},
         .rx_sequence = kRxSatrH},
        {.rate = SystemTimeBlock::Rate::Increment16Ns,
         .latch = SystemTimeBlock::Latch::LowLatchesHigh,
         .adjust = TengigFourthGeneration(generation_) ? SystemTimeBlock::Adjust::Low30 : SystemTimeBlock::Adjust::High,
         .start = SystemTimeBlock::Start::AtFirstLook},
        faults_,
        counters_};
    DmaPort dma_;
    std::vector<uint8_t> pci_config_;

    HostCommandHandler host_handler_;

    TengigAnalogCore analog_{sw_fw_sync_, counters_};

    bool logging_writes_ = false;
    std::vector<RegisterWrite> write_log_;

    bool loopback_plug_ = false;

    std::function<uint64_t()> clock_;

    TengigIpsecBlock ipsec_{faults_, counters_};
    TengigControlBlock control_{faults_, counters_, [this] { data_path_reset(); }};
    TengigVfResetEvents vf_reset_events_;

    TengigGenerationState gen_;
    // The blocks some generations mount (tengig_generation_blocks.h).
    TengigPinsBlock pins_{gen_};
    TengigSidebandBlock sideband_{gen_, faults_.generations, counters_.generations};
    std::unique_ptr<TengigFirmwareRestarts> firmware_restarts_;
    TengigFlowDirector flow_director_{faults_.generations, counters_.generations};
    TengigVfMailboxBlock vf_mailbox_block_{
        {config_.variant.vf_mac, config_.variant.vf_filter_type}, gen_, faults_.generations, counters_.generations};
    TengigDebugProbe debug_probe_{config_.variant.debug_variant};
    const TengigMount& memories_mount_ = *TengigMountOf(generation_, TengigBlock::Memories);
    TengigMemoriesBlock memories_{{.rx_line_dwords = memories_mount_.parameters[0],
                                   .tx_line_doubled = memories_mount_.parameters[1] != 0,
                                   .first_gen_caches = memories_mount_.parameters[2] != 0},
                                  faults_.diag,
                                  faults_};

    // The data path (tengig_rings.cpp).
    void build_data_path();
    bool data_path_read(uint32_t offset, uint32_t& value);
    bool data_path_write(uint32_t offset, uint32_t value);
    void data_path_reset();
    void transmit_queue(unsigned q);
    void transmit_now(unsigned q);
    void transmit_all();
    void send(TxPacket& packet);
    bool classify(const std::vector<uint8_t>& frame, unsigned& queue, Steering& steering);
    bool transmit_enabled(unsigned q) const;
    bool receive_enabled(unsigned q) const;
    void sync_ring_faults();
    bool sriov_read(uint32_t offset, uint32_t& value);
    bool sriov_write(uint32_t offset, uint32_t value);
    std::vector<std::array<uint8_t, 256>> vf_config_ = std::vector<std::array<uint8_t, 256>>(kVfs);
    // The PF's side of its VFs (tengig_sriov.cpp).
    void vf_reset(unsigned vf);
    bool answer_vf(unsigned vf);
    void count_vf_sent(unsigned queue, size_t bytes);
    void count_vf_received(unsigned queue, const std::vector<uint8_t>& frame, size_t bytes);
    VfMailbox vf_mailbox_{kVfs};
    bool vf_stand_in_ = true;
    std::function<void(unsigned vf)> vf_request_notice_;
    std::shared_ptr<SriovCapability> sriov_;
    unsigned enabled_vfs_ = 0;
    std::unique_ptr<DescriptorCodec> codec_;
    std::unique_ptr<RingEngine> rings_;
    std::unique_ptr<MacCounters> statistics_;
    WirePort wire_;
    bool logging_transmits_ = false;
    std::vector<TxRecord> tx_log_;
    // Deferred transmit completion.
    uint64_t tx_latency_ns_ = 0;
    Scheduler scheduler_;
    std::vector<bool> tx_pending_ = std::vector<bool>(kQueues, false);
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true); // events outliving the board do nothing
    // Interrupts.
    InterruptCauses causes_{regs_, {0x00800, 0x00808, 0x00880, 0x00888, 0x00810}};
    MessageInterrupts messages_;
    InterruptFaults interrupt_faults_;
    // AUTOC, LINKS and ANLP1 over the port's wire; a link change sets EICR bit 20.
    TengigLinkBlock link_{wire_, kEicr, kEicrLinkChange, faults_, counters_};
};

} // namespace sim
