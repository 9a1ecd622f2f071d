/*
 * Drives a channel through its two ends: values enter at a Sender, leave at a Receiver, and a
 * failed receive hands back a ReceiveError. The first four tests use one thread to pin order,
 * disconnection, refusal and move-only values; the last three add producer, server and client
 * threads. A receiver sees the disconnect once no Sender is left and the queue is empty, so the
 * threaded tests give up their own Sender before they rely on that end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "varlo/support/channel.h"

namespace varlo::support {
namespace {

using namespace std::chrono_literals;

TEST(ChannelConcurrency, DeliversInSendOrderAndReportsEmptyAndTimeout) {
  auto [tx, rx] = make_channel<int>();
  // The sender is still alive, so an empty queue must read as Empty here and not as Disconnected.
  EXPECT_EQ(rx.try_receive().error(), ReceiveError::Empty);
  EXPECT_EQ(rx.receive_for(1ms).error(), ReceiveError::Timeout);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(tx.send(i));
  for (int i = 0; i < 5; ++i) {
    auto v = rx.receive();
    ASSERT_TRUE(v);
    EXPECT_EQ(*v, i);
  }
  EXPECT_EQ(rx.try_receive().error(), ReceiveError::Empty);
}

TEST(ChannelConcurrency, DisconnectsOnlyAfterQueuedValuesAreTaken) {
  auto ch = make_channel<std::string>();
  Sender<std::string> copy = ch.sender;
  ASSERT_TRUE(copy.send("a"));
  ASSERT_TRUE(ch.sender.send("b"));
  // Assigning an empty Sender gives up this end; the copy alone now keeps the channel connected.
  ch.sender = Sender<std::string>();
  EXPECT_EQ(ch.receiver.try_receive().value(), "a");
  copy = Sender<std::string>();
  // Both senders are gone, but the queued value still arrives before the disconnect.
  EXPECT_EQ(ch.receiver.receive().value(), "b");
  EXPECT_EQ(ch.receiver.receive().error(), ReceiveError::Disconnected);
  // The disconnect is lasting, and it wins over the timeout even in a timed receive.
  EXPECT_EQ(ch.receiver.receive_for(1ms).error(), ReceiveError::Disconnected);
}

TEST(ChannelConcurrency, SendFailsOnceTheReceiverIsGoneAndFromAnEmptySender) {
  auto value = std::make_shared<int>(7);
  auto ch = make_channel<std::shared_ptr<int>>();
  ASSERT_TRUE(ch.sender.send(value));
  // One reference is held here and one by the queued copy.
  EXPECT_EQ(value.use_count(), 2);
  { auto gone = std::move(ch.receiver); }
  // The receiver took its queued values with it, and refused values are destroyed.
  EXPECT_EQ(value.use_count(), 1);
  EXPECT_FALSE(ch.sender.send(value));
  EXPECT_EQ(value.use_count(), 1);
  Sender<std::shared_ptr<int>> empty;
  EXPECT_FALSE(empty.send(value));
  Sender<std::shared_ptr<int>> moved_to = std::move(ch.sender);
  EXPECT_FALSE(ch.sender.send(value));  // NOLINT(bugprone-use-after-move): moved-from is empty
}

TEST(ChannelConcurrency, CarriesMoveOnlyValues) {
  auto [tx, rx] = make_channel<std::unique_ptr<int>>();
  ASSERT_TRUE(tx.send(std::make_unique<int>(42)));
  auto v = rx.receive();
  ASSERT_TRUE(v);
  EXPECT_EQ(**v, 42);
}

TEST(ChannelConcurrency, BlockingReceiveWakesForASendAndForTheLastSenderLeaving) {
  auto ch = make_channel<int>();
  // The capture copies the sender, and mutable lets the thread give up that copy by assignment.
  std::thread producer([tx = ch.sender]() mutable {
    std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(tx.send(1));
    std::this_thread::sleep_for(5ms);
    tx = Sender<int>();
  });
  // With this sender still held, the second receive below would block forever.
  ch.sender = Sender<int>();
  EXPECT_EQ(ch.receiver.receive().value(), 1);
  EXPECT_EQ(ch.receiver.receive().error(), ReceiveError::Disconnected);
  producer.join();
}

TEST(ChannelConcurrency, ManyProducersLoseNothingAndKeepEachSendersOrder) {
  constexpr int kProducers = 8;
  constexpr int kPerProducer = 20000;
  auto ch = make_channel<std::pair<int, int>>();
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([p, tx = ch.sender] {
      for (int i = 0; i < kPerProducer; ++i) ASSERT_TRUE(tx.send({p, i}));
    });
  }
  ch.sender = Sender<std::pair<int, int>>();
  // next[p] is the sequence number due from producer p. Producers may interleave freely: (0,0),
  // (3,0), (0,1) passes, while (0,1) arriving first fails because next[0] is still 0.
  std::vector<int> next(kProducers, 0);
  int total = 0;
  for (;;) {
    auto v = ch.receiver.receive();
    if (!v) {
      EXPECT_EQ(v.error(), ReceiveError::Disconnected);
      break;
    }
    auto [p, i] = *v;
    ASSERT_EQ(i, next[p]) << "producer " << p;
    ++next[p];
    ++total;
  }
  for (auto& t : producers) t.join();
  EXPECT_EQ(total, kProducers * kPerProducer);
}

// The reply-channel pattern: each client thread keeps one channel, sends requests carrying a
// copy of its sending end to one serving thread, and waits for exactly one answer per request.
TEST(ChannelConcurrency, ReplyChannelsRouteEachAnswerToItsOwnRequester) {
  struct Request {
    int client;
    int seq;
    Sender<std::pair<int, int>> reply;
  };
  constexpr int kClients = 6;
  constexpr int kRequests = 2000;
  auto requests = make_channel<Request>();
  std::thread server([rx = std::move(requests.receiver)]() mutable {
    // An error converts to false, so the loop ends when the clients and the test have dropped
    // their request senders.
    while (auto r = rx.receive()) {
      // Client 2 with seq 5 gets {2, 10}, so a misrouted or stale answer shows up in one of the
      // fields.
      ASSERT_TRUE(r->reply.send({r->client, r->seq * 2}));
    }
  });
  std::vector<std::thread> clients;
  std::atomic<int> answered{0};
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([c, &answered, tx = requests.sender] {
      auto own = make_channel<std::pair<int, int>>();
      for (int s = 0; s < kRequests; ++s) {
        ASSERT_TRUE(tx.send(Request{c, s, own.sender}));
        auto answer = own.receiver.receive();
        ASSERT_TRUE(answer);
        ASSERT_EQ(answer->first, c);
        ASSERT_EQ(answer->second, s * 2);
        answered.fetch_add(1, std::memory_order_relaxed);
      }
    });
  }
  // Must come before server.join(), or the server would keep waiting for requests.
  requests.sender = Sender<Request>();
  for (auto& t : clients) t.join();
  server.join();
  EXPECT_EQ(answered.load(), kClients * kRequests);
}

}  // namespace
}  // namespace varlo::support
