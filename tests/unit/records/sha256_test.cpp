// SHA-256 against the examples of FIPS 180-4 (and, for the padding at the block's edges,
// against sha256sum(1)); bytes fed in pieces give the digest of the whole.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/sha256.h"

namespace orbi {
namespace {

std::string digestOf(const std::string& bytes) {
    Sha256 sum;
    sum.add(bytes);
    return sum.hexDigest();
}

TEST(Sha256, KnownDigests) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* digest;
    };
    const std::vector<Case> cases = {
        {"Abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"448Bits", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"MillionA", std::string(1000000, 'a'),
         "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
        // The length still fits the block / needs a block of its own / a whole block.
        {"55Bytes", std::string(55, 'x'),
         "d5e285683cd4efc02d021a5c62014694958901005d6f71e89e0989fac77e4072"},
        {"56Bytes", std::string(56, 'x'),
         "04c26261370ee7541549d16dee320c723e3fd14671e66a099afe0a377c16888e"},
        {"64Bytes", std::string(64, 'x'),
         "7ce100971f64e7001e8fe5a51973ecdfe1ced42befe7ee8d5fd6219506b5393c"},
    };
    for (const Case& c : cases) EXPECT_EQ(digestOf(c.bytes), c.digest) << c.name;
}

TEST(Sha256, PiecesGiveTheDigestOfTheWhole) {
    std::string bytes;
    for (int i = 0; i < 1000; ++i) bytes.push_back(static_cast<char>(i * 7));
    for (std::size_t piece : {1u, 63u, 64u, 65u, 999u}) {
        Sha256 sum;
        for (std::size_t at = 0; at < bytes.size(); at += piece) sum.add(bytes.substr(at, piece));
        EXPECT_EQ(sum.hexDigest(), digestOf(bytes)) << piece;
    }
}

}  // namespace
}  // namespace orbi
