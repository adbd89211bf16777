// Helpers of the VPD editor tests: the two editor configurations behind one
// set of names (for typed tests), a builder of VPD byte images, and a small
// NVM word and flash store that a hand-made adapter's NVM slots serve.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/sim_fixture.h"
#include "tests/support/test_adapter.h"
#include "tools/vpd_dorrant.h"
#include "tools/vpd_tamblin.h"

namespace vpd_test {

using Bytes = std::vector<UINT8>;

// One editor configuration seen through the same names.
#define VPD_TEST_CONFIGURATION(Name, ns, number)                                                                       \
    struct Name {                                                                                                      \
        using Image = ns::VPD_IMAGE;                                                                                   \
        using Value = ns::VPD_FIELD_VALUE;                                                                             \
        static constexpr int kNumber = number;                                                                         \
        static constexpr UINT16 kWords = sizeof(Image::Words) / 2;                                                     \
        static constexpr UINT16 kCapacity = kWords * 2;                                                                \
        static constexpr auto LoadVPD = &ns::LoadVPD;                                                                  \
        static constexpr auto LoadVPDPtrOverride = &ns::LoadVPDPtrOverride;                                            \
        static constexpr auto LoadVPDFromBuffer = &ns::LoadVPDFromBuffer;                                              \
        static constexpr auto EnumFirstVPDField = &ns::EnumFirstVPDField;                                              \
        static constexpr auto EnumNextVPDField = &ns::EnumNextVPDField;                                                \
        static constexpr auto FindVPDField = &ns::FindVPDField;                                                        \
        static constexpr auto ModifyVPDField = &ns::ModifyVPDField;                                                    \
        static constexpr auto DeleteVPDField = &ns::DeleteVPDField;                                                    \
        static constexpr auto CreateVPDField = &ns::CreateVPDField;                                                    \
        static constexpr auto SaveVPD = &ns::SaveVPD;                                                                  \
        static constexpr auto alignVPD = &ns::alignVPD;                                                                \
        static constexpr auto CreateVPD = &ns::CreateVPD;                                                              \
        static constexpr auto CreateBufferVPD = &ns::CreateBufferVPD;                                                  \
        static constexpr auto DeleteVPD = &ns::DeleteVPD;                                                              \
        static constexpr auto IsVPDModified = &ns::IsVPDModified;                                                      \
        static constexpr auto GetVPDChecksum = &ns::GetVPDChecksum;                                                    \
        static constexpr auto IsVPDByteReversed = &ns::IsVPDByteReversed;                                              \
        static constexpr auto GetVPDData = &ns::GetVPDData;                                                            \
        static constexpr auto GetVPDErrorString = &ns::GetVPDErrorString;                                              \
        static constexpr auto ClearVPD = &ns::ClearVPD;                                                                \
        static constexpr auto RetrieveField = &ns::RetrieveField;                                                      \
        static constexpr auto GetVPDByte = &ns::GetVPDByte;                                                            \
    }

VPD_TEST_CONFIGURATION(First, vpd_tamblin, 1);
VPD_TEST_CONFIGURATION(Second, vpd_dorrant, 2);

#undef VPD_TEST_CONFIGURATION

using Configurations = ::testing::Types<First, Second>;

class ConfigurationName {
  public:
    template <typename T> static std::string GetName(int) { return T::kNumber == 1 ? "First" : "Second"; }
};

// Builds a VPD byte image item by item. Sections are opened and closed;
// closing fills in the section length. RV gets the checksum of everything
// written before it.
class VpdBuilder {
  public:
    VpdBuilder& string(std::string_view text) {
        item(0x82, text.size());
        append(text);
        return *this;
    }
    VpdBuilder& open(UINT8 tag) {
        open_ = bytes_.size();
        item(tag, 0);
        return *this;
    }
    VpdBuilder& close() {
        const size_t length = bytes_.size() - open_ - 3;
        bytes_[open_ + 1] = static_cast<UINT8>(length & 0xFF);
        bytes_[open_ + 2] = static_cast<UINT8>(length >> 8);
        // The section length counts in the checksums of the RVs after it.
        for (size_t at : checksums_) {
            UINT32 sum = 0;
            for (size_t i = 0; i < at; ++i)
                sum += bytes_[i];
            bytes_[at] = static_cast<UINT8>(0x100 - (sum & 0xFF));
        }
        return *this;
    }
    VpdBuilder& key(std::string_view key, std::string_view data) {
        append(key);
        bytes_.push_back(static_cast<UINT8>(data.size()));
        append(data);
        return *this;
    }
    VpdBuilder& rv(UINT8 length = 1) {
        append("RV");
        bytes_.push_back(length);
        if (length > 0) {
            UINT32 sum = 0;
            for (UINT8 b : bytes_)
                sum += b;
            checksums_.push_back(bytes_.size());
            bytes_.push_back(static_cast<UINT8>(0x100 - (sum & 0xFF)));
            for (UINT8 i = 1; i < length; ++i)
                bytes_.push_back(0);
        }
        return *this;
    }
    VpdBuilder& end() {
        bytes_.push_back(0x78);
        return *this;
    }
    VpdBuilder& raw(const Bytes& bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return *this;
    }
    const Bytes& bytes() const { return bytes_; }

  private:
    void item(UINT8 tag, size_t length) {
        bytes_.push_back(tag);
        bytes_.push_back(static_cast<UINT8>(length & 0xFF));
        bytes_.push_back(static_cast<UINT8>(length >> 8));
    }
    void append(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }

    Bytes bytes_;
    size_t open_ = 0;
    std::vector<size_t> checksums_;
};

// Words of a byte image: byte 2n in the low half of word n, 2n + 1 in the
// high half; `reversed` swaps the halves. At least `minimum` words.
inline std::vector<UINT16> ToWords(const Bytes& bytes, bool reversed = false, size_t minimum = 0) {
    std::vector<UINT16> words(std::max((bytes.size() + 1) / 2, minimum), 0);
    for (size_t i = 0; i < bytes.size(); ++i) {
        const bool high = (i % 2 == 1) != reversed;
        words[i / 2] = static_cast<UINT16>(words[i / 2] | (high ? bytes[i] << 8 : bytes[i]));
    }
    return words;
}

// The bytes 0 .. length - 1 of a word array, in normal order.
inline Bytes ToBytes(const UINT16* words, size_t length) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<UINT8>(i % 2 == 0 ? words[i / 2] & 0xFF : words[i / 2] >> 8);
    return bytes;
}

// The used bytes of an image (0 through the end tag).
template <class C> Bytes UsedBytes(typename C::Image& image) { return ToBytes(image.Words, image.UsedLength); }

// The byte sum of bytes 0 .. end - 1, modulo 256.
inline UINT8 ByteSum(const Bytes& bytes, size_t end) {
    UINT32 sum = 0;
    for (size_t i = 0; i < end && i < bytes.size(); ++i)
        sum += bytes[i];
    return static_cast<UINT8>(sum);
}

// One field table entry as the tests compare it.
struct FieldRow {
    UINT32 kind;
    std::string key;
    UINT16 length;
    UINT16 offset;
    bool operator==(const FieldRow&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const FieldRow& row) {
    return out << "{" << row.kind << ", \"" << row.key << "\", " << row.length << ", " << row.offset << "}";
}

template <class C> std::vector<FieldRow> Fields(const typename C::Image& image) {
    std::vector<FieldRow> rows;
    for (UINT16 i = 0; i < image.FieldCount; ++i) {
        const auto& f = image.Fields[i];
        std::string key;
        if (f.Key[0] != 0 || f.Key[1] != 0)
            key = std::string{f.Key[0], f.Key[1]};
        rows.push_back({f.Kind, key, f.Length, f.Offset});
    }
    return rows;
}

// A value record for an edit.
template <class C> typename C::Value MakeValue(UINT32 kind, std::string_view key, std::string_view data) {
    typename C::Value value;
    std::memset(&value, 0, sizeof(value));
    value.Kind = kind;
    if (key.size() == 2) {
        value.Key[0] = key[0];
        value.Key[1] = key[1];
    }
    std::memcpy(value.Data, data.data(), data.size());
    value.Length = static_cast<UINT16>(data.size());
    return value;
}

template <class C> std::string DataText(const typename C::Value& value) {
    return std::string(reinterpret_cast<const char*>(value.Data), value.Length);
}

// Loads a byte image into a buffer-only image; the words are padded to the
// configuration's full image.
template <class C> UINT16 LoadBytes(const Bytes& bytes, typename C::Image& image, bool reversed = false) {
    const auto words = ToWords(bytes, reversed, C::kWords);
    return C::LoadVPDFromBuffer(words.data(), C::kWords, &image);
}

// A small well-formed image: an identifier string, VPD-R with PN, SN and RV,
// VPD-W with V1 and YA, the end tag (58 bytes).
inline Bytes StandardImage() {
    return VpdBuilder()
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
        .end()
        .bytes();
}

// The RV checksum of the image is correct: the byte sum from offset 0
// through the checksum byte is 0 modulo 256.
template <class C> bool ChecksumHolds(const typename C::Image& image) {
    for (UINT16 i = 0; i < image.FieldCount; ++i) {
        const auto& f = image.Fields[i];
        if (f.Kind == 6)
            return ByteSum(ToBytes(image.Words, f.Offset + 1u), f.Offset + 1u) == 0 && f.Checksum == image.Checksum;
    }
    return false;
}

// ---- NVM store behind a hand-made adapter ---------------------------------

// An NVM of 16-bit words and a flash of bytes, with faults on demand. The
// adapter's NVM slots reach the store installed by NvmAdapterTest.
struct NvmStore {
    std::vector<UINT16> words = std::vector<UINT16>(0x800, 0xFFFF);
    std::set<UINT32> failing_reads;
    // Write calls (counted from 0) that fail; `failing_write_words` fails
    // every write call to these words, `write_failures_left` that many calls.
    std::set<size_t> failing_write_calls;
    std::map<UINT32, int> write_failures_left;
    std::vector<std::pair<UINT32, UINT16>> writes; // every write call, failed or not
    size_t read_calls = 0;
    int checksum_updates = 0;
    bool checksum_fails = false;

    Bytes flash = Bytes(0x4000, 0xFF);
    std::set<UINT32> failing_flash_reads;
    std::vector<UINT32> flash_reads;
    // The flash-ownership slot's answer ("Not Implemented" when unset).
    std::optional<HUX_STATUS> acquire_status;
    int acquires = 0;
    int releases = 0;

    // Puts a byte image at word `start` (normal order unless reversed).
    void put(UINT32 start, const Bytes& bytes, bool reversed = false) {
        const auto image = ToWords(bytes, reversed);
        for (size_t i = 0; i < image.size(); ++i)
            words[start + i] = image[i];
    }
    std::vector<UINT32> written_words() const {
        std::vector<UINT32> result;
        for (const auto& [word, value] : writes)
            result.push_back(word);
        return result;
    }
};

NvmStore* CurrentStore();

// The library started, a hand-made adapter whose NVM and flash slots reach
// `store`.
class NvmAdapterTest : public hux_test::StartedLibraryTest {
  protected:
    void SetUp() override;
    void TearDown() override;

    HUX_ADAPTER_HANDLE handle() const { return adapter_->handle(); }

    NvmStore store;
    std::unique_ptr<hux_test::TestAdapter> adapter_;
};

} // namespace vpd_test
