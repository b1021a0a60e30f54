#pragma once
// The settings store: keys under six roots, each key holding named values made of a data
// type number and bytes, behind the five calls the settings component needs (open a key,
// create or open a key, query a value, set a value, close a key). Each call returns a
// Windows-style result code so that the component reports the same errors as on Windows.
//
// The store lives in one text file a person can read and edit (while the program is
// closed): sections "[HKEY_CURRENT_USER\Software\...]" followed by lines
// "\"Name\"=\"text\"", "\"Name\"=dword:0000002a", "\"Name\"=hex:01,02" or
// "\"Name\"=hex(7):61,00,00"; "@" names the key's default value. Every change is saved
// at once, atomically. Names and texts are Windows-1252 bytes in memory and UTF-8 on disk.
//
// Several programs may use the same file at once (the window and the command line): a save
// takes an exclusive lock (flock on "<file>.lock"), reads the file again, applies the one
// change this program made and writes the result, so a change made meanwhile by another
// program is kept, and this store then holds what the file holds.
//
// The store is bounded (see the limits below) so that a hostile or damaged file cannot
// exhaust the program: a file beyond them is refused like any unreadable one. Lookups
// go through hash tables, and nothing walks the tree recursively.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/util/Status.h"

namespace zib {

// Roots of the store, in their one-byte order.
enum TRootKey : std::uint8_t {
    hkClassesRoot = 0,
    hkCurrentUser = 1,
    hkLocalMachine = 2,
    hkUsers = 3,
    hkCurrentConfig = 4,
    hkDynData = 5,
};
inline constexpr int kRootKeyCount = 6;

// "HKEY_CURRENT_USER" and the others, as the store's file names them.
const char* RootKeyName(TRootKey root);

// Result codes, with their Windows numbers.
inline constexpr std::int32_t ERROR_SUCCESS = 0;
inline constexpr std::int32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr std::int32_t ERROR_ACCESS_DENIED = 5;
inline constexpr std::int32_t ERROR_INVALID_HANDLE = 6;
inline constexpr std::int32_t ERROR_OUTOFMEMORY = 14;
inline constexpr std::int32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr std::int32_t ERROR_MORE_DATA = 234;

// Data type numbers. Any other number is kept as well; these are the ones with a name.
inline constexpr std::uint32_t REG_NONE = 0;
inline constexpr std::uint32_t REG_SZ = 1;
inline constexpr std::uint32_t REG_EXPAND_SZ = 2;
inline constexpr std::uint32_t REG_BINARY = 3;
inline constexpr std::uint32_t REG_DWORD = 4;
inline constexpr std::uint32_t REG_MULTI_SZ = 7;

// Limits of the store. A file beyond one of them cannot be read; a call that would go
// beyond one is refused (ERROR_INVALID_PARAMETER for a name, a depth or a size,
// ERROR_OUTOFMEMORY for a count).
inline constexpr std::size_t kMaxKeyDepth = 512;             // keys below a root
inline constexpr std::size_t kMaxKeyNameLength = 255;        // bytes of one key name
inline constexpr std::size_t kMaxValueNameLength = 16383;    // bytes of one value name
inline constexpr std::size_t kMaxValueSize = 1024 * 1024;    // bytes of one value's data
inline constexpr std::size_t kMaxKeys = 100000;              // keys in the whole store
inline constexpr std::size_t kMaxValues = 1000000;           // values in the whole store
inline constexpr std::size_t kMaxStoreFileSize = 64u << 20;  // bytes of the store's file

// A key opened by OpenKey or CreateKey; 0 is no key.
using HKey = std::uint32_t;

class RegistryStore {
public:
    // Writes the whole store text to the store's file; a failure gives a French reason.
    using Writer = std::function<Status(const std::string& path, const std::string& text)>;

    struct Key;
    struct Tree;

    // A store in memory only: changes are kept until it is destroyed, nothing is written.
    RegistryStore();
    ~RegistryStore();
    RegistryStore(const RegistryStore&) = delete;
    RegistryStore& operator=(const RegistryStore&) = delete;

    // The store kept in the file `path` (a UTF-8 path). A missing file is an empty store;
    // the file and its folder are created at the first change (0600 and 0700).
    // A file that exists but cannot be read or parsed is never written: the store's
    // Problem() then is a French text naming the file and the line, and the store works
    // in memory only, starting empty. Either way a store comes back, ready to use.
    static std::unique_ptr<RegistryStore> Open(const std::string& path);

    // The five calls. Key paths are relative to the root, their parts separated by
    // backslashes (empty parts are ignored, so "" is the root itself); key names and
    // value names compare without regard to ASCII case. The empty value name is the key's
    // default value.

    // Opens an existing key: ERROR_FILE_NOT_FOUND when it does not exist.
    std::int32_t OpenKey(TRootKey root, std::string_view subKey, HKey& key);
    // Opens a key, creating it and the keys above it when missing. The creation is saved
    // at once; when that fails nothing is created and the result is ERROR_ACCESS_DENIED.
    // A key name holding a control character is refused (ERROR_INVALID_PARAMETER).
    std::int32_t CreateKey(TRootKey root, std::string_view subKey, HKey& key);
    // Queries a value. `type` and `size` (when not null) receive its data type and its
    // size in bytes. With `data` null only the size is asked for; otherwise `*size` gives
    // the room in `data` on entry, and a value larger than that gives ERROR_MORE_DATA
    // (with the needed size in `*size`). An absent value gives ERROR_FILE_NOT_FOUND.
    std::int32_t QueryValue(HKey key, std::string_view name, std::uint32_t* type,
                            std::uint8_t* data, std::uint32_t* size) const;
    // Sets a value (any data type number, any bytes), replacing one of the same name.
    // Saved at once; when saving fails the old value stays and the result is
    // ERROR_ACCESS_DENIED.
    std::int32_t SetValue(HKey key, std::string_view name, std::uint32_t type,
                          const std::uint8_t* data, std::uint32_t size);
    // Closes a key: ERROR_INVALID_HANDLE for a key that is not open.
    std::int32_t CloseKey(HKey key);

    // Reads the file again so that this store shows what other programs saved meanwhile.
    // Keys still open stay valid. A failure (the store unchanged, its reason in French
    // naming the file) when the file cannot be read; success and nothing done for a store
    // that is not persistent.
    Status Refresh();

    // The file of the store; empty for a store in memory only.
    const std::string& Path() const { return path_; }
    // False when changes are not written (memory only, or a file that could not be read).
    bool Persistent() const { return !path_.empty() && problem_.empty(); }
    // The French text about the file that could not be read; empty otherwise.
    const std::string& Problem() const { return problem_; }
    // The reason of the last failed save (French), empty after a successful one.
    const std::string& LastSaveError() const { return lastSaveError_; }
    // Number of keys open at this moment.
    std::size_t OpenKeyCount() const { return handles_.size(); }

    // Replaces the way the file is written (tests use it to make saving fail).
    void SetWriter(Writer writer) { writer_ = std::move(writer); }

    // The store as the text of its file. A key gets a section when it holds values or has
    // no subkeys; the keys above the others are implied by their paths.
    std::string ToText() const;
    // Reads a store text into this store (which must be empty). A text that cannot be read
    // fails with "ligne N : " and a French reason, N the 1-based number of the bad line.
    Status LoadText(std::string_view text);

    struct Value {
        std::string name;
        std::uint32_t type = REG_NONE;
        std::vector<std::uint8_t> data;
    };
    struct Key {
        std::string name;
        Key* parent = nullptr;
        std::vector<Value> values;  // in the order they were first set
        std::vector<std::unique_ptr<Key>> subkeys;

        Key() = default;
        ~Key();  // frees the subkeys without recursion, however deep they go
        Key(const Key&) = delete;
        Key& operator=(const Key&) = delete;

        Key* Find(std::string_view child) const;
        Value* FindValue(std::string_view valueName);
        const Value* FindValue(std::string_view valueName) const;
        // Appends a new subkey (the caller knows that none has that name).
        Key* AddChild(std::string childName);
        // Replaces the value of that name or appends it; true when it was appended.
        bool PutValue(Value value);
        // Makes the name tables agree with `values` and `subkeys` again.
        void Reindex();

    private:
        // ASCII-lowercased names to positions in `values` and `subkeys`.
        std::unordered_map<std::string, std::size_t> valueIndex_;
        std::unordered_map<std::string, std::size_t> childIndex_;
    };

private:
    struct Change;
    Key* FindKey(TRootKey root, const std::vector<std::string>& parts) const;
    HKey NewHandle(Key* key);
    // Makes `change` in memory, or, for a persistent store, in the file under its lock and
    // then in memory. Returns the result code; `created` receives the key it names.
    std::int32_t Commit(const Change& change, Key** created);
    // Makes this store's tree equal to `source`, keeping every open key alive.
    void TakeTree(Tree& source);

    std::unique_ptr<Tree> tree_;
    std::map<HKey, Key*> handles_;
    HKey nextHandle_ = 1;
    std::string path_;
    std::string problem_;
    std::string lastSaveError_;
    Writer writer_;
};

// Splits a key path into its parts, dropping empty ones.
std::vector<std::string> SplitKeyPath(std::string_view path);

// True when two names are equal without regard to ASCII case.
bool NamesEqual(std::string_view a, std::string_view b);

// Writes a store text into `path`: its folder is created when missing (0700), the file is
// written atomically with mode 0600. A failure names the path in its French reason.
Status WriteStoreFile(const std::string& path, const std::string& text);

}  // namespace zib
