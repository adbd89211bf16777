// A walk over a board model's whole register table, through the board's
// own register window (generic rules and side effects together): every
// register reads its reset value after construction and again after
// reset(); read-only bits ignore writes; read-write bits take them;
// write-one-to-clear bits clear on a 1 and keep on a 0; clear-on-read bits
// read once; self-clearing bits read 0 after their action. Bits the model
// drives itself (line levels, command results) are left out of each check.
// Every check runs on a fresh board, so no register's side effect reaches
// another's check.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "models/parts/register_file.h"

namespace hux_test {

template <typename MakeBoard> void WalkRegisterTable(MakeBoard make_board) {
    auto probe = make_board();
    std::set<uint32_t> offsets;
    for (const sim::RegisterSpec& row : probe->registers().table())
        for (uint32_t i = 0; i < row.count; ++i)
            offsets.insert(row.offset + i * row.stride);
    ASSERT_FALSE(offsets.empty());

    // Every register scribbled over, then reset.
    for (uint32_t offset : offsets)
        probe->registers().set(offset, ~probe->registers().reset_value(offset));
    probe->reset();

    for (uint32_t offset : offsets) {
        const sim::RegisterRule* found = probe->registers().rule(offset);
        ASSERT_NE(found, nullptr);
        const sim::RegisterRule rule = *found;
        char where[64];
        std::snprintf(where, sizeof where, "%s at 0x%05X", rule.first_row->name, offset);
        SCOPED_TRACE(where);
        const uint32_t checked = ~rule.driven;
        const uint32_t reset = rule.reset;
        auto read = [offset](auto& board) { return static_cast<uint32_t>(board->read(offset, 4)); };
        auto write = [offset](auto& board, uint32_t value) { board->write(offset, 4, value); };

        EXPECT_EQ(read(probe) & checked, reset & checked) << "after reset()";
        {
            auto board = make_board();
            EXPECT_EQ(board->registers().reset_value(offset), reset);
            EXPECT_EQ(read(board) & checked, reset & checked) << "from construction";
        }
        if (const uint32_t bits = rule.read_only & checked; bits != 0) {
            auto board = make_board();
            write(board, reset ^ bits);
            EXPECT_EQ(read(board) & bits, reset & bits) << "read-only bits took a write";
        }
        if (const uint32_t bits = rule.read_write() & checked; bits != 0) {
            auto board = make_board();
            write(board, reset ^ bits);
            EXPECT_EQ(read(board) & bits, (reset ^ bits) & bits) << "read-write bits lost a write";
        }
        if (const uint32_t bits = rule.write_one_to_clear & checked; bits != 0) {
            auto board = make_board();
            board->registers().set(offset, reset | bits);
            write(board, reset & ~bits);
            EXPECT_EQ(read(board) & bits, bits) << "a written 0 cleared";
            write(board, reset | bits);
            EXPECT_EQ(read(board) & bits, 0u) << "a written 1 did not clear";
        }
        if (const uint32_t bits = rule.clear_on_read & checked; bits != 0) {
            auto board = make_board();
            board->registers().set(offset, reset | bits);
            write(board, reset & ~bits);
            EXPECT_EQ(read(board) & bits, bits) << "a write changed clear-on-read bits";
            EXPECT_EQ(read(board) & bits, 0u) << "a read did not clear";
        }
        if (const uint32_t bits = rule.self_clearing & checked; bits != 0) {
            auto board = make_board();
            write(board, reset | bits);
            EXPECT_EQ(read(board) & bits, 0u) << "self-clearing bits stayed set";
        }
    }
}

} // namespace hux_test
