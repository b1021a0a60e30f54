#pragma once
// Helpers shared by the settings tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "core/settings/RegistryStore.h"
#include "core/util/Status.h"

namespace zibtest {

// Expects `status` to be a success; a failure is reported at the caller's line, with its
// reason.
inline void ExpectOk(const zib::Status& status,
                     std::source_location at = std::source_location::current()) {
    if (!status) ADD_FAILURE_AT(at.file_name(), at.line()) << "failed: " << status.message();
}

// The value of a result expected to succeed (a default value, and a failure reported at the
// caller's line, otherwise).
template <typename T>
T ValueOf(zib::Result<T> result, std::source_location at = std::source_location::current()) {
    ExpectOk(result.status(), at);
    return result ? std::move(result).value() : T{};
}

// The reason of a failure; "(no error)" for a success.
inline std::string ErrorOf(const zib::Status& status) {
    return status ? std::string("(no error)") : status.message();
}
template <typename T>
std::string ErrorOf(const zib::Result<T>& result) {
    return ErrorOf(result.status());
}

struct StoredValue {
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const StoredValue&) const = default;
};

// The value as the store holds it, read without TRegFile; nullopt when the key or the
// value does not exist.
inline std::optional<StoredValue> Stored(zib::RegistryStore& store, zib::TRootKey root,
                                         const std::string& key, const std::string& name) {
    zib::HKey h = 0;
    if (store.OpenKey(root, key, h) != zib::ERROR_SUCCESS) return std::nullopt;
    StoredValue v;
    std::uint32_t size = 0;
    std::optional<StoredValue> result;
    if (store.QueryValue(h, name, &v.type, nullptr, &size) == zib::ERROR_SUCCESS) {
        v.data.resize(size);
        std::uint32_t room = size;
        EXPECT_EQ(store.QueryValue(h, name, &v.type, v.data.data(), &room), zib::ERROR_SUCCESS);
        result = v;
    }
    EXPECT_EQ(store.CloseKey(h), zib::ERROR_SUCCESS);
    return result;
}

// Puts a value straight into the store, creating its key.
inline void Put(zib::RegistryStore& store, zib::TRootKey root, const std::string& key,
                const std::string& name, std::uint32_t type,
                const std::vector<std::uint8_t>& data) {
    zib::HKey h = 0;
    ASSERT_EQ(store.CreateKey(root, key, h), zib::ERROR_SUCCESS);
    ASSERT_EQ(store.SetValue(h, name, type, data.data(), static_cast<std::uint32_t>(data.size())),
              zib::ERROR_SUCCESS);
    ASSERT_EQ(store.CloseKey(h), zib::ERROR_SUCCESS);
}

inline std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Opens a file-backed store and expects it to read without a problem.
inline std::unique_ptr<zib::RegistryStore> OpenStore(const std::string& path) {
    auto store = zib::RegistryStore::Open(path);
    EXPECT_EQ(store->Problem(), "");
    return store;
}

// Sets (or, with nullptr, removes) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace zibtest
