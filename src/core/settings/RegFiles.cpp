#include "core/settings/RegFiles.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/util/LittleEndian.h"

namespace zib {

namespace {

// A wrong accessor is a mistake in the calling code, hence logic_error rather than ERegFileError.
// Being noreturn, it lets each accessor go straight on to its payload after the check.
[[noreturn]] void WrongKind(const char* wanted) {
    throw std::logic_error(std::string("TRegValue: not a ") + wanted);
}

}  // namespace

// ---- TRegValue ----

TRegValue TRegValue::FromInt16(std::int16_t v) { return TRegValue(Int16, v, 0); }
TRegValue TRegValue::FromInt32(std::int32_t v) { return TRegValue(Int32, v, 0); }
TRegValue TRegValue::FromBoolean(bool v) { return TRegValue(Boolean, v ? 1 : 0, 0); }
// The float is widened to the shared double field; each float value fits there exactly, so
// AsSingle narrows it back without loss.
TRegValue TRegValue::FromSingle(float v) { return TRegValue(Single, 0, v); }
TRegValue TRegValue::FromDouble(double v) { return TRegValue(Double, 0, v); }
TRegValue TRegValue::FromCurrency(std::int64_t scaled) { return TRegValue(Currency, scaled, 0); }
TRegValue TRegValue::FromDate(double days) { return TRegValue(Date, 0, days); }

TRegValue TRegValue::FromText(std::string cp1252) {
    TRegValue r(Text);
    r.text_ = std::move(cp1252);
    return r;
}

std::int32_t TRegValue::AsInteger() const {
    // Both kinds were filled from at most 32 bits, so the cast below loses nothing.
    if (kind_ != Int16 && kind_ != Int32) WrongKind("16-bit or 32-bit integer");
    return static_cast<std::int32_t>(int_);
}

bool TRegValue::AsBoolean() const {
    if (kind_ != Boolean) WrongKind("boolean");
    return int_ != 0;
}

float TRegValue::AsSingle() const {
    if (kind_ != Single) WrongKind("single");
    return static_cast<float>(real_);
}

double TRegValue::AsDouble() const {
    if (kind_ != Double && kind_ != Date) WrongKind("double or date");
    return real_;
}

std::int64_t TRegValue::AsCurrency() const {
    if (kind_ != Currency) WrongKind("currency");
    return int_;
}

const std::string& TRegValue::AsText() const {
    if (kind_ != Text) WrongKind("text");
    return text_;
}

// ---- free functions ----

std::string SplitValueName(std::string& name) {
    // Scan from the end; a backslash whose left neighbour is a backslash forms a pair that
    // belongs to the name, and the scan goes on left of the pair.
    std::ptrdiff_t i = static_cast<std::ptrdiff_t>(name.size()) - 1;
    // For Dir\a\\b the scan steps over the pair and stops at the lone backslash at index 3, giving
    // the path \Dir and the name a\\b, with both backslashes kept. In a run of three, the right
    // two form the pair and the leftmost one splits.
    while (i >= 0) {
        if (name[i] == '\\') {
            if (i > 0 && name[i - 1] == '\\') {
                i -= 2;
                continue;
            }
            break;
        }
        --i;
    }
    if (i < 0) return {};
    std::string subPath = name.substr(0, static_cast<std::size_t>(i));
    name = name.substr(static_cast<std::size_t>(i) + 1);
    // The leading backslash lets callers append the path directly to Key. An empty path stays
    // empty, so \Val means the value Val in Key itself.
    if (!subPath.empty() && subPath[0] != '\\') subPath.insert(subPath.begin(), '\\');
    return subPath;
}

TRegValue BufferToValue(std::uint32_t dataType, const std::uint8_t* buffer, std::int32_t size) {
    if (size < 0 || (size > 0 && !buffer)) return {};
    const auto n = static_cast<std::size_t>(size);
    switch (dataType) {
        case REG_SZ: {
            // A size of 0 may come with a null buffer, which memchr must not be given.
            const void* zero = n ? std::memchr(buffer, 0, n) : nullptr;
            std::size_t len =
                zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - buffer)
                     : n;
            return TRegValue::FromText(std::string(reinterpret_cast<const char*>(buffer), len));
        }
        case REG_DWORD:
            // Fewer than 4 bytes hold no 32-bit integer: never read past the data.
            if (n < 4) return {};
            return TRegValue::FromInt32(
                static_cast<std::int32_t>(static_cast<std::uint32_t>(GetLe(buffer, 4))));
        case REG_BINARY: {
            // The value record has one fixed size, so binary data of another length reads as
            // empty.
            if (n != 16) return {};
            std::uint16_t code = static_cast<std::uint16_t>(GetLe(buffer, 2));
            std::uint64_t bits = GetLe(buffer + 8, 8);
            switch (code) {
                case TRegValue::Single: {
                    // A single fills only the first four of the eight value bytes; the low half of
                    // the word holds it.
                    std::uint32_t b32 = static_cast<std::uint32_t>(bits);
                    float f;
                    // Copying the bytes reinterprets the bit pattern without a numeric conversion
                    // and without breaking the aliasing rules.
                    std::memcpy(&f, &b32, 4);
                    return TRegValue::FromSingle(f);
                }
                case TRegValue::Double:
                case TRegValue::Date: {
                    double d;
                    std::memcpy(&d, &bits, 8);
                    return code == TRegValue::Double ? TRegValue::FromDouble(d)
                                                     : TRegValue::FromDate(d);
                }
                case TRegValue::Currency:
                    return TRegValue::FromCurrency(static_cast<std::int64_t>(bits));
                default:
                    return {};
            }
        }
        default:
            return {};
    }
}

bool ValueToBuffer(const TRegValue& value, std::uint32_t& dataType,
                   std::vector<std::uint8_t>& buffer) {
    switch (value.kind()) {
        case TRegValue::Int16:
        case TRegValue::Int32:
        case TRegValue::Boolean: {
            // True is stored as -1, all bits set (FFFFFFFF). The stored type is the same for the
            // three kinds, so a Boolean or Int16 reads back as Int32: true returns as the integer
            // -1.
            std::int32_t n = value.kind() == TRegValue::Boolean ? (value.AsBoolean() ? -1 : 0)
                                                                : value.AsInteger();
            buffer.assign(4, 0);
            PutLe(buffer.data(), static_cast<std::uint32_t>(n), 4);
            dataType = REG_DWORD;
            return true;
        }
        case TRegValue::Single:
        case TRegValue::Double:
        case TRegValue::Currency:
        case TRegValue::Date: {
            // The value record: type code at 0, bytes 2 to 7 reserved (zero), value at 8.
            buffer.assign(16, 0);
            PutLe(buffer.data(), value.kind(), 2);
            std::uint64_t bits = 0;
            if (value.kind() == TRegValue::Single) {
                float f = value.AsSingle();
                std::uint32_t b32;
                std::memcpy(&b32, &f, 4);
                bits = b32;
                PutLe(buffer.data() + 8, bits, 4);
            } else {
                if (value.kind() == TRegValue::Currency) {
                    bits = static_cast<std::uint64_t>(value.AsCurrency());
                } else {
                    double d = value.AsDouble();
                    std::memcpy(&bits, &d, 8);
                }
                PutLe(buffer.data() + 8, bits, 8);
            }
            dataType = REG_BINARY;
            return true;
        }
        case TRegValue::Text: {
            const std::string& t = value.AsText();
            buffer.assign(t.begin(), t.end());
            // The terminating zero counts in the stored size: AB becomes three bytes, and
            // BufferToValue cuts the text at that zero again.
            buffer.push_back(0);
            dataType = REG_SZ;
            return true;
        }
        default:
            return false;
    }
}

// ---- TRegFile ----

TRegFile::~TRegFile() {
    // The result is ignored because a destructor must not throw.
    if (keyHandle_) store_.CloseKey(keyHandle_);
}

Status TRegFile::CheckError(std::int32_t code) {
    if (code == 0) return Status::Ok();
    char text[32];
    std::snprintf(text, sizeof text, "Reg Error: %8.8X", static_cast<unsigned>(code));
    return Status::Fail(text);
}

Result<bool> TRegFile::OpenKey(const std::string& subKey, bool openOnly) {
    if (keyHandle_) {
        // A key left open by a direct caller is closed first, never leaked.
        store_.CloseKey(keyHandle_);
        keyHandle_ = 0;
    }
    HKey handle = 0;
    if (openOnly || subKey.empty() || RootKey == hkDynData) {
        if (store_.OpenKey(RootKey, subKey, handle) == ERROR_SUCCESS) {
            keyHandle_ = handle;
            return true;
        }
        if (openOnly) return false;
        return Status::Fail("Can't open a Key");
    }
    if (Status st = CheckError(store_.CreateKey(RootKey, subKey, handle)); !st) return st;
    keyHandle_ = handle;
    return true;
}

Status TRegFile::CloseKey() {
    if (!keyHandle_) return Status::Ok();
    HKey handle = keyHandle_;
    keyHandle_ = 0;
    return CheckError(store_.CloseKey(handle));
}

std::int32_t TRegFile::GetDataSize(const std::string& name, std::uint32_t& dataType) {
    std::uint32_t type = 0;
    std::uint32_t size = 0;
    // With no buffer the query asks only for type and size. On failure dataType keeps the caller's
    // value.
    if (store_.QueryValue(keyHandle_, name, &type, nullptr, &size) != ERROR_SUCCESS) return -1;
    // A larger size would not fit the signed result, where -1 already stands for failure.
    if (size > static_cast<std::uint32_t>(INT32_MAX)) return -1;
    dataType = type;
    return static_cast<std::int32_t>(size);
}

Result<std::uint32_t> TRegFile::ReadData(const std::string& name, std::uint8_t* buffer,
                                         std::int32_t size) {
    if (size < 0) return CheckError(ERROR_INVALID_PARAMETER);
    std::uint32_t type = 0;
    std::uint32_t room = static_cast<std::uint32_t>(size);
    if (Status st = CheckError(store_.QueryValue(keyHandle_, name, &type, buffer, &room)); !st)
        return st;
    return type;
}

Status TRegFile::WriteData(const std::string& name, const std::uint8_t* buffer, std::int32_t size,
                           std::uint32_t dataType) {
    if (size < 0) return CheckError(ERROR_INVALID_PARAMETER);
    return CheckError(
        store_.SetValue(keyHandle_, name, dataType, buffer, static_cast<std::uint32_t>(size)));
}

Result<TRegValue> TRegFile::ReadValue(const std::string& name) {
    std::string valueName = name;
    std::string subPath = SplitValueName(valueName);
    // Every failed step closes the key before its reason goes back.
    auto failed = [this](Status reason) {
        AbandonKey();
        return reason;
    };
    if (Result<bool> opened = OpenKey(Key + subPath, false); !opened)
        return failed(opened.status());
    TRegValue result = TRegValue::MakeNull();
    std::uint32_t dataType = 0;
    std::int32_t size = GetDataSize(valueName, dataType);
    if (size > 0) {
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(size));
        Result<std::uint32_t> read = ReadData(valueName, buffer.data(), size);
        if (!read) return failed(read.status());
        result = BufferToValue(*read, buffer.data(), size);
    }
    if (Status st = CloseKey(); !st) return st;
    return result;
}

void TRegFile::AbandonKey() noexcept {
    if (keyHandle_) {
        // The close result is dropped on purpose: an exception leaving a noexcept function would
        // end the program.
        store_.CloseKey(keyHandle_);
        keyHandle_ = 0;
    }
}

Status TRegFile::WriteValue(const std::string& name, const TRegValue& value) {
    std::string valueName = name;
    std::string subPath = SplitValueName(valueName);
    auto failed = [this](Status reason) {
        AbandonKey();
        return reason;
    };
    if (Result<bool> opened = OpenKey(Key + subPath, false); !opened)
        return failed(opened.status());
    std::uint32_t dataType = 0;
    std::vector<std::uint8_t> buffer;
    if (!ValueToBuffer(value, dataType, buffer))
        return failed(Status::Fail("Invalid variant type"));
    if (Status st =
            WriteData(valueName, buffer.data(), static_cast<std::int32_t>(buffer.size()), dataType);
        !st)
        return failed(st);
    return CloseKey();
}

}  // namespace zib
