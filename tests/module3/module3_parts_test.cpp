// Module routines on a hand-made adapter record over the board model's
// register window: register ranges and modes, the PHY-reset block, offload
// capabilities, the bypass boards' programming lines, virtual-function
// locations, flash mapping and sizing, write enable and flash ownership,
// and the release of queue resources.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "models/parts/spi_flash.h"
#include "models/parts/spi_flash_window.h"
#include "models/tengig/tengig_board.h"
#include "module3/chip/quorin_api.h"
#include "module3/quorin_i.h"
#include "tests/support/sim_fixture.h"
#include "tests/support/test_adapter.h"

namespace module3_test {
namespace {

using namespace hux_quorin;

// Internal module routines run directly on an adapter record built by hand, without the normal
// opening. The set-up ties one handle, one interface record and the chip-layer record inside it to
// a simulated board; tests then vary the MAC type, flags or registers and read the effect back
// from the board. Where a test needs a different register window, it builds a second adapter and
// lends it an interface record, which it must detach before that adapter goes away. Code that
// reaches registers through the chip-layer record also needs that record pointed at the second
// window for the time being.
class Module3PartsTest : public hux_test::StartedLibraryTest {
  protected:
    // The base class goes first because the adapter is built on its host. The rest is ordered by
    // dependency: board, adapter, interface record, chip-layer record.
    void SetUp() override {
        StartedLibraryTest::SetUp();
        board = std::make_shared<sim::TengigBoard>();
        adapter = std::make_unique<hux_test::TestAdapter>(host, board, kPhysical, 0x40000);
        handle = adapter->handle();
        handle->HuxMacType = kMacHalbrine;
        handle->VendorInfo = {0x8086, 0x10F8, 0x103C, 0x18D0, 1};
        // The module's opening would normally provide this record. Here the test owns it, and it
        // must exist before _HuxQuorinHw is called, since the chip-layer record lies inside it.
        handle->AdapterInterface = HUX_ALLOC(sizeof(HUX_QUORIN_INTERFACE));
        hw = _HuxQuorinHw(handle);
        hw->back = handle;
        // The register address and the device identity are filled in before
        // quorin_init_shared_code is handed the record.
        hw->hw_addr = handle->RegisterSet;
        hw->vendor_id = 0x8086;
        hw->device_id = 0x10F8;
        hw->revision_id = 1;
        (void)quorin_init_shared_code(hw);
    }

    // Undoes the set-up in reverse. The interface record is freed and its pointer cleared while
    // the handle still exists, and the host goes last because the adapter was built on it.
    void TearDown() override {
        HUX_FREE(handle->AdapterInterface);
        handle->AdapterInterface = nullptr;
        adapter.reset();
        StartedLibraryTest::TearDown();
    }

    // Physical base of the fixture's window. Second adapters sit 0x100000 above it, and expected
    // flash addresses are computed from it.
    static constexpr uint64_t kPhysical = 0xFEB00000ull;
    std::shared_ptr<sim::TengigBoard> board;
    std::unique_ptr<hux_test::TestAdapter> adapter;
    HUX_ADAPTER_HANDLE handle = nullptr;
    // Borrowed pointer into the interface record, so it is valid only until TearDown frees that
    // record.
    quorin_hw* hw = nullptr;
};

TEST_F(Module3PartsTest, MemoryWindowRegistersStayInsideTheWindow) {
    // 0x1FFFC is the last 32-bit register below the limit of 0x20000. The test adapter is built
    // with 0x40000 bytes, so the refusal at 0x20000 comes from the limit for the MAC type and not
    // from the end of the mapping.
    board->registers().set(0x1FFFC, 0x12345678);
    UINT32 value = 0;
    EXPECT_EQ(_HuxQuorinReadMacRegister32(handle, 0x1FFFC, &value), 0u);
    EXPECT_EQ(value, 0x12345678u);
    EXPECT_EQ(_HuxQuorinReadMacRegister32(handle, 0x20000, &value), kInvalidMacRegister);
    EXPECT_EQ(_HuxQuorinWriteMacRegister32(handle, 0x20000, 1), kInvalidMacRegister);
    EXPECT_EQ(_HuxQuorinReadMacRegister32(handle, 0x8, nullptr), HUX_INVALID_PARAMETER);
    EXPECT_EQ(_HuxQuorinWriteMacRegister32(handle, 0x1FFF8, 0xCAFE), 0u);
    EXPECT_EQ(board->registers().read(0x1FFF8), 0xCAFEu);
    // From the fourth generation on the window is 0x40000 bytes.
    handle->HuxMacType = kMacRastovel;
    EXPECT_EQ(_HuxQuorinReadMacRegister32(handle, 0x3FFFC, &value), 0u);
    EXPECT_EQ(_HuxQuorinReadMacRegister32(handle, 0x40000, &value), kInvalidMacRegister);
}

TEST_F(Module3PartsTest, IoPortRegistersNeedAPort) {
    UINT32 value = 0;
    handle->HardwareIoAddress = 0;
    // 0x50000 is also past the register range, yet the answer is the I/O failure, so the missing
    // port is noticed before the offset is checked.
    EXPECT_EQ(_HuxQuorinReadMacRegisterIo32(handle, 0x50000, &value), kIoFailure);
    EXPECT_EQ(_HuxQuorinWriteMacRegisterIo32(handle, 0x8, 1), kIoFailure);
    handle->HardwareIoAddress = 0xD000;
    EXPECT_EQ(_HuxQuorinReadMacRegisterIo32(handle, 0x20000, &value), kInvalidMacRegister);

    // The mode switch installs the port routines; flash through the ports
    // is not offered, though the register change stays.
    EXPECT_EQ(_HuxQuorinSetIoMode(handle, HUX_IO_MODE_PORT, HUX_IO_MODE_PORT), kNotImplemented);
    // The call above failed, but its register half had already taken effect. A caller that gets
    // kNotImplemented is still left with port access until it switches back.
    EXPECT_EQ(handle->NdiFunctions.HuxFuncReadMacRegister32, &_HuxQuorinReadMacRegisterIo32);
    EXPECT_EQ(_HuxQuorinSetIoMode(handle, HUX_IO_MODE_MEMORY, HUX_IO_MODE_MEMORY), 0u);
    EXPECT_EQ(handle->NdiFunctions.HuxFuncWriteMacRegister32, &_HuxQuorinWriteMacRegister32);
}

TEST_F(Module3PartsTest, ConfigurationSpaceAccessOnlyFromTheThirdGeneration) {
    EXPECT_EQ(_HuxQuorinConfigurePciCsr(handle), kResourceUnavailable);
    EXPECT_FALSE(_HuxQuorinIsPciCsrSupported(handle));
    // Nothing but the MAC type changes between the refusal and the success.
    handle->HuxMacType = kMacPendrow;
    // Success also leaves a spin lock in PciCsrIoInfo, which has to be freed separately, as the
    // end of this test does.
    EXPECT_EQ(_HuxQuorinConfigurePciCsr(handle), 0u);
    EXPECT_EQ(handle->PciCsrIoInfo.PciIoAddrOffset, 38u);
    EXPECT_EQ(handle->PciCsrIoInfo.PciIoDataOffset, 39u);
    EXPECT_EQ(handle->PciCsrIoInfo.PciIoAddrEnMask, 0x80000000u);
    (void)HuxFreeSpinLock(&handle->PciCsrIoInfo.SpinLock);
}

TEST_F(Module3PartsTest, PhyResetBlockNeedsItsInitFlag) {
    board->registers().set(0x042D0, 0x1);
    // The register bit already says blocked, but these flags lack 0x10, so the answer is still no.
    // Both conditions must hold.
    handle->InitFlags = 0x60000000;
    EXPECT_FALSE(_HuxQuorinCheckIfPhyResetIsBlocked(handle));
    handle->InitFlags |= 0x10;
    EXPECT_TRUE(_HuxQuorinCheckIfPhyResetIsBlocked(handle));
    board->registers().set(0x042D0, 0x0);
    EXPECT_FALSE(_HuxQuorinCheckIfPhyResetIsBlocked(handle));
}

TEST_F(Module3PartsTest, OffloadCapabilitiesByMacTypeAndRevision) {
    struct Case {
        HUX_MAC_TYPE Mac;
        UINT8 Revision;
        HUX_OFFLOAD_CAPABILITIES Expected;
    };
    // The revision matters for kMacHalbrine: going from 1 to 2 adds 0x70000000. kMacPendrow at
    // revision 2 gets no such addition.
    const Case cases[] = {
        {kMacGesmaro, 1, 0x0010205D}, {kMacHalbrine, 1, 0x0FFFE05D},        {kMacHalbrine, 2, 0x7FFFE05D},
        {kMacPendrow, 2, 0x0FFFE05D}, {kMacRastovel, 1, 0x5FFFE05D},        {kMacRastovelSoc2, 1, 0x0FFFE05D},
        {0x30063, 1, 0x0FFFE05D},     {kMacVirtualFunction, 1, 0x0010205D},
    };
    for (const Case& c : cases) {
        handle->HuxMacType = c.Mac;
        // The revision is set in the chip-layer record; the one in VendorInfo stays at 1
        // throughout.
        hw->revision_id = c.Revision;
        EXPECT_EQ(_HuxQuorinInitializeOffloadCapabilities(handle), 0u);
        EXPECT_EQ(handle->OffloadInfo.SupportedOffload, c.Expected) << c.Mac << " rev " << int(c.Revision);
        // Receive coalescing follows bit 0x20000 of the same mask. 0x0FFFE05D has it and
        // 0x0010205D does not.
        EXPECT_EQ(_HuxQuorinIsRscCapable(handle), (c.Expected & 0x20000) != 0);
    }
}

TEST_F(Module3PartsTest, BypassBoardsRecordTheirLinesOnFunctionOne) {
    struct Case {
        UINT16 Device;
        UINT8 Function;
        HUX_MAC_TYPE Mac;
        bool Capable;
        UINT32 Mclr, Dat, Clk;
    };
    // The second and third rows differ only in the function number, which shows that function 0 of
    // a bypass board records nothing. The last row is an ordinary board on function 1.
    const Case cases[] = {
        {0x155D, 1, kMacHalbrine, true, 0x1, 0x80, 0x40},
        {0x155C, 1, kMacPendrow, true, 0x8, 0x2, 0x1},
        {0x155C, 0, kMacPendrow, false, 0, 0, 0},
        {0x10F8, 1, kMacHalbrine, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // Cleared for each row, so the zeros expected for incapable boards cannot be hidden by
        // lines left from the row before.
        handle->IcspInformation = HUX_ICSP_INFORMATION{};
        handle->VendorInfo.Device = c.Device;
        handle->HuxMacType = c.Mac;
        // The function number sits in the top three bits of this byte, so function 1 is stored as
        // 0x20.
        handle->DeviceLocation.Bytes[1] = static_cast<UINT8>(c.Function << 5);
        _HuxQuorinIcspDetectRegister(handle);
        const HUX_ICSP_INFORMATION& icsp = handle->IcspInformation;
        SCOPED_TRACE(c.Device);
        EXPECT_EQ(icsp.IcspCapable != 0, c.Capable);
        EXPECT_EQ(icsp.IcspOffsets.MclrRegister.Mclr, c.Mclr);
        EXPECT_EQ(icsp.IcspOffsets.DatRegister.Dat, c.Dat);
        EXPECT_EQ(icsp.IcspOffsets.ClkRegister.Clk, c.Clk);
        if (c.Capable) {
            EXPECT_EQ(icsp.IcspOffsets.MclrRegister.RegisterOffset, 0x20u);
            // Each line's direction bit lies eight bits above its data bit: data 0x1 goes with
            // direction 0x100, and 0x40 with 0x4000.
            EXPECT_EQ(icsp.IcspOffsets.MclrRegister.MclrDir, c.Mclr << 8);
            EXPECT_EQ(icsp.IcspOffsets.ClkRegister.ClkDir, c.Clk << 8);
        }
    }
}

TEST_F(Module3PartsTest, VirtualFunctionLocations) {
    HUX_DEVICE_LOCATION location{};
    // A null location is answered with FALSE rather than being read.
    EXPECT_FALSE(_HuxQuorinVirtIsVirtualDevice(nullptr));
    location.Vf.IsVirtualDevice = 1;
    EXPECT_FALSE(_HuxQuorinVirtIsVirtualDevice(&location)); // not the library's own location
    // The flag counts only together with the signature, so stray data in a location from elsewhere
    // is not taken for a virtual function.
    location.Vf.ReservedForSignature = HUX_DEVICE_SIGNATURE;
    EXPECT_TRUE(_HuxQuorinVirtIsVirtualDevice(&location));
    location.Vf.IsVirtualDevice = 0;
    EXPECT_FALSE(_HuxQuorinVirtIsVirtualDevice(&location));
}

TEST_F(Module3PartsTest, FlashWindowLimitsTheUsableSize) {
    struct Case {
        UINT32 Window; // register 0x110F4
        UINT32 Usable;
    };
    // Bits 8 to 10 give a window of 0x10000 shifted left by their value: 0x2200 holds 2, so
    // 0x40000. Without bit 0x2000, the larger windows lose the 0x20000 bytes in front of the
    // flash: 0x0200 leaves 0x20000 and 0x0400 leaves 0xE0000, while 0x0100 keeps its 0x20000. For
    // 0x2700 the shift gives 0x800000, and the chip's own 1 MiB becomes the limit.
    const Case cases[] = {
        {0x2000 | 0x0000, 0x10000}, {0x0100, 0x20000},  {0x0200, 0x20000},  {0x2200, 0x40000},
        {0x0400, 0xE0000},          {0x2400, 0x100000}, {0x2700, 0x100000},
    };
    // An Atmel 26DF081 (1 MiB) on the FLA lines, its bytes from BAR0 + 0x20000.
    sim::SpiFlashChip chip;
    chip.manufacturer = 0x1F;
    chip.memory_type = 0x45;
    chip.capacity = 0x01;
    chip.size = 0x100000;
    auto flash = std::make_shared<sim::SpiFlash>(chip);
    // Puts the flash chip behind the board's FLA register, while other registers are still
    // answered by the board.
    auto window = std::make_shared<sim::GigabitFlashWindow>(board, flash, sim::TengigBoard::kFla);
    hux_test::TestAdapter flashed(host, window, kPhysical + 0x100000, 0x40000);
    HUX_ADAPTER_HANDLE fh = flashed.handle();
    fh->HuxMacType = kMacHalbrine;
    // Lent by the fixture, which keeps ownership and frees it in TearDown.
    fh->AdapterInterface = adapter->handle()->AdapterInterface;
    for (const Case& c : cases) {
        board->registers().set(0x110F4, c.Window);
        fh->InitFlags = 0x60000000;
        // An empty flash record is needed for each row, because a mapped address left in it would
        // make _HuxQuorinMapAndIdFlash return without identifying anything.
        fh->FlashInfo = HUX_FLASH_INFORMATION{};
        ASSERT_EQ(_HuxQuorinStoreFlashAddress(fh, nullptr), 0u) << c.Window;
        EXPECT_EQ(static_cast<UINT64>(fh->FlashInfo.FlashAddress), kPhysical + 0x100000 + 0x20000);
        // Stores the register offsets for the flash lines, so it comes before the step that
        // identifies the chip over them.
        _HuxQuorinSetFlashDetectRegisters(fh);
        // Drops the commands of the row before, so that front() below is the first command of this
        // row.
        flash->clear_commands();
        ASSERT_EQ(_HuxQuorinMapAndIdFlash(fh), 0u);
        // Identified over the lines by the JEDEC command.
        ASSERT_FALSE(flash->commands().empty());
        EXPECT_EQ(flash->commands().front().opcode, 0x9F);
        EXPECT_EQ(fh->FlashInfo.FlashId, 0x1F45);
        EXPECT_EQ(fh->FlashInfo.FlashChipInfo.FlashId, 0x1F45);
        EXPECT_EQ(fh->FlashInfo.ActualFlashSize, 0x100000u);
        // The actual size describes the chip, while the usable size is what the window can reach.
        // Mapping and unmapping use the usable one.
        EXPECT_EQ(fh->FlashInfo.UsableFlashSize, c.Usable) << std::hex << c.Window;
        EXPECT_NE(fh->FlashInfo.MappedFlashAddress, nullptr);
        // The second generation erases large sectors.
        EXPECT_EQ(board->registers().read(0x1013C), 0xC7D8u);
        // Mapped already: the step does nothing more.
        EXPECT_EQ(_HuxQuorinMapAndIdFlash(fh), 0u);
        UINT16 id = 0;
        EXPECT_EQ(_HuxQuorinGetFlashChipId(fh, &id), 0u);
        EXPECT_EQ(id, 0x1F45);
        void* virtual_address = nullptr;
        HUX_PHYSICAL_ADDRESS physical = 0;
        EXPECT_EQ(_HuxQuorinGetFlashAddress(fh, &virtual_address, &physical), 0u);
        EXPECT_EQ(virtual_address, fh->FlashInfo.MappedFlashAddress);
        EXPECT_EQ(static_cast<UINT64>(physical), kPhysical + 0x100000 + 0x20000);
        (void)HuxUnmapAddress(fh->FlashInfo.MappedFlashAddress, fh->FlashInfo.FlashAddress,
                              fh->FlashInfo.UsableFlashSize);
        // Cleared along with the unmapping so the record does not keep an address that is no
        // longer mapped.
        fh->FlashInfo.MappedFlashAddress = nullptr;
    }
    // Detached so that the fixture stays the one owner of the shared interface record.
    fh->AdapterInterface = nullptr;
}

TEST_F(Module3PartsTest, NoFlashRequestedOrPresent) {
    board->registers().set(0x110F4, 0);
    EXPECT_EQ(_HuxQuorinStoreFlashAddress(handle, nullptr), kFlashDoesNotExist);
    handle->InitFlags = 0x60000000;
    EXPECT_EQ(_HuxQuorinMapAndIdFlash(handle), kFlashDoesNotExist);
    // These flags leave out 0x40000000, the flash request. The case before had the request but no
    // flash address, and both end in the same status.
    handle->InitFlags = 0x20000000;
    EXPECT_EQ(_HuxQuorinMapAndIdFlash(handle), kFlashDoesNotExist);
    EXPECT_EQ(handle->FlashInfo.FlashId, 0xFFFF);
    EXPECT_EQ(handle->FlashInfo.FlashChipInfo.FlashId, 0xFFFF);
    EXPECT_EQ(handle->FlashInfo.UsableFlashSize, 0u);
    void* virtual_address = nullptr;
    // The null physical pointer is not what fails here, as the status shows. A null virtual
    // pointer, in the next check, is refused as a bad parameter even without flash.
    EXPECT_EQ(_HuxQuorinGetFlashAddress(handle, &virtual_address, nullptr), kFlashDoesNotExist);
    EXPECT_EQ(_HuxQuorinGetFlashAddress(handle, nullptr, nullptr), HUX_INVALID_PARAMETER);
    HUX_FLASH_INFORMATION info{};
    EXPECT_EQ(_HuxQuorinGetFlashInfoStructure(handle, &info), kFlashDoesNotExist);
    // The structure is filled in even when the call reports no flash, so the caller sees the
    // 0xFFFF identifier.
    EXPECT_EQ(info.FlashId, 0xFFFF);
}

TEST_F(Module3PartsTest, FlashWriteEnableField) {
    // On plain registers, where the NVM control register keeps every bit.
    auto plain = std::make_shared<sim::RegisterFile>();
    hux_test::TestAdapter other(host, plain, 0xFE800000ull);
    // This record lives on the stack, so it is detached from the adapter before the test ends.
    HUX_QUORIN_INTERFACE quorin{};
    quorin.Shared.mvals = quorin_mvals_base;
    other->AdapterInterface = &quorin;
    other->HuxMacType = kMacHalbrine;
    // Bits 4 and 5 are the write-enable field, and the rest of 0x103 must survive. Enabling stores
    // 2 there, giving 0x123. Disabling replaces it with 1, giving 0x113, where merely setting a
    // bit would have left 0x133.
    plain->set(0x10010, 0x103);
    EXPECT_EQ(_HuxQuorinEnableFlashWrites(other.handle()), 0u);
    EXPECT_EQ(plain->get(0x10010), 0x123u);
    EXPECT_EQ(_HuxQuorinDisableFlashWrites(other.handle()), 0u);
    EXPECT_EQ(plain->get(0x10010), 0x113u);
    other->AdapterInterface = nullptr;
}

TEST_F(Module3PartsTest, FlashOwnershipIsTheNvmSemaphore) {
    handle->HuxMacType = kMacPendrow;
    ASSERT_EQ(_HuxPendrowAcquireFlashOwnership(handle, TRUE), 0u);
    // The ownership bit is looked up in the board's own register, which shows that it reached the
    // hardware and was not just noted in the record.
    EXPECT_EQ(board->registers().read(sim::TengigBoard::kSwFwSync) & 0x1u, 0x1u);
    EXPECT_EQ(_HuxPendrowReleaseFlashOwnership(handle), 0u);
    EXPECT_EQ(board->registers().read(sim::TengigBoard::kSwFwSync) & 0x1u, 0u);
    // A busy flash is never owned: ten tries, 800 ms apart.
    board->registers().set(0x1001C, 0x40000000);
    const UINT64 start = host.now_ns();
    EXPECT_EQ(_HuxPendrowAcquireFlashOwnership(handle, FALSE), kTimeout);
    // Ten tries have nine gaps between them, so at least 7.2 seconds must pass. The lower bound
    // does not depend on a wait after the last try.
    EXPECT_GE(host.now_ns() - start, 9ull * 800 * 1000000);
    UINT32 offset = 100;
    EXPECT_EQ(_HuxPendrowGetFlashVerifyStartOffset(handle, &offset), 0u);
    // The routine adds 8192 to the caller's value in place, so 100 becomes 8292.
    EXPECT_EQ(offset, 100u + 8192u);
}

// The board's window with the FLA and SW_FW_SYNC writes recorded, the NVM
// control register's write-enable field as each FLA write found it, and FLA
// optionally busy for ever.
class EraseWindow : public sim::MmioDevice {
  public:
    explicit EraseWindow(std::shared_ptr<sim::TengigBoard> board) : board_(std::move(board)) {}
    uint64_t read(uint64_t offset, unsigned width) override {
        const uint64_t value = board_->read(offset, width);
        // Busy is added to the value on its way out and the board's register is left alone, so
        // clearing the flag ends the condition at once.
        return offset == sim::TengigBoard::kFla && busy ? (value | 0x40000000u) : value;
    }
    // Everything is recorded before the write is passed on, so the registers consulted here still
    // hold their state from before this write.
    void write(uint64_t offset, unsigned width, uint64_t value) override {
        if (offset == sim::TengigBoard::kFla) {
            fla.push_back(static_cast<uint32_t>(value));
            eec_at_fla.push_back(board_->registers().read(sim::TengigBoard::kEec) & 0x30u);
        }
        // Counts a change of bit 0 from clear to set. Writing the register again while the bit is
        // already held is no new acquisition.
        if (offset == sim::TengigBoard::kSwFwSync && (value & 0x1) != 0 &&
            (board_->registers().read(offset) & 0x1) == 0)
            ++acquisitions;
        board_->write(offset, width, value);
    }
    std::vector<uint32_t> fla;
    // Grows together with fla, so the same index in both belongs to one write as long as neither
    // is cleared alone.
    std::vector<uint32_t> eec_at_fla;
    int acquisitions = 0;
    bool busy = false;

  private:
    std::shared_ptr<sim::TengigBoard> board_;
};

TEST_F(Module3PartsTest, ThirdGenerationErasesThroughTheFlashAccessRegister) {
    auto window = std::make_shared<EraseWindow>(board);
    hux_test::TestAdapter erasing(host, window, kPhysical + 0x100000, 0x20000);
    HUX_ADAPTER_HANDLE fh = erasing.handle();
    fh->HuxMacType = kMacPendrow;
    fh->AdapterInterface = adapter->handle()->AdapterInterface;
    // The chip-layer routines use this address, so it must lead to the recording window too, or
    // their semaphore writes would bypass the counter.
    hw->hw_addr = fh->RegisterSet;
    hw->back = fh;
    // A hand-made adapter has no ownership routines installed, so the test supplies the third
    // generation's pair.
    fh->NdiFunctions.HuxFuncAcquireFlashOwnership = _HuxPendrowAcquireFlashOwnership;
    fh->NdiFunctions.HuxFuncReleaseFlashOwnership = _HuxPendrowReleaseFlashOwnership;
    // Starts the write-enable field at 0x20, so that both its clearing during an erase and its
    // return afterwards can be seen. The next check makes sure the board accepted the value.
    board->write(sim::TengigBoard::kEec, 4, board->registers().read(sim::TengigBoard::kEec) | 0x20u);
    ASSERT_EQ(board->registers().read(sim::TengigBoard::kEec) & 0x30u, 0x20u);
    const uint32_t eec_before = board->registers().read(sim::TengigBoard::kEec);

    // Sectors 3 to 11; ownership is dropped and taken again after sectors
    // 4 and 8.
    EXPECT_EQ(_HuxQuorinRegisterSetEraseFlashRegion(fh, 0x3000, 0x9000), 0u);
    // Sectors are 0x1000 bytes: 0x9000 / 0x1000 is nine erases, the first at 0x3000 / 0x1000 = 3.
    ASSERT_EQ(window->fla.size(), 9u);
    for (uint32_t i = 0; i < 9; ++i) {
        // The sector number occupies nine bits from bit 20 up, so 511 is the highest that fits and
        // 512 is refused below.
        EXPECT_EQ((window->fla[i] >> 20) & 0x1FFu, 3u + i);
        // Bit 29 asks for a sector erase. Bit 31, which erases the whole chip, must stay clear.
        EXPECT_EQ(window->fla[i] & 0xA0000000u, 0x20000000u);
        EXPECT_EQ(window->eec_at_fla[i], 0u); // write enable cleared while erasing
    }
    // One acquisition each for sectors 3 to 4, 5 to 8 and 9 to 11. Giving up ownership in between
    // lets others reach the flash during a long erase.
    EXPECT_EQ(window->acquisitions, 3);
    EXPECT_EQ(board->registers().read(sim::TengigBoard::kSwFwSync) & 0x1u, 0u);
    EXPECT_EQ(board->registers().read(sim::TengigBoard::kEec), eec_before);

    // A region that does not start on a sector touches nothing; nor does a
    // sector past the register's field.
    window->fla.clear();
    // 0x3100 is not a multiple of 0x1000. Rounding it down would erase 0x100 bytes that the caller
    // did not name.
    EXPECT_EQ(_HuxQuorinRegisterSetEraseFlashRegion(fh, 0x3100, 0x1000), HUX_INVALID_PARAMETER);
    EXPECT_EQ(_HuxQuorinRegisterSetEraseFlash(fh, 512), HUX_INVALID_PARAMETER);
    EXPECT_TRUE(window->fla.empty());

    // The whole chip.
    EXPECT_EQ(_HuxQuorinRegisterSetEraseFlashImage(fh), 0u);
    ASSERT_EQ(window->fla.size(), 1u);
    EXPECT_EQ(window->fla[0] & 0x80000000u, 0x80000000u);

    // A flash that stays busy: 0xC86A2051 after 100,000 polls 1 ms apart,
    // the write-enable field put back.
    window->busy = true;
    // Time is read from the simulated host, whose clock the polling delays advance.
    const UINT64 start = host.now_ns();
    EXPECT_EQ(_HuxQuorinRegisterSetEraseFlash(fh, 5), kFlashWriteFailed);
    EXPECT_GE(host.now_ns() - start, 100000ull * 1000000ull);
    // The failure path restores the register as well, so a timeout does not leave flash writes
    // switched off.
    EXPECT_EQ(board->registers().read(sim::TengigBoard::kEec), eec_before);
    // Ownership is not even taken while the flash is busy.
    window->fla.clear();
    // The whole-chip erase gives up while waiting for ownership, hence the timeout status, whereas
    // the single-sector call above got as far as its own polling.
    EXPECT_EQ(_HuxQuorinRegisterSetEraseFlashImage(fh), kTimeout);
    EXPECT_TRUE(window->fla.empty());

    // The second adapter and its window end with this test, so the shared chip-layer record is
    // pointed back at the fixture's adapter before then.
    hw->hw_addr = handle->RegisterSet;
    hw->back = handle;
    fh->AdapterInterface = nullptr;
}

TEST_F(Module3PartsTest, QueueResourcesRelease) {
    HUX_QUORIN_INTERFACE* quorin = _HuxQuorinInterface(handle);
    // Without receive records there is nothing to release.
    EXPECT_EQ(_HuxQuorinFreeReceiveResourcesPerQueue(handle, 0), kResourceUnavailable);
    // Releasing everything succeeds when there is nothing to release, unlike the call for a single
    // queue, which reports the missing records.
    EXPECT_EQ(_HuxQuorinFreeReceiveResources(handle), 0u);
    EXPECT_EQ(_HuxQuorinFreeTransmitResources(handle), 0u);

    quorin->NumberOfRxQueues = 2;
    quorin->RxControl = static_cast<QUORIN_RX_CONTROL_STRUCT*>(HUX_ALLOC(2 * sizeof(QUORIN_RX_CONTROL_STRUCT)));
    // Only the second of the two records is filled in, and only that queue is released, so the
    // first is never used.
    QUORIN_RX_CONTROL_STRUCT& rx = quorin->RxControl[1];
    rx.RxDescCount = 8;
    rx.RxNumBuffers = 2;
    rx.RxDescStored = HUX_ALLOC(8 * 16);
    rx.RxBuffersPhysical = static_cast<HUX_PHYSICAL_ADDRESS*>(HUX_ALLOC(2 * sizeof(HUX_PHYSICAL_ADDRESS)));
    rx.RxBuffersVirtual = static_cast<UINT8**>(HUX_ALLOC(2 * sizeof(UINT8*)));
    EXPECT_EQ(_HuxQuorinFreeReceiveResourcesPerQueue(handle, 1), 0u);
    EXPECT_EQ(rx.RxBuffersVirtual, nullptr);
    EXPECT_EQ(rx.RxBuffersPhysical, nullptr);
    EXPECT_EQ(rx.RxDescStored, nullptr);
    // The buffer count drops to 0 with the arrays it describes, while the descriptor count stays
    // as a setting for a later allocation.
    EXPECT_EQ(rx.RxNumBuffers, 0u);
    EXPECT_EQ(rx.RxDescCount, 8u); // kept
    // A queue past the records is not touched.
    EXPECT_EQ(_HuxQuorinFreeReceiveResourcesPerQueue(handle, 2), kResourceUnavailable);
    // The release frees what hangs off a record but not the array of records, so the test frees
    // the array itself.
    HUX_FREE(quorin->RxControl);
    quorin->RxControl = nullptr;

    quorin->NumberOfTxQueues = 1;
    quorin->TxControl = static_cast<QUORIN_TX_CONTROL_STRUCT*>(HUX_ALLOC(sizeof(QUORIN_TX_CONTROL_STRUCT)));
    quorin->TxControl[0].BufferIndex = static_cast<UINT32*>(HUX_ALLOC(8 * sizeof(UINT32)));
    // This block hangs off the handle and not off a queue record, yet the same transmit release
    // must free it and clear the pointer.
    handle->TxControl.BlastAllocInfo = static_cast<HUX_BLAST_INFO*>(HUX_ALLOC(sizeof(HUX_BLAST_INFO)));
    EXPECT_EQ(_HuxQuorinFreeTransmitResources(handle), 0u);
    EXPECT_EQ(quorin->TxControl[0].BufferIndex, nullptr);
    EXPECT_EQ(handle->TxControl.BlastAllocInfo, nullptr);
    // As on the receive side, the array of queue records outlives the release and is the test's to
    // free.
    HUX_FREE(quorin->TxControl);
    quorin->TxControl = nullptr;
}

} // namespace
} // namespace module3_test
