// The character-type locale taken at start-up: UTF-8 whatever the environment says, and
// only the character type.
#include "platform/character_locale.h"

#include <gtest/gtest.h>
#include <langinfo.h>

#include <clocale>
#include <string>

#include "support/scoped_environment.h"

namespace dunmarrow::platform {
namespace {

using testing::ScopedEnvironment;

TEST(CharacterLocale, IsUtf8FromAnyEnvironmentAndLeavesNumbersInTheCLocale) {
  struct Case {
    const char* lc_all;
    const char* expected;  // nullptr: any UTF-8 fallback
  };
  // An empty variable counts as unset, so the first case is an environment without locale.
  for (const Case& c : {Case{"", nullptr}, Case{"C", nullptr}, Case{"POSIX", nullptr},
                        Case{"no_SUCH.locale", nullptr}, Case{"C.UTF-8", "C.UTF-8"}}) {
    SCOPED_TRACE(c.lc_all);
    const ScopedEnvironment all("LC_ALL", c.lc_all);
    const ScopedEnvironment ctype("LC_CTYPE", "");
    const ScopedEnvironment numeric("LC_NUMERIC", "");
    const ScopedEnvironment lang("LANG", "");
    const std::string name = use_environment_character_locale();
    EXPECT_EQ(name, std::setlocale(LC_CTYPE, nullptr));
    if (c.expected != nullptr) {
      EXPECT_EQ(name, c.expected);
    }
    EXPECT_EQ(std::string(nl_langinfo(CODESET)), "UTF-8");
    // Number formatting and parsing, and everything else, stay as the program was started.
    EXPECT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    EXPECT_STREQ(std::setlocale(LC_COLLATE, nullptr), "C");
    EXPECT_STREQ(std::setlocale(LC_MESSAGES, nullptr), "C");
    std::setlocale(LC_CTYPE, "C");
  }
}

}  // namespace
}  // namespace dunmarrow::platform
