// Native choosers through SDL, and the token registry their completions go through.
#include "menu/menu_dialog.h"

#include <atomic>
#include <exception>
#include <stdexcept>
#include <unordered_map>

namespace dunmarrow::menu {
namespace {

// The token is cast to a pointer and back, so the pointer must hold all 64 bits.
static_assert(sizeof(void*) >= sizeof(std::uint64_t), "a token travels as SDL's user data");

// SDL reads the filters until the completion has run, which may be after the call returns.
const SDL_DialogFileFilter save_filters[] = {{"Dunmarrow sandbox JSON", "json"}};
const SDL_DialogFileFilter visual_profile_filters[] = {{"Dunmarrow walker profile JSON", "json"}};

struct Registry {
  // Counting starts at 1 because 0 means "no pending dialog" to NativeDialog.
  std::atomic<std::uint64_t> next_dialog_token{1};
  std::mutex callbacks_mutex;
  std::unordered_map<std::uint64_t, DialogCallback> callbacks;
};

// Never destroyed: a chooser's thread may complete after main has returned.
Registry& registry() {
  static Registry* const instance = new Registry();
  return *instance;
}

void* token_data(std::uint64_t token) {
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(token));
}

DialogResult result_of(const char* const* paths) {
  // A null list reports failure, an empty list reports a cancel, and only the first selected path
  // is kept.
  if (paths == nullptr) return {DialogStatus::Failed, "Native dialog failed"};
  if (paths[0] == nullptr) return {DialogStatus::Cancelled, {}};
  return {DialogStatus::Selected, paths[0]};
}

}  // namespace

std::uint64_t register_callback(DialogCallback callback) {
  Registry& shared = registry();
  // When fetch_add wraps, it hands out 0, and that is refused here. After a wrap, insert_or_assign
  // replaces any callback still stored under a reused token.
  const std::uint64_t token = shared.next_dialog_token.fetch_add(1);
  if (token == 0) throw std::runtime_error("dialog token exhausted");
  const std::lock_guard lock(shared.callbacks_mutex);
  shared.callbacks.insert_or_assign(token, std::move(callback));
  return token;
}

void SDLCALL completed(void* user_data, const char* const* paths, int /*filter*/) {
  // Called from C, on any thread: nothing may leave.
  try {
    const auto token = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(user_data));
    Registry& shared = registry();
    DialogCallback callback;
    {
      const std::lock_guard lock(shared.callbacks_mutex);
      const auto found = shared.callbacks.find(token);
      // A token that was cancelled, or already completed, drops its result without calling
      // anything.
      if (found == shared.callbacks.end()) return;
      callback = std::move(found->second);
      shared.callbacks.erase(found);
    }
    // The callback runs outside the lock, so it can register or cancel another dialog without
    // deadlocking.
    callback(result_of(paths));
  } catch (...) {
  }
}

bool dialog_registered(std::uint64_t token) {
  Registry& shared = registry();
  const std::lock_guard lock(shared.callbacks_mutex);
  return shared.callbacks.count(token) != 0;
}

void set_next_dialog_token(std::uint64_t token) { registry().next_dialog_token.store(token); }

NativeDialog::~NativeDialog() {
  try {
    cancel_pending();
  } catch (...) {
  }
}

std::uint64_t NativeDialog::begin(DialogCallback callback) {
  // pending is never cleared on completion, so the registry decides whether the earlier dialog is
  // still open.
  if (pending != 0 && dialog_registered(pending)) throw std::runtime_error("dialog already active");
  // Set before SDL is called, which may complete the chooser before it returns.
  pending = register_callback(std::move(callback));
  return pending;
}

// No registry lock is held across the SDL calls: a synchronous completion takes it.
void NativeDialog::open_folder(SDL_Window* parent, DialogCallback callback) {
  const std::uint64_t token = begin(std::move(callback));
  backend_.show_folder(&completed, token_data(token), parent, nullptr, false);
}

void NativeDialog::open_file(SDL_Window* parent, DialogCallback callback) {
  const std::uint64_t token = begin(std::move(callback));
  backend_.show_file(&completed, token_data(token), parent, save_filters, 1, nullptr, false);
}

void NativeDialog::open_visual_profile(SDL_Window* parent, DialogCallback callback) {
  const std::uint64_t token = begin(std::move(callback));
  backend_.show_file(&completed, token_data(token), parent, visual_profile_filters, 1, nullptr,
                     false);
}

void NativeDialog::cancel_pending() {
  // Erasing the entry means a later completion for this token is dropped by completed.
  if (pending == 0) return;
  {
    Registry& shared = registry();
    const std::lock_guard lock(shared.callbacks_mutex);
    shared.callbacks.erase(pending);
  }
  pending = 0;
}

DialogCallback post_to_inbox(std::weak_ptr<DialogInbox> inbox, std::uint64_t generation) {
  // The lambda holds only a weak reference. If the inbox has been destroyed, the result is
  // discarded.
  return [inbox = std::move(inbox), generation](DialogResult result) {
    const std::shared_ptr<DialogInbox> strong = inbox.lock();
    if (!strong) return;
    const std::lock_guard lock(strong->mutex);
    // Each result is tagged with the generation passed when the callback was made.
    strong->results.emplace_back(generation, std::move(result));
  };
}

std::deque<std::pair<std::uint64_t, DialogResult>> take_results(DialogInbox& inbox) {
  std::deque<std::pair<std::uint64_t, DialogResult>> taken;
  const std::lock_guard lock(inbox.mutex);
  // Swapping empties the inbox under the lock, so the caller handles the results without holding
  // it.
  taken.swap(inbox.results);
  return taken;
}

}  // namespace dunmarrow::menu
