// Decoding speed in MB of output per second, for our decruncher and for liblhasa's -lh5-
// decoder on the same archives; vs_lhasa is our speed divided by liblhasa's, measured with the
// two decoders interleaved so that both see the same machine load.

#include <benchmark/benchmark.h>

#include <cstring>
#include <ctime>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <lha_decoder.h>
}

#include "Lh5Packer.h"
#include "platform/Resources.h"
#include "archive/CYmDecruncher.h"
#include "player/CYmPlayer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

struct Archive {
    std::string Name;
    Bytes Data;      // the whole archive
    Bytes Original;  // what it unpacks to
};

Bytes RegisterDump(std::mt19937& rng, std::size_t frames) {
    Bytes b = {'Y', 'M', '3', '!'};
    for (int r = 0; r < 14; ++r) {
        std::uint8_t v = static_cast<std::uint8_t>(rng());
        for (std::size_t f = 0; f < frames; ++f) {
            if (rng() % 7 == 0) v = static_cast<std::uint8_t>(v + rng() % 9);
            b.push_back(v);
        }
    }
    return b;
}

Bytes Text(std::mt19937& rng, std::size_t n) {
    static const char* words[] = {"matrix ", "principal ",   "cut ",   "branch ", "node ",   "the ",     "of ",
                                  "Gauss ",  "elimination ", "step\n", "row ",    "column ", "identity "};
    std::string s;
    while (s.size() < n) s += words[rng() % std::size(words)];
    return Bytes(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(n));
}

Bytes Noise(std::mt19937& rng, std::size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng() % 64);  // mostly literals, short codes
    return b;
}

constexpr std::int64_t ArchiveCount = 5;

const std::vector<Archive>& Archives() {
    static const std::vector<Archive> archives = [] {
        std::mt19937 rng(1986);
        std::vector<Archive> list;
        auto add = [&](std::string name, Bytes original) {
            Bytes data = PackLh5Archive(name + ".BIN", original);
            list.push_back({std::move(name), std::move(data), std::move(original)});
        };
        add("register_dump", RegisterDump(rng, 10989));
        add("text", Text(rng, 512 * 1024));
        add("noise", Noise(rng, 256 * 1024));
        add("zeros", Bytes(512 * 1024, 0));
        const auto loaded = Resources::LoadResource(Resources::FindResource("YM", "FLYDREAM"));
        const std::uint8_t* p = Resources::LockResource(loaded);
        Bytes song(p, p + Resources::SizeofResource(loaded));
        Resources::FreeResource(loaded);
        CYmDecruncher d;
        if (!d.LoadFromMemory(song.data(), song.size())) throw std::runtime_error("the embedded song does not unpack");
        list.push_back({"flydream", song, Bytes(d.Image.get(), d.Image.get() + d.ImageSize())});
        return list;
    }();
    return archives;
}

void DecodeOurs(CYmDecruncher& d, const Archive& a) {
    if (!d.LoadFromMemory(a.Data.data(), a.Data.size())) throw std::runtime_error("decruncher refused " + a.Name);
    benchmark::DoNotOptimize(d.Image.get());
}

struct LhasaSource {
    const std::uint8_t* Data;
    std::size_t Left;
};

std::size_t ReadLhasaSource(void* buf, std::size_t len, void* user) {
    auto* src = static_cast<LhasaSource*>(user);
    const std::size_t n = std::min(len, src->Left);
    std::memcpy(buf, src->Data, n);
    src->Data += n;
    src->Left -= n;
    return n;
}

// liblhasa's -lh5- decoder over the member's packed data, into an image of the same size.
void DecodeLhasa(const Archive& a, Bytes& out) {
    const std::size_t start = a.Data[0] + 2u;
    std::uint32_t packed = 0;
    std::memcpy(&packed, a.Data.data() + 7, 4);
    LhasaSource src{a.Data.data() + start, packed};
    static char method[] = "-lh5-";
    LHADecoder* decoder = lha_decoder_new(lha_decoder_for_name(method), ReadLhasaSource, &src, a.Original.size());
    out.resize(a.Original.size());
    std::size_t filled = 0;
    while (filled < out.size()) {
        const std::size_t n = lha_decoder_read(decoder, out.data() + filled, out.size() - filled);
        if (n == 0) break;
        filled += n;
    }
    lha_decoder_free(decoder);
    if (filled != out.size()) throw std::runtime_error("liblhasa stopped early on " + a.Name);
    benchmark::DoNotOptimize(out.data());
}

double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double OutputMegabytes(const Archive& a) { return static_cast<double>(a.Original.size()) / 1e6; }

void BM_Lh5Decode(benchmark::State& state) {
    const Archive& a = Archives()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(a.Name);
    CYmDecruncher d;
    for (auto _ : state) DecodeOurs(d, a);
    if (!std::equal(a.Original.begin(), a.Original.end(), d.Image.get())) state.SkipWithError("wrong image");

    // The ratio, from both decoders run in turns for about a quarter of a second each, in
    // thread CPU time so that other work on the machine does not count.
    Bytes lhasaOut;
    double ours = 0, theirs = 0;
    for (int round = 0; round < 5 || ours + theirs < 0.5; ++round) {
        const double t0 = ThreadSeconds();
        DecodeOurs(d, a);
        const double t1 = ThreadSeconds();
        DecodeLhasa(a, lhasaOut);
        const double t2 = ThreadSeconds();
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    if (lhasaOut != a.Original) state.SkipWithError("liblhasa unpacks something else");
    state.counters["MB/s"] = benchmark::Counter(OutputMegabytes(a), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["vs_lhasa"] = theirs / ours;
}

void BM_LhasaDecode(benchmark::State& state) {
    const Archive& a = Archives()[static_cast<std::size_t>(state.range(0))];
    state.SetLabel(a.Name);
    Bytes out;
    for (auto _ : state) DecodeLhasa(a, out);
    state.counters["MB/s"] = benchmark::Counter(OutputMegabytes(a), benchmark::Counter::kIsIterationInvariantRate);
}

// Registered before the embedded resources are (both at start-up), so the archives themselves
// are made on first use.
void EachArchive(benchmark::internal::Benchmark* b) {
    for (std::int64_t i = 0; i < ArchiveCount; ++i) b->Arg(i);
}

BENCHMARK(BM_Lh5Decode)->Apply(EachArchive)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LhasaDecode)->Apply(EachArchive)->Unit(benchmark::kMicrosecond);

// Unpacking and parsing the embedded song, as the About window does at its creation.
void BM_LoadEmbeddedSong(benchmark::State& state) {
    CYmEngine engine;
    for (auto _ : state) {
        if (!engine.LoadSong("FLYDREAM.YM")) {
            state.SkipWithError("the embedded song does not load");
            break;
        }
    }
    state.counters["frames"] = engine.Facts().Frames;
}
BENCHMARK(BM_LoadEmbeddedSong)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
