// The checked build's detection of calls from two threads at once: a call
// that begins while another thread is inside the library is reported once,
// naming both threads and both operations; re-entry from the thread inside
// and calls from threads one after the other are not.
//
// The threads meet inside the table through a session object whose liveness
// query (the QueryInterface every Locate and history walk asks) holds the
// caller there until the test lets it go, so the overlap is certain.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "CheckSilence.h"
#include "Keys.h"
#include "QELPDMTOSManager.h"
#include "RefCountFixture.h"
#include "checked/CheckedBuild.h"

namespace {

// A counted object whose QueryInterface runs a hook first. Its count is
// atomic: two threads hold it at once here.
class GateObject final : public QELBaseUnknown {
 public:
  HRESULT QueryInterface(const IID&, void** oPPV) override {
    if (onQuery_) onQuery_();
    ++refs_;
    *oPPV = this;
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs_); }
  ULONG Release() override { return static_cast<ULONG>(--refs_); }
  long RefCount() const { return refs_; }

  std::function<void()> onQuery_;

 private:
  std::atomic<long> refs_{1};
};

// A one-way signal between threads, with a bound so that a broken detector
// fails the test instead of hanging it.
class Signal {
 public:
  void Raise() {
    std::lock_guard<std::mutex> lock(mutex_);
    raised_ = true;
    changed_.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

std::string Expected(std::uint64_t iEntering, const char* iEntered, std::uint64_t iInside,
                     const char* iInsideOperation) {
  return std::string(qelpdmtos::kCheckPrefix) + "called from two threads at once: thread " +
         std::to_string(iEntering) + " entered " + iEntered + " while thread " +
         std::to_string(iInside) + " was in " + iInsideOperation;
}

class CallerThreadCheckTest : public BasicTableFixture<QELPDMTOSManager> {
 protected:
  void SetUp() override { ASSERT_EQ(Tos().Append(kKey, kHisto, &gate_, "ArvexReference"), S_OK); }
  void TearDown() override {
    gate_.onQuery_ = nullptr;
    BasicTableFixture::TearDown();
    EXPECT_EQ(gate_.RefCount(), 1);
  }

  GateObject gate_;  // declared before the table's fixture members go
  const _SEQUENCE_octet kKey = Uuid(1);
  const _SEQUENCE_octet kHisto = Uuid(2);
};

TEST_F(CallerThreadCheckTest, ACallWhileAnotherThreadIsInsideIsReportedOnce) {
  ExpectCheckReports();
  Signal inside, letGo;
  std::uint64_t walker = 0;
  // The thread inside first re-enters the table from the framework call, as
  // a callback would: allowed, and it stays the thread inside afterwards.
  gate_.onQuery_ = [&] {
    QELUnicodeString type;
    EXPECT_EQ(Tos().GetType(kKey, type), S_OK);
    walker = qelpdmtos::ThisThreadNumber();
    inside.Raise();
    EXPECT_TRUE(letGo.Wait());
  };
  std::thread thread([&] {
    QELBaseUnknown* object = nullptr;
    EXPECT_EQ(Tos().Locate(kKey, object), S_OK);
    if (object) object->Release();
  });
  ASSERT_TRUE(inside.Wait());
  EXPECT_TRUE(log_.Entries().empty()) << "re-entry reported: " << log_.Entries().front();

  // This call still runs as it would without the check.
  _SEQUENCE_octet histo;
  EXPECT_EQ(Tos().GetHistoUuid(kKey, histo), S_OK);
  EXPECT_EQ(histo, kHisto);
  letGo.Raise();
  thread.join();

  ASSERT_EQ(log_.Entries().size(), 1u);
  EXPECT_EQ(log_.Entries()[0],
            Expected(qelpdmtos::ThisThreadNumber(), "GetHistoUuid", walker, "Locate"));
  EXPECT_NE(walker, qelpdmtos::ThisThreadNumber());
}

TEST_F(CallerThreadCheckTest, TwoThreadsStartedTogetherTripTheDetector) {
  ExpectCheckReports();
  // The first thread to reach the liveness query waits there until the other
  // one has reached it too: by then the other has entered the library.
  std::atomic<int> arrived{0};
  Signal both;
  gate_.onQuery_ = [&] {
    if (++arrived == 2) {
      both.Raise();
    } else {
      EXPECT_TRUE(both.Wait());
    }
  };
  std::atomic<bool> go{false};
  std::uint64_t numbers[2] = {};
  std::thread threads[2];
  for (int t = 0; t < 2; ++t) {
    threads[t] = std::thread([&, t] {
      numbers[t] = qelpdmtos::ThisThreadNumber();
      while (!go) std::this_thread::yield();
      QELBaseUnknown* object = nullptr;
      void* cursor = nullptr;
      const HRESULT hr =
          t == 0 ? Tos().Locate(kKey, object) : Tos().LocateFirstForHisto(kHisto, cursor, object);
      EXPECT_EQ(hr, S_OK);
      if (object) object->Release();
    });
  }
  go = true;
  for (std::thread& t : threads) t.join();

  ASSERT_EQ(log_.Entries().size(), 1u);
  const std::string& message = log_.Entries()[0];
  const bool locateFirst =
      message == Expected(numbers[1], "LocateFirstForHisto", numbers[0], "Locate");
  const bool walkFirst =
      message == Expected(numbers[0], "Locate", numbers[1], "LocateFirstForHisto");
  EXPECT_TRUE(locateFirst || walkFirst) << message;
}

TEST_F(CallerThreadCheckTest, CallsFromThreadsOneAfterTheOtherAreNotReported) {
  FakeObject& thrower = Object("thrower");
  ASSERT_EQ(Tos().Append(Uuid(3), kHisto, thrower.Unknown(), "ArvexReference"), S_OK);
  const auto session = [&] {
    QELBaseUnknown* object = nullptr;
    EXPECT_EQ(Tos().Locate(kKey, object), S_OK);
    if (object) object->Release();
    // A framework exception through a public call: the thread leaves the
    // library all the same.
    thrower.ThrowOnQuery(1);
    EXPECT_THROW(Tos().Locate(Uuid(3), object), std::bad_alloc);
    EXPECT_EQ(Tos().Remove(Uuid(9)), S_FALSE);
  };
  std::thread first(session);
  first.join();
  std::thread second(session);
  second.join();
  session();
  // Managers made and destroyed on one thread while another is gone.
  std::thread([] {
    QELPDMTOSManager other;
    _SEQUENCE_octet reduced;
    EXPECT_EQ(QELPDMTOSManager::ExtractUuidInLS(Uuid(5), reduced), S_FALSE);
  }).join();
  EXPECT_TRUE(log_.Entries().empty()) << log_.Entries().front();
}

}  // namespace
