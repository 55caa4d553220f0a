// The chooser registry, the native adapter over stand-ins for SDL's choosers, and the inbox,
// also under threads. This file depends on the dialog code alone, so that it can be built
// on its own under ThreadSanitizer.
#include "menu/menu_dialog.h"

#include <SDL3/SDL_hints.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace dunmarrow::menu {
namespace {

// A parent window handle for the stand-ins; it is only passed along, never used.
SDL_Window* const parent_window = reinterpret_cast<SDL_Window*>(std::uintptr_t{0x1000});

// What the stand-ins for SDL's functions were last given.
struct ShownChooser {
  // SetUp resets these counters, so each check of exactly one call counts only the calls made
  // since then, or since a loop's own reset of `shown`.
  int folder_calls = 0;
  int file_calls = 0;
  SDL_DialogFileCallback callback = nullptr;
  void* user_data = nullptr;
  SDL_Window* window = nullptr;
  const SDL_DialogFileFilter* filters = nullptr;
  int filter_count = -1;
  const char* location = "unset";
  bool many = true;
};
ShownChooser shown;

void show_folder(SDL_DialogFileCallback callback, void* user_data, SDL_Window* window,
                 const char* location, bool many) {
  // Counts the call and records every argument, and never calls the callback, so the test decides
  // whether and when the chooser completes.
  ++shown.folder_calls;
  shown.callback = callback;
  shown.user_data = user_data;
  shown.window = window;
  shown.location = location;
  shown.many = many;
}

void show_file(SDL_DialogFileCallback callback, void* user_data, SDL_Window* window,
               const SDL_DialogFileFilter* filters, int filter_count, const char* location,
               bool many) {
  // Records like show_folder and also keeps the filter array pointer, which stays valid only as
  // long as the adapter keeps that array alive.
  ++shown.file_calls;
  shown.callback = callback;
  shown.user_data = user_data;
  shown.window = window;
  shown.filters = filters;
  shown.filter_count = filter_count;
  shown.location = location;
  shown.many = many;
}

// A platform that completes the chooser before its function returns.
const char* const chosen_paths[] = {"/chosen/first.json", "/chosen/second.json", nullptr};
// Completes inside its own call with both paths and filter index 0, so the adapter's callback runs
// before open_file returns; it records nothing but the call count.
void show_file_completing_at_once(SDL_DialogFileCallback callback, void* user_data, SDL_Window*,
                                  const SDL_DialogFileFilter*, int, const char*, bool) {
  ++shown.file_calls;
  callback(user_data, chosen_paths, 0);
}

const DialogBackend recording{&show_folder, &show_file};

// A token travels through SDL as the user_data pointer: token 5 becomes the pointer value 0x5, and
// token_of turns it back into 5.
std::uint64_t token_of(void* user_data) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(user_data));
}
void* user_data_of(std::uint64_t token) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(token));
}

class DialogTest : public ::testing::Test {
 protected:
  // Clears every count and argument, so no test sees what an earlier test's choosers recorded.
  void SetUp() override { shown = {}; }
};

// Counts deliveries and keeps the last result; the returned callback captures this, so a Delivered
// must outlive any chooser still pending with it.
struct Delivered {
  int calls = 0;
  DialogResult result;
  DialogCallback callback() {
    return [this](DialogResult result_given) {
      ++calls;
      result = std::move(result_given);
    };
  }
};

// The threadsafe style re-runs the test binary for the child, so the child's registry is
// untouched; it exits with 0 only if its first token is 1.
TEST(DialogRegistryDeathTest, TheFirstTokenIsOne) {
  // A fresh process, so that no other test has drawn a token yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(register_callback([](DialogResult) {}) == 1 ? 0 : 1),
              ::testing::ExitedWithCode(0), "");
}

// Sets the counter to its maximum: that value is still handed out once, the next draw throws, and
// the counter never wraps to 0.
TEST_F(DialogTest, ACounterThatWrapsHandsOutNoToken) {
  set_next_dialog_token(std::numeric_limits<std::uint64_t>::max());
  Delivered last;
  const std::uint64_t token = register_callback(last.callback());
  EXPECT_EQ(token, std::numeric_limits<std::uint64_t>::max());
  try {
    register_callback([](DialogResult) {});
    ADD_FAILURE() << "expected the counter to be exhausted";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "dialog token exhausted");
  }
  // Token 0 is never registered, even after the counter has run out.
  EXPECT_FALSE(dialog_registered(0));
  // The last token drawn before exhaustion still delivers its result exactly once.
  completed(user_data_of(token), chosen_paths, 0);
  EXPECT_EQ(last.calls, 1);
  // Far from every token the other tests have drawn.
  set_next_dialog_token(std::uint64_t{1} << 40);
}

// Each case registers a fresh callback: null paths mean Failed with a message, a list holding only
// nullptr means Cancelled with an empty path, and a real list means Selected with its first path.
TEST_F(DialogTest, CompletionReportsWhatThePlatformGave) {
  const char* const nothing_chosen[] = {nullptr};
  struct Case {
    const char* const* paths;
    DialogStatus status;
    const char* path;
  };
  const Case cases[] = {
      {nullptr, DialogStatus::Failed, "Native dialog failed"},
      {nothing_chosen, DialogStatus::Cancelled, ""},
      {chosen_paths, DialogStatus::Selected, "/chosen/first.json"},
  };
  for (const Case& test : cases) {
    Delivered delivered;
    const std::uint64_t token = register_callback(delivered.callback());
    EXPECT_NE(token, 0u);
    // Filter index 3 is passed here and 0 below, and the result is the same, so the index does not
    // change what is reported.
    completed(user_data_of(token), test.paths, 3);
    completed(user_data_of(token), chosen_paths, 0);  // a second completion is dropped
    EXPECT_EQ(delivered.calls, 1);
    EXPECT_EQ(delivered.result.status, test.status);
    EXPECT_EQ(delivered.result.path, test.path);
    // A completion unregisters its token, which is why the second completion above found nothing
    // to call.
    EXPECT_FALSE(dialog_registered(token));
  }
  // A token that was never registered must be ignored, with no callback and no crash.
  completed(user_data_of(std::uint64_t{1} << 62), chosen_paths, 0);  // never handed out
}

// A callback that throws a std::exception, one that throws a plain int, and an empty
// DialogCallback must each leave completed without an exception and still unregister.
TEST_F(DialogTest, NothingACallbackThrowsLeavesTheCompletion) {
  const std::uint64_t throwing =
      register_callback([](DialogResult) { throw std::runtime_error("callback failed"); });
  const std::uint64_t throwing_other = register_callback([](DialogResult) { throw 7; });
  const std::uint64_t empty = register_callback(DialogCallback{});
  for (const std::uint64_t token : {throwing, throwing_other, empty}) {
    EXPECT_NO_THROW(completed(user_data_of(token), chosen_paths, 0));
    EXPECT_FALSE(dialog_registered(token));
  }
}

// The folder chooser must get the registry's completed as its callback, the pending token as
// user_data, the given parent, no start location and single selection.
TEST_F(DialogTest, NativeChoosersPassTheirFiltersAndTheParent) {
  NativeDialog dialog(recording);
  Delivered delivered;

  dialog.open_folder(parent_window, delivered.callback());
  EXPECT_EQ(shown.folder_calls, 1);
  EXPECT_EQ(shown.callback, &completed);
  EXPECT_EQ(token_of(shown.user_data), dialog.pending);
  EXPECT_EQ(shown.window, parent_window);
  EXPECT_EQ(shown.location, nullptr);
  EXPECT_FALSE(shown.many);
  // Stands in for the platform by calling the recorded callback with the recorded user_data.
  shown.callback(shown.user_data, chosen_paths, 0);
  EXPECT_EQ(delivered.calls, 1);

  struct Case {
    // A pointer to member lets one loop cover both file choosers, which differ only in their
    // filter name.
    void (NativeDialog::*open)(SDL_Window*, DialogCallback);
    const char* filter_name;
  };
  const Case cases[] = {{&NativeDialog::open_file, "Dunmarrow sandbox JSON"},
                        {&NativeDialog::open_visual_profile, "Dunmarrow walker profile JSON"}};
  for (const Case& test : cases) {
    // Resets the record, so file_calls counts only this open.
    shown = {};
    (dialog.*test.open)(parent_window, delivered.callback());
    ASSERT_EQ(shown.file_calls, 1);
    ASSERT_EQ(shown.filter_count, 1);
    EXPECT_STREQ(shown.filters[0].name, test.filter_name);
    EXPECT_STREQ(shown.filters[0].pattern, "json");
    EXPECT_EQ(shown.window, parent_window);
    EXPECT_EQ(shown.location, nullptr);
    EXPECT_FALSE(shown.many);
    // Clears pending, so the next open in the loop is not refused as "dialog already active".
    dialog.cancel_pending();
  }
}

// Only one chooser may be pending per adapter; a completion or a cancel frees the adapter, and a
// cancelled chooser's late result is dropped.
TEST_F(DialogTest, OneChooserAtATimeAndCancelledResultsAreDropped) {
  NativeDialog dialog(recording);
  Delivered first;
  dialog.open_file(parent_window, first.callback());
  const std::uint64_t first_token = dialog.pending;
  EXPECT_TRUE(dialog_registered(first_token));

  Delivered refused;
  try {
    dialog.open_folder(parent_window, refused.callback());
    ADD_FAILURE() << "expected the second chooser to be refused";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "dialog already active");
  }
  // The refused open never reaches the platform and leaves the first token pending.
  EXPECT_EQ(shown.folder_calls, 0);
  EXPECT_EQ(dialog.pending, first_token);

  // Once the first has completed, the next one opens.
  completed(user_data_of(first_token), chosen_paths, 0);
  EXPECT_EQ(first.calls, 1);
  Delivered second;
  dialog.open_folder(parent_window, second.callback());
  const std::uint64_t second_token = dialog.pending;
  // Tokens only grow, so a new chooser never reuses the token of a finished one.
  EXPECT_GT(second_token, first_token);

  // A cancelled chooser's result calls nothing, and a new one opens at once.
  dialog.cancel_pending();
  // A cancel sets pending back to 0, and 0 is never a token.
  EXPECT_EQ(dialog.pending, 0u);
  // The platform may still finish after a cancel; that result must find no callback.
  completed(user_data_of(second_token), chosen_paths, 0);
  EXPECT_EQ(second.calls, 0);
  Delivered third;
  dialog.open_file(parent_window, third.callback());
  EXPECT_GT(dialog.pending, second_token);
  dialog.cancel_pending();
  // A second cancel with nothing pending must do nothing.
  dialog.cancel_pending();
  EXPECT_EQ(refused.calls + third.calls, 0);
}

// Destroying the adapter unregisters its pending token, so a completion that arrives later calls
// nothing.
TEST_F(DialogTest, ADestroyedAdapterDropsItsChoosersResult) {
  Delivered delivered;
  std::uint64_t token = 0;
  {
    NativeDialog dialog(recording);
    dialog.open_visual_profile(parent_window, delivered.callback());
    token = dialog.pending;
  }
  EXPECT_FALSE(dialog_registered(token));
  completed(user_data_of(token), chosen_paths, 0);
  EXPECT_EQ(delivered.calls, 0);
}

// The user callback runs inside open_file's platform call and itself opens the folder chooser, so
// by then the adapter must already treat the file chooser as finished, or that open would be
// refused.
TEST_F(DialogTest, ACompletionInsideThePlatformCallDoesNotDeadlock) {
  NativeDialog dialog(DialogBackend{&show_folder, &show_file_completing_at_once});
  Delivered folder;
  int file_calls = 0;
  // The callback opens the next chooser while the completion is still running.
  dialog.open_file(parent_window, [&](DialogResult result) {
    ++file_calls;
    EXPECT_EQ(result.path, "/chosen/first.json");
    dialog.open_folder(parent_window, folder.callback());
  });
  EXPECT_EQ(file_calls, 1);
  EXPECT_EQ(shown.folder_calls, 1);
  // pending now holds the folder chooser's token, not the file chooser's.
  EXPECT_EQ(token_of(shown.user_data), dialog.pending);
  EXPECT_TRUE(dialog_registered(dialog.pending));
  dialog.cancel_pending();

  // A chooser that completed at once leaves the adapter free for the next.
  Delivered again;
  // Each of these completes inside its own call, and the second open succeeds only because the
  // first left pending clear.
  dialog.open_file(parent_window, again.callback());
  EXPECT_EQ(again.calls, 1);
  dialog.open_file(parent_window, again.callback());
  EXPECT_EQ(again.calls, 2);
}

// FileOnly overrides only open_folder, open_file and cancel_pending; calling open_visual_profile
// through the base reference must reach open_file with the same parent.
TEST_F(DialogTest, AnAdapterWithOnlyAFileChooserAnswersVisualProfilesWithIt) {
  class FileOnly : public DialogAdapter {
   public:
    void open_folder(SDL_Window*, DialogCallback) override { throw std::runtime_error("no folder"); }
    void open_file(SDL_Window* parent, DialogCallback callback) override {
      parents.push_back(parent);
      // Answers at once with Cancelled, so the delivery count shows the base forwarded the
      // callback too.
      callback({DialogStatus::Cancelled, {}});
    }
    void cancel_pending() override {}
    std::vector<SDL_Window*> parents;
  };
  FileOnly adapter;
  Delivered delivered;
  DialogAdapter& asked = adapter;
  asked.open_visual_profile(parent_window, delivered.callback());
  EXPECT_EQ(adapter.parents, std::vector<SDL_Window*>{parent_window});
  EXPECT_EQ(delivered.calls, 1);
}

// The second round shows that a chooser failing at once leaves the adapter free rather than stuck
// with a pending token.
TEST_F(DialogTest, SdlsOwnChooserFailingAtOnceReportsTheFailure) {
  // A driver name SDL does not know makes every chooser fail inside the call, on any machine.
  ASSERT_TRUE(SDL_SetHint(SDL_HINT_FILE_DIALOG_DRIVER, "none"));
  NativeDialog dialog;
  for (int round = 0; round < 2; ++round) {
    Delivered folder;
    dialog.open_folder(nullptr, folder.callback());
    EXPECT_EQ(folder.calls, 1);
    EXPECT_EQ(folder.result.status, DialogStatus::Failed);
    EXPECT_EQ(folder.result.path, "Native dialog failed");
    Delivered file;
    dialog.open_file(nullptr, file.callback());
    EXPECT_EQ(file.calls, 1);
    EXPECT_EQ(file.result.status, DialogStatus::Failed);
  }
  // Clears the hint so no later test in this process inherits the failing driver.
  SDL_ResetHint(SDL_HINT_FILE_DIALOG_DRIVER);
}

// --- Threads ---

TEST_F(DialogTest, TokensAreUniqueAndEachCallbackRunsOnceAcrossThreads) {
  // Six threads each draw 300 tokens, 1800 in all, with one counter slot per token.
  constexpr int thread_count = 6;
  constexpr int per_thread = 300;
  // Atomic, because the two completing threads below may run callbacks at the same time.
  std::vector<std::atomic<int>> calls(thread_count * per_thread);
  std::vector<std::vector<std::uint64_t>> tokens(thread_count);
  std::vector<std::thread> threads;
  for (int thread = 0; thread < thread_count; ++thread) {
    // Each thread appends only to its own vector in tokens, so the vectors need no lock.
    threads.emplace_back([&, thread] {
      for (int index = 0; index < per_thread; ++index) {
        const int slot = thread * per_thread + index;
        tokens[thread].push_back(register_callback([&calls, slot](DialogResult) { ++calls[slot]; }));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  threads.clear();

  std::vector<std::uint64_t> all;
  for (const auto& list : tokens) all.insert(all.end(), list.begin(), list.end());
  std::sort(all.begin(), all.end());
  // After sorting, any token handed out twice would sit next to its copy.
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "a token was handed out twice";
  EXPECT_EQ(std::count(all.begin(), all.end(), 0u), 0);

  // Two threads complete every token at once; each callback still runs exactly once.
  for (int round = 0; round < 2; ++round) {
    // Two threads complete the same 1800 tokens at once; each token must be claimed by only one of
    // them.
    threads.emplace_back([&] {
      for (const std::uint64_t token : all) completed(user_data_of(token), chosen_paths, 0);
    });
  }
  for (auto& thread : threads) thread.join();
  // One call per slot: none lost and none doubled.
  for (const auto& count : calls) EXPECT_EQ(count.load(), 1);
}

// Each round races a second thread's two completions against a cancel, and then destroys the
// adapter; in every round the callback may run at most once.
TEST_F(DialogTest, ACompletionRacingACancelRunsTheCallbackAtMostOnce) {
  constexpr int rounds = 300;
  int delivered_rounds = 0;
  for (int round = 0; round < rounds; ++round) {
    std::atomic<int> calls{0};
    NativeDialog dialog(recording);
    dialog.open_file(parent_window, [&calls](DialogResult) { ++calls; });
    // Read before the thread starts, because only the main thread touches the global record.
    void* const user_data = shown.user_data;
    std::thread platform([user_data] {
      completed(user_data, chosen_paths, 0);
      completed(user_data, chosen_paths, 0);
    });
    dialog.cancel_pending();
    platform.join();
    EXPECT_LE(calls.load(), 1);
    delivered_rounds += calls.load();
  }
  // How many completions beat their cancel varies from run to run; either outcome passes, and the
  // count is only reported.
  SUCCEED() << delivered_rounds << " of " << rounds << " completions beat their cancel";
}

// Four producers register 500 callbacks each and complete them at once, while the main thread
// drains the inbox; results must keep each thread's order.
TEST_F(DialogTest, TheInboxCollectsResultsFromThreadsInTheirOrder) {
  constexpr int thread_count = 4;
  constexpr int per_thread = 500;
  auto inbox = std::make_shared<DialogInbox>();
  std::vector<std::thread> threads;
  for (int thread = 0; thread < thread_count; ++thread) {
    // A weak_ptr, so the producers never keep the inbox alive; the thread index is passed as the
    // generation that take_results reports back.
    threads.emplace_back([weak = std::weak_ptr<DialogInbox>(inbox), thread] {
      for (int index = 0; index < per_thread; ++index) {
        // Through the registry, as a chooser's completion would deliver it.
        const std::uint64_t token = register_callback(post_to_inbox(weak, thread));
        const std::string path = std::to_string(index);
        // paths points into path, which lives until completed has returned; the result kept in the
        // inbox holds its own copy.
        const char* const paths[] = {path.c_str(), nullptr};
        completed(user_data_of(token), paths, 0);
      }
    });
  }
  std::vector<std::vector<int>> seen(thread_count);
  int total = 0;
  // The generation picks the producer's list; seen.at throws if a result came back with a
  // generation that no thread posted.
  const auto drain = [&] {
    for (auto& [generation, result] : take_results(*inbox)) {
      EXPECT_EQ(result.status, DialogStatus::Selected);
      seen.at(generation).push_back(std::stoi(result.path));
      ++total;
    }
  };
  while (total < thread_count * per_thread) drain();
  for (auto& thread : threads) thread.join();
  // One last drain after the joins, so any extra result would push total past 2000.
  drain();
  EXPECT_EQ(total, thread_count * per_thread);
  for (const auto& order : seen) {
    // Sorted per thread means results from one thread arrive in the order they were completed,
    // even when threads interleave.
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    EXPECT_EQ(order.size(), static_cast<std::size_t>(per_thread));
  }
}

// Each round drops the only shared_ptr while a second thread completes; the posted result must
// simply be dropped, with no crash.
TEST_F(DialogTest, AResultForAnInboxThatIsGoneIsDropped) {
  constexpr int rounds = 200;
  for (int round = 0; round < rounds; ++round) {
    auto inbox = std::make_shared<DialogInbox>();
    const std::uint64_t token = register_callback(post_to_inbox(inbox, 9));
    std::thread platform([token] { completed(user_data_of(token), chosen_paths, 0); });
    inbox.reset();  // the menu shuts down while the chooser completes
    platform.join();
  }
  auto inbox = std::make_shared<DialogInbox>();
  // Made while the inbox is alive and called after it is gone: the call must not throw.
  DialogCallback late = post_to_inbox(inbox, 1);
  inbox.reset();
  EXPECT_NO_THROW(late({DialogStatus::Selected, "/late"}));
}

}  // namespace
}  // namespace dunmarrow::menu
