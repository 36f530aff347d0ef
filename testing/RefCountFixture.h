// Fixtures every test of the table starts from.
//
// RefCountFixture captures the system log and all trace text for the test,
// and checks that every FakeObject is back at the reference count it started
// with (1, its creator's, unless the object says otherwise with
// ExpectRefCountAtEnd): at teardown for objects still alive, and on
// destruction for objects local to the test body.
//
// BasicTableFixture adds a table, destroyed at teardown before the counts are
// checked, so that the table's own references are given back first. Objects
// a table may still hold must outlive it: make them with Object(), which the
// fixture keeps until after teardown (a local FakeObject dies before the
// fixture's table does). A test with a table of its own declares its objects
// before the table.
#ifndef RefCountFixture_h
#define RefCountFixture_h

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>

#include "Captures.h"
#include "FakeObject.h"

class RefCountFixture : public ::testing::Test {
 protected:
  RefCountFixture();
  ~RefCountFixture() override;
  void TearDown() override;

  // A test object that lives until the fixture is destroyed.
  FakeObject& Object(const std::string& iName = "obj");

  SysLogCapture log_;
  TraceCapture traces_;

 private:
  FakeObject::UnbalancedHook previousHook_;
  std::deque<std::unique_ptr<FakeObject>> objects_;
};

// Header-only so that it fits whichever variant of the table a test links.
template <class Table>
class BasicTableFixture : public RefCountFixture {
 protected:
  BasicTableFixture() : table_(new Table()) {}
  void TearDown() override {
    table_.reset();
    RefCountFixture::TearDown();
  }
  Table& Tos() { return *table_; }

  std::unique_ptr<Table> table_;
};

#endif
