// Health and identity queries of a 10-gigabit adapter through the core:
// the firmware's status (valid, corrupted, a missing record), the unit
// identification fuses in both layouts (implausible years refused with the
// fields filled, empty fuses), the overheating checks (the firmware's bit in
// the status register, the outside copper PHY's alarm) and the thermal
// sensor readings.
#include <functional>
#include <iterator>

#include "generation_machine.h"
#include "module3/quorin_nvm_i.h"

namespace module3_test {
namespace {

// One board per case, on buses 8 and up, the library started once.
class Module3HealthTest : public GenerationMachineTest {
  protected:
    static sim::PciAddress CaseAddress(size_t i) { return sim::PciAddress::at(static_cast<uint8_t>(8 + i), 0, 0); }
    void PlaceCase(size_t i, UINT16 device, const std::function<void(sim::TengigBoardConfig&)>& adjust) {
        sim::TengigBoardConfig config = sim::TengigConfigFor(device);
        adjust(config);
        Place(CaseAddress(i), sim::MakeTengigBoard(config));
    }
    HUX_ADAPTER_HANDLE OpenCase(size_t i) {
        HUX_ADAPTER_HANDLE handle = nullptr;
        EXPECT_EQ(Open(CaseAddress(i), &handle), 0u);
        return handle;
    }
};

// A fuse field as the fuses hold it: bit-reversed within its width.
UINT64 Fuse(UINT64 value, unsigned first, unsigned width) {
    UINT64 reversed = 0;
    for (unsigned i = 0; i < width; ++i)
        if ((value >> i) & 1u)
            reversed |= 1ull << (width - 1 - i);
    return reversed << first;
}

UINT64 Bit(unsigned position) { return 1ull << position; }

TEST_F(Module3HealthTest, FirmwareStatus) {
    struct Case {
        UINT16 Device;
        uint32_t Fwsm;
        HUX_FIRMWARE_STATUS Expected;
    };
    const Case cases[] = {
        {0x1528, 0x8001, HUX_FIRMWARE_VALID},
        {0x1528, 0x0001, HUX_FIRMWARE_INVALID},
        {0x1563, 0x8000, HUX_FIRMWARE_VALID},
        {0x15C8, 0x8000, HUX_FIRMWARE_VALID}, // its firmware register moved to 0x15F74
        {0x15C8, 0x0000, HUX_FIRMWARE_INVALID},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        PlaceCase(i, cases[i].Device, [&](sim::TengigBoardConfig& config) { config.variant.fwsm = cases[i].Fwsm; });
    StartWithDriver();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.Device);
        HUX_ADAPTER_HANDLE handle = OpenCase(i);
        ASSERT_NE(handle, nullptr);
        HUX_FIRMWARE_STATUS status = static_cast<HUX_FIRMWARE_STATUS>(99);
        EXPECT_EQ(HuxGetFirmwareStatus(handle, &status), 0u);
        EXPECT_EQ(status, c.Expected);
        EXPECT_EQ(HuxGetFirmwareStatus(handle, nullptr), 1u);
    }
}

// The later layout on a third-generation board, then the first
// generation's.
TEST_F(Module3HealthTest, UnitDataInBothLayouts) {
    struct Case {
        UINT16 Device;
        UINT64 Fuses;
        HUX_STATUS Status;
        HUX_BOSQUIL_FIELDS Expected;
    };
    const auto later = [](UINT8 year) {
        return Fuse(2, 0, 2) | Fuse(year, 2, 4) | Fuse(33, 6, 6) | Bit(12) | Fuse(21, 13, 6) | Fuse(42, 20, 6) |
               Fuse(19, 26, 5) | Fuse(0x2ABCDEF, 31, 26) | Bit(63);
    };
    const auto first = [](UINT8 year) {
        return Fuse(1, 0, 2) | Fuse(year, 2, 4) | Fuse(12, 6, 6) | Fuse(0x2A5, 12, 10) | Fuse(0x1ABC, 22, 14) |
               Fuse(0x40 | 37, 36, 7) | Fuse(21, 43, 7) | Bit(50);
    };
    HUX_BOSQUIL_FIELDS later9{};
    later9.Fab = 2;
    later9.Year = 9;
    later9.WorkWeek = 33;
    later9.WaferLot = 19;
    later9.LotNumber = 0x2ABCDEF;
    later9.XLocation = 21;
    later9.XLocationNegative = TRUE;
    later9.YLocation = 42;
    later9.Parity = 1;
    HUX_BOSQUIL_FIELDS first7{};
    first7.Fab = 1;
    first7.Year = 7;
    first7.WorkWeek = 12;
    first7.WaferLot = 0x2A5;
    first7.LotNumber = 0x1AB;
    first7.LotRun = 0xC;
    first7.XLocation = 37;
    first7.XLocationNegative = TRUE;
    first7.YLocation = 21;
    first7.Parity = 1;
    const auto year = [](HUX_BOSQUIL_FIELDS f, UINT8 y) {
        f.Year = y;
        return f;
    };
    const Case cases[] = {
        {0x1528, later(9), 0, later9},
        {0x1528, later(6), 0, year(later9, 6)},
        {0x1528, later(12), 0, year(later9, 12)},
        {0x1528, later(5), 0xC86A0003u, year(later9, 5)},
        {0x1528, later(13), 0xC86A0003u, year(later9, 13)},
        {0x10C6, first(7), 0, first7},
        {0x10C6, first(13), 0xC86A0003u, year(first7, 13)},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        PlaceCase(i, cases[i].Device, [&](sim::TengigBoardConfig& config) {
            config.variant.unit_fuses = {static_cast<uint32_t>(cases[i].Fuses),
                                         static_cast<uint32_t>(cases[i].Fuses >> 32)};
        });
    StartWithDriver();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << std::hex << c.Device << " " << c.Fuses);
        HUX_ADAPTER_HANDLE handle = OpenCase(i);
        ASSERT_NE(handle, nullptr);
        HUX_BOSQUIL_DATA data{};
        EXPECT_EQ(HuxGetBosquilData(handle, &data), c.Status);
        EXPECT_EQ(data.Raw, c.Fuses);
        EXPECT_EQ(data.Valid != FALSE, c.Status == 0);
        const HUX_BOSQUIL_FIELDS& f = data.Bosquil;
        EXPECT_EQ(f.Fab, c.Expected.Fab);
        EXPECT_EQ(f.Year, c.Expected.Year);
        EXPECT_EQ(f.WorkWeek, c.Expected.WorkWeek);
        EXPECT_EQ(f.WaferLot, c.Expected.WaferLot);
        EXPECT_EQ(f.LotNumber, c.Expected.LotNumber);
        EXPECT_EQ(f.LotRun, c.Expected.LotRun);
        EXPECT_EQ(f.XLocation, c.Expected.XLocation);
        EXPECT_EQ(f.XLocationNegative, c.Expected.XLocationNegative);
        EXPECT_EQ(f.YLocation, c.Expected.YLocation);
        EXPECT_EQ(f.YLocationNegative, c.Expected.YLocationNegative);
        EXPECT_EQ(f.Parity, c.Expected.Parity);
    }
}

TEST_F(Module3HealthTest, EmptyFusesStoreNothing) {
    HUX_ADAPTER_HANDLE handle = OpenDevice(0x1563);
    ASSERT_NE(handle, nullptr);
    HUX_BOSQUIL_DATA data{};
    EXPECT_EQ(HuxGetBosquilData(handle, &data), 0xC86A0003u);
    // The slot itself leaves the record as it was.
    data.Raw = 0x1234;
    data.Bosquil.Year = 77;
    EXPECT_EQ(handle->NdiFunctions.HuxFuncGetBosquilData(handle, &data), 0xC86A0003u);
    EXPECT_EQ(data.Raw, 0x1234u);
    EXPECT_EQ(data.Bosquil.Year, 77);
    EXPECT_FALSE(data.Valid);
}

// The third generation: the firmware watches the sensor (its register's
// bit 0) and reports in bit 20 of the status register.
TEST_F(Module3HealthTest, OverheatingReportedByTheFirmware) {
    struct Case {
        uint32_t Fwsm;
        uint32_t Status;
        bool Expected;
    };
    const Case cases[] = {{0x1, 1u << 20, true}, {0x1, 0, false}, {0x0, 1u << 20, false}};
    for (size_t i = 0; i < std::size(cases); ++i)
        PlaceCase(i, 0x1528, [&](sim::TengigBoardConfig& config) {
            config.variant.fwsm = cases[i].Fwsm;
            config.variant.status_bits = cases[i].Status;
        });
    StartWithDriver();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.Fwsm << " " << c.Status);
        HUX_ADAPTER_HANDLE handle = OpenCase(i);
        ASSERT_NE(handle, nullptr);
        BOOLEAN hot = 2;
        EXPECT_EQ(HuxCheckOverheating(handle, &hot), 0u);
        EXPECT_EQ(hot != FALSE, c.Expected);
    }
}

// The outside copper PHY's alarm register (device 30, 0xCC00), bit 14.
TEST_F(Module3HealthTest, OverheatingReportedByTheCopperPhy) {
    HUX_ADAPTER_HANDLE handle = OpenDevice(0x15AD);
    ASSERT_NE(handle, nullptr);
    sim::MdioPhy* phy = board->mdio().phy(1);
    ASSERT_NE(phy, nullptr);
    BOOLEAN hot = 2;
    phy->set_mmd(30, 0xCC00, 0x4000);
    EXPECT_EQ(HuxCheckOverheating(handle, &hot), 0u);
    EXPECT_TRUE(hot);
    phy->set_mmd(30, 0xCC00, 0x0010);
    EXPECT_EQ(HuxCheckOverheating(handle, &hot), 0u);
    EXPECT_FALSE(hot);
}

// The third generation's sensor of port 0, found by the adapter's reset:
// its reading from the PHY (the thresholds are the chip layer's to set up);
// a missing record is refused.
TEST_F(Module3HealthTest, ThermalData) {
    HUX_ADAPTER_HANDLE handle = OpenDevice(0x1528);
    ASSERT_NE(handle, nullptr);
    ASSERT_EQ(HuxResetAdapter(handle), 0u);
    HUX_THERMAL_DATA data{};
    ASSERT_EQ(HuxReadThermalData(handle, &data), 0u);
    EXPECT_EQ(data.Sensor[0].Temp, 0x32);
    EXPECT_EQ(handle->NdiFunctions.HuxFuncReadThermalData(handle, nullptr), 0xC86A0003u);
}

} // namespace
} // namespace module3_test
