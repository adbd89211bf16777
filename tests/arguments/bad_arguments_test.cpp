// Bad arguments at the public NVM, flash, register, PHY, statistics and PCI
// calls on an opened Quarrin board (gigabit, with a 128 KB serial flash) and
// an opened Dunmarrow board (10-gigabit, without flash): offsets at and past
// each size, lengths that wrap, length 0, NULL buffers, and at the end the
// same calls on the released handle. Every call returns; none answers
// success for a range past the end unless its row names the cut that the
// call keeps; a refused flash range sends the flash no command.
#include <gtest/gtest.h>

#include <vector>

#include "machines/machine_dunmarrow.h"
#include "machines/machine_gigabit.h"
#include "tests/arguments/common_rows.h"

// Its own namespace: the program's sources are compiled in batches.
namespace bad_arguments_test {
namespace {

using namespace hux_test::argument_rows;
using hux_test::AdapterSizes;
using hux_test::Answer;
using hux_test::ArgumentRow;

class BadArgumentsTest : public hux_test::ArgumentsTest {};

TEST_F(BadArgumentsTest, QuarrinAnswersEveryBadArgument) {
    auto* board = static_cast<sim::GigabitServerBoard*>(
        AddBoard({{"kind", "quarrin"}, {"name", "quarrin"}, {"bus", 2}, {"functions", 1}}));
    ASSERT_NE(board, nullptr);
    HUX_ADAPTER_HANDLE handle = StartAndOpen(2);
    ASSERT_NE(handle, nullptr);
    const AdapterSizes sizes = SizesOf(handle);
    ASSERT_EQ(sizes.flash_bytes, board->flash->bytes().size());
    Buffers buffers(sizes);
    ASSERT_EQ(HuxReadEepromBuffer16(handle, 0, sizes.nvm_words, buffers.nvm.data()), 0u);
    const std::vector<uint8_t> flash_before = board->flash->bytes();

    const std::vector<ArgumentRow> rows =
        Join(NvmRows(sizes, buffers), JudgedRows(sizes, buffers, true), FlashAccessRows(sizes, buffers),
             FlashRangeRows(sizes, buffers), RegisterRows(sizes, buffers, false), OtherRows(sizes, buffers),
             AmountRows(), RegisterRows(sizes, buffers, true), IoFlashRows(sizes, buffers));
    Walk(rows, handle, board->flash.get());
    Walk(PciRows(handle->DeviceLocation, buffers), handle, nullptr);
    EXPECT_EQ(board->flash->bytes(), flash_before) << "no refused call changed the flash";

    ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
    Walk(rows, handle, board->flash.get(), true);
}

TEST_F(BadArgumentsTest, DunmarrowAnswersEveryBadArgument) {
    ASSERT_NE(AddBoard({{"kind", "dunmarrow"}, {"name", "dunmarrow"}, {"bus", 4}, {"functions", 1}}), nullptr);
    HUX_ADAPTER_HANDLE handle = StartAndOpen(4);
    ASSERT_NE(handle, nullptr);
    const AdapterSizes sizes = SizesOf(handle);
    ASSERT_EQ(sizes.flash_bytes, 0u) << "the board has no flash";
    Buffers buffers(sizes);
    ASSERT_EQ(HuxReadEepromBuffer16(handle, 0, sizes.nvm_words, buffers.nvm.data()), 0u);

    std::vector<ArgumentRow> rows =
        Join(NvmRows(sizes, buffers), JudgedRows(sizes, buffers, false), FlashAccessRows(sizes, buffers),
             FlashRangeRows(sizes, buffers), RegisterRows(sizes, buffers, false), OtherRows(sizes, buffers),
             AmountRows(), RegisterRows(sizes, buffers, true));
    // The whole-image write on a board without flash: the erase it starts
    // with finds nothing to erase, and the write ends with that failure.
    rows.push_back({"WriteFlashImage of 0 bytes without a flash", Answer::kRefused,
                    [&](H h) { return HuxWriteFlashImage(h, buffers.flash.data(), 0, nullptr); }, kEraseFailed});
    Walk(rows, handle, nullptr);
    Walk(PciRows(handle->DeviceLocation, buffers), handle, nullptr);

    ASSERT_EQ(HuxReleaseAdapter(handle), 0u);
    Walk(rows, handle, nullptr, true);
}

} // namespace
} // namespace bad_arguments_test
