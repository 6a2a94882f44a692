// Independent pieces of work done by a few threads, their results taken one by one in the order
// of the pieces on the calling thread, as if one loop had done both.
//
// Invariants (checked with asserts in the debug and sanitizer builds):
// 1. Piece i is worked on by exactly one thread, into slot i % window, and only once the
//    result of piece i - window has been taken; so at most `window` results wait at a time.
// 2. `take` is called on the calling thread for 0, 1, 2 ... in turn, each after its `work` ended.
// 3. Every thread started has been joined when Run returns or throws.
#pragma once

#include <sched.h>

#include <algorithm>
#include <cassert>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kestrand {

// The processors this process may run on (at least 1): a process pinned to one core gets 1.
inline int UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

template <typename Result>
class OrderedWork {
 public:
  using Work = std::function<void(size_t piece, Result& result)>;
  using Take = std::function<void(size_t piece, Result& result)>;

  // Works pieces 0 .. count-1 with `threads` threads besides the calling one (0: all on the
  // calling thread, each piece worked then taken) and takes each result in order. With more than
  // one thread, `work` must be safe to run on several pieces at once (one thread works them one
  // after another, in order); it sees a slot that may hold an older piece's result. An
  // exception from `work` is thrown from Run when its piece's turn to be taken comes, one from
  // `take` at once; the other threads stop after their current piece.
  static void Run(size_t count, int threads, size_t window, const Work& work, const Take& take) {
    if (threads <= 0 || count <= 1) {
      Result result{};
      for (size_t i = 0; i < count; ++i) {
        work(i, result);
        take(i, result);
      }
      return;
    }
    Shared shared(count, std::max<size_t>(window, 1), work);
    std::vector<std::thread> workers;
    // Joined on every way out, a throwing `take` included (invariant 3).
    struct Joiner {
      Shared& shared;
      std::vector<std::thread>& workers;
      ~Joiner() {
        {
          std::lock_guard lock(shared.mutex);
          shared.stop = true;
        }
        shared.room.notify_all();
        for (std::thread& t : workers) t.join();
      }
    } joiner{shared, workers};
    const size_t started = std::min<size_t>(static_cast<size_t>(threads), count);
    for (size_t t = 0; t < started; ++t) workers.emplace_back([&shared] { shared.Serve(); });
    for (size_t i = 0; i < count; ++i) {
      Slot& slot = shared.slots[i % shared.slots.size()];
      {
        std::unique_lock lock(shared.mutex);
        shared.done.wait(lock, [&] { return slot.ready; });
        assert(slot.piece == i);  // invariant 2
      }
      if (slot.failure) std::rethrow_exception(slot.failure);
      take(i, slot.result);
      {
        std::lock_guard lock(shared.mutex);
        slot.ready = false;
        shared.taken = i + 1;
      }
      shared.room.notify_all();
    }
  }

 private:
  struct Slot {
    Result result{};
    bool ready = false;
    size_t piece = 0;
    std::exception_ptr failure;
  };

  struct Shared {
    Shared(size_t pieces, size_t window, const Work& w) : slots(window), work(w), count(pieces) {}

    // A worker thread: the next piece while its slot is free, until none is left.
    void Serve() {
      while (true) {
        size_t piece;
        {
          std::unique_lock lock(mutex);
          room.wait(lock, [&] { return stop || next >= count || next < taken + slots.size(); });
          if (stop || next >= count) return;
          piece = next++;
        }
        // The slot is this thread's alone until it is marked ready (invariant 1).
        Slot& slot = slots[piece % slots.size()];
        assert(!slot.ready);
        slot.failure = nullptr;
        try {
          work(piece, slot.result);
        } catch (...) {
          slot.failure = std::current_exception();
        }
        {
          std::lock_guard lock(mutex);
          slot.piece = piece;
          slot.ready = true;
        }
        done.notify_all();
      }
    }

    std::mutex mutex;
    std::condition_variable room;  // a slot was freed, or the run stops
    std::condition_variable done;  // a piece was worked
    std::vector<Slot> slots;
    const Work& work;
    const size_t count;
    size_t next = 0;   // the next piece to be worked
    size_t taken = 0;  // pieces taken so far
    bool stop = false;
  };
};

}  // namespace kestrand
