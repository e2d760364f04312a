// The fuzz body over a few thousand deterministic pseudo-random inputs, so that every build
// (with the sanitizers) exercises the input side with arbitrary bytes. Inputs are biased
// towards command characters so that commands, parameters and streams actually happen.

#include <gtest/gtest.h>

#include <random>

#include "tests/fuzz/corpus_replay.h"
#include "tests/fuzz/sim_fuzz_body.h"

namespace orbi::test {
namespace {

TEST(SimFuzzReplay, ArbitraryInputNeverBreaksTheProgrammer) {
    static const std::string kAlphabet =
        "HFG[ujkMRhgiBPVLsTxyS^cd\\>?OIl0123456789ABCDEF<;:W=@]\r\r\r:S\n";
    std::mt19937 gen(743);
    for (int run = 0; run < 3000; ++run) {
        std::vector<std::uint8_t> input(2 + gen() % 400);
        for (auto& b : input) {
            const auto r = static_cast<unsigned>(gen());
            b = (r & 3) == 0 ? static_cast<std::uint8_t>(r >> 8)
                             : static_cast<std::uint8_t>(kAlphabet[(r >> 8) % kAlphabet.size()]);
        }
        // Keep some control and time steps: every so often an op byte from the upper range.
        for (std::size_t k = 2; k < input.size(); k += 1 + gen() % 16)
            input[k] = static_cast<std::uint8_t>(gen() & 0xFF);
        ASSERT_TRUE(runSimFuzz(input.data(), input.size())) << "run " << run;
    }
}

TEST(SimFuzzReplay, TheCorpus) { replayFuzzBody("sim_fuzz", runSimFuzz, "", 0, 0); }

}  // namespace
}  // namespace orbi::test
