// The serial 10-gigabit links' cable grade: the signal-to-noise ratio
// graded by the kind of link, at the grade boundaries, and end to end
// through the cable-quality call on a direct-attach board.
#include "machines/machine_tengig.h"
#include "phytest/cable.h"
#include "tests/support/phy_machine.h"

namespace serial_grade_test {

TEST(SerialLinkGrade, BoundariesByKindOfLink) {
    struct Case {
        double snr;
        UINT32 direct, optical; // grades of a direct-attach and an optical link
    };
    // A grade needs a ratio above its threshold: exactly 19 dB on direct
    // attach grades 4.
    const Case cases[] = {{25.0, 5, 5}, {21.0, 5, 4},  {19.5, 5, 3}, {19.01, 5, 3}, {19.0, 4, 3},
                          {17.5, 3, 2}, {17.51, 4, 2}, {16.0, 2, 0}, {15.0, 1, 0},  {14.5, 1, 0},
                          {14.0, 0, 0}, {3.0, 0, 0},   {16.5, 3, 1}, {18.0, 4, 2},  {20.0, 5, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.snr);
        for (const auto& [layer, grade] :
             {std::pair{HUX_PHYSICAL_LAYER_SFP_PLUS_CU, c.direct}, std::pair{HUX_PHYSICAL_LAYER_10GBASE_KR, c.direct},
              std::pair{HUX_PHYSICAL_LAYER_SFP_ACTIVE_DA, c.direct},
              std::pair{HUX_PHYSICAL_LAYER_10GBASE_LR, c.optical}, std::pair{HUX_PHYSICAL_LAYER_10GBASE_LRM, c.optical},
              std::pair{HUX_PHYSICAL_LAYER_10GBASE_SR, c.optical}}) {
            UINT32 got = 77;
            EXPECT_TRUE(BrevGradeSerialLink(c.snr, layer, &got));
            EXPECT_EQ(got, grade) << "layer " << layer;
        }
    }
    // Another kind of link leaves the grade alone.
    UINT32 untouched = 77;
    EXPECT_FALSE(BrevGradeSerialLink(30.0, HUX_PHYSICAL_LAYER_10GBASE_T, &untouched));
    EXPECT_EQ(untouched, 77u);
}

class SerialCable : public hux_test::PhyMachineTest {};

TEST_F(SerialCable, TheCableQualityCallGradesTheLink) {
    auto* board =
        static_cast<sim::TengigGenerationBoard*>(Add({{"kind", "tengig"}, {"device_id", "10F1"}, {"functions", 1}}));
    ASSERT_NE(board, nullptr);
    sim::TengigBoard* model = board->registers[0].get();
    BREV_ADAPTER_NODE* node = OpenAt(2);
    ASSERT_NE(node, nullptr);
    HUX_PHYSICAL_LAYER_TYPE layer = 0;
    ASSERT_EQ(HuxGetSupportedPhysicalLayerType(node->AdapterHandle, &layer), 0u);
    ASSERT_EQ(layer, HUX_PHYSICAL_LAYER_SFP_PLUS_CU);
    BREV_CABLE_QUALITY_RESULT result{};
    UINT32 quality = 77;
    // No link: the ratio's answer, nothing graded.
    model->link().set_partner(false);
    EXPECT_EQ(BrevGetCableQuality(node, &result, &quality), 0xC86A2008u);
    EXPECT_EQ(quality, 77u);
    model->link().set_partner(true, 3);
    ASSERT_EQ(HuxWriteMacRegister32(node->AdapterHandle, 0x42A0, model->registers().read(0x42A0) | 0x1000), 0u);
    // v = 127: MSE 812 gives 19.002 dB, MSE 813 18.996 dB.
    struct Case {
        uint32_t mse;
        UINT32 grade;
    };
    for (const Case& c : {Case{812, 5}, Case{813, 4}}) {
        SCOPED_TRACE(c.mse);
        // The first generation's analog space has no pages.
        model->analog().set_reg(0, 0x5E, static_cast<uint8_t>(c.mse & 0xFF));
        model->analog().set_reg(0, 0x5F, static_cast<uint8_t>(c.mse >> 8));
        model->analog().set_reg(0, 0x86, 127);
        result = {};
        EXPECT_EQ(BrevGetCableQuality(node, &result, &quality), 0u);
        EXPECT_EQ(quality, c.grade);
        EXPECT_EQ(result.OverallStatus, 5u);
    }
}

} // namespace serial_grade_test
