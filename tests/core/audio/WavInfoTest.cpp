/*
 * Writes small WAV files into temporary folders, reads their facts back and compares them with
 * known values, libsndfile's figures or expected French text. ReadWavFacts fills a WavFacts and
 * returns a status that converts to true on success; the facts then feed Duration, IsSiteFormat
 * and DescribeWav. Unreadable input must give a message instead, and a missing file is told apart
 * from a damaged one.
 */
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include "TempDir.h"
#include "WavFiles.h"
#include "core/audio/WavInfo.h"

using zib::ReadWavFacts;
using zib::WavFacts;
using zibtest::TempDir;

namespace {

TEST(WavInfo, ReadsFormatFramesAndDurationOfSeveralFormats) {
    struct Case {
        std::uint32_t rate;
        std::uint16_t bits, channels;
        double seconds;
        const char* described;
        bool siteFormat;
    };
    const Case cases[] = {
        {11025, 8, 1, 3.0, "3,00 s, 11 025 Hz, 8 bits, mono", true},
        {22050, 8, 1, 1.5, "1,50 s, 22 050 Hz, 8 bits, mono", false},
        {11025, 16, 2, 2.0, "2,00 s, 11 025 Hz, 16 bits, stéréo", false},
        {44100, 16, 2, 3.0, "3,00 s, 44 100 Hz, 16 bits, stéréo", false},
        {22050, 16, 1, 0.5, "0,50 s, 22 050 Hz, 16 bits, mono", false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.described);
        const std::string path = dir.file("clip.wav");
        zibtest::WriteWav(path, c.rate, c.bits, c.channels, c.seconds);
        WavFacts f;
        ASSERT_TRUE(ReadWavFacts(path, f)) << ReadWavFacts(path, f).message();
        EXPECT_EQ(f.sampleRate, static_cast<std::int32_t>(c.rate));
        EXPECT_EQ(f.bits, c.bits);
        EXPECT_EQ(f.channels, c.channels);
        // Adding 0.5 before the cast rounds to the nearest frame, so a product just below a whole
        // number does not lose one: 1.5 s at 22 050 Hz gives 33 075.
        EXPECT_EQ(f.frames, static_cast<std::int64_t>(c.seconds * c.rate + 0.5));
        EXPECT_DOUBLE_EQ(f.Duration(), c.seconds);
        EXPECT_EQ(f.IsSiteFormat(), c.siteFormat);
        EXPECT_EQ(zib::DescribeWav(f, zib::RegionalSettings::French()), c.described);
    }
    // The decimal separator is the regional one.
    WavFacts f{44100, 2, 16, false, 132300};
    zib::RegionalSettings english = zib::RegionalSettings::French();
    // 132 300 frames at 44 100 Hz last 3 s. Changing this one field must leave the space between
    // thousands and the French words as they were.
    english.decimalSeparator = ".";
    EXPECT_EQ(zib::DescribeWav(f, english), "3.00 s, 44 100 Hz, 16 bits, stéréo");
}

TEST(WavInfo, FramesAreCountedAsLibsndfileCountsThem) {
    // Plain files are read without libsndfile: the count must be the same as its own.
    TempDir dir;
    const std::string whole = zibtest::WavBytes(22050, 16, 2, 1000);
    std::string withList = whole;  // a LIST chunk (odd size, padded) before the data
    // Offset 36 is the end of the 12-byte RIFF header and the 24-byte format chunk. The length 14
    // (4 of name, 4 of size, 5 of content, 1 of padding) must be given, or the string would stop
    // at the first zero byte.
    withList.insert(36, std::string("LIST\x05\0\0\0abcde\0", 14));
    std::string pcm24 = zibtest::WavBytes(8000, 24, 1, 300);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The shortened file keeps the 44 header bytes, 500 frames of 4 bytes and half of another
    // frame, while its header still announces 1000 frames.
    const Case cases[] = {
        {"whole", whole},
        {"data cut short", whole.substr(0, 44 + 4 * 500 + 2)},
        {"LIST chunk first", withList},
        {"24 bits", pcm24},
        {"no sample", zibtest::WavBytes(11025, 8, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zibtest::WriteFile(dir.file("x.wav"), c.bytes);
        WavFacts f;
        ASSERT_TRUE(ReadWavFacts(dir.file("x.wav"), f));
        // libsndfile wants the format field at zero when it opens a non-raw file for reading,
        // hence the braces.
        SF_INFO info{};
        SNDFILE* sf = sf_open(dir.file("x.wav").c_str(), SFM_READ, &info);
        ASSERT_NE(sf, nullptr);
        sf_close(sf);
        EXPECT_EQ(f.frames, info.frames);
        EXPECT_EQ(f.sampleRate, info.samplerate);
        EXPECT_EQ(f.channels, info.channels);
    }
}

TEST(WavInfo, BrokenFilesGiveAFrenchReason) {
    TempDir dir;
    const std::string whole = zibtest::WavBytes(11025, 8, 1, 1000);
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Twenty bytes end just after the name and size of the format chunk, before its fields. The
    // text is longer than a 44-byte header, so it has to be refused for its content, not its
    // length.
    const Case cases[] = {
        {"truncated header", whole.substr(0, 20)},
        {"empty file", ""},
        {"text", "Ceci n'est pas un son, mais un texte assez long pour un en-tête."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zibtest::WriteFile(dir.file("x.wav"), c.bytes);
        WavFacts f;
        zib::Status st = ReadWavFacts(dir.file("x.wav"), f);
        ASSERT_FALSE(st);
        EXPECT_FALSE(st.message().empty());
        // These files exist, so their errors must not pass for the missing-file error checked
        // below.
        EXPECT_FALSE(zib::IsMissingFileError(st));
    }

    WavFacts f;
    zib::Status missing = ReadWavFacts(dir.file("absent.wav"), f);
    EXPECT_EQ(missing.message(), "fichier introuvable");
    EXPECT_TRUE(zib::IsMissingFileError(missing));
    EXPECT_EQ(ReadWavFacts(dir.path().string(), f).message(), "ce n'est pas un fichier");

    // A FIFO named like a clip is refused at once instead of waiting for a writer.
    ASSERT_EQ(::mkfifo(dir.file("fifo.wav").c_str(), 0644), 0);
    EXPECT_EQ(ReadWavFacts(dir.file("fifo.wav"), f).message(), "ce n'est pas un fichier");
}

TEST(WavInfo, GroupsThousandsWithSpaces) {
    // 999 and 1000 sit on either side of the first separator; in -44100 the sign must not count as
    // a digit.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},          {999, "999"},           {1000, "1 000"},
        {11025, "11 025"}, {1234567, "1 234 567"}, {-44100, "-44 100"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(zib::GroupThousands(value), text);
}

}  // namespace
