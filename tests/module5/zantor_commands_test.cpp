// Golden descriptors of the general, firmware, MAC-address, wake-up, NVM,
// alternate-RAM, message, receive-control and debug commands.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zantor_golden.h"

namespace zantor_commands_test {
namespace {

using namespace zantor_test;
using Reply = sim::AdminReply;
using Command = sim::AdminCommand;

// Calls the driver's admin-queue functions against a simulated firmware and compares the
// descriptors they send with expected ones. A table row for Run gives a name, the call, the status
// it must return and, where a command goes out, the descriptor, sometimes the buffer, and a
// function that fills in the firmware's reply. Checks on decoded replies sit inside the call's
// lambda, so they run right after the driver function returns. Rows capture the test's locals by
// reference and share hw, so what one row leaves behind is visible to the next. The tests without
// a table set firmware versions, faults or registers directly and then call the driver.
class ZantorCommandsTest : public GoldenTest {};

TEST_F(ZantorCommandsTest, GeneralAndFirmwareCommands) {
    UINT16 fw_major = 0, fw_minor = 0, api_major = 0, api_minor = 0;
    UINT32 build = 0;
    UINT64 timeout = 0;
    zantor_driver_version dv{1, 2, 3, 4, {}};
    // Exactly 32 characters are copied and no terminating zero, so the length of 32 expected in
    // the descriptor cannot come from a terminator within those bytes.
    memcpy(dv.driver_string, "0123456789abcdefghijklmnopqrstuv", 32);
    zantor_driver_version short_dv = dv;
    // The driver string ends at the first byte outside the 7-bit range. With 0x80 at index 5, only
    // "01234" is sent and the descriptor's length is 5, while the four version bytes stay as they
    // were.
    short_dv.driver_string[5] = 0x80;

    Run({
        {"get version",
         [&](zantor_hw* hw) {
             // The results are checked with EXPECT and not ASSERT, because a fatal gtest assertion
             // needs a function returning void and this lambda has to return the status to Run.
             const zantor_status_code s =
                 zantor_aq_get_firmware_version(hw, &fw_major, &fw_minor, &build, &api_major, &api_minor, nullptr);
             EXPECT_EQ(build, 0x12345678u);
             EXPECT_EQ(fw_major, 4);
             EXPECT_EQ(fw_minor, 7);
             EXPECT_EQ(api_major, 1);
             EXPECT_EQ(api_minor, 3);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0001, kDirect),
         {},
         [](const Command&, Reply& r) {
             // The reply layout the driver must decode is a 32-bit build number at offset 4,
             // followed by four 16-bit words from offset 8: firmware major, firmware minor, API
             // major and API minor. The five values differ, so a swapped pair would show.
             r.set_param32(4, 0x12345678);
             r.set_param16(8, 4);
             r.set_param16(10, 7);
             r.set_param16(12, 1);
             r.set_param16(14, 3);
         }},
        {"driver version of 32 printable characters",
         [&](zantor_hw* hw) { return zantor_aq_send_driver_version(hw, &dv, nullptr); }, ZANTOR_SUCCESS,
         D(0x0002, kIn, [](auto& d) { d.Datalen(32).P8(0, 1).P8(1, 2).P8(2, 3).P8(3, 4); }),
         Bytes(dv.driver_string, 32)},
        {"driver version cut at a byte 0x80",
         [&](zantor_hw* hw) { return zantor_aq_send_driver_version(hw, &short_dv, nullptr); }, ZANTOR_SUCCESS,
         D(0x0002, kIn, [](auto& d) { d.Datalen(5).P8(0, 1).P8(1, 2).P8(2, 3).P8(3, 4); }), Bytes(dv.driver_string, 5)},
        {"driver version without a record",
         [](zantor_hw* hw) { return zantor_aq_send_driver_version(hw, nullptr, nullptr); }, ZANTOR_ERR_PARAM},
        {"queue shutdown, unloading", [](zantor_hw* hw) { return zantor_aq_queue_shutdown(hw, TRUE); }, ZANTOR_SUCCESS,
         D(0x0003, kDirect, [](auto& d) { d.P32(0, 1); })},
        {"queue shutdown", [](zantor_hw* hw) { return zantor_aq_queue_shutdown(hw, FALSE); }, ZANTOR_SUCCESS,
         D(0x0003, kDirect)},
        {"set PF context", [](zantor_hw* hw) { return zantor_aq_set_pf_context(hw, 7, nullptr); }, ZANTOR_SUCCESS,
         D(0x0004, kDirect, [](auto& d) { d.P8(0, 7); })},
        {"request resource",
         [&](zantor_hw* hw) {
             // The request carries the resource at offset 0, the access kind at 2 (2 for a write,
             // 1 for the read below) and the caller's number 3 at offset 8. The time-out comes
             // back at offset 4, a field the request does not fill.
             const zantor_status_code s =
                 zantor_aq_request_resource(hw, ZANTOR_NVM_RESOURCE_ID, ZANTOR_RESOURCE_WRITE, 3, &timeout, nullptr);
             EXPECT_EQ(timeout, 1234u);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0008, kDirect, [](auto& d) { d.P16(0, 1).P16(2, 2).P32(8, 3); }),
         {},
         [](const Command&, Reply& r) { r.set_param32(4, 1234); }},
        {"request resource refused with EBUSY still gives the holder's time-out",
         [&](zantor_hw* hw) {
             // The granted request above left 1234 here. Clearing it first proves that the 777 was
             // taken from this refused reply.
             timeout = 0;
             const zantor_status_code s =
                 zantor_aq_request_resource(hw, ZANTOR_NVM_RESOURCE_ID, ZANTOR_RESOURCE_READ, 0, &timeout, nullptr);
             EXPECT_EQ(timeout, 777u);
             // The returned status only says that the admin queue reported an error. The
             // firmware's own reason has to be read from asq_last_status, which is how a caller
             // can tell a busy resource from other refusals.
             EXPECT_EQ(hw->aq.asq_last_status, ZANTOR_AQ_RC_EBUSY);
             return s;
         },
         ZANTOR_ERR_ADMIN_QUEUE_ERROR,
         D(0x0008, kDirect, [](auto& d) { d.P16(0, 1).P16(2, 1); }),
         {},
         [](const Command&, Reply& r) {
             // The reply carries both a value and an error code, so the driver has to copy the
             // time-out out before it acts on the failed status.
             r.set_param32(4, 777);
             r.set_retval(ZANTOR_AQ_RC_EBUSY);
         }},
        {"release resource",
         [](zantor_hw* hw) { return zantor_aq_release_resource(hw, ZANTOR_NVM_RESOURCE_ID, 2, nullptr); },
         ZANTOR_SUCCESS, D(0x0009, kDirect, [](auto& d) { d.P16(0, 1).P32(8, 2); })},
    });
}

// API 1.1 reads 1.2 from firmware 4.2 on, when the caller asks for the
// firmware's version too.
TEST_F(ZantorCommandsTest, ApiVersionReport) {
    // With all_pointers false the call passes null for the firmware minor version, which is enough
    // to switch the adjustment off. The field reported is the API minor version the caller should
    // see.
    struct Case {
        UINT16 fw_major, fw_minor, api_minor;
        bool all_pointers;
        UINT16 reported;
    };
    // Firmware 4.1 is too old and keeps 1, while 4.2 is raised to 2. Firmware 5.0 is raised as
    // well although its minor number 0 is below 2, so the minor number may count only when the
    // major is 4. The fourth case lacks a pointer and keeps 1, and API 1.3 passes through
    // unchanged because only 1.1 is adjusted.
    const Case cases[] = {
        {4, 1, 1, true, 1}, {4, 2, 1, true, 2}, {5, 0, 1, true, 2}, {4, 2, 1, false, 1}, {4, 2, 3, true, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fw_major << "." << c.fw_minor << " API 1." << c.api_minor);
        // The simulated firmware has to hold the case's versions before the call, since the driver
        // function takes them from its reply.
        firmware().versions().fw_major = c.fw_major;
        firmware().versions().fw_minor = c.fw_minor;
        firmware().versions().api_minor = c.api_minor;
        UINT16 fw_major = 0, fw_minor = 0, api_major = 0, api_minor = 0;
        // The build pointer is null in every case, so the adjustment must not depend on it. A
        // failing status ends the test here, and the remaining cases are then not run.
        ASSERT_EQ(zantor_aq_get_firmware_version(&hw, &fw_major, c.all_pointers ? &fw_minor : nullptr, nullptr,
                                                 &api_major, &api_minor, nullptr),
                  ZANTOR_SUCCESS);
        EXPECT_EQ(api_minor, c.reported);
    }
}

TEST_F(ZantorCommandsTest, AddressAndWakeUpCommands) {
    UINT16 flags = 0;
    zantor_aqc_mac_address_read_data addrs{};
    // The 24 bytes run from 0x10 to 0x27 without repeats, so a copy that is shifted or cut short
    // cannot compare equal.
    std::vector<uint8_t> answer_addrs(24);
    for (size_t i = 0; i < 24; i++)
        answer_addrs[i] = static_cast<uint8_t>(0x10 + i);
    // The write command splits this address with its first byte as the most significant: 00 1B
    // becomes the word 0x001B at offset 2, and 21 40 55 66 becomes 0x21405566 at offset 4.
    const UINT8 mac[6] = {0x00, 0x1B, 0x21, 0x40, 0x55, 0x66};
    zantor_aqc_arp_proxy_data arp{};
    arp.table_id = 3;
    zantor_aqc_ns_proxy_data ns{};
    ns.control = 0x0101;
    zantor_aqc_set_wol_filter_data filter{};
    UINT16 wake = 0;

    Run({
        {"MAC address read",
         [&](zantor_hw* hw) {
             // The flags arrive in the descriptor at offset 0 and the addresses in the 24-byte
             // buffer, so one call has to deliver results from both places.
             const zantor_status_code s = zantor_aq_mac_address_read(hw, &flags, &addrs, nullptr);
             EXPECT_EQ(flags, 0x50);
             EXPECT_EQ(Bytes(&addrs, 24), answer_addrs);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0107, kOut, [](auto& d) { d.Datalen(24); }),
         {},
         [&](const Command&, Reply& r) {
             r.set_param16(0, 0x50);
             r.data = answer_addrs;
         }},
        {"MAC address write", [&](zantor_hw* hw) { return zantor_aq_mac_address_write(hw, 0x4000, mac, nullptr); },
         ZANTOR_SUCCESS, D(0x0108, kDirect, [](auto& d) { d.P16(0, 0x4000).P16(2, 0x001B).P32(4, 0x21405566); })},
        {"clear PXE mode, then register 0x12A500",
         [&](zantor_hw* hw) {
             // The register is zeroed first, so the 1 read back can only have been put there
             // during the call. The driver has to do this in addition to sending command 0x0110.
             board().set_reg(0x12A500, 0);
             const zantor_status_code s = zantor_aq_clear_pxe_mode(hw, nullptr);
             EXPECT_EQ(board().registers().get(0x12A500), 1u);
             return s;
         },
         ZANTOR_SUCCESS, D(0x0110, kDirect, [](auto& d) { d.P8(0, 2); })},
        // The proxy and wake-up filter records go along as the buffer while
        // the flags stay those of a direct command.
        {"ARP proxy", [&](zantor_hw* hw) { return zantor_aq_set_arp_proxy_config(hw, &arp, nullptr); }, ZANTOR_SUCCESS,
         D(0x0104, kDirect, [](auto& d) { d.Datalen(20); })},
        {"ARP proxy without a record",
         [](zantor_hw* hw) { return zantor_aq_set_arp_proxy_config(hw, nullptr, nullptr); }, ZANTOR_ERR_PARAM},
        {"NS proxy", [&](zantor_hw* hw) { return zantor_aq_set_ns_proxy_table_entry(hw, &ns, nullptr); },
         ZANTOR_SUCCESS, D(0x0105, kDirect, [](auto& d) { d.Datalen(60); })},
        {"NS proxy without a record",
         [](zantor_hw* hw) { return zantor_aq_set_ns_proxy_table_entry(hw, nullptr, nullptr); }, ZANTOR_ERR_PARAM},
        {"set a wake-up filter",
         [&](zantor_hw* hw) {
             // The three TRUE arguments together come out as 0xC000 at offset 2 and 0x8000 at
             // offset 4, and the filter's 144 bytes are given as the data length.
             return zantor_aq_set_clear_wol_filter(hw, 3, &filter, TRUE, TRUE, TRUE, FALSE, nullptr);
         },
         ZANTOR_SUCCESS, D(0x0120, kDirect, [](auto& d) { d.Datalen(144).P16(0, 3).P16(2, 0xC000).P16(4, 0x8000); })},
        {"clear a wake-up filter",
         [](zantor_hw* hw) {
             // Clearing needs no filter, so null is accepted here and no data length is set. The
             // last TRUE alone gives 0x4000 at offset 4. Index 7 is the highest one accepted in
             // this table.
             return zantor_aq_set_clear_wol_filter(hw, 7, nullptr, FALSE, FALSE, FALSE, TRUE, nullptr);
         },
         ZANTOR_SUCCESS, D(0x0120, kDirect, [](auto& d) { d.P16(0, 7).P16(4, 0x4000); })},
        {"wake-up filter index 8",
         [&](zantor_hw* hw) {
             // The filter pointer is valid here, so the parameter error must come from the index
             // 8, one above the 7 accepted before.
             return zantor_aq_set_clear_wol_filter(hw, 8, &filter, TRUE, FALSE, FALSE, FALSE, nullptr);
         },
         ZANTOR_ERR_PARAM},
        {"setting a wake-up filter without one",
         [](zantor_hw* hw) {
             // Index 1 is in range, so the refusal comes from asking to set a filter while passing
             // null, which the clearing row above was allowed to do.
             return zantor_aq_set_clear_wol_filter(hw, 1, nullptr, TRUE, FALSE, FALSE, FALSE, nullptr);
         },
         ZANTOR_ERR_PARAM},
        {"wake reason",
         [&](zantor_hw* hw) {
             // The reason is the 16-bit word at offset 2 of the reply, and the request itself has
             // no parameters.
             const zantor_status_code s = zantor_aq_get_wake_event_reason(hw, &wake, nullptr);
             EXPECT_EQ(wake, 0x0042);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0121, kDirect),
         {},
         [](const Command&, Reply& r) { r.set_param16(2, 0x42); }},
    });
}

TEST_F(ZantorCommandsTest, NvmCommands) {
    // 600 bytes is more than the 512 up to which the indirect alternate-RAM commands go without
    // the large-buffer flag, so the NVM read expects kLarge. The 8-byte and 4-byte buffers in this
    // test do not.
    std::vector<UINT8> read_buffer(600);
    std::vector<UINT8> data = {1, 2, 3, 4};
    std::vector<UINT8> config(8);
    UINT16 count = 0;

    Run({
        {"NVM read at the last offset",
         [&](zantor_hw* hw) {
             // The highest offset accepted is 0xFFFFFF, and 0x1000000 in the next NVM read row is
             // a parameter error, with the same limit checked for erase and update. Looking at
             // byte 599, the last one, shows that the whole answer reached the buffer.
             const zantor_status_code s =
                 zantor_aq_read_nvm(hw, 0x11, 0xFFFFFF, 600, read_buffer.data(), TRUE, nullptr);
             EXPECT_EQ(read_buffer[599], 0x99);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0701, kOut | kLarge, [](auto& d) { d.Datalen(600).P8(0, 1).P8(1, 0x11).P16(2, 600).P32(4, 0xFFFFFF); }),
         {},
         [](const Command&, Reply& r) { r.data = std::vector<uint8_t>(600, 0x99); }},
        {"NVM read past the offsets",
         [&](zantor_hw* hw) { return zantor_aq_read_nvm(hw, 0, 0x1000000, 2, read_buffer.data(), TRUE, nullptr); },
         ZANTOR_ERR_PARAM},
        {"NVM erase",
         [](zantor_hw* hw) { return zantor_aq_erase_nvm(hw, 1, 0x100, 4096, FALSE, nullptr); },
         ZANTOR_SUCCESS,
         D(0x0702, kDirect, [](auto& d) { d.P8(1, 1).P16(2, 4096).P32(4, 0x100); }),
         {},
         [](const Command&, Reply&) {}},
        {"NVM erase past the offsets",
         [](zantor_hw* hw) { return zantor_aq_erase_nvm(hw, 1, 0x1000000, 2, FALSE, nullptr); }, ZANTOR_ERR_PARAM},
        {"NVM update", [&](zantor_hw* hw) { return zantor_aq_update_nvm(hw, 0, 0x20, 4, data.data(), TRUE, nullptr); },
         ZANTOR_SUCCESS, D(0x0703, kIn, [](auto& d) { d.Datalen(4).P8(0, 1).P16(2, 4).P32(4, 0x20); }), data,
         [](const Command&, Reply&) {}},
        {"NVM update past the offsets",
         [&](zantor_hw* hw) { return zantor_aq_update_nvm(hw, 0, 0x1000000, 4, data.data(), TRUE, nullptr); },
         ZANTOR_ERR_PARAM},
        {"NVM configuration read",
         [&](zantor_hw* hw) {
             // The 32-bit field id is sent in halves: 0x00050003 puts 3 at offset 4 and 5 at
             // offset 6. The high half goes along here, where the command flags are 2. The count
             // returned comes from offset 2 of the reply.
             const zantor_status_code s =
                 zantor_aq_read_nvm_config(hw, 0x2, 0x00050003, config.data(), 8, &count, nullptr);
             EXPECT_EQ(count, 4);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0704, kOut, [](auto& d) { d.Datalen(8).P16(0, 2).P16(4, 3).P16(6, 5); }),
         {},
         [](const Command&, Reply& r) { r.set_param16(2, 4); }},
        {"NVM configuration read without the high half",
         [&](zantor_hw* hw) {
             // With command flags 0 the same id sends only its low half 3, and the 5 is dropped. A
             // null count pointer is accepted too, so a caller that does not need the count may
             // leave it out.
             return zantor_aq_read_nvm_config(hw, 0x0, 0x00050003, config.data(), 8, nullptr, nullptr);
         },
         ZANTOR_SUCCESS,
         D(0x0704, kOut, [](auto& d) { d.Datalen(8).P16(4, 3); }),
         {},
         [](const Command&, Reply&) {}},
        {"NVM configuration write",
         [&](zantor_hw* hw) { return zantor_aq_write_nvm_config(hw, 1, data.data(), 4, 2, nullptr); }, ZANTOR_SUCCESS,
         D(0x0705, kIn, [](auto& d) { d.Datalen(4).P16(0, 1).P16(2, 2); }), data, [](const Command&, Reply&) {}},
        {"OEM post-update refused with ESRCH",
         [&](zantor_hw* hw) { return zantor_aq_oem_post_update(hw, data.data(), 4, nullptr); },
         ZANTOR_ERR_NOT_IMPLEMENTED,
         D(0x0720, kDirect),
         {},
         [](const Command&, Reply& r) { r.set_retval(ZANTOR_AQ_RC_ESRCH); }},
        {"OEM post-update refused otherwise",
         [&](zantor_hw* hw) { return zantor_aq_oem_post_update(hw, nullptr, 0, nullptr); },
         ZANTOR_ERR_ADMIN_QUEUE_ERROR,
         D(0x0720, kDirect),
         {},
         [](const Command&, Reply& r) { r.set_retval(ZANTOR_AQ_RC_EIO); }},
    });
}

TEST_F(ZantorCommandsTest, AlternateRamCommands) {
    // One dword more than the 128 that make 512 bytes lets the rows test both sides of the
    // large-buffer limit: 128 dwords go without kLarge, and 129, which are 516 bytes, need it.
    std::vector<UINT8> dwords(129 * 4, 0x5C);
    UINT32 v0 = 0, v1 = 0;
    BOOLEAN reset_needed = FALSE;
    UINT32 max_bw = 0, min_bw = 0x80000000u;
    BOOLEAN max_valid = FALSE, min_valid = FALSE;

    Run({
        {"alternate write", [](zantor_hw* hw) { return zantor_aq_alternate_write(hw, 1, 2, 3, 4); }, ZANTOR_SUCCESS,
         D(0x0900, kDirect, [](auto& d) { d.P32(0, 1).P32(4, 2).P32(8, 3).P32(12, 4); })},
        {"indirect write of 128 dwords",
         [&](zantor_hw* hw) { return zantor_aq_alternate_write_indirect(hw, 0x10, 128, dwords.data()); },
         ZANTOR_SUCCESS, D(0x0901, kIn, [](auto& d) { d.Datalen(512).P32(0, 0x10).P32(4, 128); }),
         std::vector<uint8_t>(512, 0x5C)},
        {"indirect write of 129 dwords",
         [&](zantor_hw* hw) { return zantor_aq_alternate_write_indirect(hw, 0x10, 129, dwords.data()); },
         ZANTOR_SUCCESS, D(0x0901, kIn | kLarge, [](auto& d) { d.Datalen(516).P32(0, 0x10).P32(4, 129); })},
        {"indirect write without a buffer",
         [](zantor_hw* hw) { return zantor_aq_alternate_write_indirect(hw, 0x10, 1, nullptr); }, ZANTOR_ERR_PARAM},
        {"alternate read",
         [&](zantor_hw* hw) {
             // Addresses and values alternate in the descriptor: the addresses 5 and 6 go out at
             // offsets 0 and 8, and their values come back at offsets 4 and 12.
             const zantor_status_code s = zantor_aq_alternate_read(hw, 5, &v0, 6, &v1);
             EXPECT_EQ(v0, 0xAAu);
             EXPECT_EQ(v1, 0xBBu);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0902, kDirect, [](auto& d) { d.P32(0, 5).P32(8, 6); }),
         {},
         [](const Command&, Reply& r) {
             r.set_param32(4, 0xAA);
             r.set_param32(12, 0xBB);
         }},
        {"alternate read without a first value",
         [&](zantor_hw* hw) { return zantor_aq_alternate_read(hw, 5, nullptr, 6, &v1); }, ZANTOR_ERR_PARAM},
        {"indirect read of 128 dwords",
         [&](zantor_hw* hw) { return zantor_aq_alternate_read_indirect(hw, 0x20, 128, dwords.data()); },
         ZANTOR_SUCCESS,
         D(0x0903, kIn, [](auto& d) { d.Datalen(512).P32(0, 0x20).P32(4, 128); }),
         {},
         [](const Command&, Reply&) {}},
        {"indirect read of 129 dwords",
         [&](zantor_hw* hw) { return zantor_aq_alternate_read_indirect(hw, 0x20, 129, dwords.data()); },
         ZANTOR_SUCCESS,
         D(0x0903, kIn | kLarge, [](auto& d) { d.Datalen(516).P32(0, 0x20).P32(4, 129); }),
         {},
         [](const Command&, Reply&) {}},
        {"indirect read without a buffer",
         [](zantor_hw* hw) { return zantor_aq_alternate_read_indirect(hw, 0x20, 1, nullptr); }, ZANTOR_ERR_PARAM},
        {"write done",
         [&](zantor_hw* hw) {
             // The reset flag is bit 0x2 of the word at offset 0 of the reply. The request uses
             // the same word for the caller's argument 1, so the driver must test the returned
             // word and not the one it sent.
             const zantor_status_code s = zantor_aq_alternate_write_done(hw, 1, &reset_needed);
             EXPECT_TRUE(reset_needed);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0904, kDirect, [](auto& d) { d.P16(0, 1); }),
         {},
         [](const Command&, Reply& r) { r.set_param16(0, 0x2); }},
        {"write done without a flag", [](zantor_hw* hw) { return zantor_aq_alternate_write_done(hw, 1, nullptr); },
         ZANTOR_ERR_PARAM},
        {"OEM mode", [](zantor_hw* hw) { return zantor_aq_set_oem_mode(hw, 3); }, ZANTOR_SUCCESS,
         D(0x0905, kDirect, [](auto& d) { d.P8(0, 3); })},
        {"alternate clear", [](zantor_hw* hw) { return zantor_aq_alternate_clear(hw); }, ZANTOR_SUCCESS,
         D(0x0906, kDirect)},
        {"bandwidth from the alternate RAM",
         [&](zantor_hw* hw) {
             // The addresses read depend on the PF number: PF 2 gives 143 for the maximum and 142
             // for the minimum. The number stays set in hw, and the refused read below relies on
             // it for the same two addresses.
             hw->pf_id = 2;
             const zantor_status_code s = zantor_read_bw_from_alt_ram(hw, &max_bw, &min_bw, &max_valid, &min_valid);
             // Bit 31 marks a bandwidth as valid and is left in the value handed back: 0x80000064
             // is valid and returned whole, while 0x10 lacks the bit and is reported as not valid.
             EXPECT_EQ(max_bw, 0x80000064u);
             EXPECT_EQ(min_bw, 0x10u);
             EXPECT_TRUE(max_valid);
             EXPECT_FALSE(min_valid);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0902, kDirect, [](auto& d) { d.P32(0, 143).P32(8, 142); }),
         {},
         [](const Command&, Reply& r) {
             r.set_param32(4, 0x80000064);
             r.set_param32(12, 0x10);
         }},
        // A failed read still sets the flags from what the dwords hold.
        {"bandwidth from the alternate RAM, read refused",
         [&](zantor_hw* hw) {
             // Bit 31 is now clear in the maximum and set in the minimum, the reverse of the row
             // above. The flags therefore have to flip, which shows that they are worked out again
             // even though the refused read delivers no values.
             max_bw = 0;
             min_bw = 0x80000000u;
             const zantor_status_code s = zantor_read_bw_from_alt_ram(hw, &max_bw, &min_bw, &max_valid, &min_valid);
             EXPECT_FALSE(max_valid);
             EXPECT_TRUE(min_valid);
             return s;
         },
         ZANTOR_ERR_ADMIN_QUEUE_ERROR,
         D(0x0902, kDirect, [](auto& d) { d.P32(0, 143).P32(8, 142); }),
         {},
         [](const Command&, Reply& r) { r.set_retval(ZANTOR_AQ_RC_EIO); }},
    });
}

// An indirect alternate-RAM access of more dwords than the descriptor's
// 16-bit length can describe is refused before anything is sent (cut,
// 0x4000 dwords would go out as 0 bytes and 0x40000000 as a count whose
// byte length wraps to 0).
TEST_F(ZantorCommandsTest, AlternateIndirectPastTheSixteenBitLengthIsRefused) {
    // The buffer covers the first two counts but is far smaller than 0x40000000 dwords, so the
    // last row also requires that the refusal comes before the buffer is touched. As an example of
    // a cut length, 0x4001 dwords are 0x10004 bytes, which 16 bits would hold as 4. The largest
    // count that fits is 0x3FFF, or 0xFFFC bytes.
    std::vector<UINT32> dwords(0x4001);
    Run({
        {"indirect read of 0x4000 dwords",
         [&](zantor_hw* hw) { return zantor_aq_alternate_read_indirect(hw, 0x20, 0x4000, dwords.data()); },
         ZANTOR_ERR_INVALID_SIZE},
        {"indirect write of 0x4001 dwords",
         [&](zantor_hw* hw) { return zantor_aq_alternate_write_indirect(hw, 0x20, 0x4001, dwords.data()); },
         ZANTOR_ERR_INVALID_SIZE},
        {"indirect write of 0x40000000 dwords",
         [&](zantor_hw* hw) { return zantor_aq_alternate_write_indirect(hw, 0x20, 0x40000000u, dwords.data()); },
         ZANTOR_ERR_INVALID_SIZE},
    });
}

TEST_F(ZantorCommandsTest, MessageRegisterAndDebugCommands) {
    // A message of 10 bytes is sent as an indirect command with its length, while the empty
    // message in the next row goes out as a direct command without one. The VF number and the two
    // codes stay in the same places in both.
    std::vector<UINT8> message(10, 0x42);
    UINT32 value = 0;
    UINT64 wide = 0;
    std::vector<UINT8> dump(600);
    UINT16 size = 0;
    UINT8 table = 0;
    UINT32 index = 0;

    Run({
        {"message to a VF",
         [&](zantor_hw* hw) { return zantor_aq_send_msg_to_vf(hw, 3, 0x11, 0x22, message.data(), 10, nullptr); },
         ZANTOR_SUCCESS, D(0x0802, kIn, [](auto& d) { d.Datalen(10).Put32(8, 0x11).Put32(12, 0x22).P32(0, 3); }),
         message},
        {"empty message to a VF",
         [](zantor_hw* hw) { return zantor_aq_send_msg_to_vf(hw, 3, 0x11, 0x22, nullptr, 0, nullptr); }, ZANTOR_SUCCESS,
         D(0x0802, kDirect, [](auto& d) { d.Put32(8, 0x11).Put32(12, 0x22).P32(0, 3); })},
        {"receive-control read",
         [&](zantor_hw* hw) {
             // The register address goes out at offset 4 and the value comes back at offset 12.
             // The write command uses the same two offsets, with the value travelling the other
             // way.
             const zantor_status_code s = zantor_aq_rx_ctl_read_register(hw, 0x1C0AC0, &value, nullptr);
             EXPECT_EQ(value, 0x1234u);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0x0206, kDirect, [](auto& d) { d.P32(4, 0x1C0AC0); }),
         {},
         [](const Command&, Reply& r) { r.set_param32(12, 0x1234); }},
        {"receive-control read without a value",
         [](zantor_hw* hw) { return zantor_aq_rx_ctl_read_register(hw, 0x1C0AC0, nullptr, nullptr); },
         ZANTOR_ERR_PARAM},
        {"receive-control write",
         [](zantor_hw* hw) { return zantor_aq_rx_ctl_write_register(hw, 0x1C0AC0, 0x55, nullptr); }, ZANTOR_SUCCESS,
         D(0x0207, kDirect, [](auto& d) { d.P32(4, 0x1C0AC0).P32(12, 0x55); })},
        {"debug read",
         [&](zantor_hw* hw) {
             // The 64-bit value is joined from two dwords, with the high half at offset 8 and the
             // low half at offset 12, so 1 and 2 give 0x0000000100000002. The debug write splits
             // its value the same way, into 5 and 6.
             const zantor_status_code s = zantor_aq_debug_read_register(hw, 0xB8120, &wide, nullptr);
             EXPECT_EQ(wide, 0x0000000100000002ull);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0xFF03, kDirect, [](auto& d) { d.P32(4, 0xB8120); }),
         {},
         [](const Command&, Reply& r) {
             r.set_param32(8, 1);
             r.set_param32(12, 2);
         }},
        {"debug read without a value",
         [](zantor_hw* hw) { return zantor_aq_debug_read_register(hw, 0xB8120, nullptr, nullptr); }, ZANTOR_ERR_PARAM},
        {"debug write",
         [](zantor_hw* hw) { return zantor_aq_debug_write_register(hw, 0x1234, 0x0000000500000006ull, nullptr); },
         ZANTOR_SUCCESS,
         D(0xFF04, kDirect, [](auto& d) { d.P32(4, 0x1234).P32(8, 5).P32(12, 6); }),
         {},
         [](const Command&, Reply&) {}},
        {"debug modify",
         [&](zantor_hw* hw) {
             // Unlike the debug read and write, this command has the register address at offset 0,
             // because offset 4 is where the reply returns a value. The receive-control read left
             // 0x1234 in the variable, so 0x77 must come from this reply.
             const zantor_status_code s = zantor_aq_debug_modify_register(hw, 0x88, 0xF0, 0x0F, &value, nullptr);
             EXPECT_EQ(value, 0x77u);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0xFF07, kDirect, [](auto& d) { d.P32(0, 0x88).P32(8, 0xF0).P32(12, 0x0F); }),
         {},
         [](const Command&, Reply& r) { r.set_param32(4, 0x77); }},
        {"debug dump",
         [&](zantor_hw* hw) {
             // The size reported is the reply's data length, 300, and not the 600 bytes of room
             // offered. The table and the index come back where the request had them, at byte 1
             // and offset 4, but with new values: 2 becomes 3 and 0x100 becomes 0x200.
             const zantor_status_code s =
                 zantor_aq_debug_dump(hw, 1, 2, 0x100, 600, dump.data(), &size, &table, &index, nullptr);
             EXPECT_EQ(size, 300);
             EXPECT_EQ(table, 3);
             EXPECT_EQ(index, 0x200u);
             return s;
         },
         ZANTOR_SUCCESS,
         D(0xFF08, kOut | kLarge, [](auto& d) { d.Datalen(600).P8(0, 1).P8(1, 2).P32(4, 0x100); }),
         {},
         [](const Command&, Reply& r) {
             r.set_datalen(300);
             r.set_param8(1, 3);
             r.set_param32(4, 0x200);
         }},
        {"debug dump into nothing",
         [&](zantor_hw* hw) { return zantor_aq_debug_dump(hw, 1, 2, 0, 600, nullptr, &size, &table, &index, nullptr); },
         ZANTOR_ERR_PARAM},
        {"debug dump of no bytes",
         [&](zantor_hw* hw) {
             // The buffer is valid and only the length is zero, so this shows that a length of
             // zero is refused in its own right, apart from the null buffer above.
             return zantor_aq_debug_dump(hw, 1, 2, 0, 0, dump.data(), &size, &table, &index, nullptr);
         },
         ZANTOR_ERR_PARAM},
    });
}

// The receive-control registers: API 1.4 goes to the register; on 1.5 a
// command refused with EAGAIN is sent again, at most six times, and falls
// back to the register after six refusals.
TEST_F(ZantorCommandsTest, ReceiveControlRegisterFallback) {
    const UINT32 reg = 0x1C0AC0;
    // The register and the firmware's answer hold different values throughout this test, so the
    // value read tells which of the two paths the driver took.
    board().set_reg(reg, 0xABCD);

    hw.aq.api_min_ver = 4;
    ClearSent();
    EXPECT_EQ(zantor_read_rx_ctl(&hw, reg), 0xABCDu);
    zantor_write_rx_ctl(&hw, reg, 0x1111);
    // Both the read and the write must have left the admin queue alone. The 0x1111 now in the
    // register is what the later fallback read has to find.
    EXPECT_TRUE(Sent().empty());
    EXPECT_EQ(board().registers().get(reg), 0x1111u);

    hw.aq.api_min_ver = 5;
    firmware().answer(0x0206, [](const Command&, Reply& r) { r.set_param32(12, 0x2222); });
    // Five refusals are followed by an answer, so the sixth attempt succeeds and six commands are
    // recorded. The value 0x2222 can only come from the command, since the register still holds
    // 0x1111.
    firmware().fault(0x0206).again = 5;
    ClearSent();
    EXPECT_EQ(zantor_read_rx_ctl(&hw, reg), 0x2222u);
    EXPECT_EQ(SentOpcodes(), std::vector<uint16_t>(6, 0x0206));

    // All six attempts are now refused and the driver must not try a seventh. The answer set above
    // is still in place, so getting 0x1111 proves that the value came from the register.
    firmware().fault(0x0206).again = 6;
    ClearSent();
    EXPECT_EQ(zantor_read_rx_ctl(&hw, reg), 0x1111u);
    EXPECT_EQ(SentOpcodes(), std::vector<uint16_t>(6, 0x0206));

    firmware().fault(0x0207).again = 6;
    // The recorded commands are cleared before each step, as the comparison covers the whole list
    // and would otherwise include the earlier reads.
    ClearSent();
    zantor_write_rx_ctl(&hw, reg, 0x3333);
    EXPECT_EQ(SentOpcodes(), std::vector<uint16_t>(6, 0x0207));
    // The write follows the same rule as the read: after six refusals the value must still reach
    // the register, so a caller does not lose it although no status is returned here.
    EXPECT_EQ(board().registers().get(reg), 0x3333u);
}

} // namespace
} // namespace zantor_commands_test
