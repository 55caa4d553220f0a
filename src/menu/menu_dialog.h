// Native folder and file choosers: the adapter the menu asks, SDL's choosers behind it, the
// process-wide registry that routes a chooser's completion (possibly from another thread)
// to its waiting callback, and the inbox through which results reach the menu.
#pragma once

#include <SDL3/SDL_dialog.h>
#include <SDL3/SDL_video.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace dunmarrow::menu {

enum class DialogStatus : std::int32_t {
  Selected = 0,
  Cancelled = 1,
  Failed = 2,
};

struct DialogResult {
  DialogStatus status = DialogStatus::Cancelled;
  // Selected: the first chosen path as the platform gave it; cancelled: empty;
  // failed: "Native dialog failed".
  std::string path;
};

using DialogCallback = std::function<void(DialogResult)>;

// Each opening operation starts a chooser and returns at once, or throws; after a normal
// return the callback runs at most once, later, possibly on another thread.
class DialogAdapter {
 public:
  virtual ~DialogAdapter() = default;
  virtual void open_folder(SDL_Window* parent, DialogCallback callback) = 0;
  virtual void open_file(SDL_Window* parent, DialogCallback callback) = 0;
  // Adapters that only override open_file answer visual-profile requests the same way.
  virtual void open_visual_profile(SDL_Window* parent, DialogCallback callback) {
    open_file(parent, std::move(callback));
  }
  virtual void cancel_pending() = 0;
};

// The SDL functions NativeDialog calls; tests put their own in, since the platform's
// choosers cannot run headless.
struct DialogBackend {
  decltype(&SDL_ShowOpenFolderDialog) show_folder = &SDL_ShowOpenFolderDialog;
  decltype(&SDL_ShowOpenFileDialog) show_file = &SDL_ShowOpenFileDialog;
};

class NativeDialog : public DialogAdapter {
 public:
  NativeDialog() = default;
  explicit NativeDialog(DialogBackend backend) : backend_(backend) {}
  ~NativeDialog() override;
  NativeDialog(const NativeDialog&) = delete;
  NativeDialog& operator=(const NativeDialog&) = delete;

  void open_folder(SDL_Window* parent, DialogCallback callback) override;
  void open_file(SDL_Window* parent, DialogCallback callback) override;
  void open_visual_profile(SDL_Window* parent, DialogCallback callback) override;
  // Forgets the chooser opened last, so that its result, should it come, is dropped. The
  // platform's chooser stays open.
  void cancel_pending() override;

  // Token of the chooser opened last; 0 when none or after cancel_pending.
  std::uint64_t pending = 0;

 private:
  std::uint64_t begin(DialogCallback callback);

  DialogBackend backend_;
};

// Stores the callback under a new token (the first is 1) and returns the token. Throws
// std::runtime_error "dialog token exhausted" once the counter has wrapped to 0.
std::uint64_t register_callback(DialogCallback callback);

// The completion given to SDL for every chooser; the user data is the token itself. Takes
// the callback out of the registry and calls it outside the lock; an unknown token (a
// cancelled, destroyed or already completed chooser) is dropped, and nothing the callback
// throws leaves this function.
void SDLCALL completed(void* user_data, const char* const* paths, int filter);

// Whether a callback still waits under the token.
bool dialog_registered(std::uint64_t token);
// Sets the next token to hand out, so that tests can reach the counter's wrap.
void set_next_dialog_token(std::uint64_t token);

// The mailbox between result callbacks and the menu, which drains it on the main thread
// (the menu session knows it as its Inbox). The menu holds the only strong reference;
// callbacks hold weak ones, so a result that arrives after the menu is gone is dropped.
struct DialogInbox {
  std::mutex mutex;
  std::deque<std::pair<std::uint64_t, DialogResult>> results;  // (generation, result)
};

// A result callback that appends (generation, result) to the inbox while it exists.
DialogCallback post_to_inbox(std::weak_ptr<DialogInbox> inbox, std::uint64_t generation);

// Swaps every queued result out under the lock, in arrival order.
std::deque<std::pair<std::uint64_t, DialogResult>> take_results(DialogInbox& inbox);

}  // namespace dunmarrow::menu
