// Finding the songs of a collection and naming their outputs.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "YmplayTestSupport.h"
#include "ymplay/Collection.h"

using namespace ymtest;
using namespace ymplay;
namespace fs = std::filesystem;

namespace {

// The length comes from the string itself, so no terminating zero is added: "fLaC" gives four
// bytes.
std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The magic picks the format that BuildYmFile writes; other fields keep the spec's defaults. Four
// frames are enough here, as these tests look at names, sizes and refusals and not at sound.
YmFileSpec ShortSong(const std::string& magic) {
    YmFileSpec spec;
    spec.Magic = magic;
    spec.Frames = ToneFrames(4);
    return spec;
}

// Runs what is given as a user without any rights beyond the others' (root reads whatever the
// modes say, so a test of what may not be read would prove nothing as root).
template <typename Do>
void AsOrdinaryUser(Do what) {
    // Only the effective id is changed, so a root process keeps its real id and can take its
    // rights back afterwards. A process that is not root runs the callable as it is: mode 0 shuts
    // out even the owner of a file.
    const uid_t was = ::geteuid();
    if (was == 0) {
        // A failed ASSERT returns from this function alone, before the callable has run; the
        // caller carries on. That is why the function returns void, as ASSERT_EQ requires.
        ASSERT_EQ(::seteuid(65534), 0);
    }
    what();
    if (was == 0) {
        ASSERT_EQ(::seteuid(0), 0);
    }
}

}  // namespace

// The names start with rising letters, so their sorted place is known in advance. The unreadable
// ones lie between two good songs: a walk that dropped them, moved them or stopped at the first
// would not match the table.
TEST(YmplayCollection, WhatAWalkCannotReadIsKeptInItsPlaceWithTheReason) {
    fs::path dir = ScratchDir("unreadable");
    fs::path music = dir / "music";
    fs::create_directories(music / "b-locked");
    auto song = BuildYmFile(ShortSong("YM3!"));
    WriteFile(music / "a.ym", song);
    WriteFile(music / "b-locked" / "inside.ym", song);
    WriteFile(music / "c-closed.ym", song);
    WriteFile(music / "e.ym", song);
    fs::create_symlink("d-loop", music / "d-loop");  // a link to itself
    // Unlike the link to itself, a link whose target does not exist is passed over: it appears
    // neither among the expected songs nor as a problem.
    fs::create_symlink(music / "missing", music / "dangling");
    ::chmod((music / "b-locked").c_str(), 0);
    ::chmod((music / "c-closed.ym").c_str(), 0);
    ::chmod(dir.c_str(), 0755);
    ::chmod(music.c_str(), 0755);

    CollectResult found;
    // Only the walk runs with lowered rights. The scratch folder and music were set to 0755 just
    // before, so that the other user can get as far as the locked entries; otherwise the walk
    // would fail at the top.
    AsOrdinaryUser([&] { found = CollectSongs({music.string()}); });
    ::chmod((music / "b-locked").c_str(), 0755);
    struct Expected {
        std::string relative, reason;  // reason empty: a song to read
    };
    // The words after the colon match glibc's English messages for EACCES and ELOOP; another C
    // library may word them differently.
    const Expected expected[] = {
        {"a.ym", ""},
        {"b-locked", "cannot read the folder: Permission denied"},
        {"c-closed.ym", "cannot read it: Permission denied"},
        {"d-loop", "cannot read it: Too many levels of symbolic links"},
        {"e.ym", ""},
    };
    // This has to stop the test on a mismatch, since the loop indexes the table by the number of
    // songs found and later steps use Songs[2].
    ASSERT_EQ(found.Songs.size(), std::size(expected));
    for (std::size_t i = 0; i < found.Songs.size(); ++i) {
        EXPECT_EQ(found.Songs[i].Relative.string(), expected[i].relative);
        EXPECT_EQ(found.Songs[i].Unreadable, expected[i].reason) << expected[i].relative;
    }
    // Unreadable entries are carried by the songs themselves and are not reported a second time as
    // problems.
    EXPECT_TRUE(found.Problems.empty());

    // An unreadable song is refused with the walk's reason, without being opened again.
    const PreparedSong refused = PrepareSong(found.Songs[2], {}, Purpose::Describe);
    // When the test runs as root, its rights are back by now and c-closed.ym could be opened
    // despite mode 0. The refusal therefore shows that the reason stored by the walk is what
    // counts.
    EXPECT_EQ(refused.Refusal, "cannot read it: Permission denied");
    EXPECT_FALSE(PrepareSong(found.Songs[0], {}, Purpose::Describe).Refused());
}

TEST(YmplayCollection, SongsAreKnownByTheirFirstBytes) {
    auto archive = Pack(BuildYmFile(ShortSong("YM5!")));
    auto damaged = archive;
    damaged[0] = damaged[1] = 0xFF;  // header size and checksum overwritten: the method id remains
    struct Case {
        std::vector<std::uint8_t> head;
        bool song;
    };
    // The whole mark counts, letter case included: "ym6!" and the unknown "YM7!" are turned down,
    // and so is "YM6", which is one byte short. For archives the method id is looked for at offset
    // 2, so "-lh5-" at offset 0 does not count.
    const Case cases[] = {
        {archive, true},
        {damaged, true},
        {BuildYmFile(ShortSong("YM2!")), true},
        {BuildYmFile(ShortSong("YM3b")), true},
        {BuildYmFile(ShortSong("YM6!")), true},
        {Bytes("YMT1 a tracker song"), true},
        {Bytes("MIX1 a sampled mix"), true},
        {Bytes("RIFF\x10\0\0\0WAVEfmt "), false},
        {Bytes("fLaC"), false},
        {Bytes("YM7!"), false},
        {Bytes("ym6!"), false},
        {Bytes("-lh5-xxxx"), false},  // the id must sit after the two header bytes
        {Bytes("\x20\x00-lh5"), false},
        {Bytes("YM6"), false},
        {{}, false},
    };
    // The empty head may be passed as a null pointer with length 0, which the check must bear. In
    // the message, the minimum keeps the end iterator within heads shorter than eight bytes.
    for (const Case& c : cases)
        EXPECT_EQ(LooksLikeSong(c.head.data(), c.head.size()), c.song)
            << std::string(c.head.begin(), c.head.begin() + std::min<std::size_t>(c.head.size(), 8));
}

TEST(YmplayCollection, FoldersAreWalkedInOrderTakingSongsByContentAndEachFolderOnce) {
    fs::path dir = ScratchDir("walk");
    fs::path music = dir / "music";
    fs::create_directories(music / "b" / "deeper");
    fs::create_directories(music / "a");
    fs::create_directories(music / "empty");
    auto song = BuildYmFile(ShortSong("YM3!"));
    WriteFile(music / "b" / "deeper" / "z.ym", song);
    WriteFile(music / "b" / "Upper.YM", song);
    WriteFile(music / "b" / "notes.txt", Bytes("not a song"));
    WriteFile(music / "a" / "packed.dat", Pack(song));    // a song under any name
    WriteFile(music / "a" / "fake.ym", Bytes("YM? no"));  // not one under a song's name
    WriteFile(music / "a" / "empty.ym", {});              // nor an empty file
    WriteFile(music / "top.lha", Pack(BuildYmFile(ShortSong("YM6!"))));
    // A relative link target counts from the folder holding the link, here deeper, so ".." is b.
    fs::create_directory_symlink("..", music / "b" / "deeper" / "up");  // a loop back to music/b
    // The link sorts after a, so the real folder is walked first and its song is listed as
    // a/packed.dat, not under the link's name.
    fs::create_directory_symlink(music / "a", music / "c-link-to-a");   // a second way into a
    fs::create_symlink(music / "missing", music / "dangling");
    WriteFile(dir / "loose.ym", Bytes("anything: a file given by name is taken as it is"));

    // Sorting applies within each input, and the inputs keep their given order: loose.ym comes
    // after top.lha although it would sort before it.
    CollectResult found = CollectSongs({music.string(), (dir / "loose.ym").string()});
    // The streamed message is evaluated only if the expectation fails, so front() is not called on
    // an empty list.
    EXPECT_TRUE(found.Problems.empty()) << found.Problems.front().Path;
    std::vector<std::string> relative, paths;
    for (const SongInput& s : found.Songs) {
        // For a walked folder this path starts below the folder given: a/packed.dat, without
        // music. A file given directly has just its own name. OutputFor builds the output's place
        // from it.
        relative.push_back(s.Relative.string());
        paths.push_back(s.Path);
    }
    // Byte order puts capitals first; every song is found once whatever the links.
    const std::vector<std::string> expected = {"a/packed.dat", "b/Upper.YM", "b/deeper/z.ym", "top.lha", "loose.ym"};
    EXPECT_EQ(relative, expected);
    EXPECT_EQ(paths.front(), (music / "a" / "packed.dat").string());
    EXPECT_EQ(paths.back(), (dir / "loose.ym").string());
    // The size is that of the file on disk, so for an archive it is the packed length, not the
    // length of the song inside.
    EXPECT_EQ(found.Songs.front().Bytes, Pack(song).size());

    // A folder without songs is named, not passed over in silence.
    CollectResult none = CollectSongs({(music / "empty").string()});
    EXPECT_TRUE(none.Songs.empty());
    ASSERT_EQ(none.Problems.size(), 1u);
    EXPECT_EQ(none.Problems[0].Path, (music / "empty").string());
    EXPECT_EQ(none.Problems[0].Reason, "no songs in this folder");
}

TEST(YmplayCollection, OutputsMirrorTheInputsAndNeverLeaveTheOutputFolder) {
    OutputPlan plan;
    plan.Where = OutputPlan::Kind::Folder;
    plan.Type = FileType::Flac;
    plan.Target = "/out/flac";
    struct Case {
        fs::path relative;
        std::string output;  // empty: refused
    };
    // Only the last ending is replaced, so x.raw.ym becomes x.raw.flac, and a name without one
    // gets it appended. Other bytes pass unchanged, even \xE9 before a slash, which is not valid
    // UTF-8. Dot components are refused rather than resolved, including the harmless one in
    // a/./b.ym.
    const Case cases[] = {
        {"song.ym", "/out/flac/song.flac"},
        {"artist/album/song.lha", "/out/flac/artist/album/song.flac"},
        {"a/x.raw.ym", "/out/flac/a/x.raw.flac"},
        {"noending", "/out/flac/noending.flac"},
        {".hidden.ym", "/out/flac/.hidden.flac"},
        {"sp ace/\xC3\xA9t\xE9/\x01ctl.ym", "/out/flac/sp ace/\xC3\xA9t\xE9/\x01ctl.flac"},
        {"../escape.ym", ""},
        {"a/../../escape.ym", ""},
        {"/etc/passwd", ""},
        {"a/./b.ym", ""},
        {"..", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        SongInput song{"in", c.relative, 0};
        // A refusal is an empty path, which compares equal to the empty string in the table.
        EXPECT_EQ(OutputFor(plan, song).string(), c.output) << c.relative;
    }
    // With a single file as target, the song's relative path plays no part, so "../whatever.ym" is
    // accepted. The target is used as written: it stays one.wav although the plan's type is still
    // Flac.
    plan.Where = OutputPlan::Kind::File;
    plan.Target = "one.wav";
    EXPECT_EQ(OutputFor(plan, {"in", "../whatever.ym", 0}).string(), "one.wav");

    // Paths are compared by whole components after ".." is resolved: /out/a/../b.wav comes to
    // /out/b.wav and is inside, /out/../b.wav comes to /b.wav and is not. /output merely shares
    // leading letters with /out, and a folder is not inside itself.
    EXPECT_TRUE(IsInside("/out/a/b.wav", "/out"));
    EXPECT_TRUE(IsInside("/out/a/../b.wav", "/out/"));
    EXPECT_FALSE(IsInside("/out", "/out"));
    EXPECT_FALSE(IsInside("/output/b.wav", "/out"));
    EXPECT_FALSE(IsInside("/out/../b.wav", "/out"));
}

TEST(YmplayCollection, TheOutputPlanFollowsTheNameAndTheInputs) {
    fs::path dir = ScratchDir("plan");
    // A folder whose name ends like a sound file: being a folder on disk must outweigh the ending.
    fs::create_directories(dir / "existing.wav");
    struct Case {
        std::vector<std::string> args;
        // A folder counts as several songs even when it is the only input, so "-o x.flac music" is
        // refused.
        bool folderInput;
        std::string error;  // a part of it; empty: accepted
        // Compared only for accepted rows; refused rows leave both fields value-initialised.
        OutputPlan::Kind where;
        FileType type;
    };
    const std::string existing = (dir / "existing.wav").string();
    // A trailing slash, an existing folder, or a name without a known ending given for several
    // songs makes the target a folder. For one song, "out" is an error instead. The type follows
    // the file's ending in either letter case, then --format, and is Wav when neither decides.
    const Case cases[] = {
        {{"-o", "x.wav", "a.ym"}, false, "", OutputPlan::Kind::File, FileType::Wav},
        {{"-o", "new/sub/x.FLAC", "a.ym"}, false, "", OutputPlan::Kind::File, FileType::Flac},
        {{"-o", "x.wav", "a.ym", "b.ym"}, false, "names one file, but several songs are given", {}, {}},
        {{"-o", "x.flac", "music"}, true, "names one file", {}, {}},
        {{"-o", "x.wav/", "a.ym", "b.ym"}, false, "", OutputPlan::Kind::Folder, FileType::Wav},
        {{"-o", existing, "a.ym", "b.ym"}, false, "", OutputPlan::Kind::Folder, FileType::Wav},
        {{"-o", "out", "a.ym", "b.ym"}, false, "", OutputPlan::Kind::Folder, FileType::Wav},
        {{"--format", "flac", "-o", "out", "music"}, true, "", OutputPlan::Kind::Folder, FileType::Flac},
        {{"-o", "out", "a.ym"}, false, "the name must end in .wav or .flac", {}, {}},
        {{"--format", "flac", "-o", "x.wav", "a.ym"}, false, "--format does not match", {}, {}},
        {{"-o", "-", "a.ym"}, false, "", OutputPlan::Kind::Stdout, FileType::Wav},
        {{"--format", "flac", "-o", "-", "music"}, true, "", OutputPlan::Kind::Stdout, FileType::Flac},
    };
    for (const Case& c : cases) {
        ParseResult parsed = ParseOptions(c.args);
        ASSERT_EQ(parsed.Error, "") << c.args[1];
        OutputPlan plan;
        std::string error = PlanOutput(parsed.Opts, c.folderInput, plan);
        if (c.error.empty()) {
            EXPECT_EQ(error, "") << c.args[1];
            EXPECT_EQ(plan.Where, c.where) << c.args[1];
            EXPECT_EQ(plan.Type, c.type) << c.args[1];
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << c.args[1] << ": " << error;
        }
    }
}

TEST(YmplayCollection, APlaylistsEntriesAreItsFilesWithTheirTitles) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<std::string, std::string>> entries;  // path, title
    };
    // Relative entries are joined to the playlist's folder without tidying, hence /list/../y.ym. A
    // last line without a newline still counts, and a line of blanks does not. The title starts
    // after the first comma outside quotes: the one in "x, y" is skipped, while the later one
    // stays part of the title.
    const Case cases[] = {
        {"plain names", "a.ym\nsub/b.ym\n", {{"/list/a.ym", ""}, {"/list/sub/b.ym", ""}}},
        {"absolute and relative", "/music/x.ym\n../y.ym", {{"/music/x.ym", ""}, {"/list/../y.ym", ""}}},
        {"comments and blank lines", "#EXTM3U\n\n# a note\n  \nc.ym\n", {{"/list/c.ym", ""}}},
        {"CR LF and a byte-order mark", "\xEF\xBB\xBF#EXTM3U\r\na.ym\r\n", {{"/list/a.ym", ""}}},
        {"titles go to the next entry only", "#EXTINF:123,Someone - A Tune\na.ym\nb.ym\n",
         {{"/list/a.ym", "Someone - A Tune"}, {"/list/b.ym", ""}}},
        {"attributes with commas in quotes", "#EXTINF:-1 tvg-name=\"x, y\",The Title, with a comma\nd.ym\n",
         {{"/list/d.ym", "The Title, with a comma"}}},
        {"a title without a comma", "#EXTINF:12\ne.ym\n", {{"/list/e.ym", ""}}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::pair<std::string, std::string>> got;
        for (const SongInput& entry : PlaylistEntries(c.text, "/list")) got.emplace_back(entry.Path, entry.Title);
        EXPECT_EQ(got, c.entries);
    }
    // Only the last ending decides, in either letter case, and a bare "m3u" has no ending at all.
    EXPECT_TRUE(IsPlaylistName("x.m3u"));
    EXPECT_TRUE(IsPlaylistName("dir/X.M3U8"));
    EXPECT_FALSE(IsPlaylistName("x.m3u.ym"));
    EXPECT_FALSE(IsPlaylistName("m3u"));
}

TEST(YmplayCollection, APlaylistGivenStandsForItsEntries) {
    fs::path dir = ScratchDir("playlist");
    fs::create_directories(dir / "lists");
    fs::create_directories(dir / "music" / "folder");
    auto song = BuildYmFile(ShortSong("YM3!"));
    WriteFile(dir / "music" / "one.ym", song);
    WriteFile(dir / "music" / "folder" / "two.ym", song);
    // Three kinds of entry in one list: a titled relative file, a folder by absolute path, and a
    // file that does not exist.
    WriteFile(dir / "lists" / "songs.m3u",
              Bytes("#EXTM3U\n#EXTINF:4,First\n../music/one.ym\n" + (dir / "music" / "folder").string() +
                    "\n../music/gone.ym\n"));
    WriteFile(dir / "lists" / "empty.m3u8", Bytes("#EXTM3U\n"));

    CollectResult found = CollectSongs({(dir / "lists" / "songs.m3u").string(), (dir / "lists" / "empty.m3u8").string(),
                                        (dir / "lists" / "missing.m3u").string()});
    std::vector<std::string> paths, titles;
    for (const SongInput& s : found.Songs) {
        paths.push_back(s.Path);
        titles.push_back(s.Title);
    }
    const std::string lists = (dir / "lists").string();
    // The folder entry is replaced by the song found in it, while the missing playlist stays in
    // the list under its own path. The empty playlist adds no song and shows up only among the
    // problems.
    EXPECT_EQ(paths, (std::vector<std::string>{lists + "/../music/one.ym", (dir / "music" / "folder" / "two.ym").string(),
                                               lists + "/../music/gone.ym", lists + "/missing.m3u"}));
    EXPECT_EQ(titles, (std::vector<std::string>{"First", "", "", ""}));
    EXPECT_EQ(found.Songs[0].Bytes, song.size());
    // A missing entry or playlist is taken as a file given: the loader names it.
    EXPECT_EQ(found.Songs[2].Unreadable, "");
    EXPECT_EQ(found.Songs[3].Unreadable, "");
    // Collecting leaves Unreadable empty for a missing file, so the refusal arises only here, when
    // the song is prepared.
    EXPECT_EQ(PrepareSong(found.Songs[3], {}, Purpose::Describe).Refusal, "no such file");
    ASSERT_EQ(found.Problems.size(), 1u);
    EXPECT_EQ(found.Problems[0].Path, (dir / "lists" / "empty.m3u8").string());
    EXPECT_EQ(found.Problems[0].Reason, "no songs in this playlist");
    // The playlist's title travels with the song input into the prepared song.
    EXPECT_EQ(PrepareSong(found.Songs[0], {}, Purpose::Describe).ListTitle, "First");
}
