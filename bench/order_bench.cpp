// Speed of the order tool: matching pasted descriptions against a large catalogue, and
// building the clip list when the dialog opens.
//
//   order_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "core/catalogue/CatalogueFiles.h"
#include "core/catalogue/Records.h"
#include "core/order/OrderMatching.h"
#include "core/text/Cp1252.h"

namespace {

// Descriptions in the style of the catalogue: a few words, accents, some italic tags,
// and many clips of one author sharing the first words.
std::string Description(std::mt19937& gen, int i) {
    static const char* const words[] = {"le",     "roi",    "de",   "la",      "forêt",
                                        "chante", "une",    "très", "vieille", "chanson",
                                        "à",      "minuit", "sous", "pluie",   "<i>Bonjour</i>",
                                        "été",    "qu'il",  "fait", "beau",    "hélas"};
    std::string s = "Extrait " + std::to_string(i % 997) + " :";
    const int n = std::uniform_int_distribution<int>(3, 9)(gen);
    for (int k = 0; k < n; ++k)
        s += std::string(" ") + words[std::uniform_int_distribution<int>(0, 19)(gen)];
    return zib::Cp1252(s);
}

struct Order {
    zib::ListeSons clipList;
    std::vector<std::string> pasted;  // UTF-8, as in the descriptions box
};

// `clips` clips; `lines` pasted lines: most are descriptions of clips (some twice, with
// blanks around), one in ten matches nothing.
Order MakeOrder(int clips, int lines) {
    std::mt19937 gen(42);
    Order o;
    o.clipList.reserve(clips);
    for (int i = 0; i < clips; ++i)
        o.clipList.push_back(
            {"son" + std::to_string(i) + ".wav", zib::WithoutItalicTags(Description(gen, i))});
    std::uniform_int_distribution<int> pick(0, clips - 1);
    for (int j = 0; j < lines; ++j) {
        if (j % 10 == 9)
            o.pasted.push_back("Description inconnue " + std::to_string(j));
        else
            o.pasted.push_back("  " + zib::Cp1252ToUtf8(o.clipList[pick(gen)].Description) + " \t");
    }
    return o;
}

// "Générer liste" as a whole: cleaning, conversion and matching.
void BM_GenerateList(benchmark::State& state) {
    const Order o = MakeOrder(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    std::size_t found = 0;
    for (auto _ : state) {
        zib::GeneratedList r = zib::GenerateList(o.clipList, o.pasted);
        found = r.fileNames.size();
        benchmark::DoNotOptimize(r);
    }
    state.counters["fichiers"] = static_cast<double>(found);
}
BENCHMARK(BM_GenerateList)
    ->Args({100000, 10000})
    ->Args({100000, 100})
    ->Args({1000, 10000})
    ->Unit(benchmark::kMillisecond);

// Opening the dialog: the clip list read from a Sons.db of that many records.
void BM_BuildListeSons(benchmark::State& state) {
    const int clips = static_cast<int>(state.range(0));
    char tmpl[] = "/tmp/order-bench-XXXXXX";
    if (!::mkdtemp(tmpl)) {
        state.SkipWithError("mkdtemp");
        return;
    }
    const std::string dir = std::string(tmpl) + "/";
    {
        std::mt19937 gen(7);
        std::vector<std::uint8_t> data(static_cast<std::size_t>(clips) * zib::TSonRec::kSize);
        for (int i = 0; i < clips; ++i) {
            zib::TSonRec r;
            r.Auteur = i % 121;
            r.Fichier = "son" + std::to_string(i) + ".wav";
            r.Description = Description(gen, i);
            r.DateAjout = 40000.0 + i / 50.0;
            r.Taille = 100000;
            r.Encode(data.data() + static_cast<std::size_t>(i) * zib::TSonRec::kSize);
        }
        std::FILE* f = std::fopen((dir + "Sons.db").c_str(), "wb");
        std::fwrite(data.data(), 1, data.size(), f);
        std::fclose(f);
    }
    {
        zib::CSonFile file(dir + "Sons.db", dir, zib::Access::ReadOnly);
        for (auto _ : state) {
            zib::ListeSons list = zib::BuildListeSons(file);
            benchmark::DoNotOptimize(list);
        }
    }
    std::filesystem::remove_all(tmpl);
}
BENCHMARK(BM_BuildListeSons)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
