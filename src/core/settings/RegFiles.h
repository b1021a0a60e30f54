#pragma once
// TRegFile: reads and writes named, typed values under one key of the settings store.
// Every read and every write opens the key, does one value operation and closes the key
// again; no key stays open between calls.

#include <cstdint>
#include <string>
#include <vector>

#include "core/settings/RegistryStore.h"
#include "core/util/Status.h"

namespace zib {

// The dynamically typed value read and written by TRegFile. The kind numbers are the OLE
// Automation variant type codes; single, double, currency and date keep theirs in the
// 16-byte value record.
class TRegValue {
public:
    enum Kind : std::uint16_t {
        Empty = 0,  // what an unsupported stored value reads as
        Null = 1,   // what an absent value reads as
        Int16 = 2,
        Int32 = 3,
        Single = 4,
        Double = 5,
        Currency = 6,  // a signed 64-bit integer: the amount times 10,000
        Date = 7,      // days since 30 December 1899
        OleText = 8,   // the kinds from here on have no stored form
        Interface = 9,
        ErrorCode = 10,
        Boolean = 11,
        Nested = 12,
        Unknown = 13,
        Byte = 17,
        Text = 0x100,  // Windows-1252 bytes
        Array = 0x2000,
    };

    TRegValue() = default;  // empty

    static TRegValue MakeNull() { return TRegValue(Null); }
    static TRegValue FromInt16(std::int16_t v);
    static TRegValue FromInt32(std::int32_t v);
    static TRegValue FromBoolean(bool v);
    static TRegValue FromSingle(float v);
    static TRegValue FromDouble(double v);
    // `scaled` is the amount times 10,000 (12.3456 is 123456).
    static TRegValue FromCurrency(std::int64_t scaled);
    static TRegValue FromDate(double days);
    static TRegValue FromText(std::string cp1252);
    // A value of a kind without a payload here (OleText, Interface, Byte, Array...).
    static TRegValue OfKind(Kind kind) { return TRegValue(kind); }

    Kind kind() const { return kind_; }
    bool IsEmpty() const { return kind_ == Empty; }
    bool IsNull() const { return kind_ == Null; }

    // The payload of the matching kind; std::logic_error for any other kind.
    std::int32_t AsInteger() const;  // Int16 or Int32
    bool AsBoolean() const;
    float AsSingle() const;
    double AsDouble() const;          // Double or Date
    std::int64_t AsCurrency() const;  // times 10,000
    const std::string& AsText() const;

    bool operator==(const TRegValue&) const = default;

private:
    explicit TRegValue(Kind kind) : kind_(kind) {}
    TRegValue(Kind kind, std::int64_t i, double r) : kind_(kind), int_(i), real_(r) {}
    Kind kind_ = Empty;
    std::int64_t int_ = 0;
    double real_ = 0;
    std::string text_;
};

// Separates a relative key path from a value name: the last backslash of `name` that is
// not one of a pair of backslashes splits it. "Sub\Val" gives the path "\Sub" and the
// name "Val"; a name without a lone backslash gives an empty path and stays as it is.
std::string SplitValueName(std::string& name);

// Stored data to a value: REG_SZ to text (up to the first zero byte), REG_DWORD to a
// 32-bit integer, a 16-byte REG_BINARY value record to a single, double, currency or
// date; anything else is empty.
TRegValue BufferToValue(std::uint32_t dataType, const std::uint8_t* buffer, std::int32_t size);

// A value to stored data; false when the value's kind has no stored form (empty, null,
// and the kinds without one).
bool ValueToBuffer(const TRegValue& value, std::uint32_t& dataType,
                   std::vector<std::uint8_t>& buffer);

class TRegFile {
public:
    // The component works on `store`, which must outlive it.
    explicit TRegFile(RegistryStore& store) : store_(store) {}
    virtual ~TRegFile();
    TRegFile(const TRegFile&) = delete;
    TRegFile& operator=(const TRegFile&) = delete;

    TRootKey RootKey = hkCurrentUser;
    // The component's key below the root, Windows-1252, parts separated by backslashes.
    std::string Key;

    // The failures below carry the component's own texts ("Can't open a Key",
    // "Reg Error: 00000005", "Invalid variant type"), shown to the user as they are.
    // Whatever the outcome, no key is left open by ReadValue and WriteValue.

    // The value called `name` (optionally preceded by a relative key path), or null when it
    // is absent or has no data. The key is created when it does not exist.
    Result<TRegValue> ReadValue(const std::string& name);
    // Stores `value` under `name`, replacing any value of that name whatever its type.
    // Empty, null and kinds without a stored form fail with "Invalid variant type" and
    // write nothing.
    Status WriteValue(const std::string& name, const TRegValue& value);

    // The operations the two above are made of.

    // Opens `subKey` into KeyHandle: only an existing one when `openOnly` is true, when
    // `subKey` is empty or when the root is hkDynData (false when it fails and `openOnly`
    // is true, "Can't open a Key" otherwise); else creates it when missing.
    virtual Result<bool> OpenKey(const std::string& subKey, bool openOnly);
    // Closes KeyHandle, if any, and forgets it.
    virtual Status CloseKey();
    // "Reg Error: %8.8X" for a non-zero code; success for zero.
    static Status CheckError(std::int32_t code);
    // The size of the value's data, -1 when it cannot be queried; never fails.
    std::int32_t GetDataSize(const std::string& name, std::uint32_t& dataType);
    // Reads the value's data into `buffer` (room for `size` bytes); gives its data type.
    Result<std::uint32_t> ReadData(const std::string& name, std::uint8_t* buffer,
                                   std::int32_t size);
    // Writes `size` bytes of `buffer` as a value of type `dataType`.
    Status WriteData(const std::string& name, const std::uint8_t* buffer, std::int32_t size,
                     std::uint32_t dataType);

    HKey KeyHandle() const { return keyHandle_; }
    RegistryStore& Store() const { return store_; }

private:
    // Closes the key after a step failed; the first failure is the one reported.
    void AbandonKey() noexcept;

    RegistryStore& store_;
    HKey keyHandle_ = 0;
};

}  // namespace zib
