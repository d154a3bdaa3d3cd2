// The audio file writer: what lands in the file, and that a file appears only when complete.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/AudioFile.h"
#include "testsupport/ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// Several tests count the entries of their folder, so each test that writes files passes a name of
// its own.
fs::path ScratchDir(const std::string& name) { return vxtest::ScratchFolder("vx_audiofile_", name); }

// A file that cannot be opened gives an empty vector, so a missing file shows up as a failed
// comparison rather than an exception.
std::vector<std::uint8_t> ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a whole file through Open, Write and Commit and returns the first error message, or an
// empty string on success. After a failure the writer is destroyed without having committed.
std::string Written(const fs::path& path, const std::vector<std::uint8_t>& samples, const AudioFile::Format& format) {
    AudioFile::Writer writer;
    std::string error;
    // Write counts single sample values, not bytes or frames: 4000 bytes are 2000 values at 16
    // bits and 4000 at 8 bits.
    const std::size_t values = samples.size() / (format.Bits / 8);
    if (!writer.Open(path.string(), format, error)) return error;
    if (!writer.Write(samples.data(), values, error)) return error;
    if (!writer.Commit(error)) return error;
    return "";
}

TEST(AudioFileWriter, AWaveFileHoldsThePcmBytesAsTheRenderersWriteThem) {
    struct Case {
        int bits, channels, rate;
    };
    const fs::path dir = ScratchDir("wav");
    for (const Case c : {Case{16, 2, 44100}, Case{8, 1, 22050}}) {
        SCOPED_TRACE(c.bits);
        std::vector<std::uint8_t> data(4000);
        // The product wraps at 256, and since 13 is odd the pattern repeats only every 256 bytes,
        // so swapped or shifted bytes do not go unnoticed.
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 13);
        const fs::path path = dir / "out.wav";
        ASSERT_EQ(Written(path, data, {AudioFile::Container::Wav, c.bits, c.channels, c.rate}), "");

        const std::vector<std::uint8_t> file = ReadAll(path);
        // The 44 bytes are the 12 of the RIFF header, 24 of a plain `fmt ` chunk and 8 of the
        // `data` chunk's header. More is allowed, as other chunks may be present.
        ASSERT_GE(file.size(), 44u + 4000u);
        EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
        EXPECT_EQ(std::memcmp(file.data() + 8, "WAVE", 4), 0);
        // WAV numbers are little-endian, so the byte at the higher position is the more
        // significant one.
        auto u16 = [&](std::size_t at) { return file[at] | file[at + 1] << 8; };
        auto u32 = [&](std::size_t at) { return static_cast<std::uint32_t>(u16(at) | u16(at + 2) << 16); };
        // Walk the chunks for "fmt " and "data".
        bool sawFormat = false, sawData = false;
        // Chunks start at 12, after "RIFF", the size and "WAVE". The condition makes sure that the
        // next id and size can be read in full.
        for (std::size_t at = 12; at + 8 <= file.size();) {
            const std::uint32_t size = u32(at + 4);
            if (std::memcmp(file.data() + at, "fmt ", 4) == 0) {
                sawFormat = true;
                EXPECT_EQ(u16(at + 8), 1);  // PCM
                EXPECT_EQ(u16(at + 10), c.channels);
                EXPECT_EQ(u32(at + 12), static_cast<std::uint32_t>(c.rate));
                EXPECT_EQ(u16(at + 22), c.bits);
            } else if (std::memcmp(file.data() + at, "data", 4) == 0) {
                sawData = true;
                ASSERT_EQ(size, 4000u);
                // This must stop the test before the comparison below, which would otherwise read
                // past the end of a truncated file.
                ASSERT_LE(at + 8 + size, file.size());
                EXPECT_TRUE(std::equal(data.begin(), data.end(), file.begin() + static_cast<std::ptrdiff_t>(at + 8)));
            }
            // Chunks start at even positions: one of 5 bytes takes 8 + 5 + 1 = 14, the last being
            // padding that its size does not count.
            at += 8 + size + (size & 1);
        }
        // Without these flags a file lacking either chunk would pass, because the checks inside
        // the loop would simply never run.
        EXPECT_TRUE(sawFormat);
        EXPECT_TRUE(sawData);
    }
}

TEST(AudioFileWriter, TheTargetChangesOnlyWhenTheFileIsComplete) {
    const fs::path dir = ScratchDir("commit");
    const fs::path path = dir / "song.flac";
    const std::vector<std::uint8_t> earlier{'k', 'e', 'e', 'p'};
    // The unnamed stream is closed at the end of the statement, so the four bytes are on disk
    // before a writer opens the same path.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(earlier.data()), 4);
    const std::vector<std::uint8_t> samples(400, 0x40);
    const AudioFile::Format format{AudioFile::Container::Flac, 16, 2, 44100};

    std::string error;
    {
        AudioFile::Writer writer;
        ASSERT_TRUE(writer.Open(path.string(), format, error)) << error;
        // 400 bytes are 200 values of 16 bits, or 100 stereo frames.
        ASSERT_TRUE(writer.Write(samples.data(), samples.size() / 2, error)) << error;
        // Even with samples already accepted, the target keeps its old contents, so a reader never
        // meets a half-written file.
        EXPECT_EQ(ReadAll(path), earlier);
        writer.Discard();
    }
    EXPECT_EQ(ReadAll(path), earlier);
    {
        AudioFile::Writer writer;  // dropped without a Commit, as when a render is cut short
        ASSERT_TRUE(writer.Open(path.string(), format, error)) << error;
    }
    EXPECT_EQ(ReadAll(path), earlier);
    // The folder's only entry must be the target; a leftover temporary would make it two.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary left

    // The target exists at this point, and Commit without a second argument replaces it.
    ASSERT_EQ(Written(path, samples, format), "");
    const std::vector<std::uint8_t> flac = ReadAll(path);
    ASSERT_GE(flac.size(), 4u);
    // These four bytes open every native FLAC stream.
    EXPECT_EQ(std::memcmp(flac.data(), "fLaC", 4), 0);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(AudioFileWriter, AFileThatCannotBeMadeIsAnErrorNamingIt) {
    // The parent folder is missing, so the failure must come from Open, before any sample is
    // rendered.
    const std::string path = "/nonexistent-folder/x.wav";
    AudioFile::Writer writer;
    std::string error;
    EXPECT_FALSE(writer.Open(path, AudioFile::Format{}, error));
    EXPECT_NE(error.find(path), std::string::npos) << error;
}

}  // namespace

namespace {

// What libsndfile finds in a finished file. The tests thus check the writer through a general
// reader and not only against their own idea of the format.
struct ReadBack {
    // The zeroed structure matters: libsndfile expects the format field to be 0 when it opens a
    // file for reading.
    SF_INFO Info{};
    std::vector<short> Values;
    std::string Title, Artist, Comment, Software;
};

ReadBack Read(const fs::path& path) {
    ReadBack r;
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &r.Info);
    // On failure the values and texts stay empty, and the caller's comparisons fail.
    if (!f) return r;
    // A frame holds one value per channel, so 1000 stereo frames need room for 2000 values.
    r.Values.resize(static_cast<std::size_t>(r.Info.frames * r.Info.channels));
    sf_read_short(f, r.Values.data(), static_cast<sf_count_t>(r.Values.size()));
    auto text = [&](int kind) {
        // A text that is not in the file comes back as null. The string belongs to the open file,
        // so it is copied before `sf_close`.
        const char* s = sf_get_string(f, kind);
        return std::string(s ? s : "");
    };
    r.Title = text(SF_STR_TITLE);
    r.Artist = text(SF_STR_ARTIST);
    r.Comment = text(SF_STR_COMMENT);
    r.Software = text(SF_STR_SOFTWARE);
    sf_close(f);
    return r;
}

// Makes recognisable samples. The values wrap around the 16-bit range: index 885 gives 32745 and
// index 886 gives 32782, stored as -32754, so longer ramps cover both signs.
std::vector<short> Ramp(std::size_t count) {
    std::vector<short> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<short>(i * 37);
    return values;
}

bool HasChunk(const std::vector<std::uint8_t>& file, const char* id) {
    // This looks for the four letters anywhere in the file instead of walking the chunks, so an id
    // that also occurred in a text or among the samples would count as found.
    return std::search(file.begin(), file.end(), id, id + 4) != file.end();
}

}  // namespace

TEST(AudioFileWriter, TagsAreReadBackFromWavAndFlac) {
    const fs::path dir = ScratchDir("tags");
    // The title has characters of two and three bytes in UTF-8, which would come back changed if
    // the text were converted on the way.
    const AudioFile::Tags tags{"Caf\u00E9 \u2013 Title", "Some One", "a comment, long enough to need padding",
                               "ymplay"};
    const std::vector<short> values = Ramp(2000);
    for (AudioFile::Container type : {AudioFile::Container::Wav, AudioFile::Container::Flac}) {
        const fs::path path = dir / (type == AudioFile::Container::Wav ? "t.wav" : "t.flac");
        AudioFile::Writer writer;
        std::string error;
        ASSERT_TRUE(writer.Open(path.string(), {type, 16, 2, 44100}, error, tags)) << error;
        ASSERT_TRUE(writer.Write(values.data(), values.size(), error)) << error;
        ASSERT_TRUE(writer.Commit(error)) << error;
        ReadBack r = Read(path);
        EXPECT_EQ(r.Values, values) << path;
        EXPECT_EQ(r.Title, tags.Title) << path;
        EXPECT_EQ(r.Artist, tags.Artist) << path;
        EXPECT_EQ(r.Comment, tags.Comment) << path;
        // Searching backwards from position 0 can match only at the start, so this means "begins
        // with".
        EXPECT_EQ(r.Software.rfind("ymplay", 0), 0u) << r.Software;  // FLAC adds the library's name
    }
    // Empty texts are left out rather than stored empty.
    const fs::path bare = dir / "bare.wav";
    AudioFile::Writer writer;
    std::string error;
    // The empty braces ask for the default format; the RIFF ids looked for below require that to
    // be a WAV file.
    ASSERT_TRUE(writer.Open(bare.string(), {}, error, {"Only a title", "", "", ""})) << error;
    ASSERT_TRUE(writer.Write(values.data(), values.size(), error)) << error;
    ASSERT_TRUE(writer.Commit(error)) << error;
    const std::vector<std::uint8_t> file = ReadAll(bare);
    // INAM holds the title, IART the artist and ICMT the comment.
    EXPECT_TRUE(HasChunk(file, "INAM"));
    EXPECT_FALSE(HasChunk(file, "IART"));
    EXPECT_FALSE(HasChunk(file, "ICMT"));
}

TEST(AudioFileWriter, AWavThatMayOutgrowFourGibibytesIsMadeAsRf64) {
    const AudioFile::Tags none;
    // With 70000 bytes the title is longer than the 65536 bytes that the matching row leaves free,
    // so it alone tips the decision.
    const AudioFile::Tags wordy{std::string(70000, 't'), "", "", ""};
    struct Case {
        std::uint64_t dataBytes;
        const AudioFile::Tags* tags;
        bool rf64;
    };
    // The 32-bit limit is 4294967295 bytes. A second of 16-bit stereo at 44100 takes 176400 bytes,
    // so 25000 seconds make 4410000000, which is over it, and 24000 seconds make 4233600000, which
    // is under it.
    const Case cases[] = {
        {0, &none, false},
        {44100ull * 4 * 3600, &none, false},    // an hour of 16-bit stereo
        {0xFFFFFFFFull - 65536, &none, false},  // just under, with room for the headers
        {0xFFFFFFFFull - 65536, &wordy, true},  // the same, with the title's bytes too
        {0xFFFFFFFFull, &none, true},           // the data alone fills the 32-bit size
        {44100ull * 4 * 25000, &none, true},    // 6:56:40 of 16-bit stereo
        {44100ull * 4 * 24000, &none, false},   // 6:40:00
        {44100ull * 1 * 86400, &none, false},   // a day of 8-bit mono
        {44100ull * 2 * 86400, &none, true},    // a day of 16-bit mono
        {std::uint64_t{1} << 40, &none, true},
    };
    for (const Case& c : cases) EXPECT_EQ(AudioFile::WavNeedsRf64(c.dataBytes, *c.tags), c.rf64) << c.dataBytes;

    // A file made for a long render that stays small ends as a plain WAV file all the same: the
    // RF64 header's placeholder is left as a JUNK chunk, and the samples and texts read back.
    const fs::path dir = ScratchDir("rf64");
    // With two channels these are 2205 frames, exactly the smaller of the two limits below.
    const std::vector<short> values = Ramp(4410);
    for (std::uint64_t maxFrames : {std::uint64_t{44100} * 25000, std::uint64_t{2205}}) {
        SCOPED_TRACE(maxFrames);
        // Both rounds use one path, so the second Commit replaces the first round's file.
        const fs::path path = dir / "long.wav";
        AudioFile::Writer writer;
        std::string error;
        AudioFile::Format format;
        // The kind of header has to be settled in Open, when no sample has arrived yet, so it
        // depends on this upper limit and not on the length finally written.
        format.MaxFrames = maxFrames;
        ASSERT_TRUE(writer.Open(path.string(), format, error, {"Long", "", "", ""})) << error;
        ASSERT_TRUE(writer.Write(values.data(), values.size(), error)) << error;
        ASSERT_TRUE(writer.Commit(error)) << error;
        const std::vector<std::uint8_t> file = ReadAll(path);
        ASSERT_GE(file.size(), 12u);
        EXPECT_EQ(std::memcmp(file.data(), "RIFF", 4), 0);
        // Only the round with the large limit reserved space for the longer header, so only its
        // file may contain the placeholder.
        EXPECT_EQ(HasChunk(file, "JUNK"), maxFrames > 2205);
        ReadBack r = Read(path);
        // A RIFF WAVE file either way; the one made through RF64 states its format in the extensible form.
        EXPECT_EQ(r.Info.format & SF_FORMAT_TYPEMASK, maxFrames > 2205 ? SF_FORMAT_WAVEX : SF_FORMAT_WAV);
        EXPECT_EQ(r.Values, values);
        EXPECT_EQ(r.Title, "Long");
    }
}

TEST(AudioFileWriter, AFileThatAppearedMeanwhileIsKeptUnlessReplacing) {
    const fs::path dir = ScratchDir("noreplace");
    const fs::path path = dir / "song.wav";
    const std::vector<short> values = Ramp(100);
    for (bool replace : {false, true}) {
        // The first round ends with the other program's file in place, and each round must open
        // its writer with no target there. Removing a missing file is not an error.
        fs::remove(path);
        AudioFile::Writer writer;
        std::string error;
        ASSERT_TRUE(writer.Open(path.string(), {}, error)) << error;
        ASSERT_TRUE(writer.Write(values.data(), values.size(), error)) << error;
        // The file turns up after Open, so a check made there cannot notice it; Commit itself has
        // to. The stream closes at the end of the statement, so all six bytes are written by then.
        std::ofstream(path, std::ios::binary) << "theirs";  // another program was quicker
        // Success is expected exactly when replacing is allowed.
        EXPECT_EQ(writer.Commit(error, replace), replace) << error;
        if (replace) {
            EXPECT_EQ(Read(path).Values, values);
        } else {
            EXPECT_NE(error.find("appeared meanwhile"), std::string::npos) << error;
            EXPECT_EQ(ReadAll(path), std::vector<std::uint8_t>({'t', 'h', 'e', 'i', 'r', 's'}));
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temporary left
    }
}

TEST(AudioFileWriter, AFinishedFileCanGoToAPipe) {
    const fs::path dir = ScratchDir("pipe");
    const std::vector<short> values = Ramp(30000);  // more than a pipe holds at once
    for (AudioFile::Container type : {AudioFile::Container::Wav, AudioFile::Container::Flac}) {
        const AudioFile::Format format{type, 16, 1, 44100};
        // The name has no extension, so the container has to come from the format alone.
        const fs::path reference = dir / "reference";
        std::string error;
        {
            AudioFile::Writer writer;
            ASSERT_TRUE(writer.Open(reference.string(), format, error, {"Piped", "", "", ""})) << error;
            ASSERT_TRUE(writer.Write(values.data(), values.size(), error)) << error;
            ASSERT_TRUE(writer.Commit(error)) << error;
        }
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        std::vector<std::uint8_t> received;
        // Writing to a full pipe blocks until somebody reads, so the reading runs on a thread of
        // its own while CommitTo writes.
        std::thread reader([&] {
            char chunk[4096];
            // The loop ends when `read` returns 0, once the write end is closed and the pipe is
            // empty, or a negative value on an error.
            for (ssize_t got; (got = read(fds[0], chunk, sizeof chunk)) > 0;)
                received.insert(received.end(), chunk, chunk + got);
        });
        {
            AudioFile::Writer writer;
            // EXPECT is used here on purpose of the thread: a failed ASSERT would leave the test
            // while `reader` is still joinable, and its destructor would end the whole process.
            EXPECT_TRUE(writer.Open((dir / "staging").string(), format, error, {"Piped", "", "", ""})) << error;
            EXPECT_TRUE(writer.Write(values.data(), values.size(), error)) << error;
            EXPECT_TRUE(writer.CommitTo(fds[1], error)) << error;
        }
        // This must come before `join`: the reader sees the end of the data only when the write
        // end is closed, and would otherwise wait for ever.
        close(fds[1]);
        reader.join();
        close(fds[0]);
        // The pipe must carry the same bytes as the ordinary file, including header fields that
        // are filled in only once the length is known.
        EXPECT_EQ(received, ReadAll(reference));
        EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // only the reference
        fs::remove(reference);
    }
}

namespace {

std::uint32_t Le32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    // Goes from the highest byte down, so the bytes 10 00 00 00 in hexadecimal give 16. The cast
    // keeps a signed char such as 0xFF from setting all the upper bits. The caller must make sure
    // that four bytes follow `at`.
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

}  // namespace

// A reader walks a WAV stream's chunks by their stated sizes (and the pad byte after an odd
// one); every header, with or without tags of odd and even lengths, must lead it exactly onto
// `data`, whose samples follow at once.
TEST(AudioFileWriter, TheStreamingWavHeadersChunksLeadOntoTheData) {
    const AudioFile::Tags tagSets[] = {
        {},
        {"Odd", "", "", ""},
        {"Even", "Artist 1", "a comment of some length", "ymplay"},
        {"", "", "x", ""},
    };
    for (const auto& format : {AudioFile::Format{AudioFile::Container::Wav, 16, 2, 44100},
                               AudioFile::Format{AudioFile::Container::Wav, 24, 1, 192000},
                               AudioFile::Format{AudioFile::Container::Wav, 8, 2, 8000}}) {
        for (const AudioFile::Tags& tags : tagSets) {
            SCOPED_TRACE(std::to_string(format.Bits) + " bits, title \"" + tags.Title + "\"");
            // The result is the header alone, without samples, so the walk has to finish exactly
            // at the end of the string.
            const std::string header = AudioFile::StreamingWavHeader(format, tags);
            ASSERT_EQ(header.substr(0, 4), "RIFF");
            ASSERT_EQ(header.substr(8, 4), "WAVE");
            std::size_t at = 12;
            std::vector<std::string> ids;
            // The walk stops at `data`, or when fewer than 8 bytes are left because a wrong size
            // led it astray; the assertion after the loop tells the two apart.
            while (at + 8 <= header.size() && header.substr(at, 4) != "data") {
                ids.push_back(header.substr(at, 4));
                const std::uint32_t size = Le32(header, at + 4);
                if (ids.back() == "fmt ") {
                    // 16 bytes is the plain PCM form, without an extension.
                    EXPECT_EQ(size, 16u);
                    // The rate comes after the 8 bytes of chunk header, the format code and the
                    // channel count. The bytes per second follow it: 192000 * 1 * 24 / 8 = 576000
                    // for the 24-bit case.
                    EXPECT_EQ(Le32(header, at + 12), static_cast<std::uint32_t>(format.Rate));
                    EXPECT_EQ(Le32(header, at + 16),
                              static_cast<std::uint32_t>(format.Rate * format.Channels * format.Bits / 8));
                }
                // The list's size includes the four letters naming its type, so the entries begin
                // at `at + 12` while the end is counted from `at + 8`.
                if (ids.back() == "LIST") {
                    // The INFO list's own entries end exactly at the list's end too.
                    std::size_t entry = at + 12;
                    while (entry < at + 8 + size) entry += 8 + Le32(header, entry + 4) + (Le32(header, entry + 4) % 2);
                    EXPECT_EQ(entry, at + 8 + size);
                }
                at += 8 + size + size % 2;
            }
            ASSERT_EQ(at + 8, header.size()) << "the walk ends elsewhere than on the data chunk's header";
            EXPECT_EQ(header.substr(at, 4), "data");
            // No number of samples is passed in, so the size field holds the largest 32-bit value
            // instead of a real length.
            EXPECT_EQ(Le32(header, at + 4), 0xFFFFFFFFu);
            EXPECT_EQ(ids.front(), "fmt ");
            // The joined texts are empty only if all four are, and then no LIST chunk may be
            // written at all.
            const bool tagged = !(tags.Title + tags.Artist + tags.Comment + tags.Software).empty();
            EXPECT_EQ(std::count(ids.begin(), ids.end(), "LIST"), tagged ? 1 : 0);
        }
    }
}

// A write the system refuses is told in the system's plain words, as ymplay's own lines are.
TEST(AudioFileWriter, AFailedWriteGivesTheSystemsReasonPlainly) {
    const fs::path dir = ScratchDir("limit");
    const fs::path file = dir / "big.wav";
    int answer[2];
    ASSERT_EQ(pipe(answer), 0);
    // The size limit holds for a whole process, and an ordinary user cannot raise a lowered hard
    // limit again, so it is set in a child and the later tests stay unaffected.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Past the file size limit the system refuses the write (instead of ending the process).
        signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are both 65536 bytes. They apply to files, so the answer can still
        // go through the pipe.
        const rlimit limit{64 * 1024, 64 * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        AudioFile::Writer writer;
        std::string error;
        // One call hands over 1 MiB, sixteen times the limit. Up to four are made, stopping at the
        // first one refused.
        const std::vector<std::uint8_t> samples(1 << 20);
        if (writer.Open(file.string(), {AudioFile::Container::Wav, 16, 2, 44100}, error))
            for (int i = 0; i < 4 && writer.Write(samples.data(), samples.size() / 2, error);) ++i;
        // Commit runs only while there is no error, so an earlier message is not overwritten.
        if (error.empty()) writer.Commit(error);
        [[maybe_unused]] auto written = write(answer[1], error.data(), error.size());
        // `_exit` leaves at once, without running exit handlers or returning into the test runner,
        // where the child would carry on with the remaining tests.
        _exit(0);
    }
    // The parent's copy of the write end has to go first, or the loop below would never see the
    // end of the child's message.
    close(answer[1]);
    std::string error;
    char buffer[512];
    for (ssize_t got; (got = read(answer[0], buffer, sizeof buffer)) > 0;) error.append(buffer, static_cast<std::size_t>(got));
    close(answer[0]);
    // Collects the finished child so that it does not remain as a zombie.
    waitpid(child, nullptr, 0);
    EXPECT_NE(error.find(": File too large"), std::string::npos) << error;
    EXPECT_EQ(error.find("System error"), std::string::npos) << error;
    EXPECT_EQ(error.back(), 'e') << error;  // no full stop of the library's own
}
