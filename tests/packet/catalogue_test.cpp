// The frames-sim catalogue: built twice it is the same, it covers what it
// promises, and the pcap writer's file reads back frame for frame.
#include <cstdio>
#include <set>

#include "packet_fixture.h"
#include "programs/frames_catalogue.h"
#include "standins/pcap_writer.h"

namespace {

using packet_test::PacketTest;

// Builds the frame catalogue twice from one adapter and compares the bytes, then checks that the
// expected labels occur. The second test writes the catalogue to a temporary pcap file and reads
// it back, so the frames pass through the writer and the reader before being compared.
TEST_F(PacketTest, CatalogueIsRepeatableAndCoversItsShapes) {
    const auto first = frames::BuildCatalogue(*adapter);
    const auto second = frames::BuildCatalogue(*adapter);
    ASSERT_GT(first.size(), 100u);
    // Must be fatal, because the loop indexes the second catalogue by the size of the first.
    ASSERT_EQ(first.size(), second.size());
    std::set<std::string> roads;
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(first[i].bytes, second[i].bytes) << i;
        EXPECT_FALSE(first[i].bytes.empty());
        roads.insert(first[i].what);
    }
    for (const char* road :
         {"compound",   "diagnostic", "raw",          "802.3",         "fcoe",    "pause",  "class-pause", "congestion",
          "fabric-tag", "tso",        "tcp-checksum", "udp-checksum",  "cts-l3",  "cts-l2", "sia",         "gre",
          "vxlan",      "ipsec-ah",   "ipsec-esp",    "flow-director", "5-tuple", "segment"})
        EXPECT_EQ(roads.count(road), 1u) << road;
    EXPECT_NE(frames::IndexLine(1, first[0]).find("eth"), std::string::npos);
}

TEST_F(PacketTest, PcapFileReadsBackFrameForFrame) {
    const auto catalogue = frames::BuildCatalogue(*adapter);
    std::vector<std::vector<uint8_t>> frames;
    for (const auto& frame : catalogue)
        frames.push_back(frame.bytes);
    // A writable array, since mkstemp replaces the X characters in place with the name it chose.
    char path[] = "/tmp/packet_catalogue_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(hux_test::WritePcap(path, frames));
    hux_test::PcapFile file;
    ASSERT_TRUE(hux_test::ReadPcap(path, file));
    std::remove(path);
    // The classic pcap header: this magic number, format version 2.4 and link type 1 for Ethernet.
    EXPECT_EQ(file.magic, 0xA1B2C3D4u);
    EXPECT_EQ(file.version_major, 2);
    EXPECT_EQ(file.version_minor, 4);
    EXPECT_EQ(file.link_type, 1u);
    EXPECT_EQ(file.frames, frames);
}

} // namespace
