#include <gtest/gtest.h>

#include <filesystem>

#include "TempDir.h"
#include "core/settings/RegFiles.h"
#include "core/settings/RegistryStore.h"
#include "core/settings/StartupSettings.h"
#include "core/settings/WindowSizes.h"

using namespace zib;

namespace {

// A size kept is read back by the next run (a store opened again from its file); a value
// that is no size, or an absurd one, reads as no size.
TEST(WindowSizes, KeptInTheStoreFileAndBadValuesReadAsNone) {
    zibtest::TempDir dir;
    const std::string path = dir.file("registre.reg");
    {
        auto store = RegistryStore::Open(path);
        TRegFile reg(*store);
        reg.Key = SettingsKey();
        EXPECT_EQ(ReadWindowSize(reg, "Verification"), std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(path));  // reading wrote nothing
        ASSERT_TRUE(WriteWindowSize(reg, "Verification", {812, 377}));
    }
    auto store = RegistryStore::Open(path);
    ASSERT_TRUE(store->Problem().empty()) << store->Problem();
    TRegFile reg(*store);
    reg.Key = SettingsKey();
    EXPECT_EQ(ReadWindowSize(reg, "Verification"), (WindowSize{812, 377}));
    EXPECT_EQ(ReadWindowSize(reg, "Import"), std::nullopt);

    for (const char* bad : {"812", "812x", "x377", "812x377x1", "99x377", "812x20001", " 812x377",
                            "-812x377", "812×377"}) {
        ASSERT_TRUE(reg.WriteValue("Fenetres\\Import", TRegValue::FromText(bad)));
        EXPECT_EQ(ReadWindowSize(reg, "Import"), std::nullopt) << bad;
    }
    ASSERT_TRUE(reg.WriteValue("Fenetres\\Import", TRegValue::FromInt32(812)));
    EXPECT_EQ(ReadWindowSize(reg, "Import"), std::nullopt);
}

}  // namespace
