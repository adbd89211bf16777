// Golden descriptors: a table row per command wrapper. Each row calls the
// wrapper on an open admin queue and gives the 32 bytes the firmware
// stand-in must have recorded (the buffer address blanked: it is the
// ring's), the buffer it must have read, and optionally a canned answer
// whose results the call checks (else the default completion); a row
// without a descriptor expects nothing to be sent.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "zantor_fixture.h"

namespace zantor_test {

struct GoldenRow {
    using Call = std::function<zantor_status_code(zantor_hw*)>;
    GoldenRow(const char* name_, Call call_, zantor_status_code expected_,
              std::optional<Descriptor> sent_ = std::nullopt, std::vector<uint8_t> buffer_ = {},
              sim::FortygigFirmware::Handler answer_ = nullptr, size_t sends_ = 1)
        : name(name_), call(std::move(call_)), expected(expected_), sent(std::move(sent_)), buffer(std::move(buffer_)),
          answer(std::move(answer_)), sends(sends_) {}

    const char* name;
    Call call;
    zantor_status_code expected;
    std::optional<Descriptor> sent;
    std::vector<uint8_t> buffer; // checked when not empty
    sim::FortygigFirmware::Handler answer;
    size_t sends; // commands the call sends, the wrapper's first
};

// The recorded descriptor with the buffer address blanked wherever the
// command carries a buffer (its flag or a `datalen`).
inline Descriptor Recorded(const sim::AdminCommand& command) {
    Descriptor bytes = command.descriptor;
    if (command.has_buffer() || command.datalen() != 0)
        std::fill(bytes.begin() + 24, bytes.end(), 0);
    return bytes;
}

// The stand-in's default completion: the descriptor as sent, done, code 0.
inline const sim::FortygigFirmware::Handler kDefaultCompletion = [](const sim::AdminCommand&, sim::AdminReply&) {};

class GoldenTest : public ZantorTest {
  protected:
    void SetUp() override {
        ZantorTest::SetUp();
        ASSERT_EQ(Open(), ZANTOR_SUCCESS);
    }

    void Run(const std::vector<GoldenRow>& rows) {
        for (const GoldenRow& row : rows) {
            SCOPED_TRACE(row.name);
            ClearSent();
            const uint16_t opcode = row.sent ? static_cast<uint16_t>((*row.sent)[2] | (*row.sent)[3] << 8) : 0;
            // Every command gets the default completion unless the row
            // gives its own answer: the rows test the wrappers, not the
            // stand-in's state.
            if (row.sent)
                firmware().answer(
                    opcode, row.answer ? row.answer : [](const sim::AdminCommand&, sim::AdminReply&) {});
            EXPECT_EQ(row.call(&hw), row.expected);
            if (row.sent)
                firmware().answer(opcode, kDefaultCompletion);
            if (!row.sent) {
                EXPECT_TRUE(Sent().empty());
                continue;
            }
            ASSERT_EQ(Sent().size(), row.sends);
            EXPECT_EQ(Recorded(Sent()[0]), *row.sent);
            if (!row.buffer.empty()) {
                EXPECT_EQ(Sent()[0].buffer, row.buffer);
            }
        }
    }
};

inline constexpr uint16_t kDirect = 0x2000, kOut = 0x3000, kIn = 0x3400, kLarge = 0x0200;

inline Descriptor D(uint16_t opcode, uint16_t flags, std::function<void(DescriptorBuilder&)> fill = nullptr) {
    DescriptorBuilder builder(opcode, flags);
    if (fill)
        fill(builder);
    return builder.bytes;
}

inline std::vector<uint8_t> Bytes(const void* data, size_t length) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(bytes, bytes + length);
}

} // namespace zantor_test
