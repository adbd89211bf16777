// The VPD fuzz target's body. The input is the image; the edits applied to
// it are drawn from a generator seeded by a hash of the input, so every
// input replays exactly. With VPD_FUZZ_TRACE set in the environment every
// edit prints the field table it starts from and the record it applies
// (for replaying a reported input with vpd_fuzz_seeds FILE).
#include "vpd_fuzz_target.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/vpd_dorrant.h"
#include "tools/vpd_tamblin.h"

namespace vpd_fuzz {

namespace {

// Binds one editor namespace to a struct of types and function pointers, so that the Run template
// can drive either configuration with the same code. Each namespace has its own image and value
// types, and kWords follows from the size of that image's word array. The last argument says
// whether result 13 is acceptable.
#define VPD_FUZZ_CONFIGURATION(Name, ns, number, extra)                                                                \
    struct Name {                                                                                                      \
        using Image = ns::VPD_IMAGE;                                                                                   \
        using Value = ns::VPD_FIELD_VALUE;                                                                             \
        static constexpr int kNumber = number;                                                                         \
        static constexpr UINT16 kWords = sizeof(Image::Words) / 2;                                                     \
        static constexpr bool kBlankInParser = extra;                                                                  \
        static constexpr auto LoadVPDFromBuffer = &ns::LoadVPDFromBuffer;                                              \
        static constexpr auto EnumFirstVPDField = &ns::EnumFirstVPDField;                                              \
        static constexpr auto EnumNextVPDField = &ns::EnumNextVPDField;                                                \
        static constexpr auto FindVPDField = &ns::FindVPDField;                                                        \
        static constexpr auto ModifyVPDField = &ns::ModifyVPDField;                                                    \
        static constexpr auto DeleteVPDField = &ns::DeleteVPDField;                                                    \
        static constexpr auto CreateVPDField = &ns::CreateVPDField;                                                    \
        static constexpr auto SaveVPD = &ns::SaveVPD;                                                                  \
        static constexpr auto alignVPD = &ns::alignVPD;                                                                \
        static constexpr auto CreateBufferVPD = &ns::CreateBufferVPD;                                                  \
        static constexpr auto IsVPDModified = &ns::IsVPDModified;                                                      \
        static constexpr auto IsVPDByteReversed = &ns::IsVPDByteReversed;                                              \
        static constexpr auto GetVPDData = &ns::GetVPDData;                                                            \
    }

// In this configuration result 13 from a load or an edit counts as a broken promise.
VPD_FUZZ_CONFIGURATION(First, vpd_tamblin, 1, false);
VPD_FUZZ_CONFIGURATION(Second, vpd_dorrant, 2, true);

#undef VPD_FUZZ_CONFIGURATION

// Aborting makes both libFuzzer and the seed runner's process stop at the failing input. The
// configuration number tells which of the two runs broke.
[[noreturn]] void Broken(int configuration, const char* what, unsigned code) {
    std::fprintf(stderr, "VPD fuzz: configuration %d: %s (result %u)\n", configuration, what, code);
    std::abort();
}

// A small deterministic generator (splitmix64).
class Random {
  public:
    // The seed fixes the whole sequence, so the number and order of draws are part of how an input
    // replays: adding or removing a draw changes the edits that a saved input leads to.
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() {
        uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must not be 0, as it is the divisor.
    unsigned below(unsigned n) { return static_cast<unsigned>(next() % n); }

  private:
    uint64_t state_;
};

// FNV-1a over the bytes; an empty input gives the starting constant.
uint64_t Hash(const uint8_t* data, size_t size) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (size_t i = 0; i < size; ++i)
        h = (h ^ data[i]) * 0x100000001B3ull;
    return h;
}

// Takes one input through one configuration. All steps work on the same image_, so each edit
// starts from what the previous one left, and go() is meant to be called once per object.
template <class C> class Run {
  public:
    using Image = typename C::Image;
    using Value = typename C::Value;

    // Adding the configuration number gives the two configurations different edit sequences for
    // the same input.
    Run(const uint8_t* data, size_t size) : random_(Hash(data, size) + C::kNumber), data_(data), size_(size) {}

    void go() {
        // Rounds up, so an odd last byte gets a word of its own with a zero high byte: 5 bytes
        // make 3 words.
        std::vector<UINT16> words((size_ + 1) / 2, 0);
        for (size_t i = 0; i < size_; ++i)
            words[i / 2] = static_cast<UINT16>(words[i / 2] | (i % 2 ? data_[i] << 8 : data_[i]));
        // With no words there is no image to edit and no words[0] for the size used below, so the
        // refusal with result 4 is all that is checked.
        if (words.empty()) {
            UINT16 none = 0;
            expect(C::LoadVPDFromBuffer(&none, 0, &image_) == 4, "count 0 accepted", 0);
            return;
        }
        // An oversized input is offered whole first and must be refused with 4; its first kWords
        // words are then loaded, so long inputs still exercise the editor.
        if (words.size() > C::kWords)
            expect(C::LoadVPDFromBuffer(words.data(), static_cast<UINT16>(words.size()), &image_) == 4,
                   "too many words accepted", 0);
        const UINT16 count = static_cast<UINT16>(words.size() > C::kWords ? C::kWords : words.size());
        const UINT16 loaded = C::LoadVPDFromBuffer(words.data(), count, &image_);
        expect(loaded == 0 || loaded == 6 || (C::kBlankInParser && loaded == 13), "load result", loaded);
        // The table is checked just for a successful load, but the enumeration and edits below run
        // after a failed one too, so the editor must cope with the image that a refused load
        // leaves.
        if (loaded == 0)
            check_decoded(image_, "after the load");
        enumerate();
        const unsigned edits = 1 + random_.below(6);
        for (unsigned i = 0; i < edits; ++i)
            edit();
        // A buffer image is only marked clean by a save.
        expect(C::SaveVPD(&image_) == 0 && C::IsVPDModified(&image_) == FALSE, "buffer save", 0);
        // An empty image of a size from the input.
        const UINT16 size = static_cast<UINT16>(words[0]);
        // Sizes below 14 must give 9 and all others 0: 13 is refused, 14 accepted. Even 0xFFFF has
        // to succeed, and check_decoded then requires a capacity no larger than the image's word
        // array.
        const UINT16 created = C::CreateBufferVPD(size, &image_);
        expect(created == (size < 14 ? 9 : 0), "empty buffer image", created);
        if (created == 0) {
            check_decoded(image_, "empty buffer image");
            edit();
            edit();
        }
    }

  private:
    void expect(bool holds, const char* what, unsigned code) {
        if (!holds)
            Broken(C::kNumber, what, code);
    }

    // A decoded image: a consistent field table ending with the end tag.
    void check_decoded(const Image& image, const char* when) {
        (void)when;
        // Has to come first, because the next line indexes with FieldCount - 1.
        expect(image.FieldCount >= 1, "empty field table", 0);
        const auto& end = image.Fields[image.FieldCount - 1];
        expect(end.Kind == 7, "last field is not the end tag", end.Kind);
        // The end tag is one byte long, so a tag at offset 18 means 19 bytes used.
        expect(image.UsedLength == end.Offset + 1u, "used length", image.UsedLength);
        expect(image.UsedLength <= image.Capacity, "used length past the capacity", image.UsedLength);
        expect(image.Capacity <= C::kWords * 2u, "capacity past the image", image.Capacity);
        for (UINT16 i = 0; i < image.FieldCount; ++i) {
            const auto& f = image.Fields[i];
            expect(f.Kind >= 1 && f.Kind <= 7, "field kind", f.Kind);
            // The widening keeps the sum of offset and length from wrapping around and passing as
            // a small number.
            expect(f.Offset + static_cast<UINT32>(f.Length) <= image.Capacity, "field past the capacity", i);
            // Together with the check on the last field, this allows exactly one end tag in the
            // table.
            expect(f.Kind != 7 || i + 1 == image.FieldCount, "end tag before the end", i);
        }
    }

    void enumerate() {
        Value value;
        UINT16 result = C::EnumFirstVPDField(&image_, &value);
        unsigned seen = 0;
        while (result == 0) {
            ++seen;
            // Stops an enumeration that would go round for ever: one success more than there are
            // fields aborts.
            expect(seen <= image_.FieldCount, "enumeration does not end", seen);
            // The byte after the value must be zero, so callers can read the data as text.
            expect(value.Data[value.Length] == 0, "value not terminated", value.Length);
            result = C::EnumNextVPDField(&image_, &value);
        }
        // Result 7 is the normal end, also when the first call finds nothing.
        expect(result == 7, "enumeration result", result);
    }

    // A key: one of the image's own, an accepted one, or anything.
    void pick_key(CHAR key[2]) {
        static constexpr std::array<const char*, 16> kKeys = {"PN", "EC", "SN", "MN", "RW", "CP", "V0", "YA",
                                                              "ZZ", "RV", "FG", "LC", "PG", "XX", "V1", "Y9"};
        // If choice 0 meets an empty field table, it falls through to the random key, which also
        // avoids a below(0).
        const unsigned choice = random_.below(3);
        if (choice == 0 && image_.FieldCount > 0) {
            const auto& f = image_.Fields[random_.below(image_.FieldCount)];
            key[0] = f.Key[0];
            key[1] = f.Key[1];
        } else if (choice == 1) {
            const char* k = kKeys[random_.below(kKeys.size())];
            key[0] = k[0];
            key[1] = k[1];
        } else {
            key[0] = static_cast<CHAR>(random_.below(256));
            key[1] = static_cast<CHAR>(random_.below(256));
        }
    }

    void make_value(Value& value) {
        // Zeroes the bytes that the loops below leave unset, so the record handed to the editor is
        // the same at every replay.
        std::memset(&value, 0, sizeof(value));
        static constexpr std::array<UINT32, 6> kKinds = {1, 4, 5, 4, 5, 0};
        // One draw in eight takes any kind from 0 to 9, including ones outside the decoded range
        // of 1 to 7. The rest come from the table, where 4 and 5 appear twice and so are favoured.
        value.Kind = random_.below(8) == 0 ? random_.below(10) : kKinds[random_.below(kKinds.size())];
        pick_key(value.Key);
        const unsigned shape = random_.below(8);
        // One value in eight is 256 to 555 bytes long, more than a one-byte length can hold; the
        // others have 0 to 39 bytes.
        const UINT16 length = static_cast<UINT16>(shape == 0 ? 256 + random_.below(300) : random_.below(40));
        value.Length = length;
        // Length may claim more than Data can hold, so the fill stops at the end of the array
        // while Length keeps the larger figure.
        for (UINT16 i = 0; i < length && i < sizeof(value.Data); ++i)
            value.Data[i] = static_cast<UINT8>(random_.below(4) == 0 ? random_.below(256) : 'a' + random_.below(26));
        // Puts a zero byte inside the value now and then, which shows up any code that measures it
        // as a C string instead of using Length.
        if (random_.below(4) == 0 && length > 0 && length < sizeof(value.Data))
            value.Data[random_.below(length)] = 0;
    }

    // Applies one random operation and checks its result code, then the image. A value is drawn
    // even when the operation turns out to be alignVPD, which takes none.
    void edit() {
        Value value;
        make_value(value);
        if (std::getenv("VPD_FUZZ_TRACE") != nullptr)
            trace(value);
        // Kept for the byte comparison of a refused edit, which covers the whole structure and not
        // just the field table.
        const Image before = image_;
        const unsigned operation = random_.below(4);
        UINT16 result = 0;
        switch (operation) {
        case 0:
            result = C::ModifyVPDField(&image_, &value);
            break;
        case 1:
            result = C::DeleteVPDField(&image_, &value);
            break;
        case 2:
            result = C::CreateVPDField(&image_, &value);
            break;
        default:
            result = C::alignVPD(&image_);
            break;
        }
        expect(result == 0 || result == 4 || result == 6 || result == 7 || result == 9 || result == 12 ||
                   (C::kBlankInParser && result == 13),
               "edit result", result);
        if (result == 4 || result == 7 || result == 9 || result == 12) {
            // A refused edit leaves the image as it was.
            expect(std::memcmp(&before, &image_, sizeof(Image)) == 0, "refused edit changed the image", result);
            return;
        }
        // Results 6 and 13 end here, with no demand made on the image's contents.
        if (result != 0)
            return;
        // Holds for every operation that returns 0, including an alignVPD call.
        expect(C::IsVPDModified(&image_) == TRUE, "edit not marked", 0);
        expect(C::IsVPDByteReversed(&image_) == FALSE, "edited image still byte-reversed", 0);
        check_decoded(image_, "after an edit");
        check_checksum();
        reparse();
        // A created field must be found by kind and key with the same length and bytes. Other
        // kinds and lengths above 255 are left out of this comparison.
        if (operation == 2 && (value.Kind == 4 || value.Kind == 5) && value.Length <= 255) {
            Value found;
            expect(C::FindVPDField(&image_, value.Kind, value.Key, &found) == 0, "created field missing", 0);
            expect(found.Length == value.Length && std::memcmp(found.Data, value.Data, value.Length) == 0,
                   "created field differs", 0);
        }
        // For a modified field the length is compared but not the bytes.
        if (operation == 0 && (value.Kind == 4 || value.Kind == 5)) {
            Value found;
            expect(C::FindVPDField(&image_, value.Kind, value.Key, &found) == 0, "modified field missing", 0);
            expect(found.Length == value.Length, "modified field length", found.Length);
        }
    }

    // The field table as kind:key/length@offset, then the edit's record.
    void trace(const Value& value) {
        std::fprintf(stderr, "config %d fields:", C::kNumber);
        // The UINT8 casts stop a negative key character from being sign-extended, which would
        // print FF as FFFFFFFF.
        for (UINT16 i = 0; i < image_.FieldCount; ++i)
            std::fprintf(stderr, " %u:%02X%02X/%u@%u", image_.Fields[i].Kind, (UINT8)image_.Fields[i].Key[0],
                         (UINT8)image_.Fields[i].Key[1], image_.Fields[i].Length, image_.Fields[i].Offset);
        std::fprintf(stderr, "\n  value %u %02X%02X len %u\n", value.Kind, (UINT8)value.Key[0], (UINT8)value.Key[1],
                     value.Length);
    }

    // Every successful edit leaves a correct RV checksum.
    void check_checksum() {
        // Looks for the first field of kind 6, the RV field, and checks that one; an image without
        // such a field passes.
        for (UINT16 i = 0; i < image_.FieldCount; ++i) {
            const auto& f = image_.Fields[i];
            if (f.Kind != 6)
                continue;
            unsigned sum = 0;
            // The range includes f.Offset, where the checksum byte itself lies. If the bytes
            // before it add up to 0x1A3, the checksum 0x5D brings the total to 0x200, whose low
            // byte is zero. Odd positions are the high bytes of their words.
            for (UINT32 b = 0; b <= f.Offset; ++b)
                sum += b % 2 ? image_.Words[b / 2] >> 8 : image_.Words[b / 2] & 0xFF;
            expect((sum & 0xFF) == 0, "checksum", sum & 0xFF);
            return;
        }
    }

    // The serialised words decode again into the same fields.
    void reparse() {
        UINT16* words = nullptr;
        UINT16 count = 0;
        expect(C::GetVPDData(&image_, &words, &count) == 0, "data", 0);
        expect(count >= 1 && count <= C::kWords, "data count", count);
        Image again;
        const UINT16 result = C::LoadVPDFromBuffer(words, count, &again);
        expect(result == 0, "serialised image does not decode", result);
        // Must hold before the loop, which uses the index of one table for both.
        expect(again.FieldCount == image_.FieldCount, "field count after re-parse", again.FieldCount);
        for (UINT16 i = 0; i < again.FieldCount; ++i) {
            const auto& a = again.Fields[i];
            const auto& b = image_.Fields[i];
            // Compares the layout of the fields, not their data bytes.
            expect(a.Kind == b.Kind && a.Key[0] == b.Key[0] && a.Key[1] == b.Key[1] && a.Length == b.Length &&
                       a.Offset == b.Offset,
                   "field differs after re-parse", i);
        }
    }

    Random random_;
    // Borrowed from the caller, so the input must stay valid until go() returns.
    const uint8_t* data_;
    size_t size_;
    // Gets its first contents from the load in go(), which therefore has to precede every other
    // editor call.
    Image image_;
};

} // namespace

// Each configuration gets its own image and generator, so nothing carries over from the first to
// the second.
int RunOneInput(const uint8_t* data, size_t size) {
    Run<First>(data, size).go();
    Run<Second>(data, size).go();
    return 0;
}

} // namespace vpd_fuzz
