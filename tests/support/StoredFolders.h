#pragma once
// Stores the three folders as the desktop program does, in the settings store under
// `configHome` (a test's own XDG_CONFIG_HOME). Call it inside ASSERT_NO_FATAL_FAILURE.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "core/settings/Folders.h"
#include "core/settings/RegFiles.h"
#include "core/settings/RegistryStore.h"
#include "core/settings/StartupSettings.h"

namespace zibtest {

inline void StoreFolders(const std::string& configHome, const zib::Folders& folders) {
    ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    struct Unset {
        ~Unset() { ::unsetenv("XDG_CONFIG_HOME"); }
    } unset;
    std::unique_ptr<zib::RegistryStore> store = zib::OpenUserSettingsStore();
    ASSERT_EQ(store->Problem(), "");
    zib::TRegFile reg(*store);
    reg.Key = zib::SettingsKey();
    const zib::Status written = zib::WriteFolders(reg, folders);
    ASSERT_TRUE(written) << written.message();
}

}  // namespace zibtest
