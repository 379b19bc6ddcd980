// Reading large property lists: a settings file of many keys (XML) and a
// binary array of many integers, each at two sizes ten times apart. Reading
// is linear when the time per value ("ns/value") stays the same from the
// small size to the large one. For scale, the same bytes are also parsed by
// the list library alone (without making our values), the way they were read
// before.
#include <benchmark/benchmark.h>

#include <plist/plist.h>

#include <cstdint>
#include <string>
#include <vector>

#include "OWPropertyList.h"

namespace {

std::string settingsXML(int keys) {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (int i = 0; i < keys; ++i)
        xml += "\t<key>setting" + std::to_string(i) + "</key>\n\t<string>value " + std::to_string(i) + "</string>\n";
    return xml + "</dict>\n</plist>\n";
}

// A binary list of one array of distinct integers: four-byte offsets and references.
std::vector<uint8_t> integerArray(int count) {
    std::vector<uint8_t> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    auto be = [&](uint64_t v, int size) {
        for (int k = size - 1; k >= 0; --k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    };
    std::vector<uint64_t> offsets;
    offsets.push_back(out.size());
    out.push_back(0xAF);
    out.push_back(0x12);
    be(static_cast<uint64_t>(count), 4);
    for (int i = 1; i <= count; ++i) be(static_cast<uint64_t>(i), 4);
    for (int i = 0; i < count; ++i) {
        offsets.push_back(out.size());
        out.push_back(0x12);
        be(static_cast<uint64_t>(i) * 7919u, 4);
    }
    const uint64_t table = out.size();
    for (uint64_t o : offsets) be(o, 4);
    for (int k = 0; k < 6; ++k) out.push_back(0);
    out.push_back(4);
    out.push_back(4);
    be(offsets.size(), 8);
    be(0, 8);
    be(table, 8);
    return out;
}

void report(benchmark::State& state, std::size_t bytes, double values) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["values"] = values;
    state.counters["ns/value"] = benchmark::Counter(values * 1e-9, benchmark::Counter::kIsIterationInvariantRate |
                                                                       benchmark::Counter::kInvert);
}

void BM_ReadSettingsXML(benchmark::State& state) {
    const std::string xml = settingsXML(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto v = OWPlistParse(xml.data(), xml.size());
        if (!v || v->size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("not read");
        benchmark::DoNotOptimize(v);
    }
    report(state, xml.size(), static_cast<double>(state.range(0)));
}

void BM_ReadIntegerArrayBinary(benchmark::State& state) {
    const std::vector<uint8_t> bytes = integerArray(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto v = OWPlistParse(bytes.data(), bytes.size());
        if (!v || v->size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("not read");
        benchmark::DoNotOptimize(v);
    }
    report(state, bytes.size(), static_cast<double>(state.range(0)));
}

// The list library's parse alone, at the small sizes only (it grows faster
// than linearly, the large sizes take minutes).
void BM_LibraryParseSettingsXML(benchmark::State& state) {
    const std::string xml = settingsXML(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        plist_t root = nullptr;
        plist_from_memory(xml.data(), static_cast<uint32_t>(xml.size()), &root);
        benchmark::DoNotOptimize(root);
        plist_free(root);
    }
    report(state, xml.size(), static_cast<double>(state.range(0)));
}

void BM_LibraryParseIntegerArrayBinary(benchmark::State& state) {
    const std::vector<uint8_t> bytes = integerArray(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        plist_t root = nullptr;
        plist_from_memory(reinterpret_cast<const char*>(bytes.data()), static_cast<uint32_t>(bytes.size()), &root);
        benchmark::DoNotOptimize(root);
        plist_free(root);
    }
    report(state, bytes.size(), static_cast<double>(state.range(0)));
}

BENCHMARK(BM_ReadSettingsXML)->Arg(20000)->Arg(200000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadIntegerArrayBinary)->Arg(30000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryParseSettingsXML)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibraryParseIntegerArrayBinary)->Arg(30000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
