// A register-level model of a second-generation 10-gigabit controller and
// its board, as the chip layer and the adapter module drive it, and of the
// other generations the generation's mount table gives it
// (tengig_generations.h): the SPI EEPROM behind the NVM control register
// (shared with the EERD/EEWR register paths), the software semaphore and
// software/firmware synchronisation, firmware mode, device status and
// control with self-clearing reset bits, MDIO answering "no PHY" unless a
// PHY is added, the module I2C lines with optional devices, link registers,
// receive addresses, the host-interface command channel with a small
// firmware stand-in, the mailbox event registers, PCI configuration space,
// the data path (128 queues each way on the shared ring engine, MAC
// loopback, the wire, receive classification, statistics, interrupts), the
// physical function's side of its virtual functions (their configuration
// window, controls, mailbox pair, counters and a PF-driver stand-in) and
// faults on demand.
//
// The board is a mount table (models/parts/register_file.h): the
// generation's table (tengig_generations.h) puts each block at its base,
// shared engines (MDIO command, NVM control, semaphores, host interface,
// system time, I2C lines) and the family's own (tengig_analog_core.h,
// tengig_control_blocks.h, tengig_memories_block.h, tengig_ipsec_block.h,
// tengig_generation_blocks.h, and the data path's: tengig_data_path.h,
// tengig_statistics.h, tengig_interrupts.h, tengig_vf_block.h); the table
// below holds the board's own rows and the bits it adds to a block's
// registers. An access applies the generic rules, then the claiming block's
// hook, and nothing else. Every other register reads back what was written.
// The board's own member functions are its construction, access and reset
// and its parts; the accessors of the blocks that own the rest are one
// record, TengigBlocks, that the board derives from.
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
#include "tengig_data_path.h"
#include "tengig_firmware.h"
#include "tengig_generations.h"
#include "tengig_interrupts.h"
#include "tengig_statistics.h"
#include "tengig_steering.h"
#include "tengig_vf_block.h"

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
    // Link Capabilities: 5 GT/s, eight lanes, ASPM L0s and L1. The link
    // status above never exceeds it.
    uint32_t link_capabilities = 0x0002EC82;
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

// The PCI configuration image of a function, read and written by word (the
// placement copies it into the function's configuration space).
class TengigConfigSpace {
  public:
    uint16_t word(uint32_t byte_offset) const;
    void set_word(uint32_t byte_offset, uint16_t value);
    std::vector<uint8_t>& bytes() { return bytes_; }

  private:
    std::vector<uint8_t> bytes_ = std::vector<uint8_t>(4096, 0);
};

class TengigBoard;

// The board's blocks, one accessor each: the record the board derives
// from. The blocks are the board's members, mounted from its generation's
// table; the board's own member functions are its construction, access,
// reset and parts.
class TengigBlocks {
  public:
    // ---- the data path ------------------------------------------------------------------
    // The port's wire (a loopback plug, a peer, or held by a test), the
    // queues on the ring engine and the frame path (tengig_data_path.h), the
    // MAC counters (tengig_statistics.h), the interrupt causes
    // (tengig_interrupts.h) and the VF side (tengig_vf_block.h).
    WirePort& wire();
    RingEngine& rings();
    MacCounters& statistics();
    TengigDataPath& data_path();
    TengigInterrupts& interrupts();
    TengigVfBlock& vfs();

    // ---- the blocks ---------------------------------------------------------------------
    // The analog space: 15 pages of 256 registers, register 1 selects the
    // page (tengig_analog_core.h).
    TengigAnalogCore& analog();
    // The FIFOs, descriptor caches and DMA memories (tengig_memories_block.h).
    TengigMemoriesBlock& memories();
    // The IPsec association tables (tengig_ipsec_block.h).
    TengigIpsecBlock& ipsec();
    // The system time and stamps (models/parts/system_time_block.h).
    SystemTimeBlock& time();
    // HICR, its RAM (`ram()`, `last_command()`) and the firmware stand-in's
    // callback (models/parts/host_interface_block.h); the answers come from
    // the generation's firmware (generation_state().firmware).
    HostInterfaceBlock& host_interface();
    // SWSM and SW_FW_SYNC (`swsm()` reads SWSM without a read's side effect).
    SemaphoreBlock& semaphores();
    // The shared module bus arbitration on the pin register (bits 0/1).
    TengigPinsBlock& pins();
    // AUTOC, LINKS and ANLP1 over the port's wire, the link partner and the
    // loopback plug (tengig_control_blocks.h).
    TengigLinkBlock& link();

  private:
    TengigBoard& board();
};

class TengigBoard : public MmioDevice, public TengigBlocks {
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
    static constexpr uint32_t kRal0 = TengigDataPath::kRal0;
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
        // The data path (tengig_data_path.h).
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
    // What steering decided for a received frame.
    using Steering = TengigSteering::Result;
    // One packet the port sent, with the descriptors that carried it.
    using TxRecord = TengigDataPath::TxRecord;
    using Scheduler = TengigDataPath::Scheduler;
    using InterruptFaults = TengigInterrupts::Faults;
    using HostCommandHandler = TengigFirmware::HostCommandHandler;
    using TxSa = TengigIpsecBlock::TxSa;
    using RxKey = TengigIpsecBlock::RxKey;
    static constexpr uint32_t kTxSaCount = TengigIpsecBlock::kTxSaCount, kRxIpCount = TengigIpsecBlock::kRxIpCount,
                              kRxSpiCount = TengigIpsecBlock::kRxSpiCount;

    using Config = TengigBoardConfig;
    explicit TengigBoard(const TengigBoardConfig& config = {});
    // A function of a board whose functions share one EEPROM (its size and
    // address width are the EEPROM's; the configuration's are not used).
    TengigBoard(const TengigBoardConfig& config, std::shared_ptr<SpiEeprom> eeprom);

    // Every 32-bit access goes through the mount table alone; a stuck bit
    // (a diagnostic fault) shows whatever the register holds.
    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;

    // Power-on reset: every register to its reset value (the table's, or
    // the configuration's). Parts and the host-interface RAM keep their
    // contents.
    void reset();

    const TengigBoardConfig& config() const { return config_; }
    // The mount table; also the write log (`log_writes`, `write_log`,
    // `values_written`, `writes_to`).
    ModelRegisterFile& registers() { return regs_; }
    const ModelRegisterFile& registers() const { return regs_; }

    Faults& faults() { return faults_; }
    const Counters& counters() const { return counters_; }

    // ---- parts --------------------------------------------------------------------------
    SpiEeprom& eeprom() { return *eeprom_; }
    std::vector<uint16_t>& nvm() { return eeprom_->words(); }
    const std::shared_ptr<SpiEeprom>& shared_eeprom() const { return eeprom_; }
    // An image into the NVM (and, with a shadow RAM, into its flash's valid
    // bank).
    void load_nvm(const std::vector<uint16_t>& image);
    I2cBus& i2c() { return i2c_; }
    // PHYs on the MDIO bus (clause 45): registers keyed by (MMD device <<
    // 16) | register, unset ones read 0; the reset bit (15) of a device's
    // control register 0 clears itself (TengigPhyRegister below reads and
    // sets them).
    MdioBus& mdio() { return mdio_; }
    void add_phy(unsigned address, std::map<uint32_t, uint16_t> registers = {});
    // Bus-master access to host memory (detached until the board is on a
    // machine).
    DmaPort& dma() { return dma_; }
    void attach_dma(DmaPort port) { dma_ = std::move(port); }
    // The virtual clock the system time and the deferred transmit
    // completion run on (none: the time stands).
    void attach_clock(std::function<uint64_t()> now_ns) {
        clock_ = std::move(now_ns);
        time_.attach_clock(clock_);
    }
    // The PCI configuration image the placement copies into the function.
    TengigConfigSpace& config_space() { return config_space_; }

    // ---- the blocks ---------------------------------------------------------------------
    // One accessor for each block: TengigBlocks, above.

    // ---- other generations (tengig_generations.cpp) ------------------------------------
    TengigGeneration generation() const { return generation_; }
    // Where this generation's mount table puts a register the second
    // generation has at `offset` (most stay put).
    uint32_t at(uint32_t offset) const { return TengigPlace(generation_, offset); }
    // The sideband pair, the firmware, the retimer and port expander, the
    // messages the PF stand-ins took.
    TengigGenerationState& generation_state() { return gen_; }
    // Third and fourth generation: the flash banks behind the shadow RAM
    // (nvm()), the commit and the power cycle.
    TengigShadowRam& shadow_ram() { return shadow_ram_; }

    // ---- registers the data path reads --------------------------------------------------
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
    static constexpr uint32_t kRarHigh = TengigDataPath::kRarHigh; // entries 16-127
    static constexpr uint32_t kMpsar = 0x0A600;
    static constexpr uint32_t kSrrctlLow = TengigDataPath::kSrrctlLow; // queues 0-15
    static constexpr uint32_t kSecRxCtrl = 0x08D00;
    static constexpr uint32_t kSecRxStat = 0x08D04;
    // The queues' registers and the receive-address entries: the data
    // path's (TengigDataPath::rx_queue_register, tx_queue_register, srrctl,
    // receive_address).
    static constexpr unsigned kQueues = TengigDataPath::kQueues;
    // Interrupts and the VF side (tengig_interrupts.h, tengig_vf_block.h).
    static constexpr uint32_t kEics = TengigInterrupts::kEics, kGpie = 0x00898, kPbacl = TengigInterrupts::kPbacl;
    static constexpr uint32_t kVfConfigSelect = TengigVfBlock::kVfConfigSelect;
    static constexpr uint32_t kVfConfigData = TengigVfBlock::kVfConfigData;
    static constexpr unsigned kVfs = TengigVfBlock::kVfs;
    static constexpr uint32_t kVfControl = TengigVfBlock::kVfControl;
    static constexpr uint32_t kPfMailbox = TengigVfBlock::kPfMailbox;
    static constexpr uint32_t kVfMailboxControl = TengigVfBlock::kVfMailboxControl;
    static constexpr uint32_t kVfMessages = TengigVfBlock::kVfMessages;
    static constexpr uint32_t kVfPacketsReceived = TengigVfBlock::kVfPacketsReceived;
    static constexpr uint32_t kVfOctetsReceived = TengigVfBlock::kVfOctetsReceived;
    static constexpr uint32_t kVfMulticastReceived = TengigVfBlock::kVfMulticastReceived;
    static constexpr uint32_t kVfPacketsSent = TengigVfBlock::kVfPacketsSent;
    static constexpr uint32_t kVfOctetsSent = TengigVfBlock::kVfOctetsSent;

  private:
    // The blocks that reach the board's state (the frame path, the
    // generations' set-up and firmware).
    friend class TengigDataPath;
    friend class TengigFirmware;
    friend class TengigBlocks;
    // The generation's parts: its PHYs and modules, its PCI capabilities
    // (tengig_generations.cpp).
    void install_generation_parts();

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
    TengigConfigSpace config_space_;

    TengigAnalogCore analog_{sw_fw_sync_, counters_};

    std::function<uint64_t()> clock_;

    TengigIpsecBlock ipsec_{faults_, counters_};
    TengigControlBlock control_{faults_, counters_, [this] { data_path_.reset_queues(); }};
    TengigVfResetEvents vf_reset_events_;

    TengigGenerationState gen_;
    TengigShadowRam shadow_ram_{
        generation_,        regs_, sw_fw_sync_, *eeprom_, gen_, faults_.generations, counters_.generations,
        [this] { reset(); }};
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

    // The data path's blocks.
    WirePort wire_;
    TengigVfBlock vfs_{gen_, faults_.generations, counters_.generations};
    MacCounterBlock statistics_{regs_, TengigStatisticsMap()};
    TengigDataPath data_path_{*this};
    TengigInterrupts interrupts_{regs_, dma_, kLinks};
    // AUTOC, LINKS and ANLP1 over the port's wire; a link change sets EICR bit 20.
    TengigLinkBlock link_{wire_, kEicr, kEicrLinkChange, faults_, counters_};
};

inline TengigBoard& TengigBlocks::board() { return static_cast<TengigBoard&>(*this); }
inline WirePort& TengigBlocks::wire() { return board().wire_; }
inline RingEngine& TengigBlocks::rings() { return board().data_path_.rings(); }
inline MacCounters& TengigBlocks::statistics() { return board().statistics_.counters(); }
inline TengigDataPath& TengigBlocks::data_path() { return board().data_path_; }
inline TengigInterrupts& TengigBlocks::interrupts() { return board().interrupts_; }
inline TengigVfBlock& TengigBlocks::vfs() { return board().vfs_; }
inline TengigAnalogCore& TengigBlocks::analog() { return board().analog_; }
inline TengigMemoriesBlock& TengigBlocks::memories() { return board().memories_; }
inline TengigIpsecBlock& TengigBlocks::ipsec() { return board().ipsec_; }
inline SystemTimeBlock& TengigBlocks::time() { return board().time_; }
inline HostInterfaceBlock& TengigBlocks::host_interface() { return board().host_interface_; }
inline SemaphoreBlock& TengigBlocks::semaphores() { return board().semaphores_; }
inline TengigPinsBlock& TengigBlocks::pins() { return board().pins_; }
inline TengigLinkBlock& TengigBlocks::link() { return board().link_; }

// A register of the PHY at an address (0xFFFF: nobody there), and one set,
// adding a PHY at the address when there is none.
uint16_t TengigPhyRegister(const MdioBus& mdio, unsigned address, uint32_t device, uint32_t reg);
void SetTengigPhyRegister(TengigBoard& board, unsigned address, uint32_t device, uint32_t reg, uint16_t value);

} // namespace sim
