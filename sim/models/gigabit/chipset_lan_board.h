// A register-level model of a chipset-integrated LAN function (chip types
// 19 to 25, picked by the device id), as the chip layer drives it. BAR 0
// holds the MAC registers; the chipset's flash controller is a window of
// its own (BAR 1) on types 19-24 and lies at BAR 0 + 0xE000 on type 25.
//
// The registers are the table below; the register file is the board's mount
// table of the MDIO command block, the semaphore block and the board's own
// block of hook rows (chipset_lan_board.cpp):
//   - CTRL: bit 26 resets the MAC (clears the software flag, reports LAN
//     init done in STATUS bit 9, and with bit 31 resets the PHY and reports
//     STATUS bit 10); bit 31 alone resets the PHY; bits 16/17 toggle the
//     PHY's power (LANPHYPC), after which CTRL_EXT bit 2 comes up some polls
//     later on types 24-25;
//   - STATUS: link, duplex and speed from the PHY;
//   - MDIC (the MDIO command block): the PHY at addresses 1 and 2
//     (chipset_phy.h);
//   - the MAC-PHY interconnect's registers behind 0x0034 (bits 20:16 the
//     register, 21 a read);
//   - EXTCNF_CTRL bit 5, the software flag (the semaphore block): firmware
//     holds it on demand;
//   - receive addresses, the shared ones of types 23-25 under the
//     firmware's write lock (FWSM bits 9:7);
//   - EECD bits 9:8 and 22 report the valid NVM bank on types 19-20.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "chipset_phy.h"
#include "host/sim_physical.h"
#include "models/parts/chipset_flash_controller.h"
#include "models/parts/mdio_command_block.h"
#include "models/parts/register_block.h"
#include "models/parts/register_file.h"
#include "models/parts/semaphore_block.h"

namespace sim {

class ChipsetLanBoard : public MmioDevice {
  public:
    // ---- registers ----------------------------------------------------------------------
    static constexpr uint32_t kCtrl = 0x0000, kStatus = 0x0008, kStrap = 0x000C, kEecd = 0x0010;
    static constexpr uint32_t kCtrlExt = 0x0018, kMdic = 0x0020, kFextnvm4 = 0x0024, kFextnvm = 0x0028;
    static constexpr uint32_t kZolfen = 0x0034, kFextnvm3 = 0x003C, kIcr = 0x00C0, kSvcr = 0x00F0;
    static constexpr uint32_t kSvt = 0x00F4, kLtrv = 0x00F8, kTipg = 0x0410, kLedctl = 0x0E00;
    static constexpr uint32_t kExtcnfCtrl = 0x0F00, kExtcnfSize = 0x0F08, kPhyCtrl = 0x0F10;
    static constexpr uint32_t kPcieAnaCfg = 0x0F18, kPba = 0x1000, kRal = 0x5400, kShra = 0x5438;
    static constexpr uint32_t kFwsm = 0x5B54, kRaicc = 0x5F50;
    static constexpr uint32_t kFlashWindow = 0xE000, kFlashWindowSize = 0x100;
    static constexpr uint32_t kWindowSize = 0x20000;

    static constexpr uint32_t kCtrlLanphypcOverride = 1u << 16, kCtrlLanphypcValue = 1u << 17;
    static constexpr uint32_t kCtrlReset = 1u << 26, kCtrlPhyReset = 1u << 31;
    static constexpr uint32_t kStatusLanInitDone = 1u << 9, kStatusPhyResetAsserted = 1u << 10;
    static constexpr uint32_t kCtrlExtLanphypcDone = 1u << 2;
    static constexpr uint32_t kMdicRead = MdioCommandBlock::kMdicRead, kMdicReady = MdioCommandBlock::kMdicReady;
    static constexpr uint32_t kMdicError = MdioCommandBlock::kMdicError;
    static constexpr uint32_t kSwflag = 1u << 5;
    static constexpr uint32_t kAddressValid = 0x80000000u;

    // clang-format off
    static constexpr RegisterSpec kRegisterTable[] = {
        // name               offset        access                   reset  bits                      driven
        {"CTRL",              kCtrl,        Access::ReadWrite},
        {"CTRL.RST",          kCtrl,        Access::SelfClearing,    0,     kCtrlReset},
        {"STATUS",            kStatus,      Access::ReadWrite},
        {"STATUS.LU.FD.SPEED",kStatus,      Access::ReadOnly,        0,     0x000000C3,               true},
        {"STRAP",             kStrap,       Access::ReadOnly},        // from the configuration
        {"EECD",              kEecd,        Access::ReadWrite},       // from the configuration
        {"CTRL_EXT",          kCtrlExt,     Access::ReadWrite},
        {"FEXTNVM4",          kFextnvm4,    Access::ReadWrite},
        {"FEXTNVM",           kFextnvm,     Access::ReadWrite},       // from the configuration
        {"ZOLFEN_CTRL_STA",   kZolfen,      Access::ReadWrite},
        {"ZOLFEN.DATA",       kZolfen,      Access::ReadWrite,       0,     0x0000FFFF,               true},
        {"FEXTNVM3",          kFextnvm3,    Access::ReadWrite},
        {"ICR",               kIcr,         Access::ClearOnRead},
        {"SVCR",              kSvcr,        Access::ReadWrite},
        {"SVT",               kSvt,         Access::ReadWrite},
        {"LTRV",              kLtrv,        Access::ReadWrite},
        {"TIPG",              kTipg,        Access::ReadWrite,       0x00602006},
        {"LEDCTL",            kLedctl,      Access::ReadWrite,       0x07068302},
        // From the configuration; the software flag (bit 5) is the semaphore block's.
        {"EXTCNF_CTRL",       kExtcnfCtrl,  Access::ReadWrite,       0,     ~kSwflag},
        {"EXTCNF_SIZE",       kExtcnfSize,  Access::ReadOnly},        // from the configuration
        {"PHY_CTRL",          kPhyCtrl,     Access::ReadWrite},
        {"PCIEANACFG",        kPcieAnaCfg,  Access::ReadWrite},
        {"PBA",               kPba,         Access::ReadWrite},       // from the configuration
        {"RAL",               kRal,         Access::ReadWrite,       0,     0xFFFFFFFF, false, 12, 8},
        {"RAH",               kRal + 4,     Access::ReadWrite,       0,     0xFFFFFFFF, false, 12, 8},
        {"SHRAL",             kShra,        Access::ReadWrite,       0,     0xFFFFFFFF, false, 4, 8},
        {"SHRAH",             kShra + 4,    Access::ReadWrite,       0,     0xFFFFFFFF, false, 4, 8},
        {"FWSM",              kFwsm,        Access::ReadOnly},        // from the configuration
        {"RAICC",             kRaicc,       Access::ReadWrite,       0,     0xFFFFFFFF, false, 12, 4},
    };
    // clang-format on

    // The device ids of each chip type (a row per range).
    struct DeviceTypeRow {
        uint16_t first;
        uint16_t last;
        unsigned type;
    };
    static constexpr DeviceTypeRow kDeviceTypes[] = {
        {0x1049, 0x104D, 19}, {0x10C4, 0x10C5, 19}, {0x1501, 0x1501, 19}, {0x10BD, 0x10BD, 20}, {0x10BF, 0x10C0, 20},
        {0x10C2, 0x10C3, 20}, {0x10CB, 0x10CE, 20}, {0x10E5, 0x10E5, 20}, {0x10F5, 0x10F5, 20}, {0x294C, 0x294C, 20},
        {0x10DE, 0x10DF, 21}, {0x1525, 0x1525, 21}, {0x10EA, 0x10EB, 22}, {0x10EF, 0x10F0, 22}, {0x1502, 0x1503, 23},
        {0x153A, 0x153B, 24}, {0x1559, 0x155A, 24}, {0x15A0, 0x15A3, 24}, {0x156F, 0x1570, 25}, {0x15B7, 0x15B9, 25},
        {0x15D6, 0x15D8, 25}, {0x15E3, 0x15E3, 25},
    };
    // 0 for a device id that is no chipset LAN function.
    static unsigned type_of(uint16_t device_id);

    struct Config {
        uint16_t device_id = 0x10EA;
        ChipsetPhy::Kind phy = ChipsetPhy::Kind::Abrosk;
        uint32_t phy_revision = 2;
        // FWSM: bit 6 PHY reset allowed, bits 9:7 write lock, bit 15
        // firmware valid.
        uint32_t fwsm = 0x00008040;
        // STRAP: SMBus address in bits 23:17, frequency in 13:12; bits 5:1
        // the NVM size of type 25 (1: banks of 2048 words).
        uint32_t strap = 0x00C81002;
        uint32_t fextnvm = 0;
        uint32_t extcnf_ctrl = 0;
        uint32_t extcnf_size = 0;
        uint32_t pba = 26;  // receive buffer in KiB, low half
        int eecd_bank = -1; // types 19-20: the bank EECD reports (-1: none)
        unsigned lanphypc_done_polls = 2;
        bool shared_addresses_locked = false; // type 23: the firmware holds them
        // The rest of the PCI identity the placement gives the function.
        uint16_t vendor_id = 0x8086;
        uint16_t subsystem_vendor_id = 0x8086;
        uint16_t subsystem_id = 0x0001;
        uint8_t revision_id = 0;
    };
    // The MDIC faults are the MDIO command block's; the software flag's
    // (swflag_held_reads, swflag_refused) the semaphore block's.
    struct Faults : MdioCommandBlock::Faults, SemaphoreBlock::Faults {};
    // mdic_transactions is the MDIO command block's, swflag_writes the
    // semaphore block's.
    struct Counters : MdioCommandBlock::Counters, SemaphoreBlock::Counters {
        uint64_t mac_resets = 0;
        uint64_t phy_resets = 0;
        uint64_t lanphypc_toggles = 0;
    };

    // `flash` is the controller of type 25's register space (null on the
    // other types, whose controller is a window of its own).
    ChipsetLanBoard(const Config& config, std::shared_ptr<ChipsetFlashController> flash = nullptr);

    uint64_t read(uint64_t offset, unsigned width) override;
    void write(uint64_t offset, unsigned width, uint64_t value) override;
    // Power-on reset: every register to its reset value.
    void reset();

    const Config& config() const { return config_; }
    unsigned type() const { return type_; }
    ModelRegisterFile& registers() { return regs_; }
    uint32_t get(uint32_t offset) const { return regs_.get(offset); }
    void set(uint32_t offset, uint32_t value) { regs_.set(offset, value); }
    ChipsetPhy& phy() { return phy_; }
    ChipsetFlashController* flash() { return flash_.get(); }
    Faults& faults() { return faults_; }
    const Counters& counters() const { return counters_; }
    uint16_t zolfen(uint32_t reg) const { return zolfen_[reg & 0x1Fu]; }
    void set_zolfen(uint32_t reg, uint16_t value) { zolfen_[reg & 0x1Fu] = value; }
    void set_fwsm(uint32_t value) { regs_.set(kFwsm, value); }

  private:
    // The board's own side effects: hook rows over its table's registers.
    class OwnRegisters : public RegisterBlock {
      public:
        explicit OwnRegisters(ChipsetLanBoard& board) : board_(board) {}
        std::span<const RegisterSpec> rows() const override;

      private:
        uint32_t read_status(uint32_t offset, uint32_t value);
        uint32_t read_ctrl_ext(uint32_t offset, uint32_t value);
        void write_ctrl(uint32_t offset, uint32_t before, uint32_t value);
        void write_zolfen(uint32_t offset, uint32_t before, uint32_t value);
        void write_address(uint32_t offset, uint32_t before, uint32_t value);
        static const RegisterSpec kRows[8];
        ChipsetLanBoard& board_;
    };
    bool receive_address_locked(uint32_t offset) const;

    Config config_;
    unsigned type_;
    ModelRegisterFile regs_{kRegisterTable};
    ChipsetPhy phy_;
    std::shared_ptr<ChipsetFlashController> flash_;
    Faults faults_;
    Counters counters_;
    MdioBus mdio_;
    MdioCommandBlock mdio_block_{MdioCommandBlock::Interface::Mdic, mdio_, faults_, counters_};
    SemaphoreBlock semaphores_{{.flag = kExtcnfCtrl, .flag_bit = kSwflag}, {}, faults_, counters_};
    OwnRegisters own_{*this};
    std::array<uint16_t, 32> zolfen_{};
    bool lanphypc_asserted_ = false;
    unsigned lanphypc_done_in_ = 0;
};

} // namespace sim
