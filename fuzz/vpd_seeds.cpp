// Seed images of the VPD fuzz target.
#include <array>
#include <string>
#include <string_view>

#include "vpd_fuzz_target.h"

namespace vpd_fuzz {

namespace {

using Bytes = std::vector<uint8_t>;

// A small image builder: items in order, section lengths filled in when a
// section is closed, RV checksums computed when the image is finished.
class Builder {
  public:
    // Writes the three-byte header and then the text. The length takes two bytes, so 508
    // characters are stored as FC 01.
    Builder& string(std::string_view text) {
        header(0x82, text.size());
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    // Remembers where the tag lies and writes a zero length for close() to fill in. There is one
    // remembered position, so a section must be closed before the next is opened.
    Builder& open(uint8_t tag) {
        open_ = bytes_.size();
        header(tag, 0);
        return *this;
    }
    Builder& close() {
        // The 3 is the section's own header, one tag byte and two length bytes. A section holding
        // just V1 with "abc" spans 9 bytes and gets length 6.
        const size_t length = bytes_.size() - open_ - 3;
        bytes_[open_ + 1] = static_cast<uint8_t>(length);
        bytes_[open_ + 2] = static_cast<uint8_t>(length >> 8);
        return *this;
    }
    // The key is written as given and must be two characters for the item to parse. The length is
    // a single byte, so data over 255 bytes would be stored with a cut-off length.
    Builder& key(std::string_view key, std::string_view data) {
        bytes_.insert(bytes_.end(), key.begin(), key.end());
        bytes_.push_back(static_cast<uint8_t>(data.size()));
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        return *this;
    }
    // Records the position of the first data byte, which done() later overwrites with the
    // checksum. A length of 0 still adds one byte, so that this position exists.
    Builder& rv(uint8_t length = 1) {
        bytes_.push_back('R');
        bytes_.push_back('V');
        bytes_.push_back(length);
        checksums_.push_back(bytes_.size());
        bytes_.insert(bytes_.end(), length > 0 ? length : 1, 0);
        return *this;
    }
    Builder& end() {
        bytes_.push_back(0x78);
        return *this;
    }
    Builder& raw(const Bytes& bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // Works on a copy, so the same builder can be finished again, in either byte order.
    Bytes done(bool reversed = false) const {
        Bytes bytes = bytes_;
        // Goes from front to back, because a later checksum also sums the earlier ones and needs
        // their final values.
        for (size_t at : checksums_) {
            unsigned sum = 0;
            for (size_t i = 0; i < at; ++i)
                sum += bytes[i];
            // Makes the sum up to and including this byte a multiple of 256: a sum of 0x1A3 gives
            // 0x5D. A low byte of 0 gives 0x100, which the cast turns into 0.
            bytes[at] = static_cast<uint8_t>(0x100 - (sum & 0xFF));
        }
        // Swapping comes after the checksums, which are taken over the normal order. The padding
        // byte gives the last swap a partner: 82 0C 00 becomes 0C 82 00 00.
        if (reversed) {
            if (bytes.size() % 2 != 0)
                bytes.push_back(0);
            for (size_t i = 0; i < bytes.size(); i += 2)
                std::swap(bytes[i], bytes[i + 1]);
        }
        return bytes;
    }

  private:
    void header(uint8_t tag, size_t length) {
        bytes_.push_back(tag);
        bytes_.push_back(static_cast<uint8_t>(length));
        bytes_.push_back(static_cast<uint8_t>(length >> 8));
    }

    Bytes bytes_;
    // Offset of the current section's tag, valid from open() to close().
    size_t open_ = 0;
    std::vector<size_t> checksums_;
};

// Returned unfinished, so the caller picks the byte order through done().
Builder Standard() {
    return Builder()
        .string("Test Adapter")
        .open(0x90)
        .key("PN", "1234567")
        .key("SN", "SER0001")
        .rv()
        .close()
        .open(0x91)
        .key("V1", "abc")
        .key("YA", "N/A")
        .close()
        .end();
}

// A fuller image with more keys. The YC value ends in two zero bytes, added through std::string
// because a plain literal would be cut at the first zero.
Builder Quarrin() {
    return Builder()
        .string("ZQ Ethernet 1Gb 4-port 528TSV Adapter")
        .open(0x90)
        .key("PN", "748219-001")
        .key("EC", "B-5338")
        .key("SN", "~ZQ-SER--~")
        .key("V0", "5W/4W PCIeG2x4 4p 1Gb Corva Pavu")
        .key("V2", "5505")
        .key("V4", "001B21AABBCC")
        .key("V5", "0B")
        .rv()
        .close()
        .open(0x91)
        .key("V1", "6.1.02")
        .key("V3", "2.8.20")
        .key("V6", "1.5.35")
        .key("YA", "N/A")
        .key("YB", "xxxxxxxxxxxxxxxx")
        .key("YC", std::string("xxxxxxxxxxxxxxxx") + std::string(2, '\0'))
        .close()
        .end();
}

} // namespace

// The order matters to saved files: the seed runner names them by index, so a new seed placed at
// the end leaves the existing names as they are.
std::vector<Bytes> SeedImages() {
    std::vector<Bytes> seeds;
    seeds.push_back(Standard().done());
    seeds.push_back(Standard().done(true));
    seeds.push_back(Quarrin().done());
    seeds.push_back(Quarrin().done(true));
    // The empty images with and without VPD-W.
    seeds.push_back(Builder().string("").open(0x90).rv().close().open(0x91).close().end().done());
    seeds.push_back(Builder().string("").open(0x90).rv().close().end().done());
    // Blank areas.
    seeds.push_back(Bytes(64, 0xFF));
    seeds.push_back(Bytes(64, 0x00));
    seeds.push_back(Bytes{0x55, 0x55, 0x55, 0x55, 0x82, 0x00, 0x00, 0x78});
    // Undecodable in each way the parser refuses.
    seeds.push_back(Builder().raw({0x83, 0x00, 0x00}).end().done());
    // The section is well formed apart from its unknown key.
    seeds.push_back(Builder().open(0x90).key("XX", "1").rv().close().end().done());
    // Here the RV item sits in the 0x91 section instead of 0x90.
    seeds.push_back(Builder().open(0x91).rv().close().end().done());
    seeds.push_back(Builder().string("no end tag").done());
    // The header claims 0x07D0, or 2000 bytes, in an image of five.
    seeds.push_back(Bytes{0x82, 0xD0, 0x07, 'a', 0x78});
    {
        // The section really holds 9 bytes, 5 for PN and 4 for RV. Lowering its length to 8 leaves
        // the RV data byte outside the section.
        Bytes past = Builder().open(0x90).key("PN", "12").rv().close().end().done();
        past[1] = static_cast<uint8_t>(past[1] - 1);
        seeds.push_back(past);
    }
    // Keys only the second configuration accepts; key families.
    seeds.push_back(Builder()
                        .open(0x90)
                        .key("FG", "f")
                        .key("LC", "l")
                        .key("PG", "p")
                        .rv()
                        .close()
                        .open(0x91)
                        .key("VZ", "1")
                        .key("Y0", "2")
                        .key("ZZ", "3")
                        .key("MN", "4")
                        .key("CP", "5")
                        .key("RW", "6")
                        .close()
                        .end()
                        .done());
    // RV of length 0 and a long RV; sections in the other order; repeats.
    seeds.push_back(Bytes{0x90, 0x04, 0x00, 'R', 'V', 0x00, 0xAA, 0x78});
    // Of the nine RV bytes the first is the checksum and the other eight stay zero.
    seeds.push_back(Builder().string("id").open(0x90).key("PN", "1").rv(9).close().end().done());
    // With RV in the last section, its checksum also covers the whole 0x91 section before it.
    seeds.push_back(Builder().string("abcde").open(0x91).key("V1", "abc").close().open(0x90).rv().close().end().done());
    // Both section tags occur twice; the first 0x90 has no RV and the first 0x91 is empty.
    seeds.push_back(Builder()
                        .string("two")
                        .open(0x90)
                        .key("PN", "1")
                        .close()
                        .open(0x90)
                        .key("SN", "2")
                        .rv()
                        .close()
                        .open(0x91)
                        .close()
                        .open(0x91)
                        .key("V1", "x")
                        .close()
                        .end()
                        .done());
    // Sections that need padding: VPD-W lengths 4 to 8.
    for (size_t data = 1; data <= 5; ++data)
        seeds.push_back(Builder()
                            .string("")
                            .open(0x90)
                            .rv()
                            .close()
                            .open(0x91)
                            .key("V1", std::string(data, 'd'))
                            .close()
                            .end()
                            .done());
    // Images that reach the first configuration's capacity and pass it.
    seeds.push_back(Builder().string(std::string(508, 'a')).end().done());
    // Comes to 3 + 600 + 3 + 4 + 1 = 611 bytes, against 512 for the seed before it.
    seeds.push_back(Builder().string(std::string(600, 'b')).open(0x90).rv().close().end().done());
    // Comes to 3 + 1020 + 1 = 1024 bytes, or 512 words.
    seeds.push_back(Builder().string(std::string(1020, 'c')).end().done());
    // The end tag alone.
    seeds.push_back(Bytes{0x78});
    return seeds;
}

} // namespace vpd_fuzz
