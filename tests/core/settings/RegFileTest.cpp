/*
 * Checks typed values as they travel through TRegFile into a registry store kept in a file, and
 * back. Writing turns a TRegValue into a type code and bytes, which the store saves; reading does
 * the reverse. The tests look at both ends: Stored shows the raw bytes, Put plants data to be
 * read, and a second store opened on the same path shows what reached the file. Failures come back
 * as a status whose text is compared, and the count of open keys shows that reads and writes leave
 * no handle behind.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "SettingsTestUtil.h"
#include "TempDir.h"
#include "core/settings/RegFiles.h"
#include "core/settings/StartupSettings.h"

using namespace zib;
using namespace zibtest;

namespace {

// Accented letters are written as single Windows-1252 bytes, \xE9 for é. The test of case matching
// relies on them, since only ASCII letters are matched without regard to case.
const std::string kKey = "Software\\Brunzel\\G\xE9n\xE9rateurKiro";

// Gives each test its own folder, store file and component already set to kKey. No key is open at
// the start: ReadValue and WriteValue open and close it themselves, while the lower-level calls
// need OpenKey first.
class RegFileTest : public ::testing::Test {
protected:
    RegFileTest() : store(OpenStore(path)), reg(*store) { reg.Key = kKey; }

    // The same file opened afresh, as the next run of the program sees it.
    std::unique_ptr<RegistryStore> Reopened() { return OpenStore(path); }

    // The order of these members matters: they are built from top to bottom, so the folder exists
    // before the path, the path before the store opened on it, and the store before the component
    // that refers to it. Destruction runs the other way.
    TempDir dir;
    std::string path = dir.file("registre.reg");
    std::unique_ptr<RegistryStore> store;
    TRegFile reg;
};

TEST_F(RegFileTest, ConstructedOnTheCurrentUserRootWithNoKeyOpen) {
    TRegFile fresh(*store);
    EXPECT_EQ(fresh.RootKey, hkCurrentUser);
    EXPECT_EQ(fresh.Key, "");
    EXPECT_EQ(fresh.KeyHandle(), 0u);
}

// Reading is not free of side effects: a missing key is created and saved, and the absent value
// then reads as Null instead of failing.
TEST_F(RegFileTest, AbsentValueUnderMissingKeyReadsNullAndLeavesTheKeyCreated) {
    EXPECT_TRUE(ValueOf(reg.ReadValue("Init")).IsNull());
    EXPECT_EQ(store->OpenKeyCount(), 0u) << "the key must be closed after the read";

    auto again = Reopened();
    HKey h = 0;
    ASSERT_EQ(again->OpenKey(hkCurrentUser, kKey, h), ERROR_SUCCESS) << "key saved to the file";
    std::uint32_t size = 0;
    EXPECT_EQ(again->QueryValue(h, "", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND)
        << "the key is empty";
    // This handle was opened directly on the store, so the test has to close it itself.
    again->CloseKey(h);
}

// The stored form keeps fewer kinds than TRegValue has: a 16-bit integer and a boolean both come
// back as Int32, with true as -1 and false as 0. Single, double, currency, date and text keep
// their kind. Currency counts ten-thousandths, so 123456 stands for 12.3456.
TEST_F(RegFileTest, ValuesReadBackAsTheirStoredKind) {
    struct Case {
        const char* name;
        TRegValue written;
        TRegValue read;
    } cases[] = {
        {"i16", TRegValue::FromInt16(-5), TRegValue::FromInt32(-5)},
        {"i32min", TRegValue::FromInt32(INT32_MIN), TRegValue::FromInt32(INT32_MIN)},
        {"i32max", TRegValue::FromInt32(INT32_MAX), TRegValue::FromInt32(INT32_MAX)},
        {"true", TRegValue::FromBoolean(true), TRegValue::FromInt32(-1)},
        {"false", TRegValue::FromBoolean(false), TRegValue::FromInt32(0)},
        {"single", TRegValue::FromSingle(-1.25e-3f), TRegValue::FromSingle(-1.25e-3f)},
        {"double", TRegValue::FromDouble(0.1), TRegValue::FromDouble(0.1)},
        {"double-huge", TRegValue::FromDouble(-1.7976931348623157e308),
         TRegValue::FromDouble(-1.7976931348623157e308)},
        {"currency", TRegValue::FromCurrency(123456), TRegValue::FromCurrency(123456)},
        {"currency-min", TRegValue::FromCurrency(INT64_MIN), TRegValue::FromCurrency(INT64_MIN)},
        {"date", TRegValue::FromDate(36526.75), TRegValue::FromDate(36526.75)},
        {"text", TRegValue::FromText("c:\\user\\sons\\"), TRegValue::FromText("c:\\user\\sons\\")},
        {"accents", TRegValue::FromText("G\xE9n\xE9rateur \x80 \"\x9C\""),
         TRegValue::FromText("G\xE9n\xE9rateur \x80 \"\x9C\"")},
        {"empty-text", TRegValue::FromText(""), TRegValue::FromText("")},
    };
    // All values are written before the first is read, so a write that disturbed a neighbour would
    // show too.
    for (const Case& c : cases) ExpectOk(reg.WriteValue(c.name, c.written));
    for (const Case& c : cases) EXPECT_EQ(ValueOf(reg.ReadValue(c.name)), c.read) << c.name;

    // The same after the store has been through its file.
    auto again = Reopened();
    TRegFile next(*again);
    next.Key = kKey;
    for (const Case& c : cases)
        EXPECT_EQ(ValueOf(next.ReadValue(c.name)), c.read) << c.name << " (file)";
}

// The stored length includes the terminating zero: the path has 13 characters, which makes 14
// bytes. A reader that takes the size for the text's length would be one too long.
TEST_F(RegFileTest, TextIsStoredWithItsZeroByte) {
    ExpectOk(reg.WriteValue("BaseWAV", TRegValue::FromText("c:\\user\\sons\\")));
    auto v = Stored(*store, hkCurrentUser, kKey, "BaseWAV");
    ASSERT_TRUE(v);
    EXPECT_EQ(v->type, REG_SZ);
    EXPECT_EQ(v->data, Bytes(std::string("c:\\user\\sons\\") + '\0'));
    EXPECT_EQ(v->data.size(), 14u);

    // GetDataSize works on the key that is currently open, unlike ReadValue, so the key is opened
    // and closed around it.
    EXPECT_TRUE(ValueOf(reg.OpenKey(kKey, true)));
    std::uint32_t type = 0;
    EXPECT_EQ(reg.GetDataSize("BaseWAV", type), 14);
    EXPECT_EQ(type, REG_SZ);
    ExpectOk(reg.CloseKey());
}

// Integers and booleans take four little-endian bytes: -2 gives FE FF FF FF. The other numbers
// take a 16-byte record: the kind code in bytes 0 and 1 (4 single, 5 double, 6 currency, 7 date),
// zeros in bytes 2 to 7, and the number from byte 8. Currency 1.0000 is 10000, or 0x2710, and so
// begins 10 27. Changing this layout would make values already saved unreadable.
TEST_F(RegFileTest, NumbersAreStoredAsDwordsAndRecordsByteForByte) {
    ExpectOk(reg.WriteValue("Init", TRegValue::FromBoolean(true)));
    ExpectOk(reg.WriteValue("small", TRegValue::FromInt16(-2)));
    ExpectOk(reg.WriteValue("d", TRegValue::FromDouble(1.0)));
    ExpectOk(reg.WriteValue("s", TRegValue::FromSingle(1.0f)));
    ExpectOk(reg.WriteValue("c", TRegValue::FromCurrency(10000)));  // 1.0000
    ExpectOk(reg.WriteValue("t", TRegValue::FromDate(2.0)));        // 1 January 1900

    struct Case {
        const char* name;
        StoredValue expected;
    } cases[] = {
        {"Init", {REG_DWORD, {0xFF, 0xFF, 0xFF, 0xFF}}},
        {"small", {REG_DWORD, {0xFE, 0xFF, 0xFF, 0xFF}}},
        {"d", {REG_BINARY, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}}},
        {"s", {REG_BINARY, {4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0, 0}}},
        {"c", {REG_BINARY, {6, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x27, 0, 0, 0, 0, 0, 0}}},
        {"t", {REG_BINARY, {7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x40}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Stored(*store, hkCurrentUser, kKey, c.name), c.expected) << c.name;
}

TEST(RegValueRecord, ReservedBytesAreIgnoredOnReading) {
    // Another writer may leave anything in bytes 2 to 7, and after a single in 12 to 15.
    std::uint8_t single[16] = {4, 0, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF,
                               0, 0, 0xC0, 0x3F, 1,    2,    3,    4};
    // Bytes 8 to 11 hold 0x3FC00000 in little-endian order, which is 1.5 as a single; the filler
    // around them must not alter it.
    EXPECT_EQ(BufferToValue(REG_BINARY, single, 16), TRegValue::FromSingle(1.5f));
    std::uint8_t cur[16] = {6, 0, 9, 9, 9, 9, 9, 9, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(BufferToValue(REG_BINARY, cur, 16), TRegValue::FromCurrency(-1));
    // The type code is 16 bits: 0x0105 is not a double.
    std::uint8_t wide[16] = {5, 1};
    EXPECT_TRUE(BufferToValue(REG_BINARY, wide, 16).IsEmpty());
}

// Separates three outcomes: data of an unsupported type or size reads as Empty, data of length
// zero reads as Null whatever its type, and the rest gives a value. A binary record must have
// exactly 16 bytes, so 15 and 17 are both Empty. A DWORD needs at least four bytes and ignores
// those after them.
TEST_F(RegFileTest, UnsupportedStoredDataReadsEmptyAndZeroLengthReadsNull) {
    // A valid record for the double 0.0, from which the table derives its variants.
    std::vector<std::uint8_t> record(16, 0);
    record[0] = 5;
    struct Case {
        const char* name;
        std::uint32_t type;
        std::vector<std::uint8_t> data;
        TRegValue::Kind kind;
    } cases[] = {
        {"expand", REG_EXPAND_SZ, Bytes(std::string("%HOME%") + '\0'), TRegValue::Empty},
        {"multi", REG_MULTI_SZ, Bytes(std::string("a\0b\0\0", 5)), TRegValue::Empty},
        {"none", REG_NONE, {1, 2, 3}, TRegValue::Empty},
        {"qword", 11, {1, 0, 0, 0, 0, 0, 0, 0}, TRegValue::Empty},
        {"huge-type", 0xFFFFFFFFu, {1}, TRegValue::Empty},
        {"bin15", REG_BINARY, std::vector<std::uint8_t>(record.begin(), record.end() - 1),
         TRegValue::Empty},
        {"bin17", REG_BINARY,
         [&] {
             // Works on a copy, because the other rows of the table use the unchanged record.
             auto r = record;
             r.push_back(0);
             return r;
         }(),
         TRegValue::Empty},
        {"bin16-ole-text", REG_BINARY,
         [&] {
             auto r = record;
             r[0] = 8;
             return r;
         }(),
         TRegValue::Empty},
        {"bin16-double", REG_BINARY, record, TRegValue::Double},
        {"short-dword", REG_DWORD, {1, 2}, TRegValue::Empty},
        {"long-dword", REG_DWORD, {7, 0, 0, 0, 9}, TRegValue::Int32},
        {"sz-no-zero", REG_SZ, Bytes("abc"), TRegValue::Text},
        {"zero-length-sz", REG_SZ, {}, TRegValue::Null},
        {"zero-length-dword", REG_DWORD, {}, TRegValue::Null},
        {"zero-length-binary", REG_BINARY, {}, TRegValue::Null},
    };
    // Written straight into the store, since TRegFile's typed writes do not produce most of these
    // forms.
    for (const Case& c : cases) Put(*store, hkCurrentUser, kKey, c.name, c.type, c.data);

    auto again = Reopened();  // every type and every byte survives the file
    for (const Case& c : cases)
        EXPECT_EQ(Stored(*again, hkCurrentUser, kKey, c.name), (StoredValue{c.type, c.data}))
            << c.name;

    TRegFile next(*again);
    next.Key = kKey;
    for (const Case& c : cases) EXPECT_EQ(ValueOf(next.ReadValue(c.name)).kind(), c.kind) << c.name;
    EXPECT_EQ(ValueOf(next.ReadValue("sz-no-zero")), TRegValue::FromText("abc"));
    // The five bytes 7, 0, 0, 0, 9 give 7: the fifth is left out of the number.
    EXPECT_EQ(ValueOf(next.ReadValue("long-dword")), TRegValue::FromInt32(7));
}

// Text ends at the first zero byte or at the given size, whichever comes first. With size 5 the
// zero at index 2 ends it, and with size 2 no zero is reached; both give "ab". A negative size
// reads as Empty.
TEST(RegBufferToValue, TextStopsAtTheFirstZeroByte) {
    const std::uint8_t data[] = {'a', 'b', 0, 'c', 0};
    EXPECT_EQ(BufferToValue(REG_SZ, data, 5), TRegValue::FromText("ab"));
    EXPECT_EQ(BufferToValue(REG_SZ, data, 2), TRegValue::FromText("ab"));
    EXPECT_TRUE(BufferToValue(REG_DWORD, data, -1).IsEmpty());
}

// A value of a kind without a stored form must fail before anything changes: the old value stays,
// the file is identical byte for byte, and the key opened for the write is closed again.
TEST_F(RegFileTest, ValuesWithoutStoredFormAreRefusedAndTheOldValueStays) {
    ExpectOk(reg.WriteValue("BaseDB", TRegValue::FromText("/kept/")));
    const std::string before = ReadFile(path);
    for (TRegValue bad :
         {TRegValue(), TRegValue::MakeNull(), TRegValue::OfKind(TRegValue::OleText),
          TRegValue::OfKind(TRegValue::Interface), TRegValue::OfKind(TRegValue::ErrorCode),
          TRegValue::OfKind(TRegValue::Nested), TRegValue::OfKind(TRegValue::Byte),
          TRegValue::OfKind(TRegValue::Array)}) {
        EXPECT_EQ(ErrorOf(reg.WriteValue("BaseDB", bad)), "Invalid variant type")
            << "kind " << bad.kind();
        EXPECT_EQ(store->OpenKeyCount(), 0u);
        std::uint32_t type = 0;
        std::vector<std::uint8_t> buffer;
        // The same refusal seen one level down: the conversion reports false, and WriteValue is
        // what turns that into an error text.
        EXPECT_FALSE(ValueToBuffer(bad, type, buffer));
    }
    EXPECT_EQ(ValueOf(reg.ReadValue("BaseDB")), TRegValue::FromText("/kept/"));
    EXPECT_EQ(ReadFile(path), before);
}

TEST(RegFileAccess, UnwritableStoreGivesRegError5) {
    // The store's folder is taken by a plain file: nothing can be created under it, even
    // for root.
    TempDir dir;
    WriteFile(dir.file("blocked"), "not a folder");
    auto store = OpenStore(dir.file("blocked") + "/registre.reg");
    TRegFile reg(*store);
    reg.Key = kKey;
    // Both operations are wrapped to return a plain Status, so one loop can check them alike. The
    // read fails too because it has to create the missing key, and that creation cannot be saved.
    for (auto op : {std::function<Status()>([&] { return reg.ReadValue("Init").status(); }),
                    std::function<Status()>(
                        [&] { return reg.WriteValue("Init", TRegValue::FromBoolean(true)); })}) {
        EXPECT_EQ(ErrorOf(op()), "Reg Error: 00000005");
        EXPECT_EQ(store->OpenKeyCount(), 0u);
        EXPECT_EQ(reg.KeyHandle(), 0u);
    }
    // Asks the store directly: the failed creation must also be undone in memory, or later reads
    // would find a key that the file lacks.
    HKey h = 0;
    EXPECT_EQ(store->OpenKey(hkCurrentUser, kKey, h), ERROR_FILE_NOT_FOUND)
        << "a key that could not be saved is not kept";
    EXPECT_NE(store->LastSaveError(), "");
}

TEST_F(RegFileTest, FailedSaveOfAValueKeepsTheOldOne) {
    ExpectOk(reg.WriteValue("BaseDB", TRegValue::FromText("/old/")));
    const std::string before = ReadFile(path);
    // Replaced only after the first write, so that there is an old value to keep. From here on
    // each save fails, and callers see code 5, not the writer's own text.
    store->SetWriter(
        [](const std::string&, const std::string&) { return Status::Fail("disque plein"); });
    EXPECT_EQ(ErrorOf(reg.WriteValue("BaseDB", TRegValue::FromText("/new/"))),
              "Reg Error: 00000005");
    EXPECT_EQ(ErrorOf(reg.WriteValue("Other", TRegValue::FromInt32(1))), "Reg Error: 00000005");
    // Memory must match the file after a failed save: the replaced value returns to its old
    // content and the new one disappears.
    EXPECT_EQ(ValueOf(reg.ReadValue("BaseDB")), TRegValue::FromText("/old/"));
    EXPECT_TRUE(ValueOf(reg.ReadValue("Other")).IsNull());
    EXPECT_EQ(ReadFile(path), before);
}

// Under this root a missing key is an error for ReadValue and WriteValue, where under the current
// user they would create it. OpenKey in open-only mode still answers false without an error.
TEST_F(RegFileTest, DynDataKeysAreOnlyOpenedNeverCreated) {
    reg.RootKey = hkDynData;
    EXPECT_EQ(ErrorOf(reg.ReadValue("Init")), "Can't open a Key");
    EXPECT_EQ(ErrorOf(reg.WriteValue("Init", TRegValue::FromInt32(1))), "Can't open a Key");
    EXPECT_EQ(ErrorOf(reg.WriteValue("Sub\\Init", TRegValue::FromInt32(1))), "Can't open a Key");
    HKey h = 0;
    EXPECT_EQ(store->OpenKey(hkDynData, kKey, h), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(std::filesystem::exists(path)) << "nothing was saved";
    EXPECT_FALSE(ValueOf(reg.OpenKey(kKey, true)));

    // A key that exists there is used like any other.
    Put(*store, hkDynData, kKey, "Init", REG_DWORD, {3, 0, 0, 0});
    EXPECT_EQ(ValueOf(reg.ReadValue("Init")), TRegValue::FromInt32(3));
    ExpectOk(reg.WriteValue("Init", TRegValue::FromInt32(4)));
    EXPECT_EQ(ValueOf(reg.ReadValue("Init")), TRegValue::FromInt32(4));
}

// The second argument of OpenKey chooses the mode: true only opens, false also creates. The result
// tells whether a key is now open, so a missing key in the first mode is an ordinary false.
TEST_F(RegFileTest, OpenKeyModes) {
    // Open only: false for a missing key (not a failure), and the key is not created.
    EXPECT_FALSE(ValueOf(reg.OpenKey(kKey, true)));
    EXPECT_EQ(reg.KeyHandle(), 0u);
    // Asked twice on purpose: had the first attempt created the key, this one would succeed.
    EXPECT_FALSE(ValueOf(reg.OpenKey(kKey, true)));
    // Create mode.
    EXPECT_TRUE(ValueOf(reg.OpenKey(kKey, false)));
    EXPECT_NE(reg.KeyHandle(), 0u);
    ExpectOk(reg.CloseKey());
    EXPECT_EQ(reg.KeyHandle(), 0u);
    ExpectOk(reg.CloseKey());  // closing a closed component does nothing
    EXPECT_TRUE(ValueOf(reg.OpenKey(kKey, true)));
    // Reopening while open closes the first key instead of leaking it.
    EXPECT_TRUE(ValueOf(reg.OpenKey(kKey, false)));
    // Two successful opens leave one handle, so the single CloseKey that follows brings the count
    // back to zero.
    EXPECT_EQ(store->OpenKeyCount(), 1u);
    ExpectOk(reg.CloseKey());
    // The empty key path is the root itself, which always opens.
    EXPECT_TRUE(ValueOf(reg.OpenKey("", false)));
    ExpectOk(reg.CloseKey());
    EXPECT_EQ(store->OpenKeyCount(), 0u);
}

TEST_F(RegFileTest, EmptyNameIsTheKeysDefaultValue) {
    // The literal is split after \xE9 because a hex escape takes every hex digit that follows, and
    // the "fa" of "faut" would be read as part of it.
    ExpectOk(reg.WriteValue("", TRegValue::FromText("d\xE9"
                                                    "faut")));
    ExpectOk(reg.WriteValue("@", TRegValue::FromInt32(64)));  // a value really called "@"
    EXPECT_EQ(ValueOf(reg.ReadValue("")), TRegValue::FromText("d\xE9"
                                                              "faut"));
    EXPECT_EQ(ValueOf(reg.ReadValue("@")), TRegValue::FromInt32(64));
    EXPECT_EQ(Stored(*store, hkCurrentUser, kKey, "")->type, REG_SZ);
    // The .reg text format writes the default value as a bare @, so a value really named "@" must
    // still be told apart from it after a trip through the file.
    auto again = Reopened();
    EXPECT_EQ(Stored(*again, hkCurrentUser, kKey, "")->data, Bytes(std::string("d\xE9"
                                                                               "faut") +
                                                                   '\0'));
    EXPECT_EQ(Stored(*again, hkCurrentUser, kKey, "@")->type, REG_DWORD);
}

// The part of a value name before its last single backslash is a path of sub-keys below Key, which
// a write creates when needed. Key and value names match without regard to ASCII case.
TEST_F(RegFileTest, NamesWithKeyPathsAndCaseInsensitiveMatching) {
    ExpectOk(reg.WriteValue("Sub\\Deeper\\Val", TRegValue::FromInt32(7)));
    EXPECT_EQ(Stored(*store, hkCurrentUser, kKey + "\\Sub\\Deeper", "Val")->type, REG_DWORD);
    EXPECT_EQ(ValueOf(reg.ReadValue("sub\\DEEPER\\vAL")), TRegValue::FromInt32(7));
    // The default value of a sub-key.
    ExpectOk(reg.WriteValue("Sub\\", TRegValue::FromText("x")));
    EXPECT_EQ(Stored(*store, hkCurrentUser, kKey + "\\Sub", "")->type, REG_SZ);
    // Paired backslashes stay in the value name.
    ExpectOk(reg.WriteValue("A\\\\B", TRegValue::FromInt32(8)));
    EXPECT_EQ(Stored(*store, hkCurrentUser, kKey, "A\\\\B")->type, REG_DWORD);
    // The key name is case-blind too, in ASCII only: É is not é.
    TRegFile upper(*store);
    // Only the ASCII letters change case here and \xE9 stays as it was, so this is the same key.
    // The next name has \xC9 instead and is another key, where the value is absent.
    upper.Key = "SOFTWARE\\brunzel\\g\xE9n\xE9rateurkiro";
    EXPECT_EQ(ValueOf(upper.ReadValue("a\\\\b")), TRegValue::FromInt32(8));
    upper.Key = "Software\\Brunzel\\G\xC9N\xC9rateurKiro";
    EXPECT_TRUE(ValueOf(upper.ReadValue("A\\\\B")).IsNull());
    // Rewriting a value under another case replaces it whatever its type.
    ExpectOk(reg.WriteValue("a\\\\b", TRegValue::FromText("t")));
    EXPECT_EQ(ValueOf(reg.ReadValue("A\\\\B")), TRegValue::FromText("t"));
}

// SplitValueName returns the sub-key path and cuts it from its argument, leaving the value name. A
// non-empty path starts with one backslash, so it can be appended to Key: "A\B\Val" gives "\A\B"
// and leaves "Val". The scan runs from the right and skips backslashes in pairs, so with three in
// a row the two nearest the end stay in the name and the third separates.
TEST(RegSplitValueName, Examples) {
    struct Case {
        std::string name, path, rest;
    } cases[] = {
        {"BaseDB", "", "BaseDB"},
        {"Sub\\Val", "\\Sub", "Val"},
        {"A\\B\\Val", "\\A\\B", "Val"},
        {"\\Val", "", "Val"},
        {"Sub\\", "\\Sub", ""},
        {"", "", ""},
        {"\\\\", "", "\\\\"},              // one pair: no separator
        {"A\\\\B", "", "A\\\\B"},          // the pair stays in the name
        {"A\\\\\\B", "\\A", "\\\\B"},      // the pair nearest the end stays in the name
        {"A\\\\\\\\B", "", "A\\\\\\\\B"},  // two pairs
        {"A\\B\\\\C", "\\A", "B\\\\C"},    // the pair is skipped, the scan goes on left
        {"\\A\\Val", "\\A", "Val"},
    };
    for (const Case& c : cases) {
        // A copy, because the call changes the string it is given.
        std::string name = c.name;
        EXPECT_EQ(SplitValueName(name), c.path) << c.name;
        EXPECT_EQ(name, c.rest) << c.name;
    }
}

// The code is printed as eight upper-case hex digits of its 32 bits: 234 gives 000000EA, and -1
// gives FFFFFFFF. Zero is success.
TEST(RegCheckError, TextOfTheCode) {
    struct Case {
        std::int32_t code;
        const char* text;
    } cases[] = {{5, "Reg Error: 00000005"},
                 {2, "Reg Error: 00000002"},
                 {234, "Reg Error: 000000EA"},
                 {-1, "Reg Error: FFFFFFFF"}};
    for (const Case& c : cases) EXPECT_EQ(ErrorOf(TRegFile::CheckError(c.code)), c.text);
    ExpectOk(TRegFile::CheckError(0));
}

// These calls need a key opened beforehand and pass system codes on as text: 2 for a value not
// found, 6 for an invalid handle, 0x57 for an invalid parameter and 0xEA when the buffer is too
// small. GetDataSize differs: it signals failure by -1.
TEST_F(RegFileTest, LowLevelCallsReportFailures) {
    std::uint32_t type = 99;
    EXPECT_EQ(reg.GetDataSize("x", type), -1) << "no key open: never raises";
    ASSERT_TRUE(ValueOf(reg.OpenKey(kKey, false)));
    EXPECT_EQ(reg.GetDataSize("absent", type), -1);
    // WriteData stores the type code as given, even 42, which is no standard type; ReadData
    // returns that code as its result.
    ExpectOk(reg.WriteData("raw", reinterpret_cast<const std::uint8_t*>("abcd"), 4, 42));
    EXPECT_EQ(reg.GetDataSize("raw", type), 4);
    EXPECT_EQ(type, 42u);
    std::uint8_t buf[4] = {};
    EXPECT_EQ(ValueOf(reg.ReadData("raw", buf, 4)), 42u);
    EXPECT_EQ(std::memcmp(buf, "abcd", 4), 0);
    // Four bytes do not fit in a buffer of three: the call fails instead of cutting the data
    // short.
    EXPECT_EQ(ErrorOf(reg.ReadData("raw", buf, 3)), "Reg Error: 000000EA");
    EXPECT_EQ(ErrorOf(reg.ReadData("absent", buf, 4)), "Reg Error: 00000002");
    EXPECT_EQ(ErrorOf(reg.WriteData("neg", buf, -1, REG_BINARY)), "Reg Error: 00000057");
    ExpectOk(reg.CloseKey());
    EXPECT_EQ(ErrorOf(reg.WriteData("raw", buf, 4, REG_BINARY)), "Reg Error: 00000006");
}

// Accessors do not convert between text and numbers: the text "1" is no integer, and asking for
// one throws. A date is read through AsDouble.
TEST(RegValueKinds, AccessorsRefuseOtherKinds) {
    EXPECT_THROW(TRegValue::FromText("1").AsInteger(), std::logic_error);
    EXPECT_THROW(TRegValue::FromInt32(1).AsText(), std::logic_error);
    EXPECT_THROW(TRegValue::MakeNull().AsDouble(), std::logic_error);
    EXPECT_EQ(TRegValue::FromInt16(-3).AsInteger(), -3);
    EXPECT_TRUE(TRegValue::FromBoolean(true).AsBoolean());
    EXPECT_EQ(TRegValue::FromDate(2.5).AsDouble(), 2.5);
    // Equality compares the kind as well as the number, so the comparisons in the tests above also
    // prove that a value came back as the right kind.
    EXPECT_NE(TRegValue::FromDate(2.5), TRegValue::FromDouble(2.5));
}

}  // namespace
