/*
 * Hashes bytes as they arrive and turns them into a hexadecimal digest. Input is cut into 64-byte
 * blocks; an incomplete tail waits in the object until more bytes come or the digest pads it. Full
 * blocks go through a function pointer chosen at construction, either to portable rounds or to the
 * processor's SHA instructions. Both take and leave the state words in the same order, so they are
 * interchangeable. The file function feeds one hasher with successive reads and sets the digest
 * only after reaching the end.
 */
#include "captions/sha256.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif
#include <fcntl.h>
#include <unistd.h>

namespace vemo {
namespace {

// Both compress routines read this table. The SHA instruction path loads four neighbouring entries
// at a time, so they must stay contiguous and in order.
constexpr std::uint32_t round_constants[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// `n` must lie between 1 and 31, since a shift by 32 is undefined for this type; the rounds use 2
// to 25.
constexpr std::uint32_t rotr(std::uint32_t x, int n) {
    return (x >> n) | (x << (32 - n));
}

// Reading byte by byte works at any address and on any host byte order: 01 02 03 04 gives
// 0x01020304.
std::uint32_t load_be32(const unsigned char* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// Compresses `count` consecutive 64-byte blocks into the state.
void compress(std::array<std::uint32_t, 8>& state, const unsigned char* data, std::size_t count) {
    std::uint32_t w[64];
    for (; count > 0; --count, data += 64) {
        for (int i = 0; i < 16; ++i)
            w[i] = load_be32(data + 4 * i);
        // The 16 message words are stretched to 64, each from four earlier ones. Sums wrap modulo
        // 2^32, as the algorithm requires, which is why the words are unsigned.
        for (int i = 16; i < 64; ++i) {
            const std::uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const std::uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
        std::uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
        for (int i = 0; i < 64; ++i) {
            const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
            const std::uint32_t choose = (e & f) ^ (~e & g);
            const std::uint32_t t1 = h + s1 + choose + round_constants[i] + w[i];
            const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
            const std::uint32_t majority = (a & b) ^ (a & c) ^ (b & c);
            // The order matters: each variable is handed on before it is overwritten, and `d` is
            // read for `e` before it takes the value of `c`.
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + s0 + majority;
        }
        // Adding the result to the previous state chains this block to the ones before it.
        state[0] += a;
        state[1] += b;
        state[2] += c;
        state[3] += d;
        state[4] += e;
        state[5] += f;
        state[6] += g;
        state[7] += h;
    }
}

#if defined(__x86_64__)
// The SHA extensions hash several times faster than the portable rounds, which matters for
// model files of more than a gigabyte. The state is kept as ABEF / CDGH for the instructions.
__attribute__((target("sha,sse4.1,ssse3"))) void
compress_sha_ni(std::array<std::uint32_t, 8>& state, const unsigned char* data, std::size_t count) {
    // Reverses the bytes within each 32-bit lane, because message words are big-endian and x86
    // loads are little-endian. The target attribute permits these instructions in this function
    // alone, so it may be called only once cpu_has_sha() has returned true.
    const __m128i byte_swap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
    __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));
    __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));
    tmp = _mm_shuffle_epi32(tmp, 0xB1);               // CDAB
    state1 = _mm_shuffle_epi32(state1, 0x1B);         // EFGH
    __m128i state0 = _mm_alignr_epi8(tmp, state1, 8); // ABEF
    state1 = _mm_blend_epi16(state1, tmp, 0xF0);      // CDGH

    for (; count > 0; --count, data += 64) {
        const __m128i abef = state0;
        const __m128i cdgh = state1;
        __m128i m[4];
        // Each pass does four rounds. `m` is a ring of the last 16 schedule words: pass 5 uses
        // m[1], which by then holds words 20 to 23.
        for (int g = 0; g < 16; ++g) {
            if (g < 4)
                m[g] = _mm_shuffle_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byte_swap);
            __m128i msg = _mm_add_epi32(m[g % 4], _mm_loadu_si128(reinterpret_cast<const __m128i*>(
                                                      &round_constants[4 * g])));
            // The instruction does two rounds with the lower two lanes of `msg`. The old ABEF
            // serves as the new CDGH, so state0 and state1 swap roles instead of being copied.
            state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
            if (g >= 3 && g <= 14) {
                // Finishes the four words for the next pass. The alignr picks the words seven
                // places back, and msg1 must already have been applied to this slot two passes
                // earlier.
                const __m128i next =
                    _mm_add_epi32(m[(g + 1) % 4], _mm_alignr_epi8(m[g % 4], m[(g + 3) % 4], 4));
                m[(g + 1) % 4] = _mm_sha256msg2_epu32(next, m[g % 4]);
            }
            // Moves the upper two lanes down for the second pair of rounds.
            msg = _mm_shuffle_epi32(msg, 0x0E);
            state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
            // Starts the words needed three passes later. This must follow the step above, which
            // still reads the unmodified words of the same slot.
            if (g >= 1 && g <= 12)
                m[(g + 3) % 4] = _mm_sha256msg1_epu32(m[(g + 3) % 4], m[g % 4]);
        }
        state0 = _mm_add_epi32(state0, abef);
        state1 = _mm_add_epi32(state1, cdgh);
    }

    // Undoes the initial shuffles, so the state returns to the plain a-to-h order that compress()
    // and hex_digest() use.
    tmp = _mm_shuffle_epi32(state0, 0x1B);       // FEBA
    state1 = _mm_shuffle_epi32(state1, 0xB1);    // DCHG
    state0 = _mm_blend_epi16(tmp, state1, 0xF0); // DCBA
    state1 = _mm_alignr_epi8(state1, tmp, 8);    // HGFE
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}

bool cpu_has_sha() {
    unsigned a = 0, b = 0, c = 0, d = 0;
    // SSE4.1 and SSSE3 are needed for the blend, byte shuffle and alignr steps. They are tested
    // first because the second query overwrites `c`.
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_SSE4_1) || !(c & bit_SSSE3))
        return false;
    return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_SHA);
}
#endif

using Compress = void (*)(std::array<std::uint32_t, 8>&, const unsigned char*, std::size_t);

Compress pick_compress(bool cpu_extensions) {
#if defined(__x86_64__)
    // The processor is queried once, on the first call; later hashers reuse the answer.
    static const bool has_sha = cpu_has_sha();
    if (cpu_extensions && has_sha)
        return compress_sha_ni;
#else
    (void)cpu_extensions;
#endif
    return compress;
}

constexpr std::size_t file_block = 1048576;

// Memory from the aligned form of new must be released with the matching aligned delete, which the
// default deleter would not call.
struct AlignedFree {
    void operator()(unsigned char* p) const { ::operator delete[](p, std::align_val_t{32}); }
};

struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

Sha256::Sha256(bool cpu_extensions) : compress_(pick_compress(cpu_extensions)) {
    reset();
}

void Sha256::reset() {
    state_ = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
              0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    // The bytes in block_ can stay, as a count of zero marks them as unused.
    block_used_ = 0;
    total_bytes_ = 0;
}

void Sha256::update(const void* data, std::size_t size) {
    auto* bytes = static_cast<const unsigned char*>(data);
    total_bytes_ += size;
    // With 10 bytes waiting and 100 arriving, 54 complete the block and the other 46 are stored
    // below.
    if (block_used_ > 0) {
        const std::size_t take = std::min(size, block_.size() - block_used_);
        std::memcpy(block_.data() + block_used_, bytes, take);
        block_used_ += take;
        bytes += take;
        size -= take;
        // Still short of a block: going on would reset the count and lose the waiting bytes.
        if (block_used_ < block_.size())
            return;
        compress_(state_, block_.data(), 1);
        block_used_ = 0;
    }
    const std::size_t whole = size / 64;
    // `whole` may be 0, in which case neither compress routine does anything.
    compress_(state_, bytes, whole);
    bytes += whole * 64;
    size -= whole * 64;
    std::memcpy(block_.data(), bytes, size);
    block_used_ = size;
}

std::string Sha256::hex_digest() {
    const std::uint64_t bits = total_bytes_ * 8;
    // update() leaves at most 63 bytes waiting, so there is always room for this marker byte.
    block_[block_used_++] = 0x80;
    // The length takes the last 8 bytes of a block. A 55-byte message fills 56 with the marker and
    // fits in one block; a 56-byte message needs a second.
    if (block_used_ > 56) {
        std::memset(block_.data() + block_used_, 0, 64 - block_used_);
        compress_(state_, block_.data(), 1);
        block_used_ = 0;
    }
    std::memset(block_.data() + block_used_, 0, 56 - block_used_);
    for (int i = 0; i < 8; ++i)
        block_[56 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    compress_(state_, block_.data(), 1);

    static constexpr char hex[] = "0123456789abcdef";
    std::string out(64, '0');
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            out[8 * i + j] = hex[(state_[i] >> (28 - 4 * j)) & 0xf];
    reset();
    return out;
}

bool file_sha256(const std::filesystem::path& file, std::string& digest, std::string& error) {
    digest.clear();
    error.clear();
    Fd in;
    do
        in.fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    while (in.fd < 0 && errno == EINTR);
    if (in.fd < 0) {
        error = "the file could not be opened for verification";
        return false;
    }
    ::posix_fadvise(in.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    std::unique_ptr<unsigned char[], AlignedFree> buffer(
        new (std::align_val_t{32}) unsigned char[file_block]);
    Sha256 hasher;
    for (;;) {
        // A read may return fewer bytes than asked for; the hasher accepts any size, so only 0
        // ends the loop.
        const ssize_t n = ::read(in.fd, buffer.get(), file_block);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = "the file could not be read for verification";
            return false;
        }
        hasher.update(buffer.get(), static_cast<std::size_t>(n));
    }
    digest = hasher.hex_digest();
    return true;
}

} // namespace vemo
