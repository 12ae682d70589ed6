/*
 * Generates hostile and half-valid input for fuzz tests from a seeded random stream. runSeed() and
 * caseSeed() turn one run number into a separate seed for each case, and input() then picks
 * between raw bytes, JSON-like fragments, an untouched seed text and a mutated one. The generators
 * draw from the same rng_, so an input depends on the seed and on every draw made before it;
 * adding or reordering a draw changes all that follows. shown() makes the resulting bytes
 * printable for messages.
 */
#include "Fuzz.h"

#include <cstdlib>
#include <cstdio>

namespace korva::test {

// Integer division with a floor of one, so a sanitized run does not skip a loop altogether: 1000
// with divisor 30 gives 33, and 5 with divisor 10 gives 1 instead of 0. The divisor must not be
// zero.
int scaledCount(int full, int sanitizedDivisor) {
    if (!kSanitized) return full;
    int scaled = full / sanitizedDivisor;
    return scaled < 1 ? 1 : scaled;
}

// The fixed default makes runs repeatable unless the variable is set. It is read as decimal, and
// text without leading digits counts as 0.
std::uint64_t runSeed() {
    if (const char* text = std::getenv("KORVA_FUZZ_SEED")) return std::strtoull(text, nullptr, 10);
    return 20240917;
}

std::uint64_t caseSeed(std::uint64_t run, std::uint64_t index) {
    // splitmix64 of the pair, so neighbouring cases get unrelated streams.
    std::uint64_t z = run + 0x9e3779b97f4a7c15ULL * (index + 1);
    // Unsigned arithmetic wraps, so overflow is harmless here. Each step can be undone because the
    // multipliers are odd, so within one run two different indices cannot end up with the same
    // seed.
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

// Both ends are included and lo must not exceed hi. The standard leaves the distribution's
// algorithm open, so a seed is sure to repeat its values only with the same standard library.
std::int64_t Fuzz::between(std::int64_t lo, std::int64_t hi) {
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng_);
}

bool Fuzz::chance(double p) { return std::bernoulli_distribution(p)(rng_); }

std::string Fuzz::randomBytes(std::size_t maxLength) {
    // The length is drawn first and may be 0, so an empty input is a regular outcome.
    std::string out(static_cast<std::size_t>(between(0, static_cast<std::int64_t>(maxLength))), '\0');
    for (char& c : out) c = static_cast<char>(between(0, 255));
    return out;
}

std::string Fuzz::jsonish(std::size_t maxLength) {
    static const std::vector<std::string> pieces = {
        "{", "}", "[", "]", ",", ":", "\"", "\\", "\\u", "\\ud800", "\\u0000", " ", "\n", "\t", "-", "+", ".", "e",
        "E", "0", "1", "9", "007", "true", "false", "null", "nul", "\"zeit\"", "\"id\"", "\"title\"", "\"1\"",
        "\"bodenbelag_textur\"", "\"bodenbelag_textur_1\"", "\"marktname\"", "\"valuesLoaded\"", "\"distance\"",
        "2147483647", "2147483648", "-2147483649", "1e400", "a", "\xc3\xa4", "/", "../"};
    std::string out;
    // The target is where the loop stops, not a cap: pieces go in whole, so the last one can run
    // past it and past maxLength. With a target of 5, four characters followed by the 21 of
    // "\"bodenbelag_textur_1\"" give 25.
    std::size_t target = static_cast<std::size_t>(between(0, static_cast<std::int64_t>(maxLength)));
    while (out.size() < target) out += pick(pieces);
    return out;
}

std::string Fuzz::numberText() {
    std::string out;
    if (chance(0.3)) out += pick(std::vector<std::string>{"-", "+", " ", "\t", "--"});
    if (chance(0.2)) out += std::string(static_cast<std::size_t>(between(1, 5)), '0');
    // The lengths sit around the integer limits: 2147483647 has 10 digits, and the largest signed
    // and unsigned 64-bit values have 19 and 20. 400 digits are beyond a double's range as well.
    std::size_t digits = static_cast<std::size_t>(pick(std::vector<std::int64_t>{1, 5, 9, 10, 11, 19, 20, 40, 400}));
    for (std::size_t i = 0; i < digits; ++i) out += static_cast<char>('0' + between(0, 9));
    if (chance(0.3)) {
        out += '.';
        for (int i = 0, n = static_cast<int>(between(0, 12)); i < n; ++i) out += static_cast<char>('0' + between(0, 9));
    }
    if (chance(0.3)) out += pick(std::vector<std::string>{"e5", "E-7", "e+308", "e400", "e-400", "e", "e99999999999"});
    if (chance(0.2)) out += pick(std::vector<std::string>{" ", "x", "\n", "\0"});
    // Assigns instead of appending: one time in ten the number built so far is dropped for an
    // exact boundary value or an odd spelling.
    if (chance(0.1)) out = pick(std::vector<std::string>{"2147483647", "-2147483648", "2147483648", "-2147483649",
                                                         "4294967296", "9223372036854775808", "-0", "0x10", "1_0"});
    return out;
}

std::string Fuzz::utf8Edge() {
    // Entries with a doubled backslash are escapes spelt out as text, meant for a JSON unescaper;
    // the others are raw bytes. One entry is returned whole.
    static const std::vector<std::string> edges = {
        std::string("\0", 1), "\xef\xbb\xbf", "\xc0\x80", "\xc1\xbf", "\xe0\x80\x80", "\xed\xa0\x80", "\xed\xbf\xbf",
        "\xf4\x90\x80\x80", "\xf5\x80\x80\x80", "\xff", "\xfe", "\x80", "\xbf", "\xc3", "\xe2\x82", "\xf0\x9f\x98",
        "\xf0\x9f\x98\x80", "\xc3\xa4", "\xe2\x80\xae", "\\ud83d", "\\udc00", "\\ud83d\\ude00", "\\u0000", "\\uFFFF"};
    return pick(edges);
}

std::string Fuzz::mutateOnce(std::string text) {
    // Gives an index of an existing byte, or with extra = 1 also the position after the last one:
    // for "abc" 0..2 and 0..3. On empty text at(1) could return 1, past the end, so the inserting
    // cases use 0 there instead of calling it.
    auto at = [&](std::size_t extra = 0) {
        return static_cast<std::size_t>(between(0, static_cast<std::int64_t>(text.size() + extra) - (text.empty() ? 0 : 1)));
    };
    switch (between(0, 7)) {
    case 0: {  // flip bits of a few bytes
        if (text.empty()) return randomBytes(8);
        for (int i = 0, n = static_cast<int>(between(1, 4)); i < n; ++i)
        {
            std::size_t k = at();
            // Flips a single bit. The same byte and bit can come up twice, which restores it.
            text[k] = static_cast<char>(text[k] ^ (1 << between(0, 7)));
        }
        return text;
    }
    case 1:  // truncation
        // at() stays below the size, so at least one byte is cut off.
        return text.substr(0, text.empty() ? 0 : at());
    case 2: {  // duplicate a slice in place, sometimes many times
        if (text.empty()) return text;
        std::size_t from = at();
        // from is at most size - 1, so the upper bound is at least 1 and the slice ends within the
        // text. With 6 bytes and from = 2 the length is 1..4.
        std::size_t len = static_cast<std::size_t>(between(1, static_cast<std::int64_t>(text.size() - from)));
        std::string slice = text.substr(from, len);
        int times = chance(0.1) ? static_cast<int>(between(10, 200)) : 1;
        std::string repeated;
        for (int i = 0; i < times; ++i) repeated += slice;
        // The copies go in front of the original slice: "abcd" with the slice "bc" becomes
        // "abcbcd".
        text.insert(from, repeated);
        return text;
    }
    case 3:  // random bytes somewhere
        text.insert(text.empty() ? 0 : at(1), randomBytes(6));
        return text;
    case 4:  // a number, often huge
        text.insert(text.empty() ? 0 : at(1), numberText());
        return text;
    case 5:  // a UTF-8 edge
        text.insert(text.empty() ? 0 : at(1), utf8Edge());
        return text;
    case 6: {  // deep nesting around everything or at a random place
        // The deepest object nesting adds 20000 * 5 bytes in front and 20000 behind, so the result
        // can be far longer than the text it started from.
        std::size_t depth = static_cast<std::size_t>(pick(std::vector<std::int64_t>{2, 63, 64, 65, 1000, 20000}));
        bool objects = chance(0.3);
        std::string open, close;
        for (std::size_t i = 0; i < depth; ++i) {
            open += objects ? "{\"a\":" : "[";
            close += objects ? "}" : "]";
        }
        if (chance(0.3)) close.clear();  // unbalanced
        return open + text + close;
    }
    default: {  // replace a slice with JSON-like noise
        if (text.empty()) return jsonish(16);
        std::size_t from = at();
        // A length of 0 is allowed and turns the replacement into a plain insertion.
        std::size_t len = static_cast<std::size_t>(between(0, static_cast<std::int64_t>(text.size() - from)));
        text.replace(from, len, jsonish(12));
        return text;
    }
    }
}

// Each round works on the result of the one before. The outcome may still equal the valid text,
// for instance when zero random bytes are inserted, so callers cannot count on it being broken.
std::string Fuzz::mutate(std::string_view valid) {
    std::string text(valid);
    for (int i = 0, n = static_cast<int>(between(1, 3)); i < n; ++i) text = mutateOnce(std::move(text));
    return text;
}

std::string Fuzz::input(const std::vector<std::string>& seeds, std::size_t maxRandom) {
    // Ten equally likely kinds: 0, 1 and 2 take one each, and 3 to 9 mutate a seed, 70% of the
    // inputs. Without seeds, 2 to 9 fall back to random bytes, since pick() needs something to
    // choose from.
    std::int64_t kind = between(0, 9);
    if (kind == 0) return randomBytes(maxRandom);
    if (kind == 1) return jsonish(maxRandom);
    if (seeds.empty()) return randomBytes(maxRandom);
    if (kind == 2) return pick(seeds);  // the valid input itself keeps the rules honest on good data
    return mutate(pick(seeds));
}

std::string shown(std::string_view bytes, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size() && out.size() < limit; ++i) {
        auto c = static_cast<unsigned char>(bytes[i]);
        // The backslash is escaped as well, so a \x in the output always stands for a byte and
        // never for text that looked like one.
        if (c >= 0x20 && c < 0x7f && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    if (out.size() >= limit) out += "... (" + std::to_string(bytes.size()) + " bytes)";
    return out;
}

}  // namespace korva::test
