#include "buffers/HexDecode.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VELMORA_HEX_X86 1
#include <immintrin.h>
#endif

namespace velmora {

namespace {

// A full Flash image in HEX is half a million pairs, so where the processor
// allows it the pairs are decoded sixteen at a time; the plain loop serves
// short records and other processors.
int DecodePlain(const unsigned char* text, int count, std::uint8_t* out)
{
    int sum = 0;
    for (int i = 0; i < count; ++i) {
        const int value = HexPair(text + 2 * i);
        if (value < 0)
            return -1;
        out[i] = static_cast<std::uint8_t>(value);
        sum += value;
    }
    return sum;
}

#if VELMORA_HEX_X86

int SumOf(__m128i sums)
{
    return _mm_cvtsi128_si32(sums) + _mm_cvtsi128_si32(_mm_srli_si128(sums, 8));
}

// Sixteen zeros, then sixteen ones: loaded at an offset, it keeps the bytes
// of a last chunk that overlaps the one before it from being summed twice.
constexpr std::uint8_t kTailMask[32] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
};

// After the bias, digits lie in -128..-119 and letters of either case in
// -128..-123, so one signed compare tests each range. Sixteen pairs (two
// 16-character halves) into 16 bytes, stored only when all are good.
bool DecodeChunkSse2(const unsigned char* text, std::uint8_t* out, __m128i mask, __m128i& sums)
{
    const auto nibbles = [](__m128i c, __m128i& valid) {
        const __m128i digit = _mm_cmpgt_epi8(_mm_set1_epi8(-118), _mm_add_epi8(c, _mm_set1_epi8(0x50)));
        const __m128i letter = _mm_cmpgt_epi8(
            _mm_set1_epi8(-122), _mm_add_epi8(_mm_or_si128(c, _mm_set1_epi8(0x20)), _mm_set1_epi8(0x1F)));
        valid = _mm_and_si128(valid, _mm_or_si128(digit, letter));
        const __m128i value =
            _mm_add_epi8(_mm_and_si128(c, _mm_set1_epi8(0x0F)), _mm_and_si128(letter, _mm_set1_epi8(9)));
        // Each 16-bit lane: the high digit in its low byte, the low digit above.
        const __m128i lowBytes = _mm_set1_epi16(0x00FF);
        return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(value, lowBytes), 4), _mm_srli_epi16(value, 8));
    };
    __m128i valid = _mm_set1_epi8(-1);
    const __m128i first = nibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text)), valid);
    const __m128i second = nibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(text + 16)), valid);
    if (_mm_movemask_epi8(valid) != 0xFFFF)
        return false;
    const __m128i bytes = _mm_packus_epi16(first, second);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(bytes, mask), _mm_setzero_si128()));
    return true;
}

__attribute__((target("avx2"))) inline bool DecodeChunkAvx2(const unsigned char* text, std::uint8_t* out,
                                                             __m128i mask, __m128i& sums)
{
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
    const __m256i digit = _mm256_cmpgt_epi8(_mm256_set1_epi8(-118), _mm256_add_epi8(c, _mm256_set1_epi8(0x50)));
    const __m256i letter = _mm256_cmpgt_epi8(
        _mm256_set1_epi8(-122), _mm256_add_epi8(_mm256_or_si256(c, _mm256_set1_epi8(0x20)), _mm256_set1_epi8(0x1F)));
    if (_mm256_movemask_epi8(_mm256_or_si256(digit, letter)) != -1)
        return false;
    const __m256i nibbles =
        _mm256_add_epi8(_mm256_and_si256(c, _mm256_set1_epi8(0x0F)), _mm256_and_si256(letter, _mm256_set1_epi8(9)));
    // High digit times 16 plus low digit, in 16-bit lanes.
    const __m256i words = _mm256_maddubs_epi16(nibbles, _mm256_set1_epi16(0x0110));
    const __m128i bytes = _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
    sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(bytes, mask), _mm_setzero_si128()));
    return true;
}

// Whole chunks of sixteen pairs, then the rest as one more chunk that ends at
// the last pair and overlaps the one before.
template <bool (*DecodeChunk)(const unsigned char*, std::uint8_t*, __m128i, __m128i&)>
inline int DecodeChunks(const unsigned char* text, int count, std::uint8_t* out)
{
    if (count < 16)
        return DecodePlain(text, count, out);
    __m128i sums = _mm_setzero_si128();
    const __m128i all = _mm_set1_epi8(-1);
    int i = 0;
    for (; i + 16 <= count; i += 16) {
        if (!DecodeChunk(text + 2 * i, out + i, all, sums))
            return -1;
    }
    if (i < count) {
        const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kTailMask + (count - i)));
        if (!DecodeChunk(text + 2 * (count - 16), out + count - 16, mask, sums))
            return -1;
    }
    return SumOf(sums);
}

int DecodeSse2(const unsigned char* text, int count, std::uint8_t* out)
{
    return DecodeChunks<DecodeChunkSse2>(text, count, out);
}

__attribute__((target("avx2"))) int DecodeAvx2(const unsigned char* text, int count, std::uint8_t* out)
{
    // The usual record of 32 bytes: two chunks, no loop.
    if (count == 32) {
        __m128i sums = _mm_setzero_si128();
        const __m128i all = _mm_set1_epi8(-1);
        if (!DecodeChunkAvx2(text, out, all, sums) || !DecodeChunkAvx2(text + 32, out + 16, all, sums))
            return -1;
        return SumOf(sums);
    }
    return DecodeChunks<DecodeChunkAvx2>(text, count, out);
}

__attribute__((target("avx2"))) inline __m128i PairsAvx2(const unsigned char* text, __m256i& valid)
{
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text));
    const __m256i digit = _mm256_cmpgt_epi8(_mm256_set1_epi8(-118), _mm256_add_epi8(c, _mm256_set1_epi8(0x50)));
    const __m256i letter = _mm256_cmpgt_epi8(
        _mm256_set1_epi8(-122), _mm256_add_epi8(_mm256_or_si256(c, _mm256_set1_epi8(0x20)), _mm256_set1_epi8(0x1F)));
    valid = _mm256_and_si256(valid, _mm256_or_si256(digit, letter));
    const __m256i nibbles =
        _mm256_add_epi8(_mm256_and_si256(c, _mm256_set1_epi8(0x0F)), _mm256_and_si256(letter, _mm256_set1_epi8(9)));
    const __m256i words = _mm256_maddubs_epi16(nibbles, _mm256_set1_epi16(0x0110));
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0x08));
}

// Three overlapping chunks cover the 37 pairs; the data bytes are put
// together in registers, so nothing is stored twice.
__attribute__((target("avx2"))) int DecodeRecord32Avx2(const unsigned char* text, std::uint8_t* fields,
                                                        std::uint8_t* data)
{
    __m256i valid = _mm256_set1_epi8(-1);
    const __m128i first = PairsAvx2(text, valid);        // pairs 0..15
    const __m128i second = PairsAvx2(text + 32, valid);  // pairs 16..31
    const __m128i third = PairsAvx2(text + 42, valid);   // pairs 21..36
    if (_mm256_movemask_epi8(valid) != -1)
        return -1;
    const __m128i tail = _mm_srli_si128(third, 11);      // pairs 32..36, zeros above
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data), _mm_alignr_epi8(second, first, 4));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(data + 16), _mm_alignr_epi8(tail, second, 4));
    const int header = _mm_cvtsi128_si32(first);
    std::memcpy(fields, &header, 4);
    const __m128i zero = _mm_setzero_si128();
    const __m128i sums = _mm_add_epi64(_mm_add_epi64(_mm_sad_epu8(first, zero), _mm_sad_epu8(second, zero)),
                                       _mm_sad_epu8(tail, zero));
    return SumOf(sums);
}

bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}

#endif

HexDecoder BestDecoder()
{
#if VELMORA_HEX_X86
    return HasAvx2() ? HexDecoder::Avx2 : HexDecoder::Sse2;
#else
    return HexDecoder::Plain;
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
    if (decoder != HexDecoder::Plain && decoder != HexDecoder::Exact)
        return false;
#endif
    selected = decoder;
    return true;
}

HexDecoder SelectedHexDecoder() { return selected; }

int DecodeHexPairs(const unsigned char* text, int count, std::uint8_t* out)
{
    switch (selected) {
#if VELMORA_HEX_X86
    case HexDecoder::Avx2:
        return DecodeAvx2(text, count, out);
    case HexDecoder::Sse2:
        return DecodeSse2(text, count, out);
#endif
    default:
        return DecodePlain(text, count, out);
    }
}

namespace {

// The 74 characters after ":" of a record of 32 bytes: its four fields
// (count, address high and low, type) and its data; returns the sum of all 37
// bytes with the checksum, or -1 when any pair is not one.
int DecodeRecord32Plain(const unsigned char* text, std::uint8_t* fields, std::uint8_t* data)
{
    std::uint8_t record[37];
    const int sum = DecodePlain(text, 37, record);
    std::memcpy(fields, record, 4);
    std::memcpy(data, record + 4, 32);
    return sum;
}

constexpr std::size_t kRecord32Line = 1 + 74;  // ":" and the 37 pairs

// The loop of TakeRecords32 over one decoder. Inlined into each caller, so
// that with AVX2 the decoder is inlined too and the constants stay loaded.
template <int (*Decode)(const unsigned char*, std::uint8_t*, std::uint8_t*)>
[[gnu::always_inline]] inline HexRunResult TakeRecords32With(const unsigned char* text, std::size_t size, HexRun& run,
                                                             EventLoop& events)
{
    std::size_t taken = 0;
    bool eventsProcessed = false;
    for (;;) {
        const unsigned char* s = text + taken;
        const std::size_t available = size - taken;
        if (available < kRecord32Line + 1 || s[0] != ':' || s[1] != '2' || s[2] != '0')
            break;
        std::size_t lineSize = 0;
        if (s[kRecord32Line] == '\n')
            lineSize = kRecord32Line + 1;
        else if (s[kRecord32Line] == '\r' && available > kRecord32Line + 1 && s[kRecord32Line + 1] == '\n')
            lineSize = kRecord32Line + 2;
        else
            break;
        std::uint8_t fields[4];
        alignas(16) std::uint8_t data[32];
        const int sum = Decode(s + 1, fields, data);
        if (sum < 0 || (sum & 0xFF) != 0 || fields[3] != 0x00)
            break;
        const std::int64_t position = run.base + (fields[1] << 8 | fields[2]);
        if (position + 32 > run.capacity)
            break;
        std::memcpy(run.bytes + position, data, 32);
        run.position = position + 32;
        taken += lineSize;
        eventsProcessed = false;
        if (taken == size)
            break;
        // The next line is there: its turn for the events, as for any line.
        events.ProcessEvents();
        eventsProcessed = true;
    }
    return {taken, eventsProcessed};
}

#if VELMORA_HEX_X86
__attribute__((target("avx2"))) HexRunResult TakeRecords32Avx2(const unsigned char* text, std::size_t size,
                                                                HexRun& run, EventLoop& events)
{
    return TakeRecords32With<DecodeRecord32Avx2>(text, size, run, events);
}
#endif

}  // namespace

HexRunResult TakeRecords32(const unsigned char* text, std::size_t size, HexRun& run, EventLoop& events)
{
    if (selected == HexDecoder::Exact)
        return {0, false};
#if VELMORA_HEX_X86
    if (selected == HexDecoder::Avx2)
        return TakeRecords32Avx2(text, size, run, events);
#endif
    return TakeRecords32With<DecodeRecord32Plain>(text, size, run, events);
}

namespace {

// Copies a record's data; the usual lengths with a fixed size, so that they
// become a few moves.
[[gnu::always_inline]] inline void CopyData(std::uint8_t* to, const std::uint8_t* from, int count)
{
    if (count == 16)
        std::memcpy(to, from, 16);
    else if (count == 32)
        std::memcpy(to, from, 32);
    else
        std::memcpy(to, from, static_cast<std::size_t>(count));
}

// The loop of TakeRecords over one decoder of pairs, inlined into each caller
// as TakeRecords32With is. Every character between the colon and the line end
// is decoded, so a line shorter than its count (its line feed is no digit)
// or one with a stray character is never taken; the bytes are stored only
// after the whole record has been checked.
template <int (*Decode)(const unsigned char*, int, std::uint8_t*)>
[[gnu::always_inline]] inline HexRunResult TakeRecordsWith(const unsigned char* text, std::size_t size, HexRun& run,
                                                           EventLoop& events)
{
    std::size_t taken = 0;
    bool eventsProcessed = false;
    for (;;) {
        const unsigned char* s = text + taken;
        const std::size_t available = size - taken;
        if (available < 12 || s[0] != ':')
            break;
        const int count = HexPair(s + 1);
        if (count < 0)
            break;
        // The line feed's place: the colon, then count, address, type, data
        // and checksum as pairs.
        const auto end = static_cast<std::size_t>(count) * 2 + 11;
        std::size_t lineSize = 0;
        if (available > end && s[end] == '\n')
            lineSize = end + 1;
        else if (available > end + 1 && s[end] == '\r' && s[end + 1] == '\n')
            lineSize = end + 2;
        else
            break;
        alignas(16) std::uint8_t record[4 + 255 + 1];
        const int sum = Decode(s + 1, count + 5, record);
        if (sum < 0 || (sum & 0xFF) != 0)
            break;
        const int type = record[3];
        if (type == 0x00) {
            const std::int64_t position = run.base + (record[1] << 8 | record[2]);
            if (position + count > run.capacity)
                break;
            CopyData(run.bytes + position, record + 4, count);
            run.position = position + count;
        } else if (type == 0x02 || type == 0x04) {
            if (count != 2)
                break;  // the line-by-line reader reports it
            run.base = ExtendedBase(type, static_cast<unsigned>(record[4] << 8 | record[5]), run.eeprom);
        }
        taken += lineSize;
        eventsProcessed = false;
        if (taken == size)
            break;
        events.ProcessEvents();
        eventsProcessed = true;
    }
    return {taken, eventsProcessed};
}

#if VELMORA_HEX_X86
HexRunResult TakeRecordsSse2(const unsigned char* text, std::size_t size, HexRun& run, EventLoop& events)
{
    return TakeRecordsWith<DecodeSse2>(text, size, run, events);
}

__attribute__((target("avx2"))) HexRunResult TakeRecordsAvx2(const unsigned char* text, std::size_t size,
                                                              HexRun& run, EventLoop& events)
{
    return TakeRecordsWith<DecodeAvx2>(text, size, run, events);
}
#endif

}  // namespace

HexRunResult TakeRecords(const unsigned char* text, std::size_t size, HexRun& run, EventLoop& events)
{
    switch (selected) {
    case HexDecoder::Exact:
        return {0, false};
#if VELMORA_HEX_X86
    case HexDecoder::Avx2:
        return TakeRecordsAvx2(text, size, run, events);
    case HexDecoder::Sse2:
        return TakeRecordsSse2(text, size, run, events);
#endif
    default:
        return TakeRecordsWith<DecodePlain>(text, size, run, events);
    }
}

}  // namespace velmora
