// The 40-gigabit board's parts and blocks, one accessor each: the record
// the board derives from (fortygig_board.h). The parts are the board's
// members; the board's own member functions are its construction, access,
// reset and what reaches more than one part. The accessors are defined at
// the end of fortygig_board.h, where the board is complete.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "models/parts/admin_queue_block.h"
#include "fortygig_firmware.h"
#include "fortygig_hmc.h"
#include "fortygig_i2c.h"
#include "fortygig_interrupts.h"
#include "fortygig_loopbacks.h"
#include "fortygig_mdio.h"
#include "fortygig_phy25.h"
#include "fortygig_port.h"
#include "fortygig_queues.h"
#include "fortygig_serdes.h"
#include "fortygig_sideband.h"
#include "fortygig_statistics.h"
#include "fortygig_timesync.h"
#include "fortygig_wakeup.h"
#include "protocol_engine.h"
#include "models/parts/dma_port.h"
#include "models/parts/mdio_phy.h"
#include "models/parts/nvm_write_faults.h"
#include "models/parts/register_file.h"
#include "models/parts/spi_flash.h"
#include "models/parts/spi_flash_controller.h"
#include "models/parts/spi_flash_window.h"
#include "models/wire/wire.h"

namespace sim {

class FortygigBoard;

// The shadow RAM is the device's: the functions of one board share it
// (share_nvm), with its read-only words and its faults.
struct FortygigNvmStore {
    std::vector<uint16_t> words;
    std::vector<std::pair<uint32_t, uint32_t>> read_only; // first word, words
    NvmWriteFaults write_faults;                          // updates accepted that do not take
    bool grant_withheld = false;                          // the NVM resource is never granted
    bool busy = false;                                    // an update is taken and never completes
};

class FortygigParts {
  public:
    // ---- the admin queue and its firmware --------------------------------------------
    AdminQueueBlock& admin_queue(AdminSet set);
    FortygigFirmware& firmware();
    // Every command the firmware took in on a set's send ring, in order.
    const std::vector<AdminCommand>& sent(AdminSet set = AdminSet::Pf);
    // The last command of an opcode taken in on a set (nullptr: none).
    const AdminCommand* last_command(uint16_t opcode, AdminSet set = AdminSet::Pf);
    // Posts an event into a set's receive ring.
    void post_event(AdminEvent event, AdminSet set = AdminSet::Pf);
    // A message from virtual function `vf`: event 0x0801 with the virtual
    // channel's opcode in the high cookie (1 for a VF's message to its
    // function) and the VF's number in the first parameter.
    void post_vf_message(uint16_t vf, std::vector<uint8_t> message, uint32_t channel_opcode = 1);

    // ---- NVM -----------------------------------------------------------------------------
    std::vector<uint16_t>& nvm();
    // This function's shadow RAM becomes `other`'s.
    void share_nvm(const FortygigBoard& other);
    FortygigNvmStore& nvm_store();
    // Words the firmware refuses to update (EPERM).
    void mark_read_only(uint32_t first_word, uint32_t words);
    bool read_only_word(uint32_t word) const;

    // ---- flash ------------------------------------------------------------------------------
    // The board's flash (attach_flash; none: the shadow RAM alone) and the
    // flash-access lines and window in front of it.
    SpiFlash* flash();
    std::shared_ptr<GigabitFlashWindow> flash_window() const;
    // The flash offset of the active bank (the first of 0 and 0x10000 whose
    // control word's low byte has bits 7:6 = 01; none valid: nullopt).
    std::optional<uint32_t> active_bank() const;

    // ---- host memory cache -------------------------------------------------------------------
    FortygigHmcBlock& hmc();
    // The bus address of queue q's context (none: not backed).
    std::optional<uint64_t> tx_context_address(uint32_t queue);
    std::optional<uint64_t> rx_context_address(uint32_t queue);

    // ---- the RDMA protocol engine ---------------------------------------------------------------
    FortygigProtocolEngine& protocol_engine();

    // ---- parts --------------------------------------------------------------------------
    // Bus-master access to host memory (detached until the board is placed).
    DmaPort& dma();
    void attach_dma(DmaPort port);
    MdioBus& mdio(unsigned port = 0);
    // The port's MAC registers and link status (fortygig_port.h).
    FortygigPortBlock& port();
    // The chipset-integrated MAC's SPI flash controller in front of the
    // board's flash (mounted on a chipset-integrated MAC alone).
    SpiFlashController& spi_controller();
    // The queues on the ring engine and the frame path (fortygig_queues.h).
    FortygigQueuesBlock& queues();
    // The port's and VSIs' statistics counters (fortygig_statistics.h).
    FortygigStatisticsBlock& statistics();
    // The port's system time and stamps (fortygig_timesync.h).
    FortygigTimesyncBlock& timesync();
    // The port's wake-up filters and status (fortygig_wakeup.h).
    FortygigWakeupBlock& wakeup();
    // The port's wire (unplugged until a test or machine plugs it).
    WirePort& wire();
    // The first interrupt vector and the MSI/MSI-X delivery
    // (fortygig_interrupts.h).
    FortygigInterruptsBlock& interrupts();
    // The PHY's loopbacks and the loop's faults (fortygig_loopbacks.h).
    FortygigLoopbacks& loopbacks();

    // ---- PHYs on the MDIO buses ----------------------------------------------------------------
    // A PHY part attached at an address of a port's bus.
    void add_phy(unsigned address, std::shared_ptr<MdioPhy> phy, unsigned port = 0);
    // A clause-45 PHY built from its registers, keyed (device << 16) |
    // register (unset ones read 0), attached the same way.
    MdioPhy& add_phy(unsigned address, std::map<uint32_t, uint16_t> registers = {}, unsigned port = 0);
    // A clause-22 PHY (registers 0-31) answering `id` in registers 2 and 3.
    MdioPhy& add_clause22_phy(unsigned address, uint32_t id = 0, unsigned port = 0);
    // An outside PHY (models/parts/external_phy.h) at an address of a
    // port's bus: its clause-45 cycles go to it.
    void add_outside_phy(unsigned address, std::shared_ptr<ExternalPhy> phy, unsigned port = 0);
    ExternalPhyBus& outside_phys(unsigned port = 0);

    // ---- I2C, GPIO outputs and the sideband ---------------------------------------------------
    // The I2C bus behind an MDIO/I2C port (port 0's also bit-banged).
    I2cBus& i2c(unsigned port = 0);
    FortygigGpioOutputBlock& gpio_outputs();
    // The sideband's targets (mounted on the chipset-integrated MAC only).
    FortygigSidebandBlock& sideband();
    // The serdes registers behind 0xA4038/0xA403C (fortygig_serdes.h).
    FortygigSerdesBlock& serdes();

    // ---- register writes ----------------------------------------------------------------------
    // The mount table's write observation (registers().writes_to,
    // last_write, and its ordered log): while the log runs it holds every
    // 32-bit write, the firmware's register commands included.
    void log_writes(bool on);
    const std::vector<ModelRegisterFile::LoggedWrite>& write_log() const;
    void clear_write_log();
    // The values written to one register while the log ran, in order.
    std::vector<uint32_t> values_written(uint32_t offset) const;

  private:
    FortygigBoard& board();
    const FortygigBoard& board() const;
};

} // namespace sim
