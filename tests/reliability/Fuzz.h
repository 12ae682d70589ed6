#pragma once
// Seeded random input for the parser soak: purely random bytes mixed with
// mutations of valid inputs. Every case has its own seed, derived from the
// run's seed and the case number, so a failure names the one case to replay
// (KORVA_FUZZ_SEED=<run seed> reruns the same sequence).
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace korva::test {

// Sanitizer builds run a fraction of the cases so the whole suite stays
// within its time budget there; the normal build runs the full count.
constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__)
    true;
#else
    false;
#endif

int scaledCount(int full, int sanitizedDivisor = 10);

// KORVA_FUZZ_SEED when set, else a fixed seed so CI is repeatable.
std::uint64_t runSeed();

class Fuzz {
public:
    explicit Fuzz(std::uint64_t seed) : rng_(seed) {}

    std::uint64_t next() { return rng_(); }
    // Uniform in [lo, hi].
    std::int64_t between(std::int64_t lo, std::int64_t hi);
    bool chance(double p);
    template <class T>
    const T& pick(const std::vector<T>& items) {
        return items[static_cast<std::size_t>(between(0, static_cast<std::int64_t>(items.size()) - 1))];
    }

    std::string randomBytes(std::size_t maxLength);
    // Random text from JSON's own punctuation, digits and letters, which
    // reaches deeper into a parser than uniform bytes.
    std::string jsonish(std::size_t maxLength);
    // A number text that is often past 32 or 64 bits, with fractions,
    // exponents, signs and leading zeros.
    std::string numberText();
    // Encodings at and past the edges of UTF-8: overlong forms, surrogates,
    // code points above U+10FFFF, lone continuation bytes, a BOM, NUL.
    std::string utf8Edge();

    // One of: byte flips, truncation, duplication of a slice, insertion of
    // random bytes, a number or a UTF-8 edge at a random place, deep nesting
    // around the whole, or several of these in a row.
    std::string mutate(std::string_view valid);

    // Half random (bytes or JSON-like), half mutations of one of the seeds.
    std::string input(const std::vector<std::string>& seeds, std::size_t maxRandom = 256);

private:
    std::string mutateOnce(std::string text);
    std::mt19937_64 rng_;
};

// A short printable form of an input for failure messages.
std::string shown(std::string_view bytes, std::size_t limit = 160);

// The seed of case `index` of a run.
std::uint64_t caseSeed(std::uint64_t run, std::uint64_t index);

}  // namespace korva::test
