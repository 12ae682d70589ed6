// Storage costs against the raw libraries doing the same work in the same
// run: picture decode + re-encode (what the catalogue loader does for every
// download) and preference writes and reads.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "platform/engine/Log.h"
#include "platform/storage/ImageCodec.h"
#include "platform/storage/Preferences.h"

using namespace korva;

namespace {

// A picture with smooth areas and some detail, so the entropy coder has
// realistic work; encoded once at quality 75 as the input of both sides.
const std::vector<std::uint8_t>& sourceJpeg(int width, int height) {
    // One picture per width and height pair is kept for the whole process. The returned reference
    // stays valid as more sizes are added, because std::map does not move its elements.
    static std::map<std::pair<int, int>, std::vector<std::uint8_t>> cache;
    auto& bytes = cache[{width, height}];
    // operator[] has just inserted an empty vector for a new size, so empty means not built yet.
    if (bytes.empty()) {
        // The fixed seed gives the same noise on every run, so both codecs and repeated runs work
        // on an identical picture.
        std::mt19937 random(42);
        DecodedImage image{width, height, PixelBytes(static_cast<std::size_t>(width) * height * 4)};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::uint8_t* p = &image.rgba[(static_cast<std::size_t>(y) * width + x) * 4];
                p[0] = static_cast<std::uint8_t>((x * 3 + y) & 0xFF);
                // The green channel is flat over 8 pixels, then steps by 40, with noise of 0 to 15
                // on top; the mask wraps it. At x = 56 with noise 5: 7 * 40 + 5 = 285, stored as
                // 29.
                p[1] = static_cast<std::uint8_t>(((x / 8) * 40 + (random() & 15)) & 0xFF);
                p[2] = static_cast<std::uint8_t>((y * 2) & 0xFF);
                p[3] = 255;
            }
        bytes = *encodeJpeg(image, 75);
    }
    return bytes;
}

// The input is fetched before the loop, so building it is not timed. Throughput counts raw RGBA
// bytes, not JPEG bytes: 1286 x 194 x 4 = 997,936 per iteration.
void BM_JpegReencode_Korva(benchmark::State& state) {
    const auto& input = sourceJpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        auto image = decodeImage(input);
        auto output = encodeJpeg(*image, 75);
        benchmark::DoNotOptimize(output->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * state.range(1) * 4);
}

void BM_JpegReencode_RawTurboJpeg(benchmark::State& state) {
    const auto& input = sourceJpeg(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    // Both handles are made once and reused, so their setup stays out of the timing.
    tjhandle decoder = tjInitDecompress();
    tjhandle encoder = tjInitCompress();
    for (auto _ : state) {
        int width = 0, height = 0, subsampling = 0, colourspace = 0;
        // The header has to be read first, since its width and height size the pixel buffer below.
        tjDecompressHeader3(decoder, input.data(), input.size(), &width, &height, &subsampling, &colourspace);
        std::vector<std::uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
        // A pitch of 0 means tightly packed rows, here width * 4 bytes, which is how the buffer
        // was sized.
        tjDecompress2(decoder, input.data(), input.size(), rgba.data(), width, 0, height, TJPF_RGBA, 0);
        // Starting from null lets tjCompress2 allocate the output itself; that memory must go back
        // through tjFree.
        unsigned char* out = nullptr;
        unsigned long size = 0;
        tjCompress2(encoder, rgba.data(), width, 0, height, TJPF_RGBA, &out, &size, TJSAMP_420, 75, 0);
        // The copy has to come before tjFree, which releases the buffer it reads from.
        std::vector<std::uint8_t> output(out, out + size);
        tjFree(out);
        benchmark::DoNotOptimize(output.data());
    }
    tjDestroy(decoder);
    tjDestroy(encoder);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0) * state.range(1) * 4);
}

// The arguments are width, then height. Keep both lists equal, or the two sides no longer work on
// the same pictures.
BENCHMARK(BM_JpegReencode_Korva)->Args({1286, 194})->Args({2048, 2048})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegReencode_RawTurboJpeg)->Args({1286, 194})->Args({2048, 2048})->Unit(benchmark::kMillisecond);

// Created on the first call and the same path afterwards. The process id keeps two runs at the
// same time out of each other's stores.
std::string benchFolder() {
    static std::string folder = [] {
        std::string path = (std::filesystem::temp_directory_path() / ("korva-storage-bench-" + std::to_string(::getpid()))).string();
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

// Also removes SQLite's write-ahead log and shared-memory files, which belong to the database
// beside them. Files that do not exist are skipped. Call it before opening the store: the library
// may run a benchmark function several times, and each call should begin empty.
void removeStore(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
}

constexpr int kPrefCount = 1000;

std::string prefKey(int i) { return "JSDataBB_" + std::to_string(i); }

// 1 000 single writes, each its own committed transaction.
void BM_Prefs1000Writes_Korva(benchmark::State& state) {
    std::string path = benchFolder() + "/korva.sqlite";
    removeStore(path);
    auto prefs = Preferences::open(path);
    // Each iteration writes a new number, so no pass stores the value already there: the first
    // inserts 1 under every key, the second updates them all to 2.
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < kPrefCount; ++i) prefs->setInt(prefKey(i), round);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPrefCount);
}

void BM_Prefs1000Writes_RawSqlite(benchmark::State& state) {
    std::string path = benchFolder() + "/raw.sqlite";
    removeStore(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // With no BEGIN around the writes, each step below commits by itself, and synchronous=FULL
    // syncs the log at every commit. The table must exist before the upsert is prepared.
    sqlite3_exec(db,
                 "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
                 "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* upsert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO prefs (key, kind, value) VALUES (?1, 0, ?2) "
                       "ON CONFLICT (key) DO UPDATE SET kind = excluded.kind, value = excluded.value",
                       -1, &upsert, nullptr);
    int round = 0;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < kPrefCount; ++i) {
            std::string key = prefKey(i);
            // SQLITE_TRANSIENT makes SQLite copy the key, because the binding outlives this loop's
            // local string.
            sqlite3_bind_text(upsert, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(upsert, 2, round);
            sqlite3_step(upsert);
            // A stepped statement must be reset before new values can be bound to it.
            sqlite3_reset(upsert);
        }
    }
    // Finalize comes first, as sqlite3_close refuses to close a connection that still has
    // statements.
    sqlite3_finalize(upsert);
    sqlite3_close(db);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPrefCount);
}

// The favourites write-back path: the same 1 000 keys in one batch.
void BM_Prefs1000WritesOneBatch_Korva(benchmark::State& state) {
    // Building the keys and the vector happens inside the timed loop, so the result covers more
    // than writeBatch alone.
    std::string path = benchFolder() + "/batch.sqlite";
    removeStore(path);
    auto prefs = Preferences::open(path);
    int round = 0;
    for (auto _ : state) {
        ++round;
        std::vector<PrefWrite> writes;
        writes.reserve(kPrefCount);
        for (int i = 0; i < kPrefCount; ++i) writes.push_back(PrefWrite::setInt(prefKey(i), round));
        prefs->writeBatch(writes);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPrefCount);
}

// The store is filled once, untimed, with value i under key i, so each pass sums to 499,500.
// Handing the sum to DoNotOptimize keeps the reads from being dropped.
void BM_Prefs1000Reads_Korva(benchmark::State& state) {
    std::string path = benchFolder() + "/reads.sqlite";
    removeStore(path);
    auto prefs = Preferences::open(path);
    std::vector<PrefWrite> writes;
    for (int i = 0; i < kPrefCount; ++i) writes.push_back(PrefWrite::setInt(prefKey(i), i));
    prefs->writeBatch(writes);
    for (auto _ : state) {
        long sum = 0;
        for (int i = 0; i < kPrefCount; ++i) sum += prefs->getInt(prefKey(i));
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPrefCount);
}

void BM_Prefs1000Reads_RawSqlite(benchmark::State& state) {
    std::string path = benchFolder() + "/rawreads.sqlite";
    removeStore(path);
    {
        // Preferences fills this store too, so the raw query reads the same table layout. The
        // block ends its lifetime before the raw connection opens.
        auto prefs = Preferences::open(path);
        std::vector<PrefWrite> writes;
        for (int i = 0; i < kPrefCount; ++i) writes.push_back(PrefWrite::setInt(prefKey(i), i));
        prefs->writeBatch(writes);
    }
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* select = nullptr;
    sqlite3_prepare_v2(db, "SELECT kind, value FROM prefs WHERE key = ?1", -1, &select, nullptr);
    for (auto _ : state) {
        long sum = 0;
        for (int i = 0; i < kPrefCount; ++i) {
            std::string key = prefKey(i);
            sqlite3_bind_text(select, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
            // A missing key gives no row and a kind other than 0 is passed over; neither adds to
            // the sum.
            if (sqlite3_step(select) == SQLITE_ROW && sqlite3_column_int(select, 0) == 0)
                sum += sqlite3_column_int(select, 1);
            sqlite3_reset(select);
        }
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_finalize(select);
    sqlite3_close(db);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kPrefCount);
}

BENCHMARK(BM_Prefs1000Writes_Korva)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Prefs1000Writes_RawSqlite)->Unit(benchmark::kMillisecond);
// The batch run has no raw counterpart; the other write and read runs do.
BENCHMARK(BM_Prefs1000WritesOneBatch_Korva)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Prefs1000Reads_Korva)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Prefs1000Reads_RawSqlite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Log::setSink(nullptr);
    benchmark::Initialize(&argc, argv);
    // These suffixes are the name endings of the raw benchmarks above, so a renamed benchmark must
    // keep its ending.
    RatioReporter reporter{"_RawTurboJpeg", "_RawSqlite"};
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    // Runs after all benchmarks, when their stores are closed. The error code overload keeps a
    // failed cleanup from throwing, and the exit code stays 0.
    std::filesystem::remove_all(benchFolder(), ec);
    return 0;
}
