/*
 * Checks the SHA-256 hasher against published test vectors, against itself with the input cut in
 * different ways, and, for files, against an outside tool. Processor instructions and portable
 * rounds must give the same digests. Bytes go in through one or more update() calls and
 * hex_digest() ends the message.
 */
#include "captions/sha256.h"

#include "testing/caption_models.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace vemo {
namespace {

namespace fs = std::filesystem;

// Hashes everything in one update(), which gives the reference for the tests that feed the same
// bytes in pieces.
std::string digest_of(std::string_view bytes, bool cpu_extensions = true) {
    Sha256 hasher(cpu_extensions);
    hasher.update(bytes);
    return hasher.hex_digest();
}

TEST(Sha256, Fips180Vectors) {
    struct Case {
        std::string message;
        const char* digest;
    };
    // The third message is 56 bytes long: with the marker byte and the eight length bytes it needs
    // 65, so the padding spills into a second 64-byte block.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    // The processor's SHA instructions (where present) and the portable rounds.
    for (const bool cpu : {true, false})
        for (const Case& c : cases) {
            SCOPED_TRACE(cpu ? "cpu extensions" : "portable");
            EXPECT_EQ(digest_of(c.message, cpu), c.digest) << c.message.size() << " bytes";
            // Byte by byte for the short ones, odd pieces for the long one: padding and carried
            // partial blocks must not depend on how the bytes arrive.
            Sha256 pieces(cpu);
            // 4093 is 63 blocks and 61 bytes, so pieces keep ending inside a block. For the empty
            // message the loop does not run, and the digest is taken without any update.
            const std::size_t step = c.message.size() > 1000 ? 4093 : 1;
            for (std::size_t at = 0; at < c.message.size(); at += step)
                pieces.update(std::string_view(c.message).substr(at, step));
            EXPECT_EQ(pieces.hex_digest(), c.digest) << c.message.size() << " bytes in pieces";
        }
}

TEST(Sha256, AnySplitAcrossOneMebibyteGivesTheSameDigest) {
    std::mt19937 random(11);
    std::string data(3 * 1048576 + 1234, '\0');
    for (char& ch : data)
        ch = static_cast<char>(random());
    const std::string whole = digest_of(data);
    EXPECT_EQ(digest_of(data, false), whole);
    const std::size_t mib = 1048576;
    // The numbers are offsets into the data and not lengths. They lie on and around block ends and
    // the 1 MiB mark.
    const std::vector<std::vector<std::size_t>> splits = {
        {mib}, {mib - 1, mib + 1}, {63, 64, 65, mib}, {1, mib - 2, 2, 2 * mib}, {55, 56, 57}};
    for (const auto& cuts : splits) {
        Sha256 hasher;
        std::size_t at = 0;
        for (const std::size_t cut : cuts) {
            // Drops a cut that is not ahead of the last one, as its length would be zero or wrap
            // around. In the fourth list the 2 is skipped after 1048574.
            if (cut <= at)
                continue;
            hasher.update(data.data() + at, cut - at);
            at = cut;
        }
        hasher.update(data.data() + at, data.size() - at);
        EXPECT_EQ(hasher.hex_digest(), whole) << "first cut " << cuts.front();
    }
    // A digest starts the hasher afresh.
    Sha256 reused;
    reused.update("junk");
    reused.hex_digest();
    reused.update("abc");
    EXPECT_EQ(reused.hex_digest(), digest_of("abc"));
}

TEST(Sha256, FileDigests) {
    const fs::path dir = testing::scratch_folder("sha");
    // Both strings start with old text, to show that a call overwrites the digest and clears the
    // error.
    std::string digest = "stale";
    std::string error = "stale";
    ASSERT_TRUE(file_sha256(testing::write_file(dir / "empty", ""), digest, error));
    EXPECT_EQ(digest, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(error, "");

    std::mt19937 random(5);
    std::string data(2 * 1048576 + 77, '\0');
    for (char& ch : data)
        ch = static_cast<char>(random());
    const fs::path file = testing::write_file(dir / "big", data);
    ASSERT_TRUE(file_sha256(file, digest, error)) << error;
    EXPECT_EQ(digest, testing::sha256_of_file(file)); // the sha256sum tool

    EXPECT_FALSE(file_sha256(dir / "missing", digest, error));
    EXPECT_EQ(error, "the file could not be opened for verification");
    // A failure also empties the digest, so the one from the previous file cannot be mistaken for
    // a result.
    EXPECT_EQ(digest, "");
    // A folder can be opened but not read, which reaches the second error message.
    EXPECT_FALSE(file_sha256(dir, digest, error));
    EXPECT_EQ(error, "the file could not be read for verification");
}

} // namespace
} // namespace vemo
