// Speed of the settings store on a huge file: reading 200 000 values (one key, and spread
// over many keys), finding values in it, and saving one change.
//
//   registry_bench [--benchmark_filter=...]
//
// Reading 200 000 values is expected to take well under a second.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "core/settings/RegistryStore.h"

namespace {

// `count` values, `perKey` to a key.
std::string StoreText(int count, int perKey) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i % perKey == 0)
            text += "\n[HKEY_CURRENT_USER\\Software\\Cle" + std::to_string(i) + "]\n";
        text += "\"Valeur" + std::to_string(i) + "\"=\"texte numéro " + std::to_string(i) + "\"\n";
    }
    return text;
}

void BM_LoadValues(benchmark::State& state) {
    const std::string text =
        StoreText(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    for (auto _ : state) {
        zib::RegistryStore store;
        if (zib::Status loaded = store.LoadText(text); !loaded)
            state.SkipWithError(loaded.message().c_str());
        benchmark::DoNotOptimize(store.OpenKeyCount());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadValues)->Args({200000, 200000})->Args({200000, 10})->Unit(benchmark::kMillisecond);

void BM_QueryValue(benchmark::State& state) {
    zib::RegistryStore store;
    if (zib::Status loaded = store.LoadText(StoreText(200000, 200000)); !loaded) {
        state.SkipWithError(loaded.message().c_str());
        return;
    }
    zib::HKey key = 0;
    store.OpenKey(zib::hkCurrentUser, "Software\\Cle0", key);
    int i = 0;
    for (auto _ : state) {
        std::uint32_t size = 0;
        benchmark::DoNotOptimize(
            store.QueryValue(key, "valeur" + std::to_string(i), nullptr, nullptr, &size));
        i = (i + 7919) % 200000;
    }
}
BENCHMARK(BM_QueryValue);

// One change saved into a file of 200 000 values: read again under the lock, written.
void BM_SaveOneChange(benchmark::State& state) {
    const std::string dir =
        std::filesystem::temp_directory_path() / ("registry_bench-" + std::to_string(::getpid()));
    const std::string path = dir + "/registre.reg";
    std::filesystem::create_directories(dir);
    if (zib::Status written = zib::WriteStoreFile(path, StoreText(200000, 100)); !written) {
        state.SkipWithError(written.message().c_str());
        return;
    }
    auto store = zib::RegistryStore::Open(path);
    zib::HKey key = 0;
    store->CreateKey(zib::hkCurrentUser, "Software\\Cle0", key);
    std::uint32_t n = 0;
    for (auto _ : state) {
        ++n;
        store->SetValue(key, "Compteur", zib::REG_DWORD, reinterpret_cast<const std::uint8_t*>(&n),
                        4);
    }
    store->CloseKey(key);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_SaveOneChange)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
