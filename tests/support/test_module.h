// The test module: a hand-made hardware module's adapter for the core's
// generic routines that no built module reaches yet. It takes a slot of the
// adapter table like a module's open would, maps the model windows it is
// given, and fills the slots that the module fills would give those
// routines, with what they lean on:
//   - a register window serving the MAC register slots;
//   - a flash window (FlashInfo.MappedFlashAddress, sizes, id) with the
//     window routines in the flash byte slots, and the serial lines of a
//     gigabit-style flash-access register;
//   - ownership slots that count acquires and releases, keep a log stamped
//     by a probe of the test's choosing, and refuse the n-th acquire;
//   - OTP slots over a small OTP array whose bits can only be set, with a
//     configurable unit size and lock geometry;
//   - PHY register, PHY address and I2C slots on an external-PHY bus;
//   - EEPROM word slots over a word array that aliases its addresses.
// Header-only, so that tests and benchmarks alike can use it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "core/device_i.h"
#include "core/flash/huxflash.h"
#include "host/sim_host.h"
#include "models/parts/external_phy.h"

namespace hux_test {

class TestModule {
  public:
    explicit TestModule(sim::SimHost& host) : host_(host) {
        adapter_ = static_cast<HUX_ADAPTER_HANDLE>(HUX_ALLOC(sizeof(HUX_ADAPTER_STRUCTURE)));
        adapter_->Private =
            static_cast<HUX_ADAPTER_PRIVATE_STRUCTURE*>(HUX_ALLOC(sizeof(HUX_ADAPTER_PRIVATE_STRUCTURE)));
        adapter_->BaseDriverFileDescriptor = -1;
        (void)HuxInitializeSpinLock(&adapter_->TxControl.SpinLock);
        for (auto& slot : Global_HuxAdapters) {
            if (slot == nullptr) {
                slot = adapter_;
                break;
            }
        }
        Registry()[adapter_] = this;
    }

    ~TestModule() {
        for (const Mapping& mapping : mappings_)
            (void)HuxUnmapAddress(mapping.address, mapping.physical, mapping.length);
        for (auto& slot : Global_HuxAdapters)
            if (slot == adapter_)
                slot = nullptr;
        Registry().erase(adapter_);
        (void)HuxFreeSpinLock(&adapter_->TxControl.SpinLock);
        HUX_FREE(adapter_->Private);
        HUX_FREE(adapter_);
    }
    TestModule(const TestModule&) = delete;
    TestModule& operator=(const TestModule&) = delete;

    HUX_ADAPTER_HANDLE handle() const { return adapter_; }
    HUX_ADAPTER_STRUCTURE* operator->() const { return adapter_; }
    HUX_NDI_FUNCTION_TABLE& table() const { return adapter_->NdiFunctions; }

    // ---- windows ------------------------------------------------------------------------

    // Places the model at a physical address and maps `length` bytes of it
    // from `offset`; answers the process address.
    UINT8* Map(std::shared_ptr<sim::MmioDevice> device, uint64_t physical, UINT32 length) {
        host_.physical().add_device(physical, length, std::move(device));
        return MapExisting(physical, length);
    }
    UINT8* MapExisting(uint64_t physical, UINT32 length) {
        void* address = nullptr;
        UINT32 mapped = length;
        if (HuxMmapAddress(&address, physical, &mapped) != 0)
            return nullptr;
        mappings_.push_back(Mapping{address, physical, mapped});
        return static_cast<UINT8*>(address);
    }

    // A register window in the MAC register slots.
    void MapRegisters(std::shared_ptr<sim::MmioDevice> registers, uint64_t physical = 0xFEB00000,
                      UINT32 length = 0x20000) {
        adapter_->RegisterSet = Map(std::move(registers), physical, length);
        adapter_->HardwarePhysicalAddress = physical;
        FillRegisterSlots();
    }
    void FillRegisterSlots() {
        table().HuxFuncReadMacRegister32 = [](HUX_ADAPTER_HANDLE h, HUX_REGISTER offset, UINT32* value) -> HUX_STATUS {
            *value = HuxReadRegister32(h->RegisterSet + offset);
            return 0;
        };
        table().HuxFuncWriteMacRegister32 = [](HUX_ADAPTER_HANDLE h, HUX_REGISTER offset, UINT32 value) -> HUX_STATUS {
            (void)HuxWriteRegister32(h->RegisterSet + offset, value);
            return 0;
        };
    }

    // The flash window at `window` (already mapped or mapped here) with its
    // sizes and id; the flash byte slots get the window routines.
    void UseFlashWindow(UINT8* window, uint64_t physical, UINT32 usable, UINT32 actual, UINT16 flash_id) {
        HUX_FLASH_INFORMATION& flash = adapter_->FlashInfo;
        flash.MappedFlashAddress = window;
        flash.FlashAddress = physical;
        flash.UsableFlashSize = usable;
        flash.ActualFlashSize = actual;
        flash.FlashId = flash_id;
        flash.FlashChipInfo.FlashId = flash_id;
        flash.FlashChipInfo.FlashSize = actual;
        HUX_NDI_FUNCTION_TABLE& t = table();
        t.HuxFuncReadFlash8 = HuxMemReadFlash8;
        t.HuxFuncReadFlash16 = HuxMemReadFlash16;
        t.HuxFuncReadFlash32 = HuxMemReadFlash32;
        t.HuxFuncWriteFlash8 = HuxMemWriteFlash8;
        t.HuxFuncWriteFlash16 = HuxMemWriteFlash16;
        t.HuxFuncWriteFlash32 = HuxMemWriteFlash32;
        t.HuxFuncFlashWriteEnable = [](HUX_ADAPTER_HANDLE h) -> HUX_STATUS {
            ++Of(h).write_enables;
            return 0;
        };
        t.HuxFuncFlashWriteDisable = [](HUX_ADAPTER_HANDLE h) -> HUX_STATUS {
            ++Of(h).write_disables;
            return 0;
        };
    }

    // The serial lines of a gigabit-style flash-access register at `fla` in
    // the register window: clock bit 0, select bit 1, data in bit 2, data out
    // bit 3, request bit 4 (the interface is asked for while it is used).
    void UseSerialLines(UINT32 fla = 0x1C) {
        HUX_SERIAL_FLASH_OFFSETS& lines = adapter_->FlashInfo.SerialFlashOffsets;
        lines.FlashClockRegister = {fla, 0x1, 0x2};
        lines.FlashDataRegister = {fla, 0x4, 0x8, 3};
        fla_ = fla;
        lines._HuxEnableSerialFlashInterface = [](HUX_ADAPTER_STRUCTURE* a) {
            const UINT32 fla = Of(a).fla_;
            (void)HuxWriteMacRegister32(a, fla, _HuxReadMacReg(a, fla) | 0x10u);
        };
        lines._HuxDisableSerialFlashInterface = [](HUX_ADAPTER_STRUCTURE* a) {
            const UINT32 fla = Of(a).fla_;
            (void)HuxWriteMacRegister32(a, fla, _HuxReadMacReg(a, fla) & ~0x10u);
        };
    }

    // ---- flash ownership ------------------------------------------------------------------

    struct OwnershipEvent {
        bool acquire;
        BOOLEAN write;
        uint64_t time_ns;
        uint64_t probe; // what the test's probe answered
    };
    void AddOwnership() {
        table().HuxFuncAcquireFlashOwnership = [](HUX_ADAPTER_HANDLE h, BOOLEAN write) -> HUX_STATUS {
            TestModule& m = Of(h);
            ++m.acquires;
            if (m.refuse_acquire == m.acquires)
                return m.refusal;
            m.owned = true;
            m.log.push_back(OwnershipEvent{true, write, m.host_.now_ns(), m.probe ? m.probe() : 0});
            return 0;
        };
        table().HuxFuncReleaseFlashOwnership = [](HUX_ADAPTER_HANDLE h) -> HUX_STATUS {
            TestModule& m = Of(h);
            ++m.releases;
            m.owned = false;
            m.log.push_back(OwnershipEvent{false, FALSE, m.host_.now_ns(), m.probe ? m.probe() : 0});
            return 0;
        };
    }

    // ---- OTP ------------------------------------------------------------------------------------

    // An OTP of `units` units of `unit_bytes`, one lock bit per `per_lock`
    // units (0: none), in the OTP slots with the core's whole-OTP routines.
    void AddOtp(UINT8 unit_bytes, UINT16 units, UINT8 per_lock) {
        adapter_->OtpInfo.AccessUnitSizeInBytes = unit_bytes;
        adapter_->OtpInfo.SizeInAccessUnits = units;
        adapter_->OtpInfo.AccessUnitsPerLockBit = per_lock;
        otp.assign(static_cast<size_t>(units), 0);
        otp_reads = otp_writes = otp_lock_sets = 0;
        otp_locks.assign(per_lock == 0 ? 0 : units / per_lock, false);
        HUX_NDI_FUNCTION_TABLE& t = table();
        t.HuxFuncIsOtpAvailable = [](HUX_ADAPTER_HANDLE, BOOLEAN* available) -> HUX_STATUS {
            *available = TRUE;
            return 0;
        };
        t.HuxFuncGetOtpSize = _HuxGetOtpSize;
        t.HuxFuncReadOtp = _HuxReadOtp;
        t.HuxFuncWriteOtp = _HuxWriteOtp;
        t.HuxFuncGetAvailableOtpSize = _HuxGetAvailableOtpSize;
        t.HuxFuncReadOtp32 = [](HUX_ADAPTER_HANDLE h, UINT32 offset, UINT32* value) -> HUX_STATUS {
            TestModule& m = Of(h);
            const UINT32 unit = offset / m.adapter_->OtpInfo.AccessUnitSizeInBytes;
            if (unit >= m.otp.size())
                return HUX_INVALID_PARAMETER;
            ++m.otp_reads;
            *value = m.otp[unit];
            return 0;
        };
        t.HuxFuncWriteOtp32 = [](HUX_ADAPTER_HANDLE h, UINT32 offset, UINT32 value) -> HUX_STATUS {
            TestModule& m = Of(h);
            const UINT32 unit = offset / m.adapter_->OtpInfo.AccessUnitSizeInBytes;
            if (unit >= m.otp.size() || m.Locked(offset))
                return HUX_INVALID_PARAMETER;
            ++m.otp_writes;
            m.otp[unit] |= value; // bits are only ever set
            return 0;
        };
        t.HuxFuncGetOtpLockBit = [](HUX_ADAPTER_HANDLE h, UINT32 offset, BOOLEAN* locked) -> HUX_STATUS {
            *locked = Of(h).Locked(offset) ? TRUE : FALSE;
            return 0;
        };
        t.HuxFuncSetOtpLockBit = [](HUX_ADAPTER_HANDLE h, UINT32 offset, BOOLEAN lock) -> HUX_STATUS {
            TestModule& m = Of(h);
            const UINT32 block = m.LockBlockBytes();
            if (block == 0 || offset / block >= m.otp_locks.size())
                return HUX_INVALID_PARAMETER;
            ++m.otp_lock_sets;
            if (lock == TRUE)
                m.otp_locks[offset / block] = true;
            return 0;
        };
    }
    UINT32 LockBlockBytes() const {
        return static_cast<UINT32>(adapter_->OtpInfo.AccessUnitSizeInBytes) * adapter_->OtpInfo.AccessUnitsPerLockBit;
    }
    bool Locked(UINT32 offset) const {
        const UINT32 block = LockBlockBytes();
        return block != 0 && offset / block < otp_locks.size() && otp_locks[offset / block];
    }

    // ---- PHYs on an external-PHY bus ------------------------------------------------------------

    // PHY address and PHY register slots (the paged form takes the clause-45
    // device as its page) and the combined I2C slots on the bus.
    void AddPhyBus(std::shared_ptr<sim::ExternalPhyBus> bus, UINT32 address = 0) {
        phy_bus = std::move(bus);
        phy_address = address;
        HUX_NDI_FUNCTION_TABLE& t = table();
        t.HuxFuncGetPhyAddress = [](HUX_ADAPTER_HANDLE h) -> UINT32 { return Of(h).phy_address; };
        t.HuxFuncSetPhyAddress = [](HUX_ADAPTER_HANDLE h, UINT32 address) -> HUX_STATUS {
            Of(h).phy_address = address;
            return 0;
        };
        t.HuxFuncGetPhyId = [](HUX_ADAPTER_HANDLE h, UINT32* id) -> HUX_STATUS {
            TestModule& m = Of(h);
            UINT16 high = 0, low = 0;
            (void)m.phy_bus->mdio_read(m.phy_address, 1, 2, &high);
            (void)m.phy_bus->mdio_read(m.phy_address, 1, 3, &low);
            *id = static_cast<UINT32>(high) << 16 | low;
            return 0;
        };
        t.HuxFuncReadPhyRegister16Ex = [](HUX_ADAPTER_HANDLE h, UINT32 device, HUX_REGISTER reg,
                                          UINT16* value) -> HUX_STATUS {
            TestModule& m = Of(h);
            if (m.phy_register_failures != 0 && --m.phy_register_failures == 0)
                return HUX_TIMEOUT_ERROR;
            return m.phy_bus->mdio_read(m.phy_address, static_cast<uint8_t>(device), static_cast<uint16_t>(reg), value)
                       ? 0u
                       : HUX_TIMEOUT_ERROR;
        };
        t.HuxFuncWritePhyRegister16Ex = [](HUX_ADAPTER_HANDLE h, UINT32 device, HUX_REGISTER reg,
                                           UINT16 value) -> HUX_STATUS {
            TestModule& m = Of(h);
            return m.phy_bus->mdio_write(m.phy_address, static_cast<uint8_t>(device), static_cast<uint16_t>(reg), value)
                       ? 0u
                       : HUX_TIMEOUT_ERROR;
        };
        t.HuxFuncReadI2CCombined = [](HUX_ADAPTER_HANDLE h, UINT16 offset, UINT16* value, UINT8 address) -> HUX_STATUS {
            return Of(h).phy_bus->i2c_read(address, offset, value) ? 0u : HUX_TIMEOUT_ERROR;
        };
        t.HuxFuncWriteI2CCombined = [](HUX_ADAPTER_HANDLE h, UINT16 offset, UINT16 value, UINT8 address) -> HUX_STATUS {
            return Of(h).phy_bus->i2c_write(address, offset, value) ? 0u : HUX_TIMEOUT_ERROR;
        };
    }

    // ---- EEPROM words ------------------------------------------------------------------------------

    // Word slots over `words`, whose addresses wrap at its size (a smaller
    // part than the address lines allow), checked against the adapter's
    // EEPROM size; the n-th write (1: the next) fails when asked, and every
    // write to `read_only_word`.
    void AddAliasingEeprom(std::vector<UINT16> contents) {
        words = std::move(contents);
        adapter_->EepromInfo.SizeInWords = static_cast<UINT32>(words.size());
        HUX_NDI_FUNCTION_TABLE& t = table();
        t.HuxFuncGetEepromSize = [](HUX_ADAPTER_HANDLE h, UINT32* size) -> HUX_STATUS {
            *size = h->EepromInfo.SizeInWords;
            return 0;
        };
        t.HuxFuncReadEeprom16 = [](HUX_ADAPTER_HANDLE h, UINT32 index, UINT16* value) -> HUX_STATUS {
            TestModule& m = Of(h);
            if (index >= h->EepromInfo.SizeInWords)
                return 0xC86A200Au;
            *value = m.words[index % m.words.size()];
            return 0;
        };
        t.HuxFuncWriteEeprom16 = [](HUX_ADAPTER_HANDLE h, UINT32 index, UINT16 value) -> HUX_STATUS {
            TestModule& m = Of(h);
            if (index >= h->EepromInfo.SizeInWords)
                return 0xC86A200Au;
            m.word_writes.push_back(index);
            if (m.failing_write != 0 && --m.failing_write == 0)
                return 0xC86A200Cu;
            if (m.read_only_word >= 0 && index % m.words.size() == static_cast<size_t>(m.read_only_word))
                return 0xC86A200Cu;
            m.words[index % m.words.size()] = value;
            return 0;
        };
    }

    // ---- state the slots keep ------------------------------------------------------------------------

    // Flash.
    int write_enables = 0;
    int write_disables = 0;
    // Ownership.
    int acquires = 0;
    int releases = 0;
    bool owned = false;
    int refuse_acquire = 0; // the n-th acquire (counting every one) answers `refusal`
    HUX_STATUS refusal = 0xC86A2045u;
    std::vector<OwnershipEvent> log;
    std::function<uint64_t()> probe;
    // OTP.
    std::vector<UINT32> otp;
    std::vector<bool> otp_locks;
    int otp_reads = 0;
    int otp_writes = 0;
    int otp_lock_sets = 0;
    // PHYs.
    std::shared_ptr<sim::ExternalPhyBus> phy_bus;
    UINT32 phy_address = 0;
    unsigned phy_register_failures = 0; // the n-th paged PHY read fails
    // EEPROM.
    std::vector<UINT16> words;
    std::vector<UINT32> word_writes;
    unsigned failing_write = 0;
    int read_only_word = -1; // every write to this word (after wrapping) fails

    static TestModule& Of(HUX_ADAPTER_HANDLE handle) { return *Registry().at(handle); }

  private:
    struct Mapping {
        void* address;
        uint64_t physical;
        UINT32 length;
    };
    static std::map<HUX_ADAPTER_HANDLE, TestModule*>& Registry() {
        static std::map<HUX_ADAPTER_HANDLE, TestModule*> registry;
        return registry;
    }

    sim::SimHost& host_;
    HUX_ADAPTER_HANDLE adapter_ = nullptr;
    std::vector<Mapping> mappings_;
    UINT32 fla_ = 0x1C;
};

} // namespace hux_test
