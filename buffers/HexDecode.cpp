#include "buffers/HexDecode.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/HexDigits.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMORA_HEX_X86 1
#include <immintrin.h>
#endif

namespace velmora {

namespace {

static_assert((kHexEventLines & (kHexEventLines - 1)) == 0, "a mask finds the lines for the events");

// True for the lines before which the reader processes window events.
[[gnu::always_inline]] inline bool EventsDue(std::int64_t line)
{
    return (static_cast<std::uint64_t>(line) & (kHexEventLines - 1)) == 0;
}

#if VELMORA_HEX_X86

bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

#endif

HexDecoder BestDecoder()
{
#if VELMORA_HEX_X86
    return HasAvx2() ? HexDecoder::Avx2 : HexDecoder::Exact;
#else
    return HexDecoder::Exact;
#endif
}

HexDecoder selected = BestDecoder();

}  // namespace

bool SelectHexDecoder(HexDecoder decoder)
{
#if VELMORA_HEX_X86
    if (decoder == HexDecoder::Avx2 && !HasAvx2())
        return false;
#else
    if (decoder != HexDecoder::Exact)
        return false;
#endif
    selected = decoder;
    return true;
}

HexDecoder SelectedHexDecoder() { return selected; }

namespace {

#if VELMORA_HEX_X86

// Fewer than sixteen pairs, one pair at a time.
int DecodePlain(const unsigned char* text, int count, std::uint8_t* out)
{
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        const int value = HexPairValue(text + 2 * i);
        if (value < 0)
            return -1;
        out[i] = static_cast<std::uint8_t>(value);
        sum += value;
    }
    return sum;
}

int SumOf(__m128i sums)
{
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
}

// The size of the record line at `s` with its LF or CR LF, from its count:
// the colon, then count, address, type, data and checksum as pairs. 0 when
// it is no record line or its line end is not where the count puts it.
[[gnu::always_inline]] inline std::size_t RecordLineSize(const unsigned char* s, std::size_t available, int& count)
{
    if (available < 12 || s[0] != ':')
        return 0;
    count = HexPairValue(s + 1);
    if (count < 0)
        return 0;
    const auto end = static_cast<std::size_t>(count) * 2 + 11;
    if (available > end && s[end] == '\n')
        return end + 1;
    if (available > end + 1 && s[end] == '\r' && s[end + 1] == '\n')
        return end + 2;
    return 0;
}

// The constants of PairWords in registers, for loops that make no call.
struct PairVectors {
    __m256i low0F, loClass, hiClass, weights;
};

// A character is a hex digit when the entry for its low nibble and the one
// for its high nibble share a bit: 0x10 for the digits only (low nibbles 0
// and 7..9), 0x80 for digits and letters (1..6); by high nibble 3 the digits,
// 4 and 6 the letters of either case. Added to the character, the entry for
// its high nibble gives the digit's value (modulo 256): -0x30 for '0'..'9',
// 9 - 0x40 for 'A'..'F', 9 - 0x60 for 'a'..'f'.
alignas(32) constexpr std::uint8_t kLoClass[32] = {
    0x10, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x10, 0x10, 0x10, 0, 0, 0, 0, 0, 0,
    0x10, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x10, 0x10, 0x10, 0, 0, 0, 0, 0, 0};
alignas(32) constexpr std::uint8_t kHiClass[32] = {
    0, 0, 0, 0xD0, 0xC9, 0, 0xA9, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0xD0, 0xC9, 0, 0xA9, 0, 0, 0, 0, 0, 0, 0, 0, 0};

// The two constants of PairWords that are no table: the low nibble's mask,
// and 16 for a pair's high digit, 1 for its low one.
struct alignas(32) PairConstants {
    std::uint8_t low0F[32];
    std::uint8_t weights[32];
};

constexpr PairConstants kPairConstants = [] {
    PairConstants k{};
    for (int i = 0; i < 32; ++i) {
        k.low0F[i] = 0x0F;
        k.weights[i] = i % 2 == 0 ? 0x10 : 1;
    }
    return k;
}();

[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i Load32(const std::uint8_t* bytes)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(bytes));
}

// Loaded from memory: the empty asm hides where the constants lie, or the
// compiler builds them anew from immediates inside the loops.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline PairVectors LoadPairVectors()
{
    const PairConstants* k = &kPairConstants;
    asm("" : "+r"(k));
    return {Load32(k->low0F), Load32(kLoClass), Load32(kHiClass), Load32(k->weights)};
}

// Sixteen pairs from 32 characters as 16-bit values (high digit times 16 plus
// the low one); valid drops to 0 in every byte that is no hex digit.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i PairWords(__m256i c, const PairVectors& k,
                                                                               __m256i& valid)
{
    // The first lookup takes the character itself: only its low nibble counts
    // (or, from 0x80 on, it finds 0; its high nibble has no entry either).
    const __m256i byLow = _mm256_shuffle_epi8(k.loClass, c);
    const __m256i byHigh = _mm256_shuffle_epi8(k.hiClass, _mm256_and_si256(_mm256_srli_epi16(c, 4), k.low0F));
    valid = _mm256_min_epu8(valid, _mm256_and_si256(byLow, byHigh));
    const __m256i nibbles = _mm256_add_epi8(c, byHigh);
    return _mm256_maddubs_epi16(nibbles, k.weights);
}

[[gnu::always_inline]] __attribute__((target("avx2"))) inline __m256i PairWords(const unsigned char* text,
                                                                               const PairVectors& k, __m256i& valid)
{
    return PairWords(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(text)), k, valid);
}

// Sixteen zeros, then sixteen ones: loaded at an offset, it keeps the bytes
// of a last chunk that overlaps the one before it from being summed twice.
constexpr std::uint8_t kTailMask[32] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

// Sixteen pairs into 16 bytes, stored only when all are good; the bytes that
// mask keeps are added to sums.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline bool DecodeChunkAvx2(const unsigned char* text,
                                                                                  const PairVectors& k,
                                                                                  std::uint8_t* out, __m128i mask,
                                                                                  __m128i& sums)
{
    __m256i valid = _mm256_set1_epi8(-1);
    const __m256i words = PairWords(text, k, valid);
    if (_mm256_movemask_epi8(_mm256_cmpeq_epi8(valid, _mm256_setzero_si256())) != 0)
        return false;
    const __m128i bytes = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(bytes, mask), _mm_setzero_si128()));
    return true;
}

// Decodes count pairs into out and returns the sum of the bytes, or -1 when
// any pair is not one: whole chunks of sixteen pairs, then the rest as one
// more chunk that ends at the last pair and overlaps the one before. Reads
// no character past the pairs.
__attribute__((target("avx2"))) int DecodeAvx2(const unsigned char* text, int count, std::uint8_t* out)
{
    if (count < 16)
        return DecodePlain(text, count, out);
    const PairVectors k = LoadPairVectors();
    __m128i sums = _mm_setzero_si128();
    const __m128i all = _mm_set1_epi8(-1);
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        if (!DecodeChunkAvx2(text + 2 * i, k, out + i, all, sums))
            return -1;
    }
    if (i < count) {
        const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTailMask + (count - i)));
        if (!DecodeChunkAvx2(text + 2 * (count - 16), k, out + count - 16, mask, sums))
            return -1;
    }
    return SumOf(sums);
}

// Sixteen ones, then eleven zeros and five ones: the pairs of a 16-byte
// record's two loads (0..15 and 5..20) that its checksum adds up, each once.
alignas(32) constexpr std::uint8_t kSum16Mask[32] = {
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

[[gnu::always_inline]] __attribute__((target("avx2"))) inline unsigned LowByteOfSums(__m256i sums)
{
    const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return static_cast<unsigned>(_mm_cvtsi128_si32(_mm_add_epi64(half, _mm_unpackhi_epi64(half, half)))) & 0xFF;
}

// One line of a run of data records of Count (16 or 32) bytes with the given
// line end, whole within the text: the colon, every character from the count
// to the checksum a hex digit, the line end in its place, the count, type 00
// and the checksum all checked with one branch, then the place in the array.
// Stores the bytes and moves position only when the line is taken.
template <int Count, bool Crlf>
[[gnu::always_inline]] __attribute__((target("avx2"))) inline bool TakeRunLineAvx2(const unsigned char* s,
                                                                                  const PairVectors& k,
                                                                                  std::uint8_t* bytes,
                                                                                  std::int64_t base,
                                                                                  std::int64_t capacity,
                                                                                  std::int64_t& position)
{
    constexpr std::size_t kEnd = 2 * Count + 11;
    __m256i valid = _mm256_set1_epi8(-1);
    __m128i data0;
    __m128i data1;
    __m128i header;
    unsigned sum;
    if constexpr (Count == 16) {
        const __m256i first = PairWords(s + 1, k, valid);  // pairs 0..15: count, address, type, data
        const __m256i last = PairWords(s + 11, k, valid);  // pairs 5..20
        const __m256i pairs = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, last), 0xD8);
        header = _mm256_castsi256_si128(pairs);
        const __m128i tail = _mm_srli_si128(_mm256_extracti128_si256(pairs, 1), 11);  // pairs 16..20
        data0 = _mm_alignr_epi8(tail, header, 4);
        data1 = data0;
        sum = LowByteOfSums(_mm256_sad_epu8(
            _mm256_and_si256(pairs, _mm256_load_si256(reinterpret_cast<const __m256i*>(kSum16Mask))),
            _mm256_setzero_si256()));
    } else {
        const __m256i first = PairWords(s + 1, k, valid);   // pairs 0..15
        const __m256i second = PairWords(s + 33, k, valid); // pairs 16..31
        const __m256i last = PairWords(s + 43, k, valid);   // pairs 21..36
        const __m256i pairs = _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
        const __m128i lastPairs =
            _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(last, last), 0x08));
        const __m128i tail = _mm_srli_si128(lastPairs, 11);  // pairs 32..36, zeros above
        header = _mm256_castsi256_si128(pairs);
        const __m128i middle = _mm256_extracti128_si256(pairs, 1);
        data0 = _mm_alignr_epi8(middle, header, 4);
        data1 = _mm_alignr_epi8(tail, middle, 4);
        sum = LowByteOfSums(_mm256_add_epi64(_mm256_sad_epu8(pairs, _mm256_setzero_si256()),
                                             _mm256_castsi128_si256(_mm_sad_epu8(tail, _mm_setzero_si128()))));
    }
    const auto fields = static_cast<unsigned>(_mm_cvtsi128_si32(header));
    unsigned lineEnd;
    if constexpr (Crlf) {
        std::uint16_t end;
        std::memcpy(&end, s + kEnd, 2);
        lineEnd = static_cast<unsigned>(end) ^ ('\r' | '\n' << 8);
    } else {
        lineEnd = static_cast<unsigned>(s[kEnd]) ^ '\n';
    }
    const unsigned wrong = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(valid, _mm256_setzero_si256()))) | sum |
                           ((fields & 0xFF0000FFu) ^ static_cast<unsigned>(Count)) |
                           (static_cast<unsigned>(s[0]) ^ ':') | lineEnd;
    if (wrong != 0)
        return false;
    const std::int64_t at = base + static_cast<std::int64_t>((fields & 0xFF00u) | (fields >> 16 & 0xFFu));
    if (at + Count > capacity)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + at), data0);
    if constexpr (Count == 32)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes + at + 16), data1);
    position = at + Count;
    return true;
}

// In each 128-bit lane, bytes 3 to 7: the pairs 16..20 of a 16-byte record
// among the pairs 13..20 of its last 16 characters.
alignas(32) constexpr std::uint8_t kPairTailMask[32] = {
    0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0,
};

// The low byte of each lane's sum.
alignas(32) constexpr std::uint8_t kLaneLowBytes[32] = {
    0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// The fields (count, address high and low, type 00) that the data records
// of Count bytes carry when they follow each other from the start of a 64 KiB
// segment: entry k for the record at offset k * Count.
template <int Count>
constexpr std::array<std::uint32_t, 0x10000 / Count> kFollowingFields = [] {
    std::array<std::uint32_t, 0x10000 / Count> fields{};
    for (std::size_t k = 0; k < fields.size(); ++k) {
        const auto address = static_cast<std::uint32_t>(k * Count);
        fields[k] = static_cast<std::uint32_t>(Count) | (address >> 8) << 8 | (address & 0xFF) << 16;
    }
    return fields;
}();

// The line end and the start of the line after it, a record of the same
// count: 0 when the four characters from the line end on are what they
// must be.
template <int Count, bool Crlf>
[[gnu::always_inline]] inline std::uint64_t LineEndAndNextStart(const unsigned char* s)
{
    constexpr std::size_t kEnd = 2 * Count + 11;
    constexpr std::uint32_t kHigh = static_cast<unsigned char>("0123456789ABCDEF"[Count >> 4]);
    constexpr std::uint32_t kLow = static_cast<unsigned char>("0123456789ABCDEF"[Count & 0x0F]);
    constexpr std::uint32_t kExpected =
        Crlf ? ('\r' | '\n' << 8 | ':' << 16 | kHigh << 24) : ('\n' | ':' << 8 | kHigh << 16 | kLow << 24);
    std::uint32_t chars;
    std::memcpy(&chars, s + kEnd, 4);
    return chars ^ kExpected;
}

// The fields of both lines of a pair, from the bytes packed before they are
// put in order (the first line's pairs 0..7, then the second line's): 0 when
// they are the two `expected` ones.
[[gnu::always_inline]] __attribute__((target("avx2"))) inline std::uint64_t PairFields(__m256i packed,
                                                                                      const std::uint32_t* expected)
{
    const auto fields = static_cast<std::uint64_t>(
        _mm_cvtsi128_si64(_mm_shuffle_epi32(_mm256_castsi256_si128(packed), 0x08)));
    std::uint64_t want;
    std::memcpy(&want, expected, 8);
    return fields ^ want;
}

// Two lines of a run of 16-byte data records whose colon is known to be
// there, with the addresses `expected` gives: every character from the count
// to the checksum a hex digit, the fields, both checksums, both line ends and
// the colon after them, with one branch. The last 16 characters of both
// lines share one classification, one lane each. Stores the 32 bytes at `to`
// only when both lines are taken.
template <bool Crlf>
[[gnu::always_inline]] __attribute__((target("avx2"))) inline bool TakeFollowingPair16(const unsigned char* s,
                                                                                      const PairVectors& k,
                                                                                      const std::uint32_t* expected,
                                                                                      std::uint8_t* to)
{
    constexpr std::size_t kLineSize = 2 * 16 + 11 + (Crlf ? 2 : 1);
    const unsigned char* t = s + kLineSize;
    __m256i valid = _mm256_set1_epi8(-1);
    const __m256i first = PairWords(s + 1, k, valid);  // pairs 0..15 of each line
    const __m256i second = PairWords(t + 1, k, valid);
    const __m256i lasts = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 27))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 27)), 1);
    const __m256i lastWords = PairWords(lasts, k, valid);  // pairs 13..20, one line a lane
    const __m256i packed = _mm256_packus_epi16(first, second);
    const __m256i heads = _mm256_permute4x64_epi64(packed, 0xD8);
    const __m256i tails = _mm256_packus_epi16(lastWords, lastWords);
    const __m256i data = _mm256_alignr_epi8(_mm256_srli_si256(tails, 3), heads, 4);
    const __m256i zero = _mm256_setzero_si256();
    // The checksum is a sum modulo 256: bytes are added up as bytes first.
    const __m256i sums = _mm256_sad_epu8(
        _mm256_add_epi8(heads,
                        _mm256_and_si256(tails, _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairTailMask)))),
        zero);
    const __m256i laneSums = _mm256_add_epi64(sums, _mm256_shuffle_epi32(sums, 0x4E));
    const bool sumsGood =
        _mm256_testz_si256(laneSums, _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneLowBytes))) != 0;
    const std::uint64_t wrong = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(valid, zero))) |
                                PairFields(packed, expected) |
                           LineEndAndNextStart<16, Crlf>(s) | LineEndAndNextStart<16, Crlf>(t);
    if (wrong != 0 || !sumsGood)
        return false;
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), data);
    return true;
}

// The same for two 32-byte records. Each 256-bit value holds one line a
// lane: the pairs 0..15, the pairs 16..31, and the last 16 characters of
// both (pairs 29..36) in one classification; so the data bytes, the
// checksums and the stores are worked out for both lines at once.
template <bool Crlf>
[[gnu::always_inline]] __attribute__((target("avx2"))) inline bool TakeFollowingPair32(const unsigned char* s,
                                                                                      const PairVectors& k,
                                                                                      const std::uint32_t* expected,
                                                                                      std::uint8_t* to)
{
    constexpr std::size_t kLineSize = 2 * 32 + 11 + (Crlf ? 2 : 1);
    const unsigned char* t = s + kLineSize;
    __m256i valid = _mm256_set1_epi8(-1);
    const __m256i packed = _mm256_packus_epi16(PairWords(s + 1, k, valid), PairWords(t + 1, k, valid));
    const __m256i firsts = _mm256_permute4x64_epi64(packed, 0xD8);  // pairs 0..15
    const __m256i seconds = _mm256_permute4x64_epi64(
        _mm256_packus_epi16(PairWords(s + 33, k, valid), PairWords(t + 33, k, valid)), 0xD8);  // pairs 16..31
    const __m256i lasts = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 59))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + 59)), 1);
    const __m256i lastWords = PairWords(lasts, k, valid);
    const __m256i tails = _mm256_packus_epi16(lastWords, lastWords);  // pairs 29..36
    const __m256i zero = _mm256_setzero_si256();
    // The checksum is a sum modulo 256: bytes are added up as bytes first.
    const __m256i sums = _mm256_sad_epu8(
        _mm256_add_epi8(_mm256_add_epi8(firsts, seconds),
                        _mm256_and_si256(tails, _mm256_load_si256(reinterpret_cast<const __m256i*>(kPairTailMask)))),
        zero);
    const __m256i laneSums = _mm256_add_epi64(sums, _mm256_shuffle_epi32(sums, 0x4E));
    const bool sumsGood =
        _mm256_testz_si256(laneSums, _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneLowBytes))) != 0;
    const std::uint64_t wrong = static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(valid, zero))) |
                                PairFields(packed, expected) |
                           LineEndAndNextStart<32, Crlf>(s) | LineEndAndNextStart<32, Crlf>(t);
    if (wrong != 0 || !sumsGood)
        return false;
    const __m256i lows = _mm256_alignr_epi8(seconds, firsts, 4);                        // pairs 4..19
    const __m256i highs = _mm256_alignr_epi8(_mm256_srli_si256(tails, 3), seconds, 4);  // pairs 20..35
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to), _mm256_castsi256_si128(lows));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 16), _mm256_castsi256_si128(highs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 32), _mm256_extracti128_si256(lows, 1));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 48), _mm256_extracti128_si256(highs, 1));
    return true;
}

// The lines after a record of Count bytes that are data records like it,
// with the same line end, so that where each next line starts is known
// before its digits are read. Goes block by block (kHexEventLines): the
// events are processed where a block starts, and the lines of a block make
// no call, so the constants stay in registers. Lines whose addresses follow
// on from the last one, from an offset in the segment that is a multiple of
// Count, go two at a time against kFollowingFields, with no address to work
// out and no bound to check per line; any other line goes alone. Stops at
// the first line it does not take, which the caller then tries as any other
// record.
template <int Count, bool Crlf>
__attribute__((target("avx2"))) void TakeRunAvx2(const unsigned char* text, std::size_t size, HexRun& run,
                                                 EventLoop& events, std::size_t& taken, bool& eventsProcessed)
{
    constexpr std::size_t kLineSize = 2 * Count + 11 + (Crlf ? 2 : 1);
    constexpr std::int64_t kSegment = 0x10000;
    std::uint8_t* const bytes = run.bytes;
    const std::int64_t base = run.base;
    const std::int64_t capacity = run.capacity;
    std::int64_t position = run.position;
    std::int64_t lineNumber = run.line;
    for (;;) {
        const std::size_t whole = (size - taken) / kLineSize;
        if (whole == 0)
            break;
        if (EventsDue(lineNumber)) {
            events.ProcessEvents();
            eventsProcessed = true;
        }
        const auto untilEvents =
            static_cast<std::size_t>(kHexEventLines - (static_cast<std::uint64_t>(lineNumber) & (kHexEventLines - 1)));
        const std::size_t block = whole < untilEvents ? whole : untilEvents;
        // A pair reads the start of the line after its second line: three more characters.
        const std::size_t pairable = size - taken < 3 ? 0 : std::min(block, (size - taken - 3) / kLineSize);
        const PairVectors k = LoadPairVectors();
        const unsigned char* line = text + taken;
        std::size_t done = 0;
        while (done < block) {
            const std::int64_t offset = position - base;
            if (offset >= 0 && offset < kSegment && offset % Count == 0 && line[0] == ':') {
                const auto following = static_cast<std::size_t>(
                    std::min<std::int64_t>((kSegment - offset) / Count, (capacity - position) / Count));
                const std::size_t limit = std::min(pairable - std::min(pairable, done), following);
                const std::uint32_t* expected = kFollowingFields<Count>.data() + offset / Count;
                const unsigned char* const first = line;
                const unsigned char* const pairsEnd = line + limit / 2 * 2 * kLineSize;
                while (line != pairsEnd &&
                       (Count == 16 ? TakeFollowingPair16<Crlf>(line, k, expected, bytes + position)
                                    : TakeFollowingPair32<Crlf>(line, k, expected, bytes + position))) {
                    line += 2 * kLineSize;
                    expected += 2;
                    position += 2 * Count;
                }
                done += static_cast<std::size_t>(line - first) / kLineSize;
                if (done >= block)
                    break;
            }
            if (!TakeRunLineAvx2<Count, Crlf>(line, k, bytes, base, capacity, position))
                break;
            line += kLineSize;
            ++done;
        }
        taken += done * kLineSize;
        lineNumber += static_cast<std::int64_t>(done);
        if (done > 0)
            eventsProcessed = false;
        if (done < block)
            break;
    }
    run.position = position;
    run.line = lineNumber;
}

// A data record of Count bytes with the given line end, then the run of
// lines like it. The first line goes alone, before the run: measured with
// callgrind, a load then takes 3 % fewer instructions than with the first
// line inside the run.
template <int Count, bool Crlf>
__attribute__((target("avx2"))) void TakeUsualAvx2(const unsigned char* text, std::size_t size, HexRun& run,
                                                   EventLoop& events, std::size_t& taken, bool& eventsProcessed)
{
    constexpr std::size_t kLineSize = 2 * Count + 11 + (Crlf ? 2 : 1);
    if (!TakeRunLineAvx2<Count, Crlf>(text + taken, LoadPairVectors(), run.bytes, run.base, run.capacity,
                                      run.position))
        return;
    taken += kLineSize;
    ++run.line;
    eventsProcessed = false;
    TakeRunAvx2<Count, Crlf>(text, size, run, events, taken, eventsProcessed);
}

// Any record whose line is known to be complete, count given: every pair
// from the count to the checksum decoded and the sum checked before a byte
// is stored, so a line shorter than its count (its line feed is no digit) or
// one with a stray character is never taken.
__attribute__((target("avx2"))) bool TakeAnyAvx2(const unsigned char* s, int count, HexRun& run)
{
    alignas(16) std::uint8_t record[4 + 255 + 1] = {};
    const int sum = DecodeAvx2(s + 1, count + 5, record);
    if (sum < 0 || (sum & 0xFF) != 0)
        return false;
    const int type = record[3];
    if (type == 0x00) {
        const std::int64_t position = run.base + (record[1] << 8 | record[2]);
        if (position + count > run.capacity)
            return false;
        std::memcpy(run.bytes + position, record + 4, static_cast<std::size_t>(count));
        run.position = position + count;
    } else if (type == 0x02 || type == 0x04) {
        if (count != 2)
            return false;  // the line-by-line reader reports it
        run.base = ExtendedBase(type, static_cast<unsigned>(record[4] << 8 | record[5]), run.memory);
    }
    return true;
}

// A file from a toolchain is a long run of data records of one length and
// one line end. Once a record has shown them, the lines after it are checked
// against that line's size and its first characters, so that where the next
// line starts is known before the digits of this one are read; the records
// of other lengths and types go one at a time, their line end found from
// their count.
__attribute__((target("avx2"))) HexRunResult TakeRecordsAvx2(const unsigned char* text, std::size_t size,
                                                              HexRun& run, EventLoop& events)
{
    std::size_t taken = 0;
    bool eventsProcessed = false;
    for (;;) {
        const unsigned char* s = text + taken;
        int count = 0;
        const std::size_t lineSize = RecordLineSize(s, size - taken, count);
        if (lineSize == 0)
            break;
        if (count == 16 || count == 32) {
            const std::size_t before = taken;
            // From the size, not from the character before the LF: that may
            // be a CR in place of the checksum's last digit, and the line end
            // is checked where CR LF would put it.
            const bool crlf = lineSize == static_cast<std::size_t>(count) * 2 + 13;
            if (count == 16)
                (crlf ? TakeUsualAvx2<16, true> : TakeUsualAvx2<16, false>)(text, size, run, events, taken,
                                                                            eventsProcessed);
            else
                (crlf ? TakeUsualAvx2<32, true> : TakeUsualAvx2<32, false>)(text, size, run, events, taken,
                                                                            eventsProcessed);
            if (taken == before)
                break;
        } else {
            if (!TakeAnyAvx2(s, count, run))
                break;
            taken += lineSize;
            ++run.line;
            eventsProcessed = false;
        }
        if (taken == size)
            break;
        if (!eventsProcessed && EventsDue(run.line)) {
            events.ProcessEvents();
            eventsProcessed = true;
        }
    }
    return {taken, eventsProcessed};
}

#endif

}  // namespace

HexRunResult TakeRecords([[maybe_unused]] const unsigned char* text, [[maybe_unused]] std::size_t size,
                         [[maybe_unused]] HexRun& run, [[maybe_unused]] EventLoop& events)
{
#if VELMORA_HEX_X86
    if (selected == HexDecoder::Avx2)
        return TakeRecordsAvx2(text, size, run, events);
#endif
    return {0, false};
}

namespace {

// Two upper-case digits for every byte value, in the order they are written.
constexpr std::array<std::array<char, 2>, 256> kHexPairText = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> table{};
    for (int v = 0; v < 256; ++v)
        table[static_cast<std::size_t>(v)] = {digits[v >> 4], digits[v & 0x0F]};
    return table;
}();

[[gnu::always_inline]] inline int EncodePlain(const std::uint8_t* bytes, int count, char* out)
{
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        std::memcpy(out + 2 * i, kHexPairText[bytes[i]].data(), 2);
        sum += bytes[i];
    }
    return sum;
}

#if VELMORA_HEX_X86
// Sixteen bytes at a time: the nibbles interleaved, high first, then looked
// up in a table of the sixteen digits.
__attribute__((target("avx2"))) inline int EncodeAvx2(const std::uint8_t* bytes, int count, char* out)
{
    const __m128i digits = _mm_setr_epi8('0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'A', 'B', 'C', 'D', 'E', 'F');
    const __m128i low = _mm_set1_epi8(0x0F);
    __m128i sums = _mm_setzero_si128();
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i high = _mm_and_si128(_mm_srli_epi16(b, 4), low);
        const __m128i lowNibbles = _mm_and_si128(b, low);
        const __m128i first = _mm_shuffle_epi8(digits, _mm_unpacklo_epi8(high, lowNibbles));
        const __m128i second = _mm_shuffle_epi8(digits, _mm_unpackhi_epi8(high, lowNibbles));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), second);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(b, _mm_setzero_si128()));
    }
    return SumOf(sums) + EncodePlain(bytes + i, count - i, out + 2 * i);
}
#endif

// The whole line in one function, so that the digits of the data, sixteen
// bytes at a time where the processor allows, need no call of their own.
template <int (*Encode)(const std::uint8_t*, int, char*)>
[[gnu::always_inline]] inline std::size_t FormatRecordWith(int type, int address, const std::uint8_t* data, int count,
                                                           char* out)
{
    const auto put = [](char* at, unsigned value) { std::memcpy(at, kHexPairText[value & 0xFF].data(), 2); };
    out[0] = ':';
    put(out + 1, static_cast<unsigned>(count));
    put(out + 3, static_cast<unsigned>(address >> 8));
    put(out + 5, static_cast<unsigned>(address));
    put(out + 7, static_cast<unsigned>(type));
    const int dataSum = Encode(data, count, out + 9);
    const unsigned sum = static_cast<unsigned>(count + ((address >> 8) & 0xFF) + (address & 0xFF) + type + dataSum);
    char* end = out + 9 + 2 * count;
    put(end, (0u - sum) & 0xFF);
    end[2] = '\r';
    end[3] = '\n';
    return static_cast<std::size_t>(count) * 2 + 13;
}

#if VELMORA_HEX_X86
__attribute__((target("avx2"))) std::size_t FormatRecordAvx2(int type, int address, const std::uint8_t* data,
                                                              int count, char* out)
{
    return FormatRecordWith<EncodeAvx2>(type, address, data, count, out);
}
#endif

}  // namespace

std::size_t FormatHexRecord(int type, int address, const std::uint8_t* data, int count, char* out)
{
#if VELMORA_HEX_X86
    if (selected == HexDecoder::Avx2)
        return FormatRecordAvx2(type, address, data, count, out);
#endif
    return FormatRecordWith<EncodePlain>(type, address, data, count, out);
}

}  // namespace velmora
