#include "core/interrupt_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace qv7::core {
namespace {

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Room for the names held at once: a run writes one or two outputs at a
// time, a texture export one file after another.
constexpr int kNameSlots = 32;
constexpr std::size_t kMaxNameBytes = 4096;

// A slot's name is read by the handler only while the slot is taken and
// its sequence is even and does not move during the copy: a name being
// written (odd) or rewritten under the copy is passed over. Everything the
// handler touches is a lock-free atomic or plain memory of static storage.
struct NameSlot {
  std::atomic<bool> taken{false};
  std::atomic<std::uint32_t> sequence{0};
  char name[kMaxNameBytes];
};

NameSlot g_slots[kNameSlots];
std::atomic<int> g_runs_taking_signals{0};
std::atomic<int> g_signal_taken{0};

static_assert(std::atomic<bool>::is_always_lock_free);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(std::atomic<int>::is_always_lock_free);

void remove_held_names() {
  char copy[kMaxNameBytes];
  for (NameSlot& slot : g_slots) {
    const std::uint32_t before = slot.sequence.load(std::memory_order_acquire);
    if ((before & 1U) != 0 || !slot.taken.load(std::memory_order_acquire)) continue;
    std::memcpy(copy, slot.name, kMaxNameBytes);
    copy[kMaxNameBytes - 1] = '\0';
    std::atomic_thread_fence(std::memory_order_acquire);
    if (slot.sequence.load(std::memory_order_relaxed) != before) continue;
    ::unlink(copy);
  }
}

void on_signal(int signal_number) {
  const int saved_errno = errno;
  // The first signal asks the run to stop; a second one, while it is
  // stopping, ends the process as usual.
  int none = 0;
  if (g_runs_taking_signals.load() > 0 && g_signal_taken.compare_exchange_strong(none, signal_number)) {
    errno = saved_errno;
    return;
  }
  remove_held_names();
  // The signal is blocked while its handler runs: raised again under the
  // default action, it ends the process as soon as the handler returns.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal_number, &fallback, nullptr);
  ::raise(signal_number);
  errno = saved_errno;
}

}  // namespace

void install_interrupt_cleanup() {
  for (const int signal_number : kHandledSignals) {
    struct sigaction before {};
    if (::sigaction(signal_number, nullptr, &before) != 0) continue;
    // A signal the process was started with ignored (nohup, a background
    // job of a script) stays ignored.
    if (before.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(signal_number, &action, nullptr);
  }
}

ScratchName::ScratchName(const std::filesystem::path& path) {
  const std::string& text = path.native();
  if (text.size() >= kMaxNameBytes) return;
  for (int i = 0; i < kNameSlots; ++i) {
    NameSlot& slot = g_slots[i];
    bool expected = false;
    if (!slot.taken.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) continue;
    slot.sequence.fetch_add(1, std::memory_order_acq_rel);
    std::memcpy(slot.name, text.c_str(), text.size() + 1);
    slot.sequence.fetch_add(1, std::memory_order_release);
    slot_ = i;
    return;
  }
}

void ScratchName::release() {
  if (slot_ < 0) return;
  g_slots[slot_].taken.store(false, std::memory_order_release);
  slot_ = -1;
}

InterruptsEndTheRun::InterruptsEndTheRun() {
  // A signal taken by an earlier run of this process is that run's.
  if (g_runs_taking_signals.fetch_add(1) == 0) g_signal_taken.store(0);
}
InterruptsEndTheRun::~InterruptsEndTheRun() { g_runs_taking_signals.fetch_sub(1); }

int interrupt_signal() { return g_signal_taken.load(); }

}  // namespace qv7::core
