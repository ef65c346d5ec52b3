// GUID text as both builds read and write it: the registry's braced form
// in upper case, parsed with or without its braces in either case, and
// nothing else taken, so that a registry entry or an IDL uuid() reads the
// same on Linux and on Windows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dravik/platform/guid_text.h"

namespace dravik {
namespace {

using platform::GuidFromString;
using platform::GuidToString;

constexpr GUID kGuid = {0x00112233, 0x4455, 0x6677, {0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}};

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(GuidText, WritesTheRegistryForm) {
  EXPECT_EQ(GuidToString(kGuid), "{00112233-4455-6677-8899-AABBCCDDEEFF}");
  EXPECT_EQ(GuidToString(GUID_NULL), "{00000000-0000-0000-0000-000000000000}");
}

TEST(GuidText, ReadsTheBracedAndTheBareFormInEitherCase) {
  for (const char* text : {"{00112233-4455-6677-8899-AABBCCDDEEFF}",
                           "{00112233-4455-6677-8899-aabbccddeeff}",
                           "00112233-4455-6677-8899-AABBCCDDEEFF"}) {
    GUID read = GUID_NULL;
    ASSERT_TRUE(GuidFromString(text, &read)) << text;
    EXPECT_TRUE(SameGuid(read, kGuid)) << text;
  }
  GUID back = GUID_NULL;
  ASSERT_TRUE(GuidFromString(GuidToString(kGuid), &back));
  EXPECT_TRUE(SameGuid(back, kGuid));
}

TEST(GuidText, RefusesAnythingElse) {
  for (const char* text : {"",
                           "{}",
                           "{00112233-4455-6677-8899-AABBCCDDEEFF",     // one brace
                           "00112233-4455-6677-8899-AABBCCDDEEFF}",
                           "{00112233-4455-6677-8899-AABBCCDDEEF}",     // a digit short
                           "{00112233-4455-6677-8899-AABBCCDDEEFF0}",   // one more
                           "{001122334-455-6677-8899-AABBCCDDEEFF}",    // a dash moved
                           "{00112233-4455-6677-8899-AABBCCDDEEGF}",    // not hexadecimal
                           "{00112233 4455-6677-8899-AABBCCDDEEFF}",
                           "(00112233-4455-6677-8899-AABBCCDDEEFF)",
                           "Dravik.VideoWipe"}) {
    GUID read = kGuid;
    EXPECT_FALSE(GuidFromString(text, &read)) << text;
  }
}

}  // namespace
}  // namespace dravik
