// The checks' SDL drivers and their exclusive temporary folders.
#include "checks/check_environment.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace dunmarrow::checks {
namespace {

namespace fs = std::filesystem;

TEST(CheckEnvironmentTest, DriversWinOverAnEnvironmentNamingOthers) {
  SDL_Environment* environment = SDL_GetEnvironment();
  ASSERT_NE(environment, nullptr);
  SDL_SetEnvironmentVariable(environment, "SDL_VIDEO_DRIVER", "nonexistent", true);
  SDL_SetEnvironmentVariable(environment, "SDL_VIDEODRIVER", "nonexistent", true);
  SDL_SetEnvironmentVariable(environment, "SDL_RENDER_DRIVER", "opengl", true);
  use_headless_sdl_drivers();
  ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
  EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "dummy");
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  ASSERT_TRUE(SDL_CreateWindowAndRenderer("test", 64, 64, SDL_WINDOW_HIDDEN, &window, &renderer))
      << SDL_GetError();
  EXPECT_STREQ(SDL_GetRendererName(renderer), "software");
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  // SDL_Quit drops SDL's copy of the environment with the three names in it.
  SDL_Quit();
}

TEST(CheckEnvironmentTest, ATakenNameIsLeftAloneAndTheNextNumberTried) {
  dunmarrow::testing::TempDir temp;
  // A folder with content and a plain file hold the first two names.
  fs::create_directories(temp.path() / "check-7");
  std::ofstream(temp.path() / "check-7" / "keep.txt") << "mine";
  std::ofstream(temp.path() / "check-8") << "mine too";
  std::vector<std::uint32_t> numbers = {7, 8, 9};
  std::size_t next = 0;
  const fs::path made =
      create_exclusive_folder(temp.path(), "check-", [&] { return numbers.at(next++); });
  EXPECT_EQ(made, temp.path() / "check-9");
  EXPECT_TRUE(fs::is_directory(made));
  EXPECT_TRUE(fs::is_empty(made));
  EXPECT_TRUE(fs::exists(temp.path() / "check-7" / "keep.txt"));
  EXPECT_TRUE(fs::is_regular_file(temp.path() / "check-8"));

  // Only taken names: it gives up rather than reuse one.
  EXPECT_THROW(create_exclusive_folder(temp.path(), "check-", [] { return 7u; }), std::runtime_error);
  // A parent that does not exist is a failure, not a name in use.
  EXPECT_THROW(create_exclusive_folder(temp.path() / "missing", "check-", [] { return 1u; }),
               fs::filesystem_error);
}

TEST(CheckEnvironmentTest, TemporaryFoldersLieInTheCanonicalTemporaryFolder) {
  const fs::path made = create_exclusive_temp_folder("dunmarrow-environment-test-");
  EXPECT_EQ(made.parent_path(), fs::canonical(fs::temp_directory_path()));
  EXPECT_EQ(made.filename().string().rfind("dunmarrow-environment-test-", 0), 0u);
  std::ofstream(made / "resume.json") << "{}";
  remove_folder_quietly(made);
  EXPECT_FALSE(fs::exists(made));
  remove_folder_quietly(made);
  remove_folder_quietly({});
}

}  // namespace
}  // namespace dunmarrow::checks
