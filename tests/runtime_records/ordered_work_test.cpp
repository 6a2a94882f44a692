// Work shared by threads and taken in order: every piece once, in order, with at most a window of
// results waiting, failures thrown where their piece's turn comes, and no thread left running.
#include "runtime/ordered_work.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrand::testing {
namespace {

struct Squared {
  size_t piece = 0;
  long long value = 0;
};

TEST(OrderedWork, TakesEveryPieceOnceInOrderWithAtMostAWindowWaiting) {
  struct Case {
    size_t count;
    int threads;
    size_t window;
  };
  const Case cases[] = {{0, 4, 8},   {1, 4, 8},   {7, 0, 8},    {300, 1, 1},    {300, 1, 16},
                        {300, 2, 1}, {300, 4, 3}, {300, 8, 64}, {1000, 3, 512}, {50, 16, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE("count " + std::to_string(c.count) + ", threads " + std::to_string(c.threads) +
                 ", window " + std::to_string(c.window));
    std::atomic<long long> worked{0}, taken{0}, most_waiting{0};
    std::vector<size_t> order;
    OrderedWork<Squared>::Run(
        c.count, c.threads, c.window,
        [&](size_t piece, Squared& r) {
          const long long waiting = ++worked - taken;
          for (long long seen = most_waiting; waiting > seen;)
            most_waiting.compare_exchange_weak(seen, waiting);
          r.piece = piece;
          r.value = static_cast<long long>(piece) * static_cast<long long>(piece);
        },
        [&](size_t piece, Squared& r) {
          EXPECT_EQ(r.piece, piece);
          EXPECT_EQ(r.value, static_cast<long long>(piece * piece));
          order.push_back(piece);
          ++taken;
        });
    ASSERT_EQ(order.size(), c.count);
    for (size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], i);
    // On the calling thread alone each piece is taken before the next is worked.
    const long long window = c.threads <= 0 ? 1 : static_cast<long long>(c.window);
    EXPECT_LE(most_waiting, window);
  }
}

TEST(OrderedWork, AFailureIsThrownAtItsTurnAndNoThreadIsLeftRunning) {
  for (int threads : {0, 1, 4}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    // A piece's work fails: the pieces before it are all taken, none after it.
    std::atomic<int> running{0};
    std::vector<size_t> order;
    EXPECT_THROW(OrderedWork<Squared>::Run(
                     200, threads, 16,
                     [&](size_t piece, Squared& r) {
                       ++running;
                       r.piece = piece;
                       if (piece == 57) {
                         --running;
                         throw std::runtime_error("piece 57");
                       }
                       --running;
                     },
                     [&](size_t piece, Squared&) { order.push_back(piece); }),
                 std::runtime_error);
    ASSERT_EQ(order.size(), 57u);
    EXPECT_EQ(order.back(), 56u);
    EXPECT_EQ(running, 0);

    // Taking fails: the run ends there, its threads joined.
    std::atomic<int> after{0};
    bool failed = false;
    try {
      OrderedWork<Squared>::Run(
          200, threads, 16,
          [&](size_t, Squared&) {
            ++running;
            --running;
          },
          [&](size_t piece, Squared&) {
            if (failed) ++after;
            if (piece == 20) {
              failed = true;
              throw std::runtime_error("taking 20");
            }
          });
    } catch (const std::runtime_error&) {
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(running, 0);
  }
}

TEST(OrderedWork, UsableProcessorsFollowTheAffinity) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(UsableProcessors(), CPU_COUNT(&all));
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(UsableProcessors(), 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
}

}  // namespace
}  // namespace kestrand::testing
