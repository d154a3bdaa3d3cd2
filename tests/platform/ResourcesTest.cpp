/*
 * Exercises a table of byte blobs keyed by a type and a name, reached through free functions. A
 * blob goes in by registering, is looked up by find, pinned by load, read through lock and size,
 * and let go by free. No fixture clears the table between tests, so the tests use different names
 * and remove what they registered.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Resources.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the bytes out, so the result stays usable after FreeResource; the handle remains the
// caller's to free. A null handle gives an empty vector, as lock then returns null and the size is
// 0.
Bytes Contents(Resources::ResourceHandle loaded) {
    const std::uint8_t* p = Resources::LockResource(loaded);
    return Bytes(p, p + Resources::SizeofResource(loaded));
}

TEST(Resources, FindIgnoresLetterCaseOfTypeAndName) {
    Resources::RegisterResource("YM", "CaseSong", {1, 2, 3});
    for (const auto& [type, name] :
         std::vector<std::pair<std::string, std::string>>{{"YM", "CaseSong"}, {"ym", "CASESONG"}, {"Ym", "casesong"}}) {
        const auto found = Resources::FindResource(type, name);
        ASSERT_NE(found, nullptr) << type << " " << name;
        const auto loaded = Resources::LoadResource(found);
        EXPECT_EQ(Contents(loaded), (Bytes{1, 2, 3}));
        Resources::FreeResource(loaded);
    }
    // Only letters fold: other characters, a shorter or longer text, or another type do not match.
    EXPECT_EQ(Resources::FindResource("YM", "CaseSon"), nullptr);
    EXPECT_EQ(Resources::FindResource("YM", "CaseSong2"), nullptr);
    EXPECT_EQ(Resources::FindResource("YM_", "CaseSong"), nullptr);
    EXPECT_EQ(Resources::FindResource("", "CaseSong"), nullptr);
    EXPECT_EQ(Resources::FindResource("LZH", "CaseSong"), nullptr);
    // Removal folds letter case just as lookup does. The second removal returns false because the
    // entry is already gone.
    EXPECT_TRUE(Resources::UnregisterResource("ym", "casesong"));
    EXPECT_EQ(Resources::FindResource("YM", "CaseSong"), nullptr);
    EXPECT_FALSE(Resources::UnregisterResource("YM", "CaseSong"));
}

TEST(Resources, RegisterReplacesAndKeepsItsOwnCopy) {
    Bytes bytes = {9, 8, 7};
    Resources::RegisterResource("BIN", "Replaced", bytes);
    bytes[0] = 0;  // the table holds a copy
    // A failed find passes null on to the load, and Contents then gives an empty vector, so the
    // comparison fails without a crash.
    auto loaded = Resources::LoadResource(Resources::FindResource("BIN", "Replaced"));
    EXPECT_EQ(Contents(loaded), (Bytes{9, 8, 7}));
    Resources::FreeResource(loaded);

    // The same key in other letter case must replace the entry, and the size must follow the new
    // data, from 3 bytes down to 1.
    Resources::RegisterResource("bin", "REPLACED", {5});
    loaded = Resources::LoadResource(Resources::FindResource("BIN", "Replaced"));
    EXPECT_EQ(Contents(loaded), (Bytes{5}));
    Resources::FreeResource(loaded);
    EXPECT_TRUE(Resources::UnregisterResource("BIN", "Replaced"));
    EXPECT_EQ(Resources::FindResource("BIN", "Replaced"), nullptr);  // one entry, not two
}

TEST(Resources, LoadedResourceOutlivesItsRemoval) {
    Resources::RegisterResource("BIN", "Pinned", Bytes(1000, 0x5A));
    const auto found = Resources::FindResource("BIN", "Pinned");
    const auto loaded = Resources::LoadResource(found);
    ASSERT_NE(loaded, nullptr);
    ASSERT_TRUE(Resources::UnregisterResource("BIN", "Pinned"));
    // Still readable until freed (under AddressSanitizer a freed block would show here).
    EXPECT_EQ(Contents(loaded), Bytes(1000, 0x5A));
    Resources::FreeResource(loaded);
}

TEST(Resources, LoadingAResourceRemovedSinceItWasFoundFails) {
    Resources::RegisterResource("BIN", "Gone", {1});
    // Unlike a loaded handle, a found one does not keep the bytes alive: it only names an entry
    // that may vanish before the load.
    const auto found = Resources::FindResource("BIN", "Gone");
    ASSERT_NE(found, nullptr);
    ASSERT_TRUE(Resources::UnregisterResource("BIN", "Gone"));
    EXPECT_EQ(Resources::LoadResource(found), nullptr);
}

TEST(Resources, NullHandlesAreHarmless) {
    EXPECT_EQ(Resources::LoadResource(nullptr), nullptr);
    EXPECT_EQ(Resources::LockResource(nullptr), nullptr);
    EXPECT_EQ(Resources::SizeofResource(nullptr), 0u);
    Resources::FreeResource(nullptr);
    EXPECT_EQ(Resources::FindResource("NOTYPE", "NONAME"), nullptr);
}

TEST(Resources, EmptyResourceIsFoundWithSizeZero) {
    Resources::RegisterResource("BIN", "Empty", {});
    // A handle that is not null with size 0 tells an empty resource from a missing one, which
    // gives null.
    const auto loaded = Resources::LoadResource(Resources::FindResource("BIN", "Empty"));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(Resources::SizeofResource(loaded), 0u);
    Resources::FreeResource(loaded);
    Resources::UnregisterResource("BIN", "Empty");
}

}  // namespace
